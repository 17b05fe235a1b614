#include "fileops.h"

#include "nativename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool filePresent(const QString &path)
{
    // By the name's exact bytes, which need not be UTF-8.
    struct stat st {};
    return !path.isEmpty() && ::stat(encodeNativeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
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

namespace {

// File names on this system are UTF-8, as QFile::encodeName and decodeName have
// them; the direct calls skip their per-call set-up, which shows on large folders.
QByteArray nativeName(const QString &path)
{
    return path.toUtf8();
}

} // namespace

QList<FolderEntry> listFolder(const QString &dir)
{
    QList<FolderEntry> entries;
    DIR *d = ::opendir(nativeName(dir).constData());
    if (!d)
        return entries;
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, 0) == 0)
                isDir = S_ISDIR(st.st_mode);
            else if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
        }
        entries.append({QString::fromUtf8(name), isDir});
    }
    ::closedir(d);
    return entries;
}

bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray src = nativeName(from);
    const QByteArray dst = nativeName(to);
    auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Some file systems do not offer it; anything else is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return fail(errno);
#endif
    // A new link is refused where the name is taken.
    if (::link(src.constData(), dst.constData()) == 0) {
        if (::unlink(src.constData()) == 0)
            return true;
        const int code = errno;
        ::unlink(dst.constData());
        return fail(code);
    }
    if (errno == EEXIST)
        return fail(EEXIST);
    // No links here either: look right before the rename.
    struct stat st {};
    if (::lstat(dst.constData(), &st) == 0)
        return fail(EEXIST);
    if (::rename(src.constData(), dst.constData()) == 0)
        return true;
    return fail(errno);
}

} // namespace platform
