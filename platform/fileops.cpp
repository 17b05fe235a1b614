#include "fileops.h"

#include "nativename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

// dst is taken as current when it is a plain file (not a link) of src's size
// and modification time, as rsync judges it: a stat of each instead of reading
// a whole program at every start. A copy carries src's time, so it stays
// current until src changes.
bool sameSizeAndTime(const struct stat &src, const QString &dst)
{
    struct stat old {};
    if (::lstat(dst.toUtf8().constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return false;
    return old.st_size == src.st_size && old.st_mtim.tv_sec == src.st_mtim.tv_sec &&
           old.st_mtim.tv_nsec == src.st_mtim.tv_nsec;
}

} // namespace

bool copyFileReplace(const QString &src, const QString &dst)
{
    QFile in(src);
    if (!filePresent(src) || !in.open(QIODevice::ReadOnly))
        return false;
    struct stat from {};
    if (::fstat(in.handle(), &from) != 0)
        return false;
    if (sameSizeAndTime(from, dst))
        return QFile::permissions(dst) == QFile::permissions(src) ||
               QFile::setPermissions(dst, QFile::permissions(src));
    // Written beside dst and renamed over it, so that a failed copy leaves the
    // old dst, and a link at dst is replaced by a file of its own (QSaveFile
    // would write through the link): the folder holding dst never depends on
    // src's folder.
    QTemporaryFile out(QFileInfo(dst).absolutePath() + QStringLiteral("/.copy.XXXXXX"));
    if (!out.open())
        return false;
    char buf[64 * 1024];
    bool ok = true;
    for (qint64 n; ok && (n = in.read(buf, sizeof buf)) > 0;)
        ok = out.write(buf, n) == n;
    ok = ok && in.error() == QFileDevice::NoError && out.flush();
    // The source's time to the nanosecond, which QDateTime would round.
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    ok = ok && ::fsync(out.handle()) == 0 && ::futimens(out.handle(), times) == 0;
    ok = ok && out.setPermissions(QFile::permissions(src));
    if (!ok)
        return false;
    if (::rename(out.fileName().toUtf8().constData(), dst.toUtf8().constData()) != 0)
        return false;
    out.setAutoRemove(false);
    return true;
}

namespace {

QByteArray nativeName(const QString &path)
{
    return encodeNativeName(path);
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
        entries.append({decodeNativeName(QByteArrayView(name)), isDir});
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

bool removeFile(const QString &path, QString *error)
{
    const QByteArray p = nativeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(EISDIR));
        return false;
    }
    if (::unlink(p.constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool entryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

bool folderId(const QString &path, FolderId *id)
{
    struct stat st {};
    if (::stat(nativeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id->device = quint64(st.st_dev);
    id->inode = quint64(st.st_ino);
    return true;
}

} // namespace platform
