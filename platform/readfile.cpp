#include "platform/readfile.h"

#include "platform/nativename.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileRead readRegularFile(const QString &path, qint64 limit)
{
    FileRead r;
    auto failed = [&r](int code) {
        r.status = FileRead::Failed;
        r.error = QString::fromLocal8Bit(std::strerror(code));
        return r;
    };
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            r.status = FileRead::NotAFile;
            return r;
        }
        return failed(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = FileRead::NotAFile;
        return r;
    }
    r.size = st.st_size;
    if (r.size > limit) {
        ::close(fd);
        r.status = FileRead::TooLarge;
        return r;
    }
    // Room for one byte beyond the size reported: a file that grew since
    // fstat is read on, in growing steps, up to one byte beyond the limit.
    qint64 room = qMin<qint64>(limit + 1, r.size + 1);
    r.bytes.resize(room);
    qint64 got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, r.bytes.data() + got, size_t(room - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            r.bytes.clear();
            return failed(code);
        }
        if (n == 0)
            break;
        got += n;
        if (got == room) {
            if (room > limit)
                break;
            room = qMin<qint64>(limit + 1, room * 2);
            r.bytes.resize(room);
        }
    }
    ::close(fd);
    r.bytes.truncate(got);
    if (got > limit) {
        r.size = got;
        r.bytes.clear();
        r.status = FileRead::TooLarge;
        return r;
    }
    r.size = got;
    r.status = FileRead::Ok;
    return r;
}

} // namespace platform
