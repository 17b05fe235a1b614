#include "platform/fileops.h"

#include "platform/nativename.h"
#include "platform/posixfile.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Every call here hands the system a name's exact bytes (see nativename.h):
// Qt's file classes would turn a byte that is not UTF-8 into another name.
namespace platform {
namespace {

using posix::modeFor;
using posix::openRetrying;
using posix::permissionsOf;
using posix::Permissions;
using posix::writeAll;

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

// Reads up to size bytes, fewer only at the end of the file; -1 on failure.
ssize_t readFull(int fd, char *buf, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// True when dst is a plain file holding the bytes of the file open as in
// (read from its start; left at its start again). A size and a time can
// match while the bytes differ (a build of the same size within the clock's
// resolution, a copy whose time was kept), so the bytes decide.
bool sameBytes(int in, const struct stat &src, const QByteArray &dst, struct stat *old)
{
    if (::lstat(dst.constData(), old) != 0 || !S_ISREG(old->st_mode) || old->st_size != src.st_size)
        return false;
    const int fd = openRetrying(dst.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const ClosedAtEnd closeFd{fd};
    static constexpr size_t Chunk = 64 * 1024;
    std::vector<char> a(Chunk), b(Chunk);
    bool same = true;
    for (;;) {
        const ssize_t n = readFull(in, a.data(), Chunk);
        const ssize_t m = readFull(fd, b.data(), Chunk);
        if (n < 0 || n != m || std::memcmp(a.data(), b.data(), size_t(n)) != 0) {
            same = false;
            break;
        }
        if (n == 0)
            break;
    }
    return ::lseek(in, 0, SEEK_SET) == 0 && same;
}

} // namespace

bool filePresent(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool createDir(const QString &path)
{
    QByteArray name = nativePath(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    return !name.isEmpty() && ::mkdir(name.constData(), 0777) == 0;
}

// dst is taken as current when it is a plain file (not a link) of src's size
// and modification time, as rsync judges it: a stat of each instead of reading
// a whole program at every start. A copy carries src's time, so it stays
// current until src changes.
bool copyFileReplace(const QString &src, const QString &dst)
{
    if (!filePresent(src))
        return false;
    const QByteArray from = nativePath(src);
    const QByteArray to = nativePath(dst);
    if (to.isEmpty())
        return false;
    const int in = openRetrying(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const ClosedAtEnd closeIn{in};
    struct stat source {};
    if (::fstat(in, &source) != 0)
        return false;
    const Permissions wanted = permissionsOf(from.constData(), source.st_mode);
    struct stat old {};
    if (sameBytes(in, source, to, &old)) {
        // Current: only the run bit and the time follow the source.
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        const bool timed = (old.st_mtim.tv_sec == source.st_mtim.tv_sec && old.st_mtim.tv_nsec == source.st_mtim.tv_nsec) ||
                           ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
        return timed && (permissionsOf(to.constData(), old.st_mode) == wanted || ::chmod(to.constData(), modeFor(wanted)) == 0);
    }
    // Written beside dst and renamed over it, so that a failed copy leaves the
    // old dst, and a link at dst is replaced by a file of its own (writing
    // through it would change the file it points to): the folder holding dst
    // never depends on src's folder.
    std::string tempName;
    const int out = posix::openBeside(to.toStdString(), 0600, &tempName);
    if (out < 0)
        return false;
    const ClosedAtEnd closeOut{out};
    char buf[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAll(out, buf, size_t(n))) {
            ok = false;
            break;
        }
    }
    // The source's time to the nanosecond.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ok = ok && ::fsync(out) == 0 && ::futimens(out, times) == 0 && ::fchmod(out, modeFor(wanted)) == 0;
    ok = ok && posix::putInPlace(out, tempName, to.toStdString());
    if (!ok && !tempName.empty())
        ::unlink(tempName.c_str());
    return ok;
}

void forEachFolderEntry(const QString &dir, const std::function<void(QByteArrayView name, bool isDir)> &take)
{
    posix::forEachEntry(nativePath(dir).constData(),
                        [&take](const char *name, bool isDir) { take(QByteArrayView(name), isDir); });
}

qsizetype subfolderCountHint(const QString &dir)
{
    struct stat st {};
    if (::stat(nativePath(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink <= 2)
        return 0;
    // A file system that counts otherwise asks for no more than this.
    return qsizetype(std::min<nlink_t>(st.st_nlink - 2, 1 << 20));
}

QList<FolderEntry> listFolder(const QString &dir)
{
    QList<FolderEntry> entries;
    forEachFolderEntry(dir, [&entries](QByteArrayView name, bool isDir) {
        entries.append({decodeNativeName(name), isDir});
    });
    return entries;
}

bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const int code = posix::renameNoReplace(nativePath(from).constData(), nativePath(to).constData());
    if (code != 0 && error)
        *error = reasonOf(code);
    return code == 0;
}

bool writeWholeFile(const QString &path, QByteArrayView bytes, QString *reason)
{
    const int fd = openRetrying(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes.data(), size_t(bytes.size()));
    const int err = errno;
    if (!written) {
        ::close(fd);
        *reason = reasonOf(err);
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        *reason = reasonOf(errno);
        return false;
    }
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    const int code = posix::removeFile(nativePath(path).constData());
    if (code != 0 && error)
        *error = reasonOf(code);
    return code == 0;
}

bool entryExists(const QString &path)
{
    return posix::entryExists(nativePath(path).constData());
}

EntryType entryType(const QString &path, QString *error)
{
    int err = 0;
    const EntryType type = posix::entryType(nativePath(path).constData(), &err);
    if (type == EntryType::Failed && error)
        *error = reasonOf(err);
    return type;
}

bool folderId(const QString &path, FolderId *id)
{
    std::uint64_t device = 0, inode = 0;
    if (!posix::folderId(nativePath(path).constData(), &device, &inode))
        return false;
    id->device = quint64(device);
    id->inode = quint64(inode);
    return true;
}

namespace {

FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

bool fileStamp(const QString &path, FileStamp *stamp)
{
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0)
        return false;
    *stamp = stampOf(st);
    return true;
}

void forEachFileStamp(const QString &dir, const std::function<bool(QByteArrayView name)> &wanted,
                      const std::function<void(QByteArrayView name, const FileStamp &stamp)> &take)
{
    posix::forEachRawEntry(nativePath(dir).constData(), [&wanted, &take](int fd, const char *name, unsigned char type) {
        if (type == DT_DIR || !wanted(QByteArrayView(name)))
            return;
        struct stat st {};
        // A link to a folder is a folder here, as in a listing of files.
        if ((type == DT_LNK || type == DT_UNKNOWN) && ::fstatat(fd, name, &st, 0) == 0 &&
            S_ISDIR(st.st_mode))
            return;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return; // gone since the listing
        take(QByteArrayView(name), stampOf(st));
    });
}

PathInfo pathInfo(const QString &path)
{
    PathInfo info;
    const QByteArray p = nativePath(path);
    struct stat st {};
    if (p.isEmpty() || ::stat(p.constData(), &st) != 0)
        return info;
    info.exists = true;
    info.isFile = S_ISREG(st.st_mode);
    info.isDir = S_ISDIR(st.st_mode);
    info.readable = ::access(p.constData(), R_OK) == 0;
    info.runnable = ::access(p.constData(), X_OK) == 0;
    info.size = qint64(st.st_size);
    info.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return info;
}

QString currentDir()
{
    QByteArray buf(4096, Qt::Uninitialized);
    while (!::getcwd(buf.data(), size_t(buf.size()))) {
        if (errno != ERANGE)
            return QString();
        buf.resize(buf.size() * 2);
    }
    return decodeNativeName(QByteArrayView(buf.constData()));
}

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : currentDir() + QLatin1Char('/') + path);
}

QString canonicalPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    char *resolved = ::realpath(nativePath(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString out = decodeNativeName(QByteArrayView(resolved));
    std::free(resolved);
    return out;
}

bool makePath(const QString &path)
{
    QByteArray name = nativePath(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    if (name.isEmpty())
        return false;
    auto isDir = [](const QByteArray &p) {
        struct stat st {};
        return ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    // The deepest folder that is missing first; another process may make one
    // meanwhile, which is as good.
    auto make = [&isDir](auto &self, const QByteArray &p) -> bool {
        if (::mkdir(p.constData(), 0777) == 0)
            return true;
        if (errno == EEXIST)
            return isDir(p);
        if (errno != ENOENT)
            return false;
        const qsizetype slash = p.lastIndexOf('/');
        if (slash < 1 || !self(self, p.left(slash)))
            return false;
        return ::mkdir(p.constData(), 0777) == 0 || (errno == EEXIST && isDir(p));
    };
    return make(make, name);
}

namespace {

bool removeTreeBytes(const QByteArray &dir)
{
    bool ok = true;
    const bool opened = posix::forEachRawEntry(dir.constData(), [&dir, &ok](int, const char *name, unsigned char) {
        const QByteArray path = dir + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return; // gone meanwhile
        if (S_ISDIR(st.st_mode))
            ok = removeTreeBytes(path) && ok;
        else if (::unlink(path.constData()) != 0)
            ok = false;
    });
    if (!opened)
        return errno == ENOENT;
    return ok && ::rmdir(dir.constData()) == 0;
}

} // namespace

bool removeTree(const QString &path)
{
    QByteArray name = nativePath(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    return !name.isEmpty() && removeTreeBytes(name);
}

bool renameReplacing(const QString &from, const QString &to, QString *error)
{
    const int code = posix::renameReplacing(nativePath(from).constData(), nativePath(to).constData());
    if (code != 0 && error)
        *error = reasonOf(code);
    return code == 0;
}

TempFolder::TempFolder(const QString &nameTemplate)
{
    QByteArray name = nativePath(nameTemplate);
    if (::mkdtemp(name.data()))
        m_path = decodeNativeName(name);
    else
        m_error = reasonOf(errno);
}

TempFolder::~TempFolder()
{
    if (!m_path.isEmpty())
        removeTree(m_path);
}

ReplacingFile::ReplacingFile(const QString &path, Sync sync, Replaces replaces)
    : m_file(nativePath(path).toStdString(), sync == Sync::Synced, replaces)
{
}

ReplacingFile::~ReplacingFile() = default;

namespace {

bool failedWith(bool ok, const std::string &why, QString *error)
{
    if (!ok)
        *error = decodeNativeName(QByteArrayView(why.data(), qsizetype(why.size())));
    return ok;
}

} // namespace

bool ReplacingFile::open(QString *error)
{
    std::string why;
    return failedWith(m_file.open(&why), why, error);
}

bool ReplacingFile::write(const char *data, qsizetype size, QString *error)
{
    std::string why;
    return failedWith(m_file.write(data, size_t(size), &why), why, error);
}

bool ReplacingFile::commit(QString *error)
{
    std::string why;
    return failedWith(m_file.commit(&why), why, error);
}

} // namespace platform
