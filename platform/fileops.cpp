#include "fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

bool filePresent(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool createDir(const QString &path)
{
    return QDir().mkdir(path);
}

namespace {

// True when dst (or the file it links to) already holds exactly the bytes of
// in. Reading both is far cheaper than writing and syncing a copy of a program
// at every start, and a dst that links to src is never written over src.
bool sameContent(QFile &in, const QString &dst)
{
    const QFileInfo info(dst);
    if (!info.isFile() || info.size() != in.size())
        return false;
    QFile old(dst);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    bool same = true;
    while (same) {
        const QByteArray a = in.read(256 * 1024);
        const QByteArray b = old.read(256 * 1024);
        same = a == b && in.error() == QFileDevice::NoError && old.error() == QFileDevice::NoError;
        if (a.isEmpty())
            break;
    }
    return same && in.atEnd() && old.atEnd();
}

} // namespace

bool copyFileReplace(const QString &src, const QString &dst)
{
    QFile in(src);
    if (!filePresent(src) || !in.open(QIODevice::ReadOnly))
        return false;
    if (sameContent(in, dst))
        return QFile::setPermissions(dst, QFile::permissions(src));
    if (!in.seek(0))
        return false;
    QSaveFile out(dst);
    // Unbuffered: a buffered QSaveFile can commit a truncated copy as a success.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    char buf[64 * 1024];
    for (qint64 n; (n = in.read(buf, sizeof buf)) > 0;) {
        if (out.write(buf, n) != n) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    if (!out.commit())
        return false;
    return QFile::setPermissions(dst, QFile::permissions(src));
}

} // namespace platform
