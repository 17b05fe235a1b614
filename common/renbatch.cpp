#include "common/renbatch.h"

#include "common/batchrecord.h"

#include "platform/fileops.h"
#include "platform/nativename.h"
#include "common/nodefile.h"
#include "common/nodekey.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace renbatch {
namespace {

template <typename Text>
bool holdsBlank(Text text)
{
    return std::any_of(text.begin(), text.end(), [](auto ch) { return batchformat::isBlank(QChar(ch).unicode()); });
}

// dir + name, in double quotes where it holds a blank. Lines are formed in
// place: a batch of a large index holds some thousand of them.
void appendPath(QString &line, QStringView dir, QStringView name, QLatin1String tail = QLatin1String())
{
    const bool blank = holdsBlank(dir) || holdsBlank(name) || holdsBlank(tail);
    if (blank)
        line += QLatin1Char(batchformat::Quote);
    line += dir;
    line += name;
    line += tail;
    if (blank)
        line += QLatin1Char(batchformat::Quote);
}

QString delLine(const QString &dir, const QString &pattern)
{
    QString line;
    line.reserve(6 + dir.size() + pattern.size());
    line += QLatin1String("del ");
    appendPath(line, dir, pattern);
    return line;
}

// "ren dir+from+tail to+tail".
QString renLine(const QString &dir, QStringView from, QStringView to, QLatin1String tail = QLatin1String())
{
    QString line;
    line.reserve(9 + dir.size() + from.size() + to.size() + 2 * tail.size());
    line += QLatin1String("ren ");
    appendPath(line, dir, from, tail);
    line += QLatin1Char(' ');
    appendPath(line, QStringView(), to, tail);
    return line;
}

QString item(const QString &key, int m)
{
    return key + QLatin1Char('#') + QString::number(m);
}

bool sameDigits(int a, int b)
{
    return QString::number(a).size() == QString::number(b).size();
}

// The item below key (prefix: key + "#") whose subtree holds the file name, 0
// for none: its name is K#m followed by "#..." or by "h" or "i" alone, matched
// the way the interpreter matches: without regard to case. An item number has
// no leading zero: K#010h is no file of item 10.
int itemOfName(const QString &prefix, const QString &name)
{
    if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive))
        return 0;
    qsizetype end = prefix.size();
    while (end < name.size() && name[end] >= QLatin1Char('0') && name[end] <= QLatin1Char('9'))
        ++end;
    if (end == prefix.size() || end == name.size() || name[prefix.size()] == QLatin1Char('0'))
        return 0;
    const QStringView tail = QStringView(name).sliced(end);
    if (!tail.startsWith(QLatin1Char('#')) && tail.compare(QLatin1String("h"), Qt::CaseInsensitive) != 0 &&
        tail.compare(QLatin1String("i"), Qt::CaseInsensitive) != 0)
        return 0;
    bool ok = false;
    const int m = QStringView(name).sliced(prefix.size(), end - prefix.size()).toInt(&ok);
    return ok ? m : 0;
}

// The files of the items whose moves cross a change in the number of digits
// (and so go one file per line), by item number, each list sorted (see
// itemOfName). One pass over fileNames, however few items it looks for: a
// large folder holds some hundred thousand names.
std::map<int, QStringList> crossingFiles(const QString &key, const std::vector<int> &items,
                                         const QStringList &fileNames)
{
    std::map<int, QStringList> found;
    for (int m : items)
        found[m];
    if (found.empty())
        return found;
    const QString prefix = key + QLatin1Char('#');
    for (const QString &name : fileNames) {
        const int m = itemOfName(prefix, name);
        const auto it = m ? found.find(m) : found.end();
        if (it != found.end() && lineCanCarry(name))
            it->second << name;
    }
    for (auto &entry : found)
        entry.second.sort();
    return found;
}

// Moves every file of the subtree of K#from to K#to; crossing holds the files
// of each item that crosses a change in the number of digits (see
// crossingFiles). Earlier lines never move files into K#from (Delete goes
// upwards, Insert downwards), so the subtree holds exactly what the folder held
// before the batch.
void moveSubtree(QStringList &lines, const QString &dir, const QString &key, int from, int to,
                 const std::map<int, QStringList> &crossing)
{
    const QString src = item(key, from);
    const QString dst = item(key, to);
    if (sameDigits(from, to)) {
        lines << renLine(dir, src, dst, QLatin1String("h")) << renLine(dir, src, dst, QLatin1String("i"))
              << renLine(dir, src, dst, QLatin1String("#*"));
        return;
    }
    for (const QString &name : crossing.at(from))
        lines << renLine(dir, name, dst + name.mid(src.size()));
}

// The items from first to last whose move by step changes their number of digits.
std::vector<int> crossingItems(int first, int last, int step)
{
    std::vector<int> items;
    for (int m = first; m <= last; ++m)
        if (!sameDigits(m, m + step))
            items.push_back(m);
    return items;
}

} // namespace

QStringList deleteLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames)
{
    QStringList lines;
    if (p < 1 || p > n)
        return lines;
    if (batchformat::wholeItemPatterns(n, n - 1)) {
        lines << delLine(helpDir, item(key, p) + QLatin1Char('*'));
        for (int m = p + 1; m <= n; ++m)
            lines << renLine(helpDir, item(key, m) + QLatin1Char('*'), item(key, m - 1) + QLatin1Char('*'));
        return lines;
    }
    const QString gone = item(key, p);
    lines << delLine(helpDir, gone + QLatin1Char('h')) << delLine(helpDir, gone + QLatin1Char('i'))
          << delLine(helpDir, gone + QStringLiteral("#*"));
    const std::map<int, QStringList> crossing = crossingFiles(key, crossingItems(p + 1, n, -1), fileNames);
    for (int m = p + 1; m <= n; ++m)
        moveSubtree(lines, helpDir, key, m, m - 1, crossing);
    return lines;
}

QStringList insertLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames)
{
    QStringList lines;
    if (p < 1 || p > n)
        return lines;
    if (batchformat::wholeItemPatterns(n, n + 1)) {
        for (int m = n; m >= p; --m)
            lines << renLine(helpDir, item(key, m) + QLatin1Char('*'), item(key, m + 1) + QLatin1Char('*'));
        return lines;
    }
    const std::map<int, QStringList> crossing = crossingFiles(key, crossingItems(p, n, 1), fileNames);
    for (int m = n; m >= p; --m)
        moveSubtree(lines, helpDir, key, m, m + 1, crossing);
    return lines;
}

namespace {

// The titles' moves checked: every number after from 1 to newN, and none taken twice.
bool validMoves(const QList<int> &to, int newN)
{
    std::vector<bool> taken(size_t(std::max(newN, 0)) + 1);
    for (int t : to) {
        if (t < 0 || t > newN || (t > 0 && taken[size_t(t)]))
            return false;
        if (t > 0)
            taken[size_t(t)] = true;
    }
    return true;
}

// A kept item whose number changes.
bool moving(const QList<int> &to, int m)
{
    return to[m - 1] != 0 && to[m - 1] != m;
}

// The items that cannot move straight to their number: those on a cycle of
// moves (m goes where another item is, that one where a third is, ... and the
// last where m is), which no order of plain renames can carry out.
std::vector<int> cycleItems(const QList<int> &to)
{
    const int n = int(to.size());
    // state: 0 not looked at, 1 on the path being followed, 2 settled.
    std::vector<char> state(size_t(n) + 1, 0);
    std::vector<int> onCycle;
    for (int start = 1; start <= n; ++start) {
        if (state[size_t(start)] || !moving(to, start))
            continue;
        std::vector<int> path;
        int m = start;
        // Follows where each item goes while the number is held by an item that moves on.
        while (m >= 1 && m <= n && state[size_t(m)] == 0 && moving(to, m)) {
            state[size_t(m)] = 1;
            path.push_back(m);
            m = to[m - 1];
        }
        if (m >= 1 && m <= n && state[size_t(m)] == 1) {
            // Came back onto the path: from m on, it is a cycle.
            bool in = false;
            for (int p : path) {
                in = in || p == m;
                if (in)
                    onCycle.push_back(p);
            }
        }
        for (int p : path)
            state[size_t(p)] = 2;
    }
    return onCycle;
}

// The first mark that no name in the folder uses after key, compared as the
// interpreter compares; empty when all are taken.
QString firstFreeParkMark(const QString &key, const QStringList &fileNames)
{
    for (const char mark : batchformat::ParkMarks) {
        const QString prefix = key + QLatin1Char(mark);
        if (std::none_of(fileNames.cbegin(), fileNames.cend(),
                         [&prefix](const QString &name) { return name.startsWith(prefix, Qt::CaseInsensitive); }))
            return QString(QLatin1Char(mark));
    }
    return QString();
}

// Moves the subtree whose names start with the stem from to those starting
// with the stem to, of one length: in one line when every number has one
// digit (wide), else in three (h, i, #*), or, given the item's files as the
// folder had them (files), one line per file. Such a file is named by its
// own name while it is still at home (fromHome).
void moveStem(QStringList &lines, const QString &dir, const QString &from, const QString &to, bool wide,
              const QStringList *files, bool fromHome)
{
    if (files) {
        for (const QString &name : *files) {
            const QString rest = name.mid(from.size());
            lines << renLine(dir, fromHome ? name : from + rest, to + rest);
        }
        return;
    }
    if (wide) {
        lines << renLine(dir, from + QLatin1Char('*'), to + QLatin1Char('*'));
        return;
    }
    lines << renLine(dir, from + QLatin1Char('h'), to + QLatin1Char('h'))
          << renLine(dir, from + QLatin1Char('i'), to + QLatin1Char('i'))
          << renLine(dir, from + QStringLiteral("#*"), to + QStringLiteral("#*"));
}

} // namespace

QString freeParkMark(const QString &key, const QStringList &fileNames)
{
    return firstFreeParkMark(key, fileNames);
}

int itemOf(const QString &key, const QString &name)
{
    return itemOfName(key + QLatin1Char('#'), name);
}

QString renameLine(const QString &helpDir, const QString &from, const QString &to)
{
    return renLine(helpDir, from, to);
}

bool movesNeedFileNames(const QList<int> &to, int newN)
{
    if (!validMoves(to, newN))
        return false;
    if (!cycleItems(to).empty())
        return true;
    for (int m = 1; m <= int(to.size()); ++m)
        if (moving(to, m) && !sameDigits(m, to[m - 1]))
            return true;
    return false;
}

QStringList moveLines(const QString &helpDir, const QString &key, const QList<int> &to, int newN,
                      const QStringList &fileNames)
{
    QStringList lines;
    if (!validMoves(to, newN))
        return lines;
    const int n = int(to.size());
    const bool wide = batchformat::wholeItemPatterns(n, newN);

    for (int m = 1; m <= n; ++m) {
        if (to[m - 1] != 0)
            continue;
        const QString gone = item(key, m);
        if (wide)
            lines << delLine(helpDir, gone + QLatin1Char('*'));
        else
            lines << delLine(helpDir, gone + QLatin1Char('h')) << delLine(helpDir, gone + QLatin1Char('i'))
                  << delLine(helpDir, gone + QStringLiteral("#*"));
    }

    std::vector<int> crossingList;
    for (int m = 1; m <= n; ++m)
        if (moving(to, m) && !sameDigits(m, to[m - 1]))
            crossingList.push_back(m);
    const std::map<int, QStringList> crossing = crossingFiles(key, crossingList, fileNames);
    const std::vector<int> cycles = cycleItems(to);
    const QString mark = cycles.empty() ? QString() : firstFreeParkMark(key, fileNames);
    if (!cycles.empty() && mark.isEmpty())
        throw StoreError(QStringLiteral("Every name that the renumbering would park node files under is taken in "
                                        "the folder %1.")
                             .arg(QDir::toNativeSeparators(helpDir))
                             .toStdString());

    // holder[b]: the item whose files are at number b now (0: none); parked:
    // the items whose files wait under the mark.
    std::vector<int> holder(size_t(std::max(n, newN)) + 1, 0);
    for (int m = 1; m <= n; ++m)
        if (to[m - 1] != 0)
            holder[size_t(m)] = m;
    // wants[b]: the moving item that goes to number b.
    std::vector<int> wants(holder.size(), 0);
    for (int m = 1; m <= n; ++m)
        if (moving(to, m))
            wants[size_t(to[m - 1])] = m;
    std::vector<bool> parked(size_t(n) + 1, false), done(size_t(n) + 1, false);

    auto filesOf = [&crossing](int m) -> const QStringList * {
        const auto it = crossing.find(m);
        return it == crossing.end() ? nullptr : &it->second;
    };
    auto parkedStem = [&](int m) { return key + mark + QString::number(m); };
    // Item m goes to its number, which is free; then whoever wants the number
    // m has left, and so on along the chain.
    auto moveChain = [&](int m) {
        while (m != 0) {
            const int b = to[m - 1];
            const bool home = !parked[size_t(m)];
            moveStem(lines, helpDir, home ? item(key, m) : parkedStem(m), item(key, b), wide, filesOf(m), home);
            done[size_t(m)] = true;
            holder[size_t(b)] = m;
            if (parked[size_t(m)])
                break;
            holder[size_t(m)] = 0;
            const int next = wants[size_t(m)];
            m = next != 0 && !done[size_t(next)] ? next : 0;
        }
    };
    // First the chains that end on a free number, then each cycle through a parked item.
    for (int m = 1; m <= n; ++m)
        if (moving(to, m) && !done[size_t(m)] && holder[size_t(to[m - 1])] == 0)
            moveChain(m);
    for (int m : cycles) {
        if (done[size_t(m)])
            continue;
        // Parked under a name of the same length; a move that crosses a
        // change of digits parks the item's files one by one, so that exactly
        // those files move on.
        moveStem(lines, helpDir, item(key, m), parkedStem(m), wide, filesOf(m), true);
        parked[size_t(m)] = true;
        holder[size_t(m)] = 0;
        moveChain(wants[size_t(m)]);
        if (!done[size_t(m)])
            moveChain(m);
    }
    return lines;
}

QStringList strayFiles(const QString &key, const QList<int> &to, int newN, const QStringList &fileNames)
{
    QStringList strays;
    if (!validMoves(to, newN))
        return strays;
    const int n = int(to.size());
    // K#m* (one digit everywhere) reaches every name that starts with K#m;
    // the narrower lines reach K#mh, K#mi and K#m#..., as itemOfName finds them.
    const bool wide = batchformat::wholeItemPatterns(n, newN);
    const QString prefix = key + QLatin1Char('#');
    for (const QString &name : fileNames) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || nodekey::isNodeFileName(name))
            continue;
        int m = 0;
        if (wide) {
            const QChar digit = name.size() > prefix.size() ? name[prefix.size()] : QChar();
            m = digit >= QLatin1Char('1') && digit <= QLatin1Char('9') ? digit.digitValue() : 0;
        } else {
            m = itemOfName(prefix, name);
        }
        if (m >= 1 && m <= n && to[m - 1] != m)
            strays << name;
    }
    strays.sort();
    return strays;
}

std::vector<bool> itemsWithFiles(const QString &key, int n, const QStringList &fileNames)
{
    std::vector<bool> has(size_t(std::max(n, 0)), false);
    const QString prefix = key + QLatin1Char('#');
    for (const QString &name : fileNames) {
        const int m = itemOfName(prefix, name);
        if (m >= 1 && m <= n)
            has[size_t(m - 1)] = true;
    }
    return has;
}

QStringList folderFileNames(const QString &dir)
{
    QStringList names;
    platform::forEachFolderEntry(dir, [&names](QByteArrayView name, bool isDir) {
        if (!isDir)
            names << platform::decodeNativeName(name);
    });
    return names;
}

bool pathFits(const QString &path)
{
    return std::all_of(path.cbegin(), path.cend(), [](QChar ch) { return batchformat::pathCanHold(ch.unicode()); });
}

bool lineCanCarry(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar ch) { return batchformat::nameCanHold(ch.unicode()); });
}

QByteArray toBytes(const QStringList &lines)
{
    // Written through a pointer into room for the most a line can take (three
    // bytes a character): most lines are plain ASCII, copied as they are.
    qsizetype room = 0;
    for (const QString &line : lines)
        room += 3 * line.size() + 2;
    QByteArray bytes(room, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QString &line : lines) {
        const qsizetype n = line.size();
        const QChar *in = line.constData();
        if (std::all_of(in, in + n, [](QChar c) { return c.unicode() < 0x80; })) {
            for (qsizetype i = 0; i < n; ++i)
                *out++ = char(in[i].unicode());
        } else {
            const QByteArray encoded = platform::encodeNativeName(line);
            std::memcpy(out, encoded.constData(), size_t(encoded.size()));
            out += encoded.size();
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

void writeBatch(const QString &path, const QStringList &lines)
{
    nodefile::writeBytes(path, toBytes(lines));
}


namespace {

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

QString withSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

std::optional<Report> parseReport(const QByteArray &bytes)
{
    QStringList text = platform::decodeNativeName(bytes).split(QLatin1Char('\n'));
    // Written whole, ending in a line break: anything else was cut short.
    if (text.size() < 2 || !text.last().isEmpty())
        return std::nullopt;
    text.removeLast();
    Report report;
    const QString head = text.takeFirst();
    static const QRegularExpression result(QStringLiteral("^result: (\\d+) of (\\d+) lines failed$"));
    const QRegularExpressionMatch m = result.match(head);
    if (m.hasMatch()) {
        report.read = true;
        report.failed = m.captured(1).toInt();
        report.lines = m.captured(2).toInt();
    } else if (head != QLatin1String("result: not read")) {
        return std::nullopt;
    }
    report.messages = text;
    return report;
}

QString journalPathFor(const QString &batchPath)
{
    return platform::decodeNativeString(batchrecord::journalPathFor(platform::encodeNativeString(batchPath)));
}

NamedFolders namedFolders(const QString &appDir, const QByteArray &batch)
{
    const QString dir = withSlash(appDir);
    const std::string dirBytes = platform::encodeNativeString(dir);
    const QString realApp = withSlash(QFileInfo(dir).canonicalFilePath());
    const std::string realBytes = platform::encodeNativeString(realApp);
    NamedFolders found;
    for (const std::string &folder : batchformat::namedFolders(view(batch))) {
        std::string project = batchformat::projectOf(dirBytes, folder);
        if (project.empty()) {
            const QString real = QFileInfo(platform::decodeNativeString(folder)).canonicalFilePath();
            if (!real.isEmpty() && realApp.size() > 1)
                project = batchformat::projectOf(realBytes, platform::encodeNativeString(withSlash(real)));
        }
        QStringList &into = project.empty() ? found.otherFolders : found.projects;
        const QString name = platform::decodeNativeString(project.empty() ? folder : project);
        if (!into.contains(name))
            into << name;
    }
    return found;
}

std::optional<UnfinishedBatch> unfinishedBatch(const QString &appDir)
{
    const QString dir = withSlash(appDir);
    const QString batchPath = dir + BatchName;
    const std::string batchBytesPath = platform::encodeNativeString(batchPath);
    const QString journalPath = journalPathFor(batchPath);
    if (!platform::entryExists(journalPath) || !platform::entryExists(batchPath))
        return std::nullopt;
    const QByteArray batch = nodefile::readBytes(batchPath);
    std::optional<batchrecord::Journal> journal =
        batchrecord::readJournal(view(nodefile::readBytes(journalPath)), view(batch));
    // A marker beyond the batch's end fits no run of it; the interpreter
    // refuses to go on, and the record alone tells how far it came.
    if (journal)
        if (std::optional<batchrecord::Journal> marked =
                batchrecord::withMarker(*journal, batchrecord::markedLine(batchBytesPath)))
            journal = marked;
    if (!journal)
        return std::nullopt;
    UnfinishedBatch found;
    found.done = journal->done;
    found.lines = journal->lines;
    found.failed = journal->failed;
    NamedFolders folders = namedFolders(dir, batch);
    found.projects = std::move(folders.projects);
    found.otherFolders = std::move(folders.otherFolders);
    return found;
}

} // namespace renbatch
