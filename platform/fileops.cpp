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

bool copyFileReplace(const QString &src, const QString &dst)
{
    QFile in(src);
    if (!filePresent(src) || !in.open(QIODevice::ReadOnly))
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
