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

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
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

pid_t waitRetrying(pid_t pid, int *status, int options)
{
    pid_t r;
    do {
        r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

// A start's children run in the caller's memory, as after vfork, until the
// program's exec: nothing of the caller's address space is copied, however
// large it is. Only system calls are made there, so a small stack does.
constexpr size_t ChildStackSize = 64 * 1024;

// What the caller hands to the children and they hand back through the
// shared memory; the caller reads it once they have let it go on.
struct Launch {
    const char *path = nullptr;
    char *const *argv = nullptr;
    int nice = 0;
    bool detach = false;          // a middle process stands between caller and program
    char *programStack = nullptr; // top of the program's stack when the middle starts it
    sigset_t noSignals;
    int error = 0;                // errno of the failed step
    bool started = false;         // the middle has started the program
    int pidfd = -1;
};

// The first child becomes a process of its own: the caller's handlers would
// run on the caller's memory, so they go before anything is let through.
void leaveCaller(const Launch &l)
{
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa;
        if (::sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_IGN || sa.sa_handler == SIG_DFL)
            continue;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        ::sigaction(sig, &sa, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &l.noSignals, nullptr);
    ::setsid();
}

int runProgram(void *arg)
{
    Launch *l = static_cast<Launch *>(arg);
    if (!l->detach)
        leaveCaller(*l);
    ::setpriority(PRIO_PROCESS, 0, l->nice); // a refused raise leaves the old priority
    ::execv(l->path, l->argv);
    l->error = errno;
    ::_exit(127);
}

// The middle process starts the program and ends, so that the program is
// handed to init. It shares the caller's descriptor table, so the pidfd it
// opens is the caller's; the program, its unreaped child until then, cannot
// end and have its pid reused before that.
int runMiddle(void *arg)
{
    Launch *l = static_cast<Launch *>(arg);
    leaveCaller(*l);
    // The program gets a copy of the table as it stands, as after fork.
    const pid_t program = ::clone(runProgram, l->programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, l);
    if (program < 0) {
        l->error = errno;
        ::_exit(127);
    }
    l->started = true;
    if (l->error != 0) {
        waitRetrying(program, nullptr, 0);
        ::_exit(127);
    }
    l->pidfd = int(::syscall(SYS_pidfd_open, program, 0)); // -1 where the system has none
    ::_exit(0);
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

    // Everything the children need is prepared here: they run in this
    // process's memory and may make only async-signal-safe calls.
    const QByteArray path = nativePath(program);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(size_t(words.size()));
    for (const QString &w : words)
        argBytes.push_back(encodeNativeName(w));
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Launch launch;
    launch.path = path.constData();
    launch.argv = argv.data();
    launch.nice = niceValue(priority);
    launch.detach = !forWait;
    sigemptyset(&launch.noSignals);

    void *stacks = ::mmap(nullptr, 2 * ChildStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED) {
        result.error = errno;
        return result;
    }
    char *const firstStack = static_cast<char *>(stacks) + ChildStackSize; // stacks grow down
    launch.programStack = firstStack + ChildStackSize;

    // Until its handlers are reset, a child must not run one of ours on our memory.
    sigset_t all, callerMask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &callerMask);
    const int flags = CLONE_VM | CLONE_VFORK | SIGCHLD | (forWait ? 0 : CLONE_FILES);
    const pid_t child = ::clone(forWait ? runProgram : runMiddle, firstStack, flags, &launch);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);

    if (child < 0) {
        ::munmap(stacks, 2 * ChildStackSize);
        result.error = cloneError;
        return result;
    }
    if (forWait) {
        ::munmap(stacks, 2 * ChildStackSize); // the program has run its exec or ended
        result.error = launch.error;
        if (launch.error != 0)
            waitRetrying(child, nullptr, 0);
        else
            result.pid = child;
        return result;
    }
    int status = 0;
    waitRetrying(child, &status, 0);
    // A middle that ended by itself has seen the program leave the stacks. One
    // that was killed may have left it still running there: they stay mapped.
    if (WIFEXITED(status))
        ::munmap(stacks, 2 * ChildStackSize);
    // A middle killed before it could start the program has nothing to report.
    result.error = launch.error != 0 ? launch.error : launch.started ? 0 : EINTR;
    result.pidfd = launch.pidfd;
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
