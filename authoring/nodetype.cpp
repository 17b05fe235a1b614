#include "authoring/nodetype.h"

#include "common/nodefile.h"
#include "common/nodekey.h"
#include "common/renbatch.h"
#include "platform/fileops.h"

#include <QDir>
#include <QStringList>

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
        if (!first)
            out.append("\r\n", 2);
        first = false;
        out.append(begin, size);
    });
    return out;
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
    if (platform::entryExists(change.to)) {
        change.refusal = QStringLiteral("The node %1 cannot change its type: the file %2 exists already.")
                             .arg(key, native(change.to));
        return change;
    }
    const QByteArray bytes = nodefile::readBytes(change.from, limit);
    if (toIndex) {
        change.bytes = indexFromPage(bytes);
        return change;
    }
    const QStringList titles = nodefile::splitItems(bytes);
    const std::vector<bool> withFiles =
        renbatch::itemsWithFiles(key, int(titles.size()), renbatch::folderFileNames(helpDir));
    const QString named = titlesWithNodes(titles, withFiles);
    if (!named.isEmpty()) {
        change.refusal = QStringLiteral("The index %1 cannot become a page: these of its titles have nodes: %2. "
                                        "Delete those items first. Nothing was changed.")
                             .arg(key, named);
        return change;
    }
    change.bytes = pageFromIndex(bytes);
    return change;
}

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

} // namespace nodetype
