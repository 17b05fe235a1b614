#include "batchcore.h"

#include "renbatch.h"

#include "nodefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

bool containsNoCase(const QStringList &names, const QString &name)
{
    for (const QString &other : names)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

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

// Returns the matching names, or nothing (after reporting) when the folder is not there.
std::optional<QStringList> matchesIn(const Target &t, LineRun &run)
{
    if (t.pattern.isEmpty()) {
        run.fail(QStringLiteral("no file name given"));
        return std::nullopt;
    }
    if (!QFileInfo(t.dir).isDir()) {
        run.fail(QStringLiteral("folder not found: ") + QDir::toNativeSeparators(t.dir));
        return std::nullopt;
    }
    QStringList found;
    for (const QString &name : renbatch::folderFileNames(t.dir)) // folders are never matched
        if (matches(t.pattern, name))
            found << name;
    return found;
}

bool runDel(const QStringList &args, LineRun &run)
{
    if (args.size() != 1)
        return run.fail(QStringLiteral("del takes one file name"));
    const Target t = splitTarget(args[0]);
    const auto found = matchesIn(t, run);
    if (!found)
        return false;
    for (const QString &name : *found) {
        QFile file(t.dir + name);
        if (!file.remove())
            run.fail(QStringLiteral("cannot delete %1: %2").arg(name, file.errorString()));
    }
    return run.ok();
}

bool runRen(const QStringList &args, LineRun &run)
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
    const auto found = matchesIn(t, run);
    if (!found)
        return false;
    // Folders count as taken names too: a rename never lands on one.
    QStringList present = QDir(t.dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : *found) {
        const std::optional<QString> newName = applyMask(name, mask);
        if (!newName) {
            run.fail(QStringLiteral("no usable new name for ") + name);
            continue;
        }
        if (*newName == name)
            continue;
        // Case-blind, as on the file systems the batch format comes from: a name
        // that differs only in case would stand for the same file there.
        present.removeOne(name);
        if (containsNoCase(present, *newName)) {
            present << name;
            run.fail(QStringLiteral("cannot rename %1 to %2: a file of that name exists").arg(name, *newName));
            continue;
        }
        QFile file(t.dir + name);
        if (!file.rename(t.dir + *newName)) {
            present << name;
            run.fail(QStringLiteral("cannot rename %1 to %2: %3").arg(name, *newName, file.errorString()));
            continue;
        }
        present << *newName;
    }
    return run.ok();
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
    LineRun run(line, errors);
    QStringList words = splitWords(line);
    if (words.isEmpty())
        return true;
    const QString command = words.takeFirst().toLower();
    if (command == QLatin1String("del"))
        return runDel(words, run);
    if (command == QLatin1String("ren"))
        return runRen(words, run);
    return run.fail(QStringLiteral("unknown command"));
}

int runLines(const QStringList &lines, QStringList *errors)
{
    int failed = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QStringList lineErrors;
        if (!runLine(lines[i], &lineErrors))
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
