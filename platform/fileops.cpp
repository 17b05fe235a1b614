#include "platform/fileops.h"

#include "platform/nativename.h"

#include <QDir>
#include <QRandomGenerator>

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

// Each entry of a folder but "." and "..", given with the open folder's
// descriptor to look at it through. False when the folder cannot be opened
// (errno says why).
template <typename Take>
bool forEachRawEntry(const QByteArray &dir, Take take)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return false;
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        take(fd, *e);
    }
    ::closedir(d);
    return true;
}

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.constData(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Every byte, or false with errno set.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray uniqueSuffix()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(".XXXXXX");
    for (qsizetype i = 1; i < s.size(); ++i)
        s[i] = chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))];
    return s;
}

// A file without a name can be given one only through /proc.
bool namelessFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Opens a new file in name's folder for writing: a file without a name where
// the system offers that, so that nothing is left behind should the program
// end half way; otherwise one under a name of its own beside name
// (*tempName). -1 with errno set when it cannot be made.
int openBeside(const QByteArray &name, mode_t mode, QByteArray *tempName)
{
    tempName->clear();
    if (namelessFilesUsable()) {
        const int fd = openRetrying(folderOf(name), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
            return fd;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = name + uniqueSuffix();
        const int fd = openRetrying(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *tempName = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the file opened by openBeside the name, replacing what has it (a
// link itself, not its target). False with errno set.
bool putInPlace(int fd, const QByteArray &tempName, const QByteArray &name)
{
    if (!tempName.isEmpty())
        return ::rename(tempName.constData(), name.constData()) == 0;
    const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // A link never replaces: one under a name of its own, renamed over the old.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = name + uniqueSuffix();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(candidate.constData(), name.constData()) == 0)
            return true;
        const int err = errno;
        ::unlink(candidate.constData());
        errno = err;
        return false;
    }
    errno = EEXIST;
    return false;
}

// A file's permissions as this program compares and hands them on: its mode
// bits, and what this user may do with it (root may read and write anything).
struct Permissions {
    mode_t bits = 0;
    mode_t user = 0; // S_IRUSR, S_IWUSR, S_IXUSR where this user may
    bool operator==(const Permissions &o) const { return bits == o.bits && user == o.user; }
};

Permissions permissionsOf(const QByteArray &path, mode_t mode)
{
    Permissions p;
    p.bits = mode & 0777;
    if (::access(path.constData(), R_OK) == 0)
        p.user |= S_IRUSR;
    if (::access(path.constData(), W_OK) == 0)
        p.user |= S_IWUSR;
    if (::access(path.constData(), X_OK) == 0)
        p.user |= S_IXUSR;
    return p;
}

// What this user may do with the original, the owner of the copy may.
mode_t modeFor(const Permissions &p)
{
    return p.bits | p.user;
}

// dst is taken as current when it is a plain file (not a link) of src's size
// and modification time, as rsync judges it: a stat of each instead of reading
// a whole program at every start. A copy carries src's time, so it stays
// current until src changes.
// What a link points to; false when path is no link.
bool readLink(const QByteArray &path, QByteArray *target)
{
    QByteArray buf(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), buf.data(), size_t(buf.size()));
        if (n < 0)
            return false;
        if (n < buf.size()) {
            buf.truncate(n);
            *target = buf;
            return true;
        }
        buf.resize(buf.size() * 2);
    }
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
    const int fd = openRetrying(dst, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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

bool copyFileReplace(const QString &src, const QString &dst)
{
    if (!filePresent(src))
        return false;
    const QByteArray from = nativePath(src);
    const QByteArray to = nativePath(dst);
    if (to.isEmpty())
        return false;
    const int in = openRetrying(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const ClosedAtEnd closeIn{in};
    struct stat source {};
    if (::fstat(in, &source) != 0)
        return false;
    const Permissions wanted = permissionsOf(from, source.st_mode);
    struct stat old {};
    if (sameBytes(in, source, to, &old)) {
        // Current: only the run bit and the time follow the source.
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        const bool timed = (old.st_mtim.tv_sec == source.st_mtim.tv_sec && old.st_mtim.tv_nsec == source.st_mtim.tv_nsec) ||
                           ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
        return timed && (permissionsOf(to, old.st_mode) == wanted || ::chmod(to.constData(), modeFor(wanted)) == 0);
    }
    // Written beside dst and renamed over it, so that a failed copy leaves the
    // old dst, and a link at dst is replaced by a file of its own (writing
    // through it would change the file it points to): the folder holding dst
    // never depends on src's folder.
    QByteArray tempName;
    const int out = openBeside(to, 0600, &tempName);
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
        if (!writeAll(out, buf, n)) {
            ok = false;
            break;
        }
    }
    // The source's time to the nanosecond.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ok = ok && ::fsync(out) == 0 && ::futimens(out, times) == 0 && ::fchmod(out, modeFor(wanted)) == 0;
    ok = ok && putInPlace(out, tempName, to);
    if (!ok && !tempName.isEmpty())
        ::unlink(tempName.constData());
    return ok;
}

void forEachFolderEntry(const QString &dir, const std::function<void(QByteArrayView name, bool isDir)> &take)
{
    forEachRawEntry(nativePath(dir), [&take](int fd, const dirent &e) {
        const char *name = e.d_name;
        bool isDir = e.d_type == DT_DIR;
        if (e.d_type == DT_LNK || e.d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, 0) == 0)
                isDir = S_ISDIR(st.st_mode);
            else if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return; // gone since the listing
        }
        take(QByteArrayView(name), isDir);
    });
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
    const QByteArray src = nativePath(from);
    const QByteArray dst = nativePath(to);
    auto fail = [error](int code) {
        if (error)
            *error = reasonOf(code);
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

bool writeWholeFile(const QString &path, QByteArrayView bytes, QString *reason)
{
    const int fd = openRetrying(nativePath(path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes.data(), bytes.size());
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
    const QByteArray p = nativePath(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error)
            *error = reasonOf(EISDIR);
        return false;
    }
    if (::unlink(p.constData()) == 0)
        return true;
    if (error)
        *error = reasonOf(errno);
    return false;
}

bool entryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

bool folderId(const QString &path, FolderId *id)
{
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id->device = quint64(st.st_dev);
    id->inode = quint64(st.st_ino);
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
    forEachRawEntry(nativePath(dir), [&wanted, &take](int fd, const dirent &e) {
        const char *name = e.d_name;
        if (e.d_type == DT_DIR || !wanted(QByteArrayView(name)))
            return;
        struct stat st {};
        // A link to a folder is a folder here, as in a listing of files.
        if ((e.d_type == DT_LNK || e.d_type == DT_UNKNOWN) && ::fstatat(fd, name, &st, 0) == 0 &&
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
    const bool opened = forEachRawEntry(dir, [&dir, &ok](int, const dirent &e) {
        const QByteArray path = dir + '/' + e.d_name;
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
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) == 0)
        return true;
    if (error)
        *error = reasonOf(errno);
    return false;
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

ReplacingFile::ReplacingFile(const QString &path, Sync sync) : m_path(path), m_sync(sync) {}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
}

bool ReplacingFile::open(QString *error)
{
    discard();
    const QByteArray name = nativePath(m_path);
    if (name.isEmpty()) {
        *error = reasonOf(ENOENT);
        return false;
    }
    // One look at a new name; a link is followed only where there is one.
    struct stat st {};
    bool exists = ::lstat(name.constData(), &st) == 0;
    const bool link = exists && S_ISLNK(st.st_mode);
    if (link)
        exists = ::stat(name.constData(), &st) == 0;
    if (exists && ::access(name.constData(), W_OK) != 0) {
        *error = QStringLiteral("Existing file %1 is not writable").arg(m_path);
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("Filename refers to a directory");
        return false;
    }
    // Through a chain of links to the file they end at, which need not exist
    // yet; a chain that never ends replaces the link itself.
    m_final = name;
    QByteArray at = name;
    for (int depth = 0; link && depth < 127; ++depth) {
        QByteArray target;
        if (!readLink(at, &target)) {
            m_final = at;
            break;
        }
        if (target.startsWith('/')) {
            at = target;
        } else {
            const QByteArray folder = folderOf(at);
            at = folder.endsWith('/') ? folder + target : folder + '/' + target;
        }
    }
    m_fd = openBeside(m_final, exists ? 0600 : 0666, &m_tempName);
    if (m_fd < 0) {
        *error = reasonOf(errno);
        return false;
    }
    if (exists)
        ::fchmod(m_fd, modeFor(permissionsOf(name, st.st_mode)));
    return true;
}

bool ReplacingFile::write(const char *data, qsizetype size, QString *error)
{
    if (m_fd < 0) {
        *error = reasonOf(EBADF);
        return false;
    }
    if (writeAll(m_fd, data, size))
        return true;
    *error = reasonOf(errno);
    return false;
}

bool ReplacingFile::commit(QString *error)
{
    if (m_fd < 0) {
        *error = reasonOf(EBADF);
        return false;
    }
    // A file system that cannot sync still takes the file.
    if (m_sync == Sync::Synced)
        ::fsync(m_fd);
    if (!putInPlace(m_fd, m_tempName, m_final)) {
        *error = reasonOf(errno);
        discard();
        return false;
    }
    m_tempName.clear();
    ::close(m_fd);
    m_fd = -1;
    return true;
}

} // namespace platform
