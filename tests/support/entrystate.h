#pragma once

#include "bytes.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace testfiles {

// An entry as it is on disk, looked at without following a link or opening a
// pipe: its kind, a link's target, a folder's names, a regular file's bytes.
inline QString entryState(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        return QStringLiteral("link to ") + QFile::decodeName(QByteArray(target, int(std::max<ssize_t>(n, 0))));
    }
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("pipe");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("character device");
    if (S_ISDIR(st.st_mode)) {
        const QStringList inside =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return QStringLiteral("folder [") + inside.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (S_ISREG(st.st_mode))
        return QStringLiteral("file ") + QString::fromLatin1(read(path).toHex());
    return QStringLiteral("other");
}

} // namespace testfiles
