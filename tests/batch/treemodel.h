#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include "platform/fileops.h"
#include "platform/nativename.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>

// What Delete Item and Insert Item must do to a help folder, worked out from
// the node numbers in the names rather than from patterns: the files of item m
// below key are key#m + "h", key#m + "i" and key#m#..., with m written without
// leading zeros.
namespace treemodel {

using Files = QMap<QString, QByteArray>; // name -> bytes

// Subtrees of every shape below key's n items, varying with m so that
// renames meet indexes, pages, titles without a node file and descendants two
// levels down; and neighbours that share a prefix with key but lie outside
// its items.
inline Files sampleTree(const QString &key, int n)
{
    Files files;
    auto add = [&files](const QString &name) { files.insert(name, "text of " + name.toLatin1() + "\r\n\xe9\x80"); };
    for (const char *other : {"hlp#0i", "hlp#0#10h", "hlp#0#10#1h", "hlp#0#12i", "hlp#0#2h", "quorvel2"})
        add(QString::fromLatin1(other));
    add(key + QStringLiteral("i"));
    for (int m = 1; m <= n; ++m) {
        const QString k = key + QLatin1Char('#') + QString::number(m);
        switch (m % 4) {
        case 0:
            for (const char *rest : {"i", "#1h", "#2i", "#2#1h", "#2#10h"})
                add(k + QLatin1String(rest));
            break;
        case 1:
            add(k + QStringLiteral("h"));
            break;
        case 2:
            break; // title without a node file
        case 3:
            for (const char *rest : {"i", "#1i", "#1#1h"})
                add(k + QLatin1String(rest));
            break;
        }
    }
    return files;
}

// The item number whose subtree holds name, or 0 when it lies in none below key.
inline int itemOf(const QString &name, const QString &key)
{
    const QString head = key + QLatin1Char('#');
    if (!name.startsWith(head))
        return 0;
    qsizetype i = head.size();
    while (i < name.size() && name[i].isDigit())
        ++i;
    const QString digits = name.mid(head.size(), i - head.size());
    const QString tail = name.mid(i);
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('0')))
        return 0;
    if (tail != QLatin1String("h") && tail != QLatin1String("i") && !tail.startsWith(QLatin1Char('#')))
        return 0;
    return digits.toInt();
}

// Every file below key renumbered by to(m); to(m) = 0 drops the file.
inline Files renumber(const Files &before, const QString &key, const std::function<int(int)> &to)
{
    Files after;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const int m = itemOf(it.key(), key);
        if (m == 0) {
            after.insert(it.key(), it.value());
            continue;
        }
        const int target = to(m);
        if (target == 0)
            continue;
        const QString oldHead = key + QLatin1Char('#') + QString::number(m);
        const QString newHead = key + QLatin1Char('#') + QString::number(target);
        after.insert(newHead + it.key().mid(oldHead.size()), it.value());
    }
    return after;
}

inline Files afterDelete(const Files &before, const QString &key, int p)
{
    return renumber(before, key, [p](int m) { return m < p ? m : m == p ? 0 : m - 1; });
}

inline Files afterInsert(const Files &before, const QString &key, int p)
{
    return renumber(before, key, [p](int m) { return m < p ? m : m + 1; });
}

// An index of n items below key with a file for every node: item m a page, or
// (every third) an index with a page and an index of one page below it. Each
// file's bytes name it.
inline Files pagedTree(const QString &key, int n)
{
    Files files;
    auto add = [&files](const QString &name) { files.insert(name, "text of " + name.toLatin1() + "\r\n\xe9\x80"); };
    add(key + QLatin1Char('i'));
    for (int m = 1; m <= n; ++m) {
        const QString k = key + QLatin1Char('#') + QString::number(m);
        if (m % 3 != 0) {
            add(k + QLatin1Char('h'));
            continue;
        }
        for (const char *rest : {"i", "#1h", "#2i", "#2#1h"})
            add(k + QLatin1String(rest));
    }
    return files;
}

// Every entry of dir with its bytes; folders as name + "/" with no bytes. Names
// that are not UTF-8 keep their bytes (see platform::decodeNativeName).
inline Files snapshot(const QString &dir)
{
    Files files;
    for (const platform::FolderEntry &e : platform::listFolder(dir)) {
        if (e.isDir) {
            files.insert(e.name + QLatin1Char('/'), QByteArray());
            continue;
        }
        QByteArray bytes("<unreadable>");
        const int fd = ::open(platform::encodeNativeName(dir + e.name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            bytes.clear();
            char buf[4096];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                bytes.append(buf, n);
            ::close(fd);
        }
        files.insert(e.name, bytes);
    }
    return files;
}

inline bool plant(const QString &dir, const Files &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(dir + it.key()))
                return false;
            continue;
        }
        const int fd = ::open(platform::encodeNativeName(dir + it.key()).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, it.value().constData(), size_t(it.value().size())) == it.value().size();
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// Removes every file below dir, names that are not UTF-8 included (QTemporaryDir
// cannot remove those itself).
inline void removeFiles(const QString &dir)
{
    for (const platform::FolderEntry &e : platform::listFolder(dir)) {
        if (e.isDir)
            removeFiles(dir + e.name + QLatin1Char('/'));
        else
            platform::removeFile(dir + e.name);
    }
}

} // namespace treemodel
