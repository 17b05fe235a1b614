// Starting a tiny program through the launcher from a process the size of a
// GUI program that holds a large tree, until the program's end is seen, beside
// posix_spawn of the same program and waitpid in the same process.
// Argument: the MiB to hold (default 160).

#include "benchcommon.h"
#include "platform/process.h"

#include <QApplication>
#include <QLabel>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int Reps = 15;
const char *const Program = "/bin/true";

bool failed = false;

void fail(const char *what, int err)
{
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(err));
    failed = true;
}

void startDetachedUntilEnd()
{
    const platform::StartResult r =
        platform::startProcess(QString::fromLatin1(Program), platform::ProcessPriority::Normal, false);
    if (r.error != 0 || r.pidfd < 0)
        return fail("startProcess", r.error);
    pollfd p{r.pidfd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(r.pidfd);
}

void startWaitedUntilEnd()
{
    const platform::StartResult r =
        platform::startProcess(QString::fromLatin1(Program), platform::ProcessPriority::Normal, true);
    if (r.error != 0)
        return fail("startProcess for waiting", r.error);
    while (::waitpid(r.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void spawnUntilEnd()
{
    char *argv[] = {const_cast<char *>(Program), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, Program, nullptr, nullptr, argv, environ);
    if (err != 0)
        return fail("posix_spawn", err);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const size_t mib = argc > 1 ? size_t(std::atoi(argv[1])) : 160;

    QLabel window(QStringLiteral("Double-click to select"));
    window.resize(360, 292);
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    // Touched, so that every page is mapped and has to be copied by a fork.
    const size_t bytes = mib << 20;
    std::unique_ptr<char[]> held(new char[bytes]);
    std::memset(held.get(), 1, bytes);

    const std::vector<double> t = bench::interleavedMs(Reps, {startDetachedUntilEnd, startWaitedUntilEnd, spawnUntilEnd});
    if (failed)
        return 1;
    // Without waiting, one more short-lived process stands between caller and
    // program than in the floor; waiting, the same work as the floor's.
    const std::string size = std::to_string(mib) + " MiB";
    bench::row("2 launcher start without waiting, " + std::string(Program) + " until its end, from a window holding "
                   + size + " (floor: posix_spawn + waitpid)",
               bench::ms(t[0]), bench::ms(t[2]), t[0] / t[2], 1.5);
    bench::row(std::string("2 launcher start for waiting, the same (floor: posix_spawn + waitpid)"), bench::ms(t[1]),
               bench::ms(t[2]), t[1] / t[2], 1.5);
    volatile char keep = held[bytes - 1];
    (void)keep;
    return 0;
}
