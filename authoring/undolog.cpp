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
            return platform::decodeNativeName(name).startsWith(prefix, Qt::CaseInsensitive);
        },
        [&](QByteArrayView name, const platform::FileStamp &stamp) { stamps.push_back({name.toByteArray(), stamp}); });
    std::sort(stamps.begin(), stamps.end(), [](const NamedStamp &a, const NamedStamp &b) { return a.name < b.name; });
    return stamps;
}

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

QString changedSince(const Record &record, const QString &helpDir)
{
    const Stamps now = stampsBelow(helpDir, record.key);
    if (now != record.after) {
        // Both are in the order of their names: the first difference is told.
        auto was = record.after.cbegin();
        auto is = now.cbegin();
        while (was != record.after.cend() && is != now.cend() && *was == *is)
            ++was, ++is;
        const auto nameOf = [](const NamedStamp &s) { return platform::decodeNativeName(s.name); };
        if (was != record.after.cend() && is != now.cend() && was->name == is->name)
            return QStringLiteral("the node file %1 was changed since.").arg(nameOf(*was));
        if (was != record.after.cend() && (is == now.cend() || was->name < is->name))
            return QStringLiteral("the node file %1 was removed since.").arg(nameOf(*was));
        return QStringLiteral("the node file %1 was added since.").arg(nameOf(*is));
    }
    for (const auto &[name, stamp] : record.parked) {
        platform::FileStamp kept;
        if (!platform::fileStamp(record.trashDir + name, &kept) || kept != stamp)
            return QStringLiteral("the deleted node file %1 is no longer as it was in %2.")
                .arg(name, QDir::toNativeSeparators(record.trashDir));
    }
    return QString();
}

} // namespace undolog
