/*
 * Records the state of the node files below a key, keeps removed files aside, and tells later
 * whether anything differs from the record. A command's removed files are picked by removedFiles,
 * and moveFiles puts them in the folder that makeTrashDir made. stampsBelow supplies both sides of
 * the later comparison: the list stored in a record and the one changedSince takes afresh. Both
 * must come from it, since they are compared entry by entry in sorted order.
 */
#include "authoring/undolog.h"

#include "common/nodefile.h"
#include "common/renbatch.h"
#include "platform/nativename.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace undolog {

Tree treeBelow(const QString &helpDir, const QString &key, const QStringList &fileNames)
{
    Tree tree;
    // The closing "#" keeps neighbours out: below k#1 the prefix is k#1#, which k#12#3 does not
    // start with.
    const QString prefix = key + QLatin1Char('#');
    for (const QString &name : fileNames) {
        platform::FileStamp stamp;
        if (name.startsWith(prefix, Qt::CaseInsensitive) && platform::fileStamp(helpDir + name, &stamp))
            tree.emplace(name, stamp);
    }
    return tree;
}

Stamps stampsBelow(const QString &helpDir, const QString &key)
{
    const QString prefix = key + QLatin1Char('#');
    const QByteArray asciiPrefix = prefix.toLatin1();
    const bool ascii = std::all_of(prefix.cbegin(), prefix.cend(), [](QChar ch) { return ch.unicode() < 0x80; });
    Stamps stamps;
    platform::forEachFileStamp(
        helpDir,
        [&](QByteArrayView name) {
            // An ASCII head folds as ASCII; any other is decoded and folded
            // as the names are everywhere else.
            if (ascii && name.size() >= asciiPrefix.size() &&
                std::all_of(name.cbegin(), name.cbegin() + asciiPrefix.size(),
                            [](char c) { return uchar(c) < 0x80; }))
                return qstrnicmp(name.data(), asciiPrefix.constData(), asciiPrefix.size()) == 0;
            // Names with other bytes in their head cannot be ruled out by comparing bytes: the
            // Kelvin sign, for one, folds to a plain k.
            return platform::decodeNativeName(name).startsWith(prefix, Qt::CaseInsensitive);
        },
        [&](QByteArrayView name, const platform::FileStamp &stamp) { stamps.push_back({name.toByteArray(), stamp}); });
    // A folder listing comes in no promised order; without the sort, equal folders could compare
    // as different, and belowChanged could not walk two lists side by side.
    std::sort(stamps.begin(), stamps.end(), [](const NamedStamp &a, const NamedStamp &b) { return a.name < b.name; });
    return stamps;
}

// Deleting item 2 of 3 is to = {1, 0, 2} with newN 2, and gives {1, 3}. Inserting before item 2 of
// 2 is {1, 3} with newN 3, and gives {1, 0, 2}: the 0 left from the fill removes the added item.
QList<int> inverse(const QList<int> &to, int newN)
{
    QList<int> back(newN, 0);
    for (int m = 1; m <= int(to.size()); ++m)
        if (to[m - 1] >= 1 && to[m - 1] <= newN)
            back[to[m - 1] - 1] = m;
    return back;
}

QStringList removedFiles(const QString &key, const QList<int> &to, const QStringList &fileNames)
{
    QStringList names;
    for (const QString &name : fileNames) {
        const int m = renbatch::itemOf(key, name);
        if (m >= 1 && m <= int(to.size()) && to[m - 1] == 0)
            names << name;
    }
    return names;
}

QString makeTrashDir(const QString &appDir, const QString &projectDir)
{
    const QString base = appDir + TrashName + QLatin1Char('/') + projectDir +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    // Two commands in one millisecond still get folders of their own.
    for (int i = 1;; ++i) {
        const QString dir = i == 1 ? base : base + QStringLiteral("_%1").arg(i);
        // The folder has to be new, so that this command's files never mix with those kept by an
        // earlier one. A taken name is tried again with _2, then _3.
        if (platform::entryExists(dir))
            continue;
        if (!platform::makePath(dir))
            throw StoreError(QStringLiteral("Cannot make the folder %1 for the deleted node files. Nothing was "
                                            "changed.")
                                 .arg(QDir::toNativeSeparators(dir))
                                 .toStdString());
        return dir + QLatin1Char('/');
    }
}

void moveFiles(const QString &fromDir, const QString &toDir, const QStringList &names,
               const std::function<QString(const QString &)> &rename)
{
    QStringList moved;
    for (const QString &name : names) {
        const QString target = rename ? rename(name) : name;
        QString why;
        if (platform::renameNoReplace(fromDir + name, toDir + target, &why)) {
            moved << name;
            continue;
        }
        // If the third name fails, the first two go back. rename is asked again for their targets,
        // so it must give the same answer for the same name each time.
        for (const QString &back : moved)
            platform::renameNoReplace(toDir + (rename ? rename(back) : back), fromDir + back);
        throw StoreError(QStringLiteral("Cannot move %1 to %2: %3. Nothing was changed.")
                             .arg(QDir::toNativeSeparators(fromDir + name), QDir::toNativeSeparators(toDir + target),
                                  why)
                             .toStdString());
    }
}

void removeTrashDir(const QString &trashDir)
{
    QDir dir(trashDir);
    // rmdir leaves a folder that is not empty alone.
    if (dir.rmdir(trashDir) && dir.cdUp())
        dir.rmdir(dir.path());
}

namespace {

// What differs between the files below key once and now; empty when nothing.
QString belowChanged(const Stamps &then, const QString &helpDir, const QString &key)
{
    const Stamps now = stampsBelow(helpDir, key);
    if (now == then)
        return QString();
    // Both are in the order of their names: the first difference is told.
    auto was = then.cbegin();
    auto is = now.cbegin();
    // Skips the equal start of both lists. At the first mismatch the smaller name is the one the
    // other list lacks: a, b, c then and a, c now stops at b against c, so b was removed.
    while (was != then.cend() && is != now.cend() && *was == *is)
        ++was, ++is;
    const auto nameOf = [](const NamedStamp &s) { return platform::decodeNativeName(s.name); };
    if (was != then.cend() && is != now.cend() && was->name == is->name)
        return QStringLiteral("the node file %1 was changed since.").arg(nameOf(*was));
    if (was != then.cend() && (is == now.cend() || was->name < is->name))
        return QStringLiteral("the node file %1 was removed since.").arg(nameOf(*was));
    // Reached when the new list has the smaller name or the old one has run out; as the lists
    // differ, there is then still an entry at is.
    return QStringLiteral("the node file %1 was added since.").arg(nameOf(*is));
}

} // namespace

QString changedSince(const Record &record, const QString &helpDir)
{
    const QString below = belowChanged(record.after, helpDir, record.key);
    if (!below.isEmpty())
        return below;
    for (const auto &[name, stamp] : record.parked) {
        platform::FileStamp kept;
        // A kept file that cannot be looked at counts as changed, just as one with another stamp
        // does.
        if (!platform::fileStamp(record.trashDir + name, &kept) || kept != stamp)
            return QStringLiteral("the deleted node file %1 is no longer as it was in %2.")
                .arg(name, QDir::toNativeSeparators(record.trashDir));
    }
    return QString();
}

QString changedSince(const TypeRecord &record, const QString &appDir)
{
    // The paths in the record must start with this folder, since name() cuts off its length to get
    // the bare file name.
    const QString helpDir = appDir + record.projectDir;
    // Named as the files below are: by their names in the project folder.
    const auto name = [&](const QString &path) { return path.mid(helpDir.size()); };
    if (!platform::entryExists(record.after))
        return QStringLiteral("the node file %1 was removed since.").arg(name(record.after));
    if (!record.afterFile.matchesFile(record.after))
        return QStringLiteral("the node file %1 was changed since.").arg(name(record.after));
    // The type change removed this file, so anything at its path now came later.
    if (platform::entryExists(record.before))
        return QStringLiteral("the node file %1 was added since.").arg(name(record.before));
    return belowChanged(record.below, helpDir, record.key);
}

} // namespace undolog
