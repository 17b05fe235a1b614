/*
 * Reads, lists, renames, deletes and replaces files through system calls on byte names, reporting
 * failures through errno values or texts made from them. A replacement is written to a new file in
 * the target's folder by ReplacingFile: open resolves links and calls openBeside, write adds
 * bytes, and commit has putInPlace move the file over the old one, so the old content stays until
 * then. Both ways of reading share openRegular, which turns away what is no regular file or is too
 * large, and fill, which hides short reads.
 */
#include "platform/posixfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// A dot and six letters or digits. The result may still be taken, so callers create the name with
// a call that refuses an existing one, and try again on EEXIST.
std::string uniqueSuffix()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // Only a name to try; the next attempt takes another.
        static unsigned counter = 0;
        // The process id separates programs running at once, the counter separates attempts within
        // one program.
        const unsigned seed = unsigned(::getpid()) * 2654435761u + ++counter * 40503u;
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string s(".XXXXXX");
    // The size less one leaves out the closing NUL, so the remainder runs from 0 to 61: a random
    // byte of 200 gives 200 % 62 = 14, the letter O.
    for (size_t i = 1; i < s.size(); ++i)
        s[i] = chars[random[i - 1] % (sizeof chars - 1)];
    return s;
}

// A file without a name can be given one only through /proc.
bool namelessFilesUsable()
{
    // Looked up on the first call only; the answer holds for the life of the process.
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".". The root is a case of its own because
    // cutting at position 0 would leave an empty string.
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What a link points to; false when path is no link.
bool readLink(const std::string &path, std::string *target)
{
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return false;
        // readlink cuts a long target short without an error, so a completely filled buffer may
        // hold only part of it. A target of exactly 256 bytes therefore takes a second round with
        // 512.
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            *target = buf;
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

// Closes the descriptor on each way out of the reading functions, which return from several
// places.
struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

// Opens path as a regular file without blocking; -1 with r set when it is
// none or cannot be opened, or (TooLarge) when it holds more than limit bytes.
int openRegular(const char *path, std::int64_t limit, ReadOutcome &r)
{
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    const int fd = openRetrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        // A missing name, a path through a file and an endless chain of links count as no file
        // here. The errno value stays in r.error, so readReason can tell these from a pipe or
        // folder, where it is 0.
        r.status = r.error == ENOENT || r.error == ENOTDIR || r.error == ELOOP ? ReadStatus::NotAFile
                                                                               : ReadStatus::Failed;
        return -1;
    }
    r.opened = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = errno;
        ::close(fd);
        r.status = ReadStatus::Failed;
        return -1;
    }
    // The type is taken from the open descriptor, so it belongs to the very file that will be
    // read, even if the name has changed hands meanwhile.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = ReadStatus::NotAFile;
        r.error = 0;
        return -1;
    }
    // Set before the limit is checked, so that a TooLarge outcome still tells the size.
    r.size = st.st_size;
    if (r.size > limit) {
        ::close(fd);
        r.status = ReadStatus::TooLarge;
        return -1;
    }
    return fd;
}

// Reads into buffer until it is full or the file ends; -1 (errno set) on failure.
std::int64_t fill(int fd, char *buffer, std::int64_t room)
{
    // A short read is no sign of the end; only a read of 0 bytes is. Callers rely on this: a
    // result below room means that the file has ended.
    std::int64_t got = 0;
    while (got < room) {
        const ssize_t n = ::read(fd, buffer + got, size_t(room - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

std::string reasonOf(int err)
{
    return std::strerror(err);
}

std::string storeMessage(const char *what, const std::string &path, const std::string &reason)
{
    return std::string("Cannot ") + what + " file " + path + ": " + reason;
}

int openRetrying(const char *path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, or the loop could go round forever. It sets no
        // errno, so EIO stands in for the reason.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool forEachRawEntry(const char *dir, const std::function<void(int, const char *, unsigned char)> &take)
{
    DIR *d = ::opendir(dir);
    if (!d)
        return false;
    // The descriptor belongs to d and is closed along with it, so take must neither close nor keep
    // it.
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // The name points into readdir's own storage, which the next round may overwrite; take
        // must copy what it wants to keep.
        take(fd, name, e->d_type);
    }
    ::closedir(d);
    return true;
}

void forEachEntry(const char *dir, const std::function<void(const char *name, bool isDir)> &take)
{
    forEachRawEntry(dir, [&take](int fd, const char *name, unsigned char type) {
        // The listed type mostly saves a stat call. Links and unknown types are looked up with
        // links followed; a broken link fails there but passes the second look, and is reported as
        // no folder.
        bool isDir = type == DT_DIR;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, 0) == 0)
                isDir = S_ISDIR(st.st_mode);
            else if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return; // gone since the listing
        }
        take(name, isDir);
    });
}

int renameNoReplace(const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Some file systems do not offer it; anything else is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // A new link is refused where the name is taken.
    if (::link(from, to) == 0) {
        // For a moment the file has both names. If the old one cannot be removed, the new one is
        // taken back, and errno is saved first because that unlink may change it.
        if (::unlink(from) == 0)
            return 0;
        const int code = errno;
        ::unlink(to);
        return code;
    }
    if (errno == EEXIST)
        return EEXIST;
    // No links here either: look right before the rename.
    struct stat st {};
    if (::lstat(to, &st) == 0)
        return EEXIST;
    if (::rename(from, to) == 0)
        return 0;
    return errno;
}

int renameReplacing(const char *from, const char *to)
{
    return ::rename(from, to) == 0 ? 0 : errno;
}

int removeFile(const char *path)
{
    // lstat looks at the name itself, so a link to a folder is deleted like any other link.
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    return ::unlink(path) == 0 ? 0 : errno;
}

bool entryExists(const char *path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

EntryType entryType(const char *path, int *error)
{
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        // Nothing at the name is an answer, not a failure, so *error is left alone here.
        if (errno == ENOENT || errno == ENOTDIR)
            return EntryType::None;
        if (error)
            *error = errno;
        return EntryType::Failed;
    }
    if (S_ISREG(st.st_mode))
        return EntryType::File;
    if (S_ISLNK(st.st_mode))
        return EntryType::Link;
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    if (S_ISFIFO(st.st_mode))
        return EntryType::Pipe;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return EntryType::Device;
    if (S_ISSOCK(st.st_mode))
        return EntryType::Socket;
    return EntryType::Other;
}

bool folderId(const char *path, std::uint64_t *device, std::uint64_t *inode)
{
    struct stat st {};
    // stat follows links, so two paths that lead to one folder give the same pair. Both outputs
    // stay unset on failure.
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *device = std::uint64_t(st.st_dev);
    *inode = std::uint64_t(st.st_ino);
    return true;
}

Permissions permissionsOf(const char *path, mode_t mode)
{
    Permissions p;
    // Drops the file type and the set-user-ID, set-group-ID and sticky bits that st_mode also
    // carries.
    p.bits = mode & 0777;
    if (::access(path, R_OK) == 0)
        p.user |= S_IRUSR;
    if (::access(path, W_OK) == 0)
        p.user |= S_IWUSR;
    if (::access(path, X_OK) == 0)
        p.user |= S_IXUSR;
    return p;
}

int openBeside(const std::string &name, mode_t mode, std::string *tempName)
{
    tempName->clear();
    if (namelessFilesUsable()) {
        const int fd = openRetrying(folderOf(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // EOPNOTSUPP comes from a file system without nameless files, EISDIR from a kernel that
        // does not know the flag. Both lead on to a named file; another error would strike there
        // too and is returned at once.
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
            return fd;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = name + uniqueSuffix();
        // O_EXCL refuses a name that is already taken, even by a broken link, so an existing file
        // is never opened or emptied here.
        const int fd = openRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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

bool putInPlace(int fd, const std::string &tempName, const std::string &name)
{
    // An empty tempName marks a file that openBeside made without a name; one that has a name
    // needs just the rename.
    if (!tempName.empty())
        return ::rename(tempName.c_str(), name.c_str()) == 0;
    // This entry in /proc is a link to the open file. Following it lets linkat give a name to a
    // file that has none.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // A link never replaces: one under a name of its own, renamed over the old.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = name + uniqueSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(candidate.c_str(), name.c_str()) == 0)
            return true;
        // Kept across the unlink, which may change errno, so that the caller sees why the rename
        // failed.
        const int err = errno;
        ::unlink(candidate.c_str());
        errno = err;
        return false;
    }
    errno = EEXIST;
    return false;
}

// Drops an unfinished file: one without a name vanishes when closed, a named one is unlinked.
// After a commit m_fd is -1, so the destructor's call does nothing.
void ReplacingFile::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.empty())
        ::unlink(m_tempName.c_str());
    m_tempName.clear();
}

bool ReplacingFile::mayReplace(std::string *error)
{
    if (m_replaces != Replaces::RegularOnly)
        return true;
    // entryType does not follow links, so a link is refused even when it leads to a regular file.
    // A name that cannot be looked at is refused as well, but leaves m_refused at None.
    int err = 0;
    const EntryType found = entryType(m_path.c_str(), &err);
    if (found == EntryType::Failed) {
        *error = reasonOf(err);
        return false;
    }
    if (found == EntryType::None || found == EntryType::File)
        return true;
    m_refused = found;
    *error = "not a regular file";
    return false;
}

bool ReplacingFile::open(std::string *error)
{
    // An object can be opened again; what an earlier open left uncommitted is dropped first.
    discard();
    m_refused = EntryType::None;
    // The system calls would stop at a NUL and work on a different, shorter name.
    if (m_path.empty() || m_path.find('\0') != std::string::npos) {
        *error = reasonOf(ENOENT);
        return false;
    }
    if (!mayReplace(error))
        return false;
    const std::string &name = m_path;
    // One look at a new name; a link is followed only where there is one.
    struct stat st {};
    bool exists = ::lstat(name.c_str(), &st) == 0;
    const bool link = exists && S_ISLNK(st.st_mode);
    if (link && m_replaces == Replaces::RegularOnly) {
        // Put there since the look above.
        m_refused = EntryType::Link;
        *error = "not a regular file";
        return false;
    }
    // From here on exists and st describe the file at the end of the links. For a broken link
    // exists turns false, and the missing target is created as a new file.
    if (link)
        exists = ::stat(name.c_str(), &st) == 0;
    // A rename needs write permission on the folder, not on the file replaced, so without this
    // check a read-only file would be replaced too.
    if (exists && ::access(name.c_str(), W_OK) != 0) {
        *error = "Existing file " + m_path + " is not writable";
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "Filename refers to a directory";
        return false;
    }
    // Through a chain of links to the file they end at, which need not exist
    // yet; a chain that never ends replaces the link itself.
    m_final = name;
    // Each round resolves one link, a relative target counting from the folder of its link: /a/l
    // pointing to b leads to /a/b. The first name that is no link ends the loop and becomes
    // m_final, so the new file is made in the folder of the real one.
    std::string at = name;
    for (int depth = 0; link && depth < 127; ++depth) {
        std::string target;
        if (!readLink(at, &target)) {
            m_final = at;
            break;
        }
        if (!target.empty() && target[0] == '/') {
            at = target;
        } else {
            const std::string folder = folderOf(at);
            at = folder.back() == '/' ? folder + target : folder + '/' + target;
        }
    }
    // When a file is being replaced, only the owner has access until its permissions are copied
    // below. A new file gets 0666 less the umask.
    m_fd = openBeside(m_final, exists ? 0600 : 0666, &m_tempName);
    if (m_fd < 0) {
        *error = reasonOf(errno);
        return false;
    }
    // fchmod is not subject to the umask. An old file of mode 0060 that this user reads and writes
    // through its group gives 0060 | 0600 = 0660, so the user, now the owner, keeps that access.
    if (exists)
        ::fchmod(m_fd, modeFor(permissionsOf(name.c_str(), st.st_mode)));
    return true;
}

// May be called repeatedly, each call adding to the end. After a failure the file stays open and
// uncommitted, and the destructor discards it.
bool ReplacingFile::write(const char *data, size_t size, std::string *error)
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

bool ReplacingFile::commit(std::string *error)
{
    if (m_fd < 0) {
        *error = reasonOf(EBADF);
        return false;
    }
    // A file system that cannot sync still takes the file.
    if (m_synced)
        ::fsync(m_fd);
    // Looked at again right before the rename: a link or a pipe put there
    // meanwhile stays as it is. The rename itself never follows a link.
    if (!mayReplace(error)) {
        discard();
        return false;
    }
    if (!putInPlace(m_fd, m_tempName, m_final)) {
        *error = reasonOf(errno);
        // Comes after the reason is taken, since closing and unlinking may change errno.
        discard();
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it and m_fd leaves discard
    // nothing to undo.
    m_tempName.clear();
    ::close(m_fd);
    m_fd = -1;
    return true;
}

bool writeReplacing(const std::string &path, const char *data, size_t size, bool synced, std::string *message)
{
    // On an early return its destructor removes the unfinished file, and what stood at path is
    // unchanged.
    ReplacingFile file(path, synced);
    std::string reason;
    if (!file.open(&reason)) {
        *message = storeMessage("create", path, reason);
        return false;
    }
    if (!file.write(data, size, &reason) || !file.commit(&reason)) {
        *message = storeMessage("write", path, reason);
        return false;
    }
    return true;
}

std::string readReason(const ReadOutcome &r)
{
    return r.status == ReadStatus::NotAFile && r.error == 0 ? std::string("not a regular file") : reasonOf(r.error);
}

ReadOutcome readRegular(const char *path, std::int64_t limit, ReadBuffer &into)
{
    ReadOutcome r;
    const int fd = openRegular(path, limit, r);
    if (fd < 0)
        return r;
    const Closer closer{fd};
    // Room for one byte beyond the size reported: a file that grew since
    // fstat is read on, in growing steps, up to one byte beyond the limit.
    std::int64_t room = std::min<std::int64_t>(limit + 1, r.size + 1);
    // into must keep the bytes it already holds when it grows, since reading goes on at data +
    // got.
    char *data = into.resize(room);
    std::int64_t got = 0;
    for (;;) {
        const std::int64_t n = fill(fd, data + got, room - got);
        if (n < 0) {
            r.error = errno;
            into.resize(0);
            r.status = ReadStatus::Failed;
            return r;
        }
        got += n;
        // With a limit of 100 and a reported size of 10, room is 11, and 10 bytes read end the
        // loop. If the file has grown to 30, room goes to 22 and then 44. A room of 101 that fills
        // up proves the file too large.
        if (got < room || room > limit)
            break;
        room = std::min<std::int64_t>(limit + 1, room * 2);
        data = into.resize(room);
    }
    r.size = got;
    if (got > limit) {
        into.resize(0);
        r.status = ReadStatus::TooLarge;
        return r;
    }
    into.resize(got);
    r.status = ReadStatus::Ok;
    return r;
}

ReadOutcome readRegularInPieces(const char *path, std::int64_t limit, std::int64_t pieceBytes, char *buffer,
                                const std::function<void(const char *, std::int64_t)> &piece)
{
    // The buffer must hold pieceBytes, which must be above 0 or the loop would not end. Pieces
    // handed on before a failure or TooLarge are not taken back, so the data is complete only when
    // the status is Ok.
    ReadOutcome r;
    const int fd = openRegular(path, limit, r);
    if (fd < 0)
        return r;
    const Closer closer{fd};
    std::int64_t got = 0;
    for (;;) {
        const std::int64_t n = fill(fd, buffer, pieceBytes);
        if (n < 0) {
            r.error = errno;
            r.status = ReadStatus::Failed;
            return r;
        }
        got += n;
        if (got > limit) {
            r.size = got;
            r.status = ReadStatus::TooLarge;
            return r;
        }
        if (n > 0)
            piece(buffer, n);
        // A piece that is not full is the last. 8 bytes in pieces of 4 take a third round, which
        // reads nothing and calls nobody.
        if (n < pieceBytes)
            break;
    }
    r.size = got;
    r.status = ReadStatus::Ok;
    return r;
}

} // namespace platform::posix
