#include "batchcore.h"

#include "renbatch.h"

#include "nodefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>

namespace batch {
namespace {

bool sameChar(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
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

// The entries of one folder, listed once per batch and kept up to date as lines
// delete and rename, so that a line costs a lookup rather than a listing. Keyed by
// the case-folded name, which puts every name that a pattern's fixed start can
// match in one run of keys. Folders are kept too: a rename never lands on one.
class FolderIndex {
public:
    explicit FolderIndex(const QString &dir)
    {
        for (const renbatch::FolderEntry &e : renbatch::folderEntries(dir))
            names_.emplace(e.name.toCaseFolded(), e);
    }

    // The files whose names match pattern, in name order.
    QStringList filesMatching(const QString &pattern) const
    {
        qsizetype wild = 0;
        while (wild < pattern.size() && pattern[wild] != QLatin1Char('*') && pattern[wild] != QLatin1Char('?'))
            ++wild;
        const QString fixed = pattern.left(wild).toCaseFolded();
        QStringList found;
        for (auto it = names_.lower_bound(fixed); it != names_.end() && it->first.startsWith(fixed); ++it)
            if (it->second.isFile && matches(pattern, it->second.name))
                found << it->second.name;
        found.sort();
        return found;
    }

    // True when an entry other than except has name without regard to case.
    bool taken(const QString &name, const QString &except) const
    {
        const auto range = names_.equal_range(name.toCaseFolded());
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.name != except)
                return true;
        return false;
    }

    void remove(const QString &name)
    {
        const auto range = names_.equal_range(name.toCaseFolded());
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.name == name) {
                names_.erase(it);
                return;
            }
    }

    void addFile(const QString &name) { names_.emplace(name.toCaseFolded(), renbatch::FolderEntry{name, true}); }

private:
    std::multimap<QString, renbatch::FolderEntry> names_;
};

// The folders that a batch has listed so far, by their cleaned path.
class Folders {
public:
    FolderIndex &at(const QString &dir)
    {
        auto it = folders_.find(QDir::cleanPath(dir));
        if (it == folders_.end())
            it = folders_.emplace(QDir::cleanPath(dir), std::make_unique<FolderIndex>(dir)).first;
        return *it->second;
    }

private:
    std::map<QString, std::unique_ptr<FolderIndex>> folders_;
};

class LineRun {
public:
    LineRun(const QString &line, QStringList *errors) : line_(line), errors_(errors) {}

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
    QStringList *errors_;
    bool ok_ = true;
};

// The folder's index, or nothing (after reporting) when the folder is not there.
FolderIndex *folderOf(const Target &t, Folders &folders, LineRun &run)
{
    if (t.pattern.isEmpty()) {
        run.fail(QStringLiteral("no file name given"));
        return nullptr;
    }
    if (!QFileInfo(t.dir).isDir()) {
        run.fail(QStringLiteral("folder not found: ") + QDir::toNativeSeparators(t.dir));
        return nullptr;
    }
    return &folders.at(t.dir);
}

bool runDel(const QStringList &args, Folders &folders, LineRun &run)
{
    if (args.size() != 1)
        return run.fail(QStringLiteral("del takes one file name"));
    const Target t = splitTarget(args[0]);
    FolderIndex *index = folderOf(t, folders, run);
    if (!index)
        return false;
    for (const QString &name : index->filesMatching(t.pattern)) {
        QFile file(t.dir + name);
        if (file.remove())
            index->remove(name);
        else
            run.fail(QStringLiteral("cannot delete %1: %2").arg(name, file.errorString()));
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
    for (const QString &name : index->filesMatching(t.pattern)) {
        const std::optional<QString> newName = applyMask(name, mask);
        if (!newName) {
            run.fail(QStringLiteral("no usable new name for ") + name);
            continue;
        }
        if (*newName == name)
            continue;
        // Case-blind, as on the file systems the batch format comes from: a name
        // that differs only in case would stand for the same file there.
        if (index->taken(*newName, name)) {
            run.fail(QStringLiteral("cannot rename %1 to %2: a file of that name exists").arg(name, *newName));
            continue;
        }
        // QFile::rename never replaces a file, not even one that appeared since
        // the folder was listed.
        QFile file(t.dir + name);
        if (!file.rename(t.dir + *newName)) {
            run.fail(QStringLiteral("cannot rename %1 to %2: %3").arg(name, *newName, file.errorString()));
            continue;
        }
        index->remove(name);
        index->addFile(*newName);
    }
    return run.ok();
}

bool runLineIn(const QString &line, Folders &folders, QStringList *errors)
{
    LineRun run(line, errors);
    QStringList words = splitWords(line);
    if (words.isEmpty())
        return true;
    const QString command = words.takeFirst().toLower();
    if (command == QLatin1String("del"))
        return runDel(words, folders, run);
    if (command == QLatin1String("ren"))
        return runRen(words, folders, run);
    return run.fail(QStringLiteral("unknown command"));
}

} // namespace

bool matches(const QString &pattern, const QString &name)
{
    // Greedy scan that falls back to the last "*" on a mismatch.
    qsizetype p = 0, s = 0, starP = -1, starS = 0;
    while (s < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starS = s;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || sameChar(pattern[p], name[s]))) {
            ++p;
            ++s;
        } else if (starP >= 0) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

std::optional<QString> applyMask(const QString &name, const QString &mask)
{
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask[i];
        if (m == QLatin1Char('*')) {
            if (i != mask.size() - 1)
                return std::nullopt;
            out += name.mid(i);
            break;
        }
        if (m == QLatin1Char('?')) {
            if (i < name.size())
                out += name[i];
        } else {
            out += m;
        }
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..") || out.contains(QLatin1Char('/')))
        return std::nullopt;
    return out;
}

QStringList splitWords(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false, inQuotes = false;
    for (const QChar ch : line) {
        if (ch == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            inWord = true;
        } else if (!inQuotes && (ch == QLatin1Char(' ') || ch == QLatin1Char('\t'))) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

bool runLine(const QString &line, QStringList *errors)
{
    Folders folders;
    return runLineIn(line, folders, errors);
}

int runLines(const QStringList &lines, QStringList *errors)
{
    Folders folders;
    int failed = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QStringList lineErrors;
        if (!runLineIn(lines[i], folders, &lineErrors))
            ++failed;
        if (errors)
            for (const QString &e : lineErrors)
                *errors << QStringLiteral("line %1: %2").arg(i + 1).arg(e);
    }
    return failed;
}

int runFile(const QString &path, QStringList *errors)
{
    QByteArray bytes;
    try {
        bytes = nodefile::readBytes(path);
    } catch (const StoreError &e) {
        if (errors)
            *errors << QString::fromStdString(e.what());
        return -1;
    }
    return runLines(nodefile::splitItems(bytes), errors);
}

} // namespace batch
