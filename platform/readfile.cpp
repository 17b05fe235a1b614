#include "platform/readfile.h"

#include "platform/nativename.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString reasonOf(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

// Opens path as a regular file without blocking; fd -1 with r set when it is
// none or cannot be opened, or (TooLarge) when it holds more than limit bytes.
int openRegular(const QString &path, qint64 limit, FileRead &r)
{
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    int fd;
    do
        fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        r.status = code == ENOENT || code == ENOTDIR || code == ELOOP ? FileRead::NotAFile : FileRead::Failed;
        r.error = reasonOf(code);
        return -1;
    }
    r.opened = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        r.status = FileRead::Failed;
        r.error = reasonOf(code);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = FileRead::NotAFile;
        r.error = QStringLiteral("not a regular file");
        return -1;
    }
    r.size = st.st_size;
    if (r.size > limit) {
        ::close(fd);
        r.status = FileRead::TooLarge;
        return -1;
    }
    return fd;
}

// Reads into buffer until it is full or the file ends; -1 (errno set) on failure.
qint64 fill(int fd, char *buffer, qint64 room)
{
    qint64 got = 0;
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

FileRead readRegularFile(const QString &path, qint64 limit)
{
    FileRead r;
    const int fd = openRegular(path, limit, r);
    if (fd < 0)
        return r;
    const Closer closer{fd};
    // Room for one byte beyond the size reported: a file that grew since
    // fstat is read on, in growing steps, up to one byte beyond the limit.
    qint64 room = qMin<qint64>(limit + 1, r.size + 1);
    r.bytes.resize(room);
    qint64 got = 0;
    for (;;) {
        const qint64 n = fill(fd, r.bytes.data() + got, room - got);
        if (n < 0) {
            r.bytes.clear();
            r.status = FileRead::Failed;
            r.error = reasonOf(errno);
            return r;
        }
        got += n;
        if (got < room || room > limit)
            break;
        room = qMin<qint64>(limit + 1, room * 2);
        r.bytes.resize(room);
    }
    r.bytes.truncate(got);
    r.size = got;
    if (got > limit) {
        r.bytes.clear();
        r.status = FileRead::TooLarge;
        return r;
    }
    r.status = FileRead::Ok;
    return r;
}

FileRead readRegularFileInPieces(const QString &path, qint64 limit,
                                 const std::function<void(const char *, qsizetype)> &piece)
{
    FileRead r;
    const int fd = openRegular(path, limit, r);
    if (fd < 0)
        return r;
    const Closer closer{fd};
    QByteArray buffer(PieceBytes, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        const qint64 n = fill(fd, buffer.data(), PieceBytes);
        if (n < 0) {
            r.status = FileRead::Failed;
            r.error = reasonOf(errno);
            return r;
        }
        got += n;
        if (got > limit) {
            r.size = got;
            r.status = FileRead::TooLarge;
            return r;
        }
        if (n > 0)
            piece(buffer.constData(), qsizetype(n));
        if (n < PieceBytes)
            break;
    }
    r.size = got;
    r.status = FileRead::Ok;
    return r;
}

} // namespace platform
