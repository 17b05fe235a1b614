#include "batch/batchcore.h"

#include "common/renbatch.h"

#include "platform/fileops.h"
#include "platform/nativename.h"
#include "common/nodefile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace batch {
namespace {

// The escape of a byte that is not UTF-8 (see platform::decodeNativeName).
bool isEscapedByte(char32_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The character of s that starts at i, and its length in UTF-16 units: a
// surrogate pair is one character, the escape of a byte that is not UTF-8 is
// one too.
char32_t charAt(QStringView s, qsizetype i, qsizetype *length)
{
    const char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    }
    *length = 1;
    return c;
}

// Letter case is folded only where both are letters: a mark or a symbol that
// folds to a letter is not that letter, and a byte that is not UTF-8 is itself.
char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return QChar::isLetter(c) ? QChar::toCaseFolded(c) : c;
}

bool sameChar(char32_t a, char32_t b)
{
    if (a == b)
        return true;
    if (a < 0x80 && b < 0x80)
        return folded(a) == folded(b);
    return QChar::isLetter(a) && QChar::isLetter(b) && QChar::toCaseFolded(a) == QChar::toCaseFolded(b);
}

// A pattern argument split into its folder (kept literally, ending in "/") and
// the file-name pattern after its last "/".
struct Target {
    QString dir;
    QString pattern;
};

Target splitTarget(const QString &arg)
{
    const qsizetype slash = arg.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("./"), arg};
    return {arg.left(slash + 1), arg.mid(slash + 1)};
}

// The file-name pattern that a del or ren line looks for; empty for any other.
QString sourcePattern(const QString &line)
{
    const QStringList words = splitWords(line);
    return words.size() < 2 ? QString() : splitTarget(words[1]).pattern;
}

// The entries of one folder, listed once per batch and kept up to date as lines
// delete and rename, so that a line costs a lookup rather than a listing. Keyed by
// the case-folded name, which puts every name that a pattern's fixed start can
// match in one run of keys (as UTF-8, whose byte order keeps that property and
// compares fast). Folders are kept too: a rename never lands on one.
class FolderIndex {
    struct Item {
        renbatch::FolderEntry entry;
        int addedBy = 0; // the line (from 1) whose rename made this name; 0 for listed names
        const QString &name() const { return entry.name; }
    };
    using Names = std::multimap<std::string, Item>;

public:
    using Entry = Names::iterator;

    static std::string keyOf(QStringView name)
    {
        // Node names are plain ASCII and take the short way; the rest is
        // folded character by character, so that every character keeps a key
        // of its own (a byte that is not UTF-8 its own byte).
        std::string key;
        key.reserve(size_t(name.size()));
        for (qsizetype i = 0, length = 1; i < name.size(); i += length) {
            const char32_t c = charAt(name, i, &length);
            appendKey(key, folded(c));
        }
        return key;
    }

    explicit FolderIndex(const QString &dir)
    {
        // Sorted first and added in order: each name then goes in at the end
        // without a search, where inserting a large folder's names in the
        // order the folder gives them cost a search each.
        QList<renbatch::FolderEntry> entries = renbatch::folderEntries(dir);
        std::vector<std::pair<std::string, Item>> listed;
        listed.reserve(size_t(entries.size()));
        for (renbatch::FolderEntry &e : entries) {
            std::string key = keyOf(e.name);
            listed.emplace_back(std::move(key), Item{std::move(e), 0});
        }
        std::sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &entry : listed)
            names_.emplace_hint(names_.end(), std::move(entry.first), std::move(entry.second));
    }

    // The files whose names match pattern: those that match it letter for
    // letter first (a line means them before a stray that differs in case),
    // each group in name order.
    std::vector<Entry> filesMatching(const QString &pattern)
    {
        qsizetype wild = 0;
        while (wild < pattern.size() && pattern[wild] != QLatin1Char('*') && pattern[wild] != QLatin1Char('?'))
            ++wild;
        const std::string fixed = keyOf(QStringView(pattern).left(wild));
        std::vector<Entry> found;
        for (auto it = names_.lower_bound(fixed); it != names_.end() && it->first.compare(0, fixed.size(), fixed) == 0;
             ++it)
            if (it->second.entry.isFile && matches(pattern, it->second.name()))
                found.push_back(it);
        std::sort(found.begin(), found.end(), [](Entry a, Entry b) { return a->second.name() < b->second.name(); });
        std::stable_partition(found.begin(), found.end(),
                              [&pattern](Entry e) { return matchesExactly(pattern, e->second.name()); });
        return found;
    }

    // The name (other than self) that stands in the way of newName, or nothing.
    // Never overwritten: a file of exactly that name, and one that this line
    // has just given a name that differs only in letter case (the file the line
    // meant first). A stray that differs only in case and was there before does
    // not stop a node file from reaching its number. *place is where an entry of
    // newName's key goes (see addFile).
    std::optional<QString> obstacle(const std::string &key, const QString &newName, Entry self, int line,
                                    Entry *place)
    {
        *place = names_.lower_bound(key);
        for (auto it = *place; it != names_.end() && it->first == key; ++it)
            if (it != self && (it->second.name() == newName || it->second.addedBy == line))
                return it->second.name();
        return std::nullopt;
    }

    void remove(Entry e) { names_.erase(e); }

    // After a failure: a file that someone else took away meanwhile is no
    // longer there for later lines to find.
    void forgetIfGone(Entry e, const QString &dir)
    {
        if (!platform::entryExists(dir + e->second.name()))
            names_.erase(e);
    }

    // place from obstacle(), with nothing removed since.
    void addFile(Entry place, std::string key, const QString &name, int line)
    {
        names_.emplace_hint(place, std::move(key), Item{renbatch::FolderEntry{name, true}, line});
    }

private:
    // UTF-8 of one character; the escape of a byte that is not UTF-8 as that byte.
    static void appendKey(std::string &key, char32_t c)
    {
        if (c < 0x80) {
            key += char(c);
        } else if (isEscapedByte(c)) {
            key += char(c - 0xDC00);
        } else if (c < 0x800) {
            key += char(0xC0 | (c >> 6));
            key += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            key += char(0xE0 | (c >> 12));
            key += char(0x80 | ((c >> 6) & 0x3F));
            key += char(0x80 | (c & 0x3F));
        } else {
            key += char(0xF0 | (c >> 18));
            key += char(0x80 | ((c >> 12) & 0x3F));
            key += char(0x80 | ((c >> 6) & 0x3F));
            key += char(0x80 | (c & 0x3F));
        }
    }

    Names names_;
};

// The folders that a batch has listed so far. Every spelling of one folder
// (relative, absolute, through a link) shares one index, found by the
// folder's identity, so a change made through one is seen through the others.
class Folders {
public:
    FolderIndex *find(const QString &dir) const
    {
        const auto known = byText_.find(dir);
        return known == byText_.end() ? nullptr : known->second;
    }

    FolderIndex &add(const QString &dir, const platform::FolderId &id)
    {
        auto it = byId_.find(id);
        if (it == byId_.end())
            it = byId_.emplace(id, std::make_unique<FolderIndex>(dir)).first;
        byText_.emplace(dir, it->second.get());
        return *it->second;
    }

private:
    std::map<platform::FolderId, std::unique_ptr<FolderIndex>> byId_;
    std::map<QString, FolderIndex *> byText_;
};

class LineRun {
public:
    LineRun(const QString &line, int number, QStringList *errors, const Runner::BeforeRename *beforeRename = nullptr)
        : line_(line), number_(number), errors_(errors), beforeRename_(beforeRename)
    {
    }
    int number() const { return number_; }
    bool mayRename(const QString &newName) const
    {
        return !beforeRename_ || !*beforeRename_ || (*beforeRename_)(newName);
    }
    void changed() { changed_ = true; }
    bool hasChanged() const { return changed_; }

    bool fail(const QString &why)
    {
        ok_ = false;
        if (errors_)
            *errors_ << line_ + QStringLiteral(": ") + why;
        return false;
    }
    bool ok() const { return ok_; }

private:
    QString line_;
    int number_;
    QStringList *errors_;
    const Runner::BeforeRename *beforeRename_;
    bool ok_ = true;
    bool changed_ = false;
};

bool folderGone(const Target &t, LineRun &run, platform::FolderId *id = nullptr)
{
    platform::FolderId scratch;
    if (platform::folderId(t.dir, id ? id : &scratch))
        return false;
    run.fail(QStringLiteral("folder not found: ") + QDir::toNativeSeparators(t.dir));
    return true;
}

// The folder's index, or nothing (after reporting) when the folder is not there.
// A folder already listed is looked at again only where a line finds nothing in
// it (see noneFound): any other line reaches the folder anyway.
FolderIndex *folderOf(const Target &t, Folders &folders, LineRun &run)
{
    if (t.pattern.isEmpty()) {
        run.fail(QStringLiteral("no file name given"));
        return nullptr;
    }
    if (FolderIndex *known = folders.find(t.dir))
        return known;
    platform::FolderId id;
    if (folderGone(t, run, &id))
        return nullptr;
    return &folders.add(t.dir, id);
}

// A pattern that matches nothing is no failure, unless the folder has gone.
bool noneFound(const Target &t, LineRun &run)
{
    return !folderGone(t, run);
}

bool runDel(const QStringList &args, Folders &folders, LineRun &run)
{
    if (args.size() != 1)
        return run.fail(QStringLiteral("del takes one file name"));
    const Target t = splitTarget(args[0]);
    FolderIndex *index = folderOf(t, folders, run);
    if (!index)
        return false;
    const std::vector<FolderIndex::Entry> found = index->filesMatching(t.pattern);
    if (found.empty())
        return noneFound(t, run);
    for (const FolderIndex::Entry e : found) {
        const QString name = e->second.name();
        QString why;
        if (platform::removeFile(t.dir + name, &why)) {
            run.changed();
            index->remove(e);
            continue;
        }
        run.fail(QStringLiteral("cannot delete %1: %2").arg(name, why));
        index->forgetIfGone(e, t.dir);
    }
    return run.ok();
}

bool runRen(const QStringList &args, Folders &folders, LineRun &run)
{
    if (args.size() != 2)
        return run.fail(QStringLiteral("ren takes a file name and a new name"));
    const QString &mask = args[1];
    if (mask.contains(QLatin1Char('/')))
        return run.fail(QStringLiteral("the new name cannot hold a folder"));
    const qsizetype star = mask.indexOf(QLatin1Char('*'));
    if (mask.isEmpty() || (star >= 0 && star != mask.size() - 1))
        return run.fail(QStringLiteral("unsupported new name: ") + mask);
    const Target t = splitTarget(args[0]);
    FolderIndex *index = folderOf(t, folders, run);
    if (!index)
        return false;
    const std::vector<FolderIndex::Entry> found = index->filesMatching(t.pattern);
    if (found.empty())
        return noneFound(t, run);
    for (const FolderIndex::Entry e : found) {
        const QString name = e->second.name();
        const std::optional<QString> newName = applyMask(name, mask);
        if (!newName) {
            run.fail(QStringLiteral("no usable new name for ") + name);
            continue;
        }
        if (*newName == name)
            continue;
        std::string key = FolderIndex::keyOf(*newName);
        FolderIndex::Entry place;
        if (const std::optional<QString> there = index->obstacle(key, *newName, e, run.number(), &place)) {
            run.fail(*there == *newName
                         ? QStringLiteral("cannot rename %1 to %2: a file of that name exists").arg(name, *newName)
                         : QStringLiteral("cannot rename %1 to %2: it would differ only in letter case from %3, "
                                          "which this line has just named")
                               .arg(name, *newName, *there));
            continue;
        }
        if (!run.mayRename(*newName))
            return run.fail(QStringLiteral("stopped before renaming %1 to %2").arg(name, *newName));
        // Not even a file that appeared since the folder was listed is replaced.
        QString why;
        if (!platform::renameNoReplace(t.dir + name, t.dir + *newName, &why)) {
            run.fail(QStringLiteral("cannot rename %1 to %2: %3").arg(name, *newName, why));
            index->forgetIfGone(e, t.dir);
            continue;
        }
        run.changed();
        index->addFile(place, std::move(key), *newName, run.number());
        index->remove(e);
    }
    return run.ok();
}

bool isControl(QChar ch)
{
    const char16_t c = ch.unicode();
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool runLineIn(LineRun &run, const QString &line, Folders &folders)
{
    // A NUL or another control character in a path would make the line mean
    // another file than the one written; such a line is not run at all.
    if (line.contains(QChar(0)))
        return run.fail(QStringLiteral("the line holds a NUL byte"));
    QStringList words = splitWords(line);
    if (words.isEmpty())
        return true;
    for (const QString &w : words)
        if (std::any_of(w.cbegin(), w.cend(), isControl))
            return run.fail(QStringLiteral("a path holds a control character"));
    const QString command = words.takeFirst().toLower();
    if (command == QLatin1String("del"))
        return runDel(words, folders, run);
    if (command == QLatin1String("ren"))
        return runRen(words, folders, run);
    return run.fail(QStringLiteral("unknown command"));
}

// Greedy scan that falls back to the last "*" on a mismatch, character by
// character; `same` decides whether two characters match, with or without
// regard to letter case.
template <typename Same>
bool matchPattern(QStringView pattern, QStringView name, Same same)
{
    qsizetype p = 0, s = 0, starP = -1, starS = 0;
    while (s < name.size()) {
        qsizetype nameLength, patternLength = 0;
        const char32_t c = charAt(name, s, &nameLength);
        const char32_t want = p < pattern.size() ? charAt(pattern, p, &patternLength) : 0;
        if (p < pattern.size() && want == U'*') {
            starP = p++;
            starS = s;
        } else if (p < pattern.size() && (want == U'?' || same(want, c))) {
            p += patternLength;
            s += nameLength;
        } else if (starP >= 0) {
            p = starP + 1;
            qsizetype skipped;
            charAt(name, starS, &skipped);
            s = starS += skipped;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

bool matches(const QString &pattern, const QString &name)
{
    return matchPattern(pattern, name, sameChar);
}

std::optional<QString> applyMask(const QString &name, const QString &mask)
{
    // Written in place: this runs once for every file that a batch moves.
    // Positions count characters, so "?" keeps a character beyond U+FFFF whole.
    QString out(mask.size() + name.size(), Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype n = 0;
    auto copy = [&o, &n](QStringView from, qsizetype at, qsizetype length) {
        for (qsizetype j = 0; j < length; ++j)
            o[n++] = from[at + j];
    };
    qsizetype at = 0; // the character of name at the mask's place
    for (qsizetype i = 0, maskLength = 1; i < mask.size(); i += maskLength) {
        const char32_t m = charAt(mask, i, &maskLength);
        qsizetype nameLength = 0;
        if (at < name.size())
            charAt(name, at, &nameLength);
        if (m == U'*') {
            if (i != mask.size() - 1)
                return std::nullopt;
            copy(name, at, name.size() - at);
            break;
        }
        if (m == U'?')
            copy(name, at, nameLength);
        else
            copy(mask, i, maskLength);
        at += nameLength;
    }
    out.truncate(n);
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..") || out.contains(QLatin1Char('/')))
        return std::nullopt;
    return out;
}

bool matchesExactly(const QString &pattern, const QString &name)
{
    return matchPattern(pattern, name, [](char32_t a, char32_t b) { return a == b; });
}

bool runLine(const QString &line, QStringList *errors)
{
    Folders folders;
    LineRun run(line, 1, errors);
    return runLineIn(run, line, folders);
}

struct Runner::State {
    Folders folders;
};

Runner::Runner() : state_(std::make_unique<State>()) {}

Runner::~Runner() = default;

bool Runner::run(const QString &line, int n, QStringList *errors, bool *changed, const BeforeRename &beforeRename)
{
    QStringList lineErrors;
    LineRun run(line, n, &lineErrors, &beforeRename);
    const bool ok = runLineIn(run, line, state_->folders);
    if (changed)
        *changed = run.hasChanged();
    if (errors)
        for (const QString &e : lineErrors)
            *errors << QStringLiteral("line %1: %2").arg(n).arg(e);
    return ok;
}

int runLines(const QStringList &lines, QStringList *errors)
{
    Runner runner;
    int failed = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (!runner.run(lines[i], i + 1, errors))
            ++failed;
    return failed;
}

int runFile(const QString &path, QStringList *errors, int *lineCount)
{
    QByteArray bytes;
    try {
        bytes = nodefile::readBytes(path);
    } catch (const StoreError &e) {
        if (errors)
            *errors << QString::fromStdString(e.what());
        return -1;
    }
    const QStringList lines = batchLines(bytes);
    if (lineCount)
        *lineCount = int(lines.size());
    return runLines(lines, errors);
}

RecordedRun runRecorded(const QString &batchPath, const QString &reportPath, int stopAfter)
{
    RecordedRun run;
    auto stop = [&run](const QString &why) {
        run.end = RecordedRun::End::Stopped;
        run.problem = why;
        return run;
    };
    QByteArray bytes;
    try {
        bytes = nodefile::readBytes(batchPath);
    } catch (const StoreError &e) {
        run.report.messages << QString::fromStdString(e.what());
        run.messages = run.report.messages;
        try {
            if (!reportPath.isEmpty())
                nodefile::writeBytes(reportPath, renbatch::reportBytes(run.report));
        } catch (const StoreError &e) {
            run.problem = QString::fromStdString(e.what());
        }
        return run;
    }
    const QStringList lines = renbatch::batchLines(bytes);
    run.report.lines = int(lines.size());

    // The record of this very batch, left by a run that was cut off, says how
    // far it came, together with its marker; a record of any other batch is
    // stale.
    const QString journalPath = renbatch::journalPathFor(batchPath);
    QByteArray record;
    int failed = 0;
    int marked = 0; // the line the marker names; 0 while there is none
    try {
        QByteArray found;
        std::optional<renbatch::Journal> earlier;
        const bool recordThere = platform::entryExists(journalPath);
        if (recordThere) {
            found = nodefile::readBytes(journalPath);
            earlier = renbatch::readJournal(found, bytes);
        }
        // Lines counted otherwise than when the record began could not be told
        // apart: run none rather than the wrong ones.
        if (earlier && earlier->lines != lines.size())
            return stop(QStringLiteral("The progress record %1 does not fit the batch: it counts %2 lines, the "
                                       "batch holds %3")
                            .arg(QDir::toNativeSeparators(journalPath))
                            .arg(earlier->lines)
                            .arg(lines.size()));
        if (earlier) {
            marked = renbatch::markedLine(batchPath);
            const std::optional<renbatch::Journal> resumed = renbatch::withMarker(*earlier, marked);
            if (!resumed)
                return stop(QStringLiteral("The progress marker %1 does not fit the batch, which holds %2 lines")
                                .arg(QDir::toNativeSeparators(renbatch::markerPathFor(batchPath, marked)))
                                .arg(lines.size()));
            run.resumedAfter = resumed->done;
            failed = resumed->failed;
            run.report.messages = resumed->messages;
            record = found.left(earlier->wholeSize);
            // Lines that the marker passed and the record lost (a power cut).
            for (int n = earlier->done + 1; n <= resumed->done; ++n)
                record += renbatch::journalEntry(n, {renbatch::unrecordedLineMessage(n)});
        } else {
            // An earlier batch's markers go before this batch's record is in place.
            QString why;
            if (recordThere && !renbatch::removeMarkers(batchPath, &why))
                return stop(QStringLiteral("Cannot delete the progress marker of an earlier batch beside %1: %2")
                                .arg(QDir::toNativeSeparators(journalPath), why));
            record = renbatch::journalHead(bytes, int(lines.size()));
        }
        // A new record (or one whose last entry was cut short, or that gained
        // the lines its marker passed) is put in place whole and synced before
        // a line runs.
        if (record != found)
            nodefile::writeBytes(journalPath, record);
    } catch (const StoreError &e) {
        return stop(QString::fromStdString(e.what()));
    }
    QFile out(journalPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return stop(QStringLiteral("Cannot open file %1: %2")
                        .arg(QDir::toNativeSeparators(journalPath), out.errorString()));

    // Lines are recorded up to and including line n: their entries written,
    // then the marker moved on to n.
    QByteArray unwritten; // entries of lines that changed nothing, not yet written
    QStringList unwrittenPatterns; // what those lines look for
    auto recordThrough = [&](int n) -> QString {
        // One write and no sync, which would cost a disk flush per line: a kill
        // never loses a write that has returned. Should the entry not be
        // written, the line runs again when the batch is resumed, which is
        // safe for the last line run (ren never replaces a file; del deletes
        // what is left) and for no other: the run stops here.
        if (out.write(unwritten) != unwritten.size())
            return QStringLiteral("Cannot write file %1: %2; the batch stopped after line %3 of %4")
                .arg(QDir::toNativeSeparators(journalPath), out.errorString())
                .arg(n)
                .arg(lines.size());
        record += unwritten;
        unwritten.clear();
        unwrittenPatterns.clear();
        // A power cut may lose the entry's bytes while the renames of later
        // lines reach the disk; the marker's rename does not lag behind them.
        QString why;
        const QString marker = renbatch::markerPathFor(batchPath, n);
        bool moved;
        if (marked > 0) {
            moved = platform::renameReplacing(renbatch::markerPathFor(batchPath, marked), marker, &why);
        } else {
            try {
                nodefile::writeBytes(marker, QByteArray(), nodefile::Sync::Unsynced);
                moved = true;
            } catch (const StoreError &e) {
                moved = false;
                why = e.reason();
            }
        }
        if (!moved)
            return QStringLiteral("Cannot set the progress marker %1: %2; the batch stopped after line %3 of %4")
                .arg(QDir::toNativeSeparators(marker), why)
                .arg(n)
                .arg(lines.size());
        marked = n;
        return QString();
    };

    Runner runner;
    int carried = 0;
    QString problem;
    for (int i = run.resumedAfter; i < lines.size(); ++i) {
        // Lines not yet recorded run again should the batch be cut off, after
        // this line has carried out some of its files: none of them may then
        // find a name that this line gave.
        const Runner::BeforeRename beforeRename = [&](const QString &newName) {
            if (!std::any_of(unwrittenPatterns.cbegin(), unwrittenPatterns.cend(),
                             [&newName](const QString &pattern) { return matches(pattern, newName); }))
                return true;
            problem = recordThrough(i);
            return problem.isEmpty();
        };
        QStringList lineErrors;
        bool changed = false;
        if (!runner.run(lines[i], i + 1, &lineErrors, &changed, beforeRename))
            ++failed;
        if (!problem.isEmpty())
            return stop(problem);
        unwritten += renbatch::journalEntry(i + 1, lineErrors);
        run.messages += lineErrors;
        run.report.messages += lineErrors;
        ++carried;
        // A line that changed nothing and failed in nothing comes to the same
        // end when it runs again (unless a later line, cut off, has given a
        // name it looks for: see beforeRename). Its entry goes with the next
        // line that changes something, and the marker passes it then, which
        // spares a write and a rename for each of the many lines of a batch
        // that find no file (K#mh of an index without a page). The last
        // line's goes at once: the record is complete before it is synced.
        if (!changed && lineErrors.isEmpty() && i + 1 < lines.size()) {
            unwrittenPatterns << sourcePattern(lines[i]);
            if (carried == stopAfter) {
                // As a kill would: the entries not yet written are lost.
                run.end = RecordedRun::End::Cut;
                return run;
            }
            continue;
        }
        problem = recordThrough(i + 1);
        if (!problem.isEmpty())
            return stop(problem);
        if (carried == stopAfter) {
            run.end = RecordedRun::End::Cut;
            return run;
        }
    }
    out.close();

    run.report.read = true;
    run.report.failed = failed;
    try {
        // Synced whole before the report: after a power cut the record says
        // every line ran, never fewer, wherever a report stands beside it.
        nodefile::writeBytes(journalPath, record);
        if (!reportPath.isEmpty())
            nodefile::writeBytes(reportPath, renbatch::reportBytes(run.report));
    } catch (const StoreError &e) {
        return stop(QString::fromStdString(e.what()));
    }
    // The marker goes before the record, so that none is ever left without one.
    QString why;
    if (marked > 0 && !platform::removeFile(renbatch::markerPathFor(batchPath, marked), &why))
        return stop(QStringLiteral("Cannot delete file %1: %2")
                        .arg(QDir::toNativeSeparators(renbatch::markerPathFor(batchPath, marked)), why));
    if (!platform::removeFile(journalPath, &why))
        return stop(QStringLiteral("Cannot delete file %1: %2").arg(QDir::toNativeSeparators(journalPath), why));
    run.end = RecordedRun::End::Finished;
    return run;
}

} // namespace batch
