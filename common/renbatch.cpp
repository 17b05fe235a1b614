#include "renbatch.h"

#include "fileops.h"
#include "nativename.h"
#include "nodefile.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <vector>

namespace renbatch {
namespace {

QString quoted(const QString &arg)
{
    return arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg;
}

bool isControl(QChar ch)
{
    const char16_t c = ch.unicode();
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString delLine(const QString &dir, const QString &pattern)
{
    return QStringLiteral("del ") + quoted(dir + pattern);
}

QString renLine(const QString &dir, const QString &from, const QString &to)
{
    return QStringLiteral("ren ") + quoted(dir + from) + QLatin1Char(' ') + quoted(to);
}

QString item(const QString &key, int m)
{
    return key + QLatin1Char('#') + QString::number(m);
}

bool sameDigits(int a, int b)
{
    return QString::number(a).size() == QString::number(b).size();
}

// A name that a batch line can carry as itself: no wildcard, quote or control
// character.
bool nameable(const QString &name)
{
    for (const QChar ch : name)
        if (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('"') || isControl(ch))
            return false;
    return true;
}

// The files of the items whose moves cross a change in the number of digits
// (and so go one file per line), by item number, each list sorted. A file
// belongs to item K#m when its name is K#m followed by "#..." or by "h" or "i"
// alone, matched the way the interpreter matches: without regard to case. One
// pass over fileNames, however few items it looks for: a large folder holds
// some hundred thousand names.
std::map<int, QStringList> crossingFiles(const QString &key, const std::vector<int> &items,
                                         const QStringList &fileNames)
{
    std::map<int, QStringList> found;
    for (int m : items)
        found[m];
    const QString prefix = key + QLatin1Char('#');
    for (const QString &name : fileNames) {
        if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        qsizetype end = prefix.size();
        while (end < name.size() && name[end] >= QLatin1Char('0') && name[end] <= QLatin1Char('9'))
            ++end;
        // An item number has no leading zero: K#010h is no file of item 10.
        if (end == prefix.size() || end == name.size() || name[prefix.size()] == QLatin1Char('0'))
            continue;
        const QStringView tail = QStringView(name).sliced(end);
        if (!tail.startsWith(QLatin1Char('#')) && tail.compare(QLatin1String("h"), Qt::CaseInsensitive) != 0 &&
            tail.compare(QLatin1String("i"), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int m = QStringView(name).sliced(prefix.size(), end - prefix.size()).toInt(&ok);
        const auto it = ok ? found.find(m) : found.end();
        if (it != found.end() && nameable(name))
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
        lines << renLine(dir, src + QLatin1Char('h'), dst + QLatin1Char('h'))
              << renLine(dir, src + QLatin1Char('i'), dst + QLatin1Char('i'))
              << renLine(dir, src + QStringLiteral("#*"), dst + QStringLiteral("#*"));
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
    if (n <= 9) {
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
    if (n <= 8) {
        for (int m = n; m >= p; --m)
            lines << renLine(helpDir, item(key, m) + QLatin1Char('*'), item(key, m + 1) + QLatin1Char('*'));
        return lines;
    }
    const std::map<int, QStringList> crossing = crossingFiles(key, crossingItems(p, n, 1), fileNames);
    for (int m = n; m >= p; --m)
        moveSubtree(lines, helpDir, key, m, m + 1, crossing);
    return lines;
}

QList<FolderEntry> folderEntries(const QString &dir)
{
    QList<FolderEntry> entries;
    const QList<platform::FolderEntry> listed = platform::listFolder(dir);
    entries.reserve(listed.size());
    for (const platform::FolderEntry &e : listed)
        entries.append({e.name, !e.isDir});
    return entries;
}

QStringList folderFileNames(const QString &dir)
{
    QStringList names;
    for (FolderEntry &e : folderEntries(dir))
        if (e.isFile)
            names << std::move(e.name);
    return names;
}

bool pathFits(const QString &path)
{
    return std::none_of(path.cbegin(), path.cend(),
                        [](QChar ch) { return ch == QLatin1Char('"') || isControl(ch); });
}

QByteArray toBytes(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return platform::encodeNativeName(text);
}

void writeBatch(const QString &path, const QStringList &lines)
{
    nodefile::writeBytes(path, toBytes(lines));
}

QByteArray reportBytes(const Report &report)
{
    QString text = report.read ? QStringLiteral("result: %1 of %2 lines failed\n").arg(report.failed).arg(report.lines)
                               : QStringLiteral("result: not read\n");
    for (const QString &m : report.messages)
        text += m + QLatin1Char('\n');
    return platform::encodeNativeName(text);
}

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

} // namespace renbatch
