// helptool check and export of a help of some 10,000 node files, each run as
// the program a writer starts, beside its floor: listing the folder and
// reading every node file once, in this process. A start of the program that
// does no work (--help) is measured too and taken off the figure. Export is
// held to reading plus writing one file per node, at 10,001 and 100,001 node
// files, and its peak memory is to stay flat between the two.

#include "benchcommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int PagesPerChapter = 99; // 100 chapters: 1 + 100 + 9,900 node files

QByteArray pageText(int c, int p)
{
    QByteArray t;
    for (int line = 0; line < 8; ++line)
        t += "Chapter " + QByteArray::number(c) + ", page " + QByteArray::number(p) +
             ": a line of help text with caf\xe9 and some words, line " + QByteArray::number(line) + "\r\n";
    return t;
}

bool makeHelp(const QString &dir, int chapters)
{
    QByteArray root;
    for (int c = 1; c <= chapters; ++c) {
        root += "Chapter " + QByteArray::number(c) + "\r\n";
        QByteArray index;
        for (int p = 1; p <= PagesPerChapter; ++p) {
            index += "Page " + QByteArray::number(p) + " of chapter " + QByteArray::number(c) + "\r\n";
            if (!bench::writeFile(dir + QStringLiteral("/hlp#0#%1#%2h").arg(c).arg(p), pageText(c, p)))
                return false;
        }
        if (!bench::writeFile(dir + QStringLiteral("/hlp#0#%1i").arg(c), index))
            return false;
    }
    return bench::writeFile(dir + QStringLiteral("/hlp#0i"), root);
}

// The floor: one pass over the folder, then every node file opened, read
// whole and closed. Returns the bytes read, so nothing is optimised away.
qint64 readEveryNode(const QByteArray &dir, bool writeToo, const QByteArray &outDir)
{
    qint64 total = 0;
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return -1;
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d))
        if (std::strncmp(e->d_name, "hlp#0", 5) == 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    const int outFd = writeToo ? ::open(outDir.constData(), O_RDONLY | O_DIRECTORY) : -1;
    static char buf[1 << 16];
    for (const std::string &name : names) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n = 0;
        ssize_t got = 0;
        while ((n = ::read(fd, buf + got, sizeof buf - got)) > 0)
            got += n;
        ::close(fd);
        total += got;
        if (writeToo) {
            const int out = ::openat(outFd, (name + ".html").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                if (::write(out, buf, size_t(got)) != got)
                    total = -1;
                ::close(out);
            }
        }
    }
    ::close(dirFd);
    if (outFd >= 0)
        ::close(outFd);
    return total;
}

// Runs the program to its end, its output thrown away; milliseconds, or -1.
// Its peak resident memory in KiB goes to *maxKib.
double runMs(const QByteArray &program, const QList<QByteArray> &args, int *status, long *maxKib = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QList<QByteArray> all{program};
    all += args;
    std::vector<char *> argv;
    for (QByteArray &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (maxKib) {
        // The child's peak counts this process's memory up to its exec: make
        // that as small as it gets, so the figure is the program's own.
        ::malloc_trim(0);
        const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
        if (fd >= 0) {
            (void)!::write(fd, "5", 1);
            ::close(fd);
        }
    }
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int st = 0;
    rusage usage{};
    ::wait4(pid, &st, 0, &usage);
    if (maxKib)
        *maxKib = usage.ru_maxrss;
    const double ms = t.nsecsElapsed() / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ms;
}

// Export of a help of so many chapters against its floor, run by run: the
// median times of both and the median peak memory of the export.
struct ExportRun {
    double exportMs = 0;
    double floorMs = 0;
    double startMs = 0;
    double maxKib = 0;
    bool ok = false;
};

ExportRun measureExport(const QByteArray &helptool, const QString &root, int chapters, int reps)
{
    ExportRun result;
    const QString help = root + QStringLiteral("/help%1").arg(chapters);
    if (!QDir().mkpath(help) || !makeHelp(help, chapters))
        return result;
    const QByteArray helpPath = QFile::encodeName(help);
    const QByteArray outPath = QFile::encodeName(root + QStringLiteral("/out%1").arg(chapters));
    const QByteArray floorOut = QFile::encodeName(root + QStringLiteral("/floor%1").arg(chapters));
    std::vector<double> exportMs, floor, start, memory;
    bool ok = true;
    int status = 0;
    readEveryNode(helpPath, false, {});
    for (int i = 0; i < reps; ++i) {
        QDir(QString::fromLocal8Bit(outPath)).removeRecursively();
        QDir(QString::fromLocal8Bit(floorOut)).removeRecursively();
        QDir().mkpath(QString::fromLocal8Bit(floorOut));
        start.push_back(runMs(helptool, {"--help"}, &status));
        long kib = 0;
        exportMs.push_back(runMs(helptool, {"export", helpPath, outPath}, &status, &kib));
        ok = ok && status == 0;
        memory.push_back(double(kib));
        QElapsedTimer t;
        t.start();
        ok = readEveryNode(helpPath, true, floorOut) > 0 && ok;
        floor.push_back(t.nsecsElapsed() / 1e6);
    }
    const QString last = QStringLiteral("/hlp-0-%1-%2.html").arg(chapters).arg(PagesPerChapter);
    result.ok = ok && QFileInfo::exists(QString::fromLocal8Bit(outPath) + last);
    result.exportMs = bench::median(exportMs);
    result.floorMs = bench::median(floor);
    result.startMs = bench::median(start);
    result.maxKib = bench::median(memory);
    QDir(QString::fromLocal8Bit(outPath)).removeRecursively();
    QDir(QString::fromLocal8Bit(floorOut)).removeRecursively();
    QDir(help).removeRecursively();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_helptool APPDIR\n");
        return 2;
    }
    const QByteArray helptool = QFile::encodeName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/helptool"));
    // A second argument makes the large help smaller, for a quick try.
    const int largeChapters = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    QTemporaryDir tmp;
    const QString help = tmp.filePath(QStringLiteral("help"));
    if (!QDir().mkpath(help) || !makeHelp(help, 100)) {
        std::fprintf(stderr, "bench_helptool: cannot write the help\n");
        return 1;
    }
    const QByteArray helpPath = QFile::encodeName(help);
    const int reps = 9;

    std::vector<double> check, start, floor;
    bool ok = true;
    int status = 0;
    // Warm the cache once, then interleave every measurement run by run.
    readEveryNode(helpPath, false, {});
    for (int i = 0; i < reps; ++i) {
        start.push_back(runMs(helptool, {"--help"}, &status));
        ok = ok && status == 0;
        check.push_back(runMs(helptool, {"check", helpPath}, &status));
        ok = ok && status == 1; // a help without a viewer copy: one line
        QElapsedTimer t;
        t.start();
        ok = readEveryNode(helpPath, false, {}) > 0 && ok;
        floor.push_back(t.nsecsElapsed() / 1e6);
    }
    QDir(help).removeRecursively();
    const ExportRun small = measureExport(helptool, tmp.path(), 100, 9);
    const ExportRun large = measureExport(helptool, tmp.path(), largeChapters, 7);
    if (!ok || !small.ok || !large.ok) {
        std::fprintf(stderr, "bench_helptool: a run failed\n");
        return 1;
    }
    const double s = bench::median(start);
    const double c = bench::median(check);
    const double f = bench::median(floor);
    bench::row(std::string("5 helptool check, 10,001 node files"), bench::ms(c), bench::ms(f) + " + start " + bench::ms(s),
               (c - s) / f, 2.0);
    std::string largeFiles = std::to_string(1 + largeChapters * (1 + PagesPerChapter));
    for (int at = int(largeFiles.size()) - 3; at > 0; at -= 3)
        largeFiles.insert(size_t(at), ",");
    for (const auto &[run, files] : {std::pair{&small, std::string("10,001")}, std::pair{&large, largeFiles}})
        bench::row("5 helptool export, " + files + " node files (" + bench::mib(run->maxKib) + ")",
                   bench::ms(run->exportMs),
                   "read + write " + bench::ms(run->floorMs) + " + start " + bench::ms(run->startMs),
                   (run->exportMs - run->startMs) / run->floorMs, 2.0);
    bench::row("5 helptool export peak memory, " + largeFiles + " against 10,001 node files", bench::mib(large.maxKib),
               bench::mib(small.maxKib), large.maxKib / small.maxKib, 1.2);
    return 0;
}
