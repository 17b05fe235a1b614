#include "platform/process.h"

#include "platform/appenv.h"
#include "platform/fileops.h"
#include "platform/nativename.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// How often a waiting launcher looks at its child between GUI events.
constexpr int WaitTickMs = 10;

bool isRegularFile(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

// The error a child sent back before exec; 0 when the pipe closed empty
// (exec succeeded and the close-on-exec end went away).
int readChildError(int fd)
{
    int err = 0;
    size_t got = 0;
    char *p = reinterpret_cast<char *>(&err);
    while (got < sizeof err) {
        const ssize_t n = ::read(fd, p + got, sizeof err - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got == sizeof err ? err : 0;
}

pid_t waitRetrying(pid_t pid, int *status, int options)
{
    pid_t r;
    do {
        r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

void pauseBriefly()
{
    const struct timespec ts = {0, WaitTickMs * 1000L * 1000L};
    ::nanosleep(&ts, nullptr);
}

} // namespace

int launchErrorCode(int err)
{
    switch (err) {
    case ENOENT: return LaunchFileNotFound;
    case ENOTDIR: return LaunchPathNotFound;
    case EACCES:
    case EPERM: return LaunchAccessDenied;
    case ENOMEM: return LaunchOutOfMemory;
    case ENOEXEC: return LaunchBadFormat;
    default: return -err;
    }
}

QString systemErrorText(int err)
{
    const char *text = std::strerror(err);
    QString s = text ? QString::fromLocal8Bit(text) : QString();
    if (s.isEmpty())
        s = QStringLiteral("System error %1").arg(err);
    return s;
}

QStringList splitCommandLine(const QString &line)
{
    QStringList words;
    const int n = int(line.size());
    int i = 0;
    for (;;) {
        while (i < n && line.at(i).unicode() <= ' ')
            ++i;
        if (i >= n)
            break;
        QString word;
        bool quoted = false;
        for (; i < n && (quoted || line.at(i).unicode() > ' '); ++i) {
            if (line.at(i) == QLatin1Char('"'))
                quoted = !quoted;
            else
                word += line.at(i);
        }
        words << word;
    }
    return words;
}

QString quoteCommandWord(const QString &word)
{
    const bool splits = std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.unicode() <= ' '; });
    if (!splits || word.contains(QLatin1Char('"')))
        return word;
    return QLatin1Char('"') + word + QLatin1Char('"');
}

QString resolveProgram(const QString &name, const QString &ownDir, const QString &currentDir,
                       const QString &pathList, int *err)
{
    *err = 0;
    if (name.isEmpty()) {
        *err = ENOENT;
        return {};
    }
    if (name.contains(QLatin1Char('/')))
        return name;

    QStringList dirs{ownDir, currentDir};
    for (const QString &entry : pathList.split(QLatin1Char(':')))
        dirs << (entry.isEmpty() ? currentDir : entry);

    bool sawDenied = false;
    for (QString dir : dirs) {
        if (dir.isEmpty())
            continue;
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        const QString candidate = dir + name;
        const QByteArray local = nativePath(candidate);
        if (!isRegularFile(local))
            continue;
        if (::access(local.constData(), X_OK) == 0)
            return candidate;
        sawDenied = true;
    }
    *err = sawDenied ? EACCES : ENOENT;
    return {};
}

int niceValue(ProcessPriority priority)
{
    switch (priority) {
    case ProcessPriority::Idle: return 19;
    case ProcessPriority::High: return -5;
    case ProcessPriority::Realtime: return -10;
    case ProcessPriority::Normal: break;
    }
    return 0;
}

void lowerThisThreadPriority()
{
    // A thread's own nice value, by its thread id.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
}

StartResult startProcess(const QString &commandLine, ProcessPriority priority, bool forWait)
{
    StartResult result;
    const QStringList words = splitCommandLine(commandLine);
    if (words.isEmpty()) {
        result.error = ENOENT;
        return result;
    }
    int err = 0;
    const QString program = resolveProgram(words.first(), executableDir(), currentDir(),
                                           decodeNativeName(qgetenv("PATH")), &err);
    if (program.isEmpty()) {
        result.error = err;
        return result;
    }

    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed.
    const QByteArray path = nativePath(program);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(size_t(words.size()));
    for (const QString &w : words)
        argBytes.push_back(encodeNativeName(w));
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int nice = niceValue(priority);
    sigset_t noSignalsBlocked;
    sigemptyset(&noSignalsBlocked);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    // Without waiting, the middle process hands over the program's pid and
    // stays until told to go: while it lives, the program cannot be reaped, so
    // its pid cannot be reused before we hold a descriptor for it.
    int pidPipe[2] = {-1, -1};
    int ackPipe[2] = {-1, -1};
    if (!forWait && (::pipe2(pidPipe, O_CLOEXEC) != 0 || ::pipe2(ackPipe, O_CLOEXEC) != 0)) {
        result.error = errno;
        for (int fd : {fds[0], fds[1], pidPipe[0], pidPipe[1], ackPipe[0], ackPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return result;
    }

    const pid_t child = ::fork();
    if (child < 0) {
        result.error = errno;
        for (int fd : {fds[0], fds[1], pidPipe[0], pidPipe[1], ackPipe[0], ackPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return result;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::sigprocmask(SIG_SETMASK, &noSignalsBlocked, nullptr);
        ::setsid();
        if (!forWait) {
            ::close(pidPipe[0]);
            ::close(ackPipe[1]); // or the wait for the parent's word would never end
            // The middle process ends as soon as the parent holds a watch on
            // the program, which is then handed to init to be reaped. The
            // program shares the middle's memory until its exec (no second
            // copy of this process's page tables), so the pid is handed over
            // once the exec has succeeded or failed.
            const pid_t grandchild = ::vfork();
            if (grandchild < 0) {
                const int e = errno;
                writeAll(fds[1], &e, sizeof e);
                ::_exit(127);
            }
            if (grandchild > 0) {
                writeAll(pidPipe[1], &grandchild, sizeof grandchild);
                char ack;
                while (::read(ackPipe[0], &ack, 1) < 0 && errno == EINTR) {
                }
                ::_exit(0);
            }
        }
        ::setpriority(PRIO_PROCESS, 0, nice); // a refused raise leaves the old priority
        ::execv(path.constData(), argv.data());
        const int e = errno;
        writeAll(fds[1], &e, sizeof e);
        ::_exit(127);
    }

    ::close(fds[1]);
    if (!forWait) {
        ::close(pidPipe[1]);
        ::close(ackPipe[0]);
        pid_t grandchild = -1;
        if (::read(pidPipe[0], &grandchild, sizeof grandchild) == ssize_t(sizeof grandchild))
            result.pidfd = int(::syscall(SYS_pidfd_open, grandchild, 0));
        ::close(pidPipe[0]);
        ::close(ackPipe[1]); // lets the middle process end
        waitRetrying(child, nullptr, 0);
    }
    result.error = readChildError(fds[0]);
    ::close(fds[0]);

    if (result.error != 0) {
        if (forWait)
            waitRetrying(child, nullptr, 0);
        if (result.pidfd >= 0) {
            ::close(result.pidfd);
            result.pidfd = -1;
        }
        return result;
    }
    if (forWait)
        result.pid = child;
    return result;
}

WaitResult waitForExit(pid_t pid)
{
    WaitResult result;
    auto *app = QCoreApplication::instance();
    const bool guiThread = app && QThread::currentThread() == app->thread();

    // The tick wakes the event loop, so that the child is looked at even when
    // no GUI event arrives; GUI events are handled as soon as they come.
    QTimer tick;
    if (guiThread)
        tick.start(WaitTickMs);

    for (;;) {
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        int status = 0;
        const pid_t r = waitRetrying(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status))
                result.exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result.exitCode = 128 + WTERMSIG(status);
            return result;
        }
        if (r < 0) {
            result.error = errno;
            return result;
        }
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            pauseBriefly();
    }
}

ProcessWatch::~ProcessWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProcessWatch::finished() const
{
    if (m_fd < 0)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0; // readable (or an error) once the program has ended
}

void ProcessWatch::waitFinished() const
{
    auto *app = QCoreApplication::instance();
    const bool guiThread = app && QThread::currentThread() == app->thread();
    QTimer tick;
    if (guiThread)
        tick.start(WaitTickMs);
    while (!finished()) {
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            pauseBriefly();
    }
}

bool changeCurrentDir(const QString &path, QString *reason)
{
    if (::chdir(nativePath(path).constData()) == 0)
        return true;
    if (reason)
        *reason = systemErrorText(errno);
    return false;
}

} // namespace platform
