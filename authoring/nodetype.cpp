/*
 * Turns a page into an index, or an index into a page, by writing the node's text to a second file
 * with the other suffix and then removing the first. plan reads the file and settles the refusals
 * without writing anything. Its Change goes to apply, the one place here that writes or removes
 * files, and to record, which keeps what undo needs. undo forms a reversed Change from that record
 * and sends it through apply again. No state is held between calls, so the caller carries the
 * Change and the record, and must look at refusal before applying.
 */
#include "authoring/nodetype.h"

#include "common/nodefile.h"
#include "common/nodekey.h"
#include "common/renbatch.h"
#include "platform/fileops.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace nodetype {
namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The titles that lead to node files, for the author: "2 (Setup)", at most a few.
QString titlesWithNodes(const QStringList &titles, const std::vector<bool> &withFiles)
{
    constexpr int Shown = 8;
    QStringList named;
    int count = 0;
    for (size_t m = 0; m < withFiles.size(); ++m) {
        if (!withFiles[m])
            continue;
        // The count runs on past Shown so that the rest can be told: 11 titles with nodes give
        // eight names and "and 3 more". The title is filled in last, so a "%1" inside it stays as
        // text.
        if (++count <= Shown)
            named << QStringLiteral("%1 (%2)").arg(m + 1).arg(titles.at(qsizetype(m)));
    }
    if (count > Shown)
        named << QStringLiteral("and %1 more").arg(count - Shown);
    return named.join(QStringLiteral(", "));
}

} // namespace

QByteArray indexFromPage(const QByteArray &page)
{
    QByteArray out;
    out.reserve(page.size() + 2);
    nodefile::forEachLine(page, [&out](const char *begin, qsizetype size, bool) {
        out.append(begin, size);
        out.append("\r\n", 2);
    });
    return out;
}

QByteArray pageFromIndex(const QByteArray &index)
{
    QByteArray out;
    out.reserve(index.size());
    bool first = true;
    nodefile::forEachLine(index, [&out, &first](const char *begin, qsizetype size, bool) {
        // The break goes before each line but the first, so the last line ends without one: titles
        // a and b give a, CR LF, b.
        if (!first)
            out.append("\r\n", 2);
        first = false;
        out.append(begin, size);
    });
    return out;
}

QString caption(const QString &suffix)
{
    return suffix == nodekey::IndexSuffix ? QStringLiteral("Make this index a page")
                                          : QStringLiteral("Make this page an index");
}

QString caption(const QString &suffix, const QByteArray &bytes)
{
    int lines = 0;
    int blank = 0;
    nodefile::forEachLine(bytes, [&](const char *begin, qsizetype size, bool) {
        ++lines;
        // An empty line counts as blank too, since all_of holds for no bytes. Without the cast,
        // bytes from 0x80 up would compare as negative where char is signed, and accented text
        // could pass for blank.
        if (std::all_of(begin, begin + size, [](char c) { return uchar(c) <= ' '; }))
            ++blank;
    });
    const auto count = [](int n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QString what;
    if (suffix == nodekey::IndexSuffix) {
        what = lines == 0 ? QStringLiteral("it has no titles")
                          : QStringLiteral("its %1 %2 %3")
                                .arg(count(lines, "title", "titles"),
                                     QLatin1String(lines == 1 ? "becomes" : "become"),
                                     count(lines, "line of text", "lines of text"));
    } else {
        what = lines == 0 ? QStringLiteral("it has no lines")
                          : QStringLiteral("its %1 %2 %3")
                                .arg(count(lines, "line", "lines"), QLatin1String(lines == 1 ? "becomes" : "become"),
                                     count(lines, "title", "titles"));
        if (blank > 0)
            what += lines == 1 ? QStringLiteral(", a blank one") : QStringLiteral(", %1 of them blank").arg(blank);
    }
    return QStringLiteral("%1 (%2)").arg(caption(suffix), what);
}

Change plan(const QString &helpDir, const QString &key, const QString &suffix, qint64 limit)
{
    Change change;
    const bool toIndex = suffix != nodekey::IndexSuffix;
    change.from = helpDir + key + suffix;
    change.toSuffix = toIndex ? nodekey::IndexSuffix : nodekey::FinalSuffix;
    change.to = helpDir + key + change.toSuffix;
    if (!nodefile::isPresent(change.from)) {
        change.refusal = QStringLiteral("The node %1 has no file %2 yet: save it first.").arg(key, native(change.from));
        return change;
    }
    // apply writes to this name unasked and removes it again when it fails, so a file already
    // there has to be refused here.
    if (platform::entryExists(change.to)) {
        change.refusal = QStringLiteral("The node %1 cannot change its type: the file %2 exists already.")
                             .arg(key, native(change.to));
        return change;
    }
    // A link in the node's place is refused, never read through into the project.
    change.fromBytes = nodefile::readNode(change.from, limit);
    const QByteArray &bytes = change.fromBytes;
    if (toIndex) {
        change.bytes = indexFromPage(bytes);
        return change;
    }
    const QStringList titles = nodefile::splitItems(bytes);
    const std::vector<bool> withFiles =
        renbatch::itemsWithFiles(key, int(titles.size()), renbatch::folderFileNames(helpDir));
    const QString named = titlesWithNodes(titles, withFiles);
    if (!named.isEmpty()) {
        // Both texts are filled in by one call, so a "%2" within a title or key is not taken for a
        // place to fill.
        change.refusal = QStringLiteral("The index %1 cannot become a page: these of its titles have nodes: %2. "
                                        "Delete those items first. Nothing was changed.")
                             .arg(key, named);
        return change;
    }
    change.bytes = pageFromIndex(bytes);
    return change;
}

// The new file is written before the old one goes, so a failed write leaves the old text in place.
// refusal is not looked at: a refused index has empty bytes, which would be written as they are.
void apply(const Change &change)
{
    nodefile::writeBytes(change.to, change.bytes);
    QString why;
    if (platform::removeFile(change.from, &why))
        return;
    // Both files would make the node an index: the new one goes again.
    QString whyNot;
    const bool undone = platform::removeFile(change.to, &whyNot);
    throw StoreError(QStringLiteral("Cannot remove file %1: %2%3")
                         .arg(native(change.from), why,
                              undone ? QStringLiteral(". Nothing was changed.")
                                     : QStringLiteral(". The file %1 could not be removed again: %2")
                                           .arg(native(change.to), whyNot))
                         .toStdString());
}

// The fingerprint comes from the bytes meant for the file, not from reading it back, but the
// stamps show the folder at the time of the call. Call it straight after apply, before anything
// else changes the tree.
undolog::TypeRecord record(const Change &change, const QString &appDir, const QString &projectDir,
                           const QString &key)
{
    undolog::TypeRecord done;
    done.projectDir = projectDir;
    done.key = key;
    done.before = change.from;
    done.beforeBytes = change.fromBytes;
    done.after = change.to;
    done.afterFile = NodeFingerprint::of(change.bytes);
    done.below = undolog::stampsBelow(appDir + projectDir, key);
    return done;
}

QString undo(const undolog::TypeRecord &record, const QString &appDir)
{
    const QString why = undolog::changedSince(record, appDir);
    if (!why.isEmpty())
        return QStringLiteral("The last command cannot be undone: %1 Nothing was changed.").arg(why);
    // Only the three fields that apply reads are set. The old text comes from the record rather
    // than from a second conversion, which would not bring back the original line breaks.
    Change back;
    back.from = record.after;
    back.to = record.before;
    back.bytes = record.beforeBytes;
    apply(back);
    return QString();
}

} // namespace nodetype
