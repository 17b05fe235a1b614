/*
 * Takes and drops a flock on one file, with m_fd as the whole state: between calls it is a
 * descriptor while the lock is held and -1 otherwise. A try that fails closes the descriptor, so
 * the next try opens the file anew. Letting go is a plain close without LOCK_UN, which would end
 * the hold of a child that inherited the descriptor too.
 */
#include "platform/filelock.h"

#include "platform/fileops.h"
#include "platform/nativename.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FileLock::Result FileLock::tryLock(bool exclusive, QString *error)
{
    if (m_fd < 0) {
        const int fd = ::open(nativePath(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Failed;
        }
        m_fd = fd;
    }
    int r;
    do {
        r = ::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0)
        return Result::Taken;
    // Saved first, since close() may change errno. Closing also gives up a lock held before this
    // call, as when a shared hold cannot become exclusive.
    const int code = errno;
    ::close(m_fd);
    m_fd = -1;
    if (code == EWOULDBLOCK)
        return Result::Busy;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return Result::Failed;
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void FileLock::setInherited(bool on)
{
    // The setting is not remembered: each new open starts with close-on-exec again.
    if (m_fd < 0)
        return;
    const int flags = ::fcntl(m_fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFD, on ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
}

void FileLock::pause()
{
    // A short sleep, then whatever the window has to do meanwhile.
    const struct timespec ts = {0, 10L * 1000L * 1000L};
    ::nanosleep(&ts, nullptr);
    auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
