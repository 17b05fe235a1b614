// Start-up of each program until its first window is mapped on the X server,
// and the peak memory of the process up to then, beside a minimal Qt Widgets
// program that shows one empty window. Measured from outside: the programs
// run unchanged, and the X server reports the map. fennick starts twice: in a
// copy of the app folder, and in a second copy that also holds 20,000 empty
// project folders, which it lists and sorts at start.
//
// bench_start <reps> <minimal program> <app folder>

#include "benchrow.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Program {
    Program(std::string l, std::string e, std::vector<std::string> a = {})
        : label(std::move(l)), exe(std::move(e)), args(std::move(a))
    {
    }
    std::string label;
    std::string exe;
    std::vector<std::string> args;
    std::vector<double> ms;
    std::vector<double> busyMs; // the same with one process spinning beside it
    std::vector<double> rssKib;
    std::vector<double> cpuMs;
};

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void drain(Display *d)
{
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

// Waits up to timeoutMs for a top-level window to be mapped; true when one was.
bool waitForMap(Display *d, Window root, double timeoutMs, pid_t child)
{
    const double end = now() + timeoutMs;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect)
                return true;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "bench_start: the program ended before showing a window\n");
            return false;
        }
        const double left = end - now();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, left < 20 ? int(left) + 1 : 20);
    }
}

// Runs one program until its window is mapped, lets it paint, then ends it.
bool runOnce(Display *d, Window root, Program &prog, const std::string &cwd, bool record, bool busy = false)
{
    drain(d);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(prog.exe.c_str()));
    for (auto &a : prog.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const double t0 = now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const bool mapped = waitForMap(d, root, 20000, pid);
    const double t1 = now();
    if (mapped) {
        // The window paints after it is mapped; its memory counts too.
        waitForMap(d, root, 250, pid);
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    if (mapped && record && busy)
        prog.busyMs.push_back(t1 - t0);
    if (mapped && record && !busy) {
        prog.ms.push_back(t1 - t0);
        prog.rssKib.push_back(double(ru.ru_maxrss));
        prog.cpuMs.push_back((ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                             (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
    }
    return mapped;
}

constexpr int Projects = 20000;

// A copy of the app folder's files (not its folders, so no demo/) plus
// Projects empty folders; empty when it cannot be made. On a tmpfs where there
// is one: removing 20,000 folders from this machine's disk took over a minute.
std::string makeProjectsFolder(const std::string &appDir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool shm = access("/dev/shm", W_OK) == 0;
    std::string tmpl = (shm ? std::string("/dev/shm") : fs::temp_directory_path(ec).string()) +
                       "/bench_start-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return {};
    const fs::path dir(tmpl);
    for (const fs::directory_entry &e : fs::directory_iterator(appDir, ec))
        if (e.is_regular_file(ec) && !fs::copy_file(e.path(), dir / e.path().filename(), ec))
            break;
    for (int i = 1; !ec && i <= Projects; ++i)
        fs::create_directory(dir / ("Project " + std::to_string(i)), ec);
    if (ec) {
        std::fprintf(stderr, "bench_start: cannot make %s: %s\n", tmpl.c_str(), ec.message().c_str());
        fs::remove_all(dir, ec);
        return {};
    }
    return tmpl + "/";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: bench_start <reps> <minimal program> <app folder>\n", stderr);
        return 2;
    }
    const int reps = std::atoi(argv[1]);
    const std::string appDir = std::string(argv[3]) + "/";
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        bench::unavailable("3 start-up and peak memory", "no X display");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const std::string projectsDir = makeProjectsFolder(appDir);
    if (projectsDir.empty())
        return 1;
    struct RemoveAtEnd {
        std::string dir;
        ~RemoveAtEnd()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } removeAtEnd{projectsDir};

    std::vector<Program> progs = {
        {"minimal Qt Widgets window", argv[2]},
        {"fennick", appDir + "fennick"},
        {"quorvel2", appDir + "quorvel2", {"Fennick", "HELP"}},
        {"window with one label", argv[2], {"label"}},
        {"fennick, 20,000 project folders", projectsDir + "fennick"},
    };
    const auto cwdOf = [&](const Program &p) {
        return p.exe.compare(0, projectsDir.size(), projectsDir) == 0 ? projectsDir : appDir;
    };
    // One unrecorded start each warms the caches (and lets fennick make demo/).
    for (auto &p : progs)
        if (!runOnce(d, root, p, cwdOf(p), false)) {
            std::fprintf(stderr, "bench_start: %s showed no window\n", p.label.c_str());
            return 1;
        }
    // Round robin, so that a slow moment of the machine hits all alike.
    for (int i = 0; i < reps; ++i)
        for (auto &p : progs)
            runOnce(d, root, p, cwdOf(p), true);
    // Again with one processor kept busy by a process that only spins, as
    // another program at work would: the work that start-up does beside the
    // window's own then takes turns with it.
    const pid_t spinner = fork();
    if (spinner == 0)
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
    if (spinner > 0) {
        for (int i = 0; i < reps; ++i)
            for (size_t k : {size_t(3), size_t(1), size_t(4)})
                runOnce(d, root, progs[k], cwdOf(progs[k]), true, true);
        kill(spinner, SIGKILL);
        waitpid(spinner, nullptr, 0);
    }

    // Against the empty window, and for comparison against a window that
    // shows one line of text: an empty window never loads the font system.
    for (size_t f : {size_t(0), size_t(3)}) {
        const std::string against = f ? " (floor: window with one label)" : "";
        const double floorMs = bench::median(progs[f].ms);
        const double floorRss = bench::median(progs[f].rssKib);
        for (size_t i : {size_t(1), size_t(2), size_t(4)}) {
            const double t = bench::median(progs[i].ms);
            bench::row("3 start until window mapped: " + progs[i].label + against, bench::ms(t), bench::ms(floorMs),
                       t / floorMs, 1.3);
        }
        for (size_t i : {size_t(1), size_t(2), size_t(4)}) {
            const double r = bench::median(progs[i].rssKib);
            bench::row("3 peak memory (max RSS): " + progs[i].label + against, bench::mib(r), bench::mib(floorRss),
                       r / floorRss, 1.3);
        }
    }
    if (!progs[3].busyMs.empty()) {
        const double floorMs = bench::median(progs[3].busyMs);
        for (size_t i : {size_t(1), size_t(4)}) {
            const double t = bench::median(progs[i].busyMs);
            bench::row("3 start until window mapped, one processor busy: " + progs[i].label +
                           " (floor: window with one label, same)",
                       bench::ms(t), bench::ms(floorMs), t / floorMs, 1.3);
        }
    }
    // Not a row: the processor time up to the end of each run (the map and a
    // quarter of a second), which a busy machine changes less than the wall
    // clock. On the error stream, for looking into a figure.
    for (const Program &p : progs)
        std::fprintf(stderr, "bench_start: %s: median processor time %.1f ms\n", p.label.c_str(),
                     bench::median(p.cpuMs));
    XCloseDisplay(d);
    return 0;
}
