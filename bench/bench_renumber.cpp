// Delete Item and Insert Item at item 1 of an index of 1,000 items whose
// subtrees hold 20,000 node files, from the click until the renumbering batch
// has ended, beside a plain loop of the same renames in one process plus one
// start of the batch's interpreter.
//
// bench_renumber <app folder> [limit in seconds]
// (the app folder holds ren.pif and batchrun)

#include "benchcommon.h"
#include "fennick1.h"
#include "messagedlg.h"
#include "nodefile.h"
#include "renbatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <set>

#include <spawn.h>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int Items = 1000;
constexpr int PagesPerItem = 19; // with the item's own index: 20 files per subtree
constexpr int Reps = 3;
// A batch is given this long before it is ended and the row marked as over it
// (a second argument, in seconds, changes it).
qint64 BatchLimitMs = 150000;
constexpr double SlowMs = 10000;
const QString Key = QStringLiteral("hlp#0");

// Names of the files of one subtree, relative to its key.
QStringList subtreeTails()
{
    QStringList tails{QStringLiteral("i")};
    for (int j = 1; j <= PagesPerItem; ++j)
        tails << QStringLiteral("#%1h").arg(j);
    return tails;
}

QString item(int m)
{
    return Key + QLatin1Char('#') + QString::number(m);
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool makeTree(const QString &helpDir)
{
    if (!QDir().mkpath(helpDir) || !bench::writeFile(helpDir + Key + QStringLiteral("i"), bench::titles(Items)))
        return false;
    QByteArray pages;
    for (int j = 1; j <= PagesPerItem; ++j)
        pages += "Page " + QByteArray::number(j) + "\r\n";
    for (int m = 1; m <= Items; ++m) {
        const QString k = item(m);
        if (!bench::writeFile(helpDir + k + QStringLiteral("i"), pages))
            return false;
        for (int j = 1; j <= PagesPerItem; ++j)
            if (!bench::writeFile(helpDir + k + QStringLiteral("#%1h").arg(j), "Text of " + k.toLatin1()))
                return false;
    }
    // Written back before any timing starts: otherwise whichever comes first,
    // the floor's loop or the command's first sync to disk, pays for the set-up.
    ::sync();
    return true;
}

// Node files below the root after a command: items first..last, complete.
std::set<QString> expectedNames(int first, int last)
{
    std::set<QString> names;
    for (int m = first; m <= last; ++m)
        for (const QString &t : subtreeTails())
            names.insert(item(m) + t);
    return names;
}

std::set<QString> childNames(const QString &helpDir)
{
    std::set<QString> names;
    const QStringList all = QDir(helpDir).entryList(QDir::Files);
    for (const QString &n : all)
        if (n.startsWith(Key + QLatin1Char('#')))
            names.insert(n);
    return names;
}

bool subtreeGone(const QString &helpDir, int m)
{
    for (const QString &t : subtreeTails())
        if (exists(helpDir + item(m) + t))
            return false;
    return true;
}

bool subtreeThere(const QString &helpDir, int m)
{
    for (const QString &t : subtreeTails())
        if (!exists(helpDir + item(m) + t))
            return false;
    return true;
}

// The floor: the same deletions and renames as a plain loop in this process.
double plainLoopMs(bool deletion)
{
    std::vector<double> times;
    for (int r = 0; r < Reps; ++r) {
        QTemporaryDir dir;
        const QString helpDir = dir.path() + QStringLiteral("/demo/");
        if (!makeTree(helpDir))
            return -1;
        QElapsedTimer t;
        t.start();
        const QStringList tails = subtreeTails();
        auto move = [&](int from, int to) {
            for (const QString &tail : tails)
                ::rename(QFile::encodeName(helpDir + item(from) + tail).constData(),
                         QFile::encodeName(helpDir + item(to) + tail).constData());
        };
        if (deletion) {
            for (const QString &tail : tails)
                ::unlink(QFile::encodeName(helpDir + item(1) + tail).constData());
            for (int m = 2; m <= Items; ++m)
                move(m, m - 1);
        } else {
            for (int m = Items; m >= 1; --m)
                move(m, m + 1);
        }
        times.push_back(t.nsecsElapsed() / 1e6);
        if (childNames(helpDir) != (deletion ? expectedNames(1, Items - 1) : expectedNames(2, Items + 1)))
            return -1;
    }
    return bench::median(times);
}

// One start of the batch's interpreter on an empty batch.
double processStartMs(const QString &appDir)
{
    QTemporaryDir dir;
    const QString batchFile = dir.filePath(QStringLiteral("ren.bat"));
    bench::writeFile(batchFile, QByteArray());
    const QByteArray exe = QFile::encodeName(appDir + QStringLiteral("batchrun"));
    const QByteArray arg = QFile::encodeName(batchFile);
    std::vector<double> times;
    for (int r = 0; r < 7; ++r) {
        char *argv[] = {const_cast<char *>(exe.constData()), const_cast<char *>(arg.constData()), nullptr};
        QElapsedTimer t;
        t.start();
        pid_t pid = 0;
        if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return bench::median(times);
}

// Ends whatever process still runs from dir (the batch the form started in
// its own session), by its id.
void endProcessesUnder(const QString &dir)
{
    const QByteArray needle = QFile::encodeName(dir);
    DIR *proc = opendir("/proc");
    if (!proc)
        return;
    while (dirent *e = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0 || pid == getpid())
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(needle))
            kill(pid, SIGKILL);
    }
    closedir(proc);
}

// Click to end of batch, median of the runs; -1 when the form did not renumber,
// -2 when the tree came out wrong.
double formMs(const QString &appSource, bool deletion, QString *why)
{
    std::vector<double> times;
    for (int r = 0; r < Reps; ++r) {
        QTemporaryDir dir;
        const QString appDir = dir.path() + QLatin1Char('/');
        const QString helpDir = appDir + QStringLiteral("demo/");
        for (const char *name : {"ren.pif", "batchrun"})
            if (!QFile::copy(appSource + QLatin1String(name), appDir + QLatin1String(name))) {
                *why = QStringLiteral("no %1 in %2").arg(QLatin1String(name), appSource);
                return -1;
            }
        if (!bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray()) || !makeTree(helpDir))
            return -1;
        const QByteArray indexBefore = nodefile::readBytes(helpDir + Key + QStringLiteral("i"));

        auto form = std::make_unique<TForm1>(appDir);
        form->show();
        form->CurrentKey = Key;
        form->Showindex1Click();
        form->ListBox2->setCurrentRow(0);
        QApplication::processEvents();
        if (form->SelectedKey != item(1))
            form->ListBox2Click();

        QElapsedTimer t;
        t.start();
        (deletion ? form->Button8 : form->Button9)->click();
        // The batch has ended when the last subtree it moves has arrived.
        auto done = [&] {
            return deletion ? subtreeGone(helpDir, Items) && subtreeThere(helpDir, Items - 1)
                            : subtreeGone(helpDir, 1) && subtreeThere(helpDir, 2);
        };
        bool ended = false;
        while (!(ended = done())) {
            QApplication::processEvents();
            if (t.elapsed() > 3000 && nodefile::readBytes(helpDir + Key + QStringLiteral("i")) == indexBefore) {
                *why = QStringLiteral("the form's %1 does not renumber yet").arg(deletion ? "Button8Click"
                                                                                          : "Button9Click");
                return -1;
            }
            if (t.elapsed() > BatchLimitMs) {
                endProcessesUnder(appDir);
                form.reset();
                return BatchLimitMs + 1;
            }
            QThread::usleep(200);
        }
        times.push_back(t.nsecsElapsed() / 1e6);
        if (times.back() > SlowMs)
            break;
        if (childNames(helpDir) != (deletion ? expectedNames(1, Items - 1) : expectedNames(2, Items + 1))) {
            *why = QStringLiteral("the tree is wrong after the batch");
            return -1;
        }
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fputs("usage: bench_renumber <app folder> [limit in seconds]\n", stderr);
        return 2;
    }
    if (argc == 3)
        BatchLimitMs = qint64(std::atoll(argv[2])) * 1000;
    const QString appSource = QFile::decodeName(argv[1]) + QLatin1Char('/');
    platform::setMessageDlgResponder([](const MessageDlgCall &) { return int(mrYes); });

    const double start = processStartMs(appSource);
    auto report = [&](const QString &label, double measured, bool deletion) {
        const double loop = plainLoopMs(deletion);
        if (loop <= 0 || start < 0) {
            bench::unavailable(label.toStdString(), "the floor could not be measured");
            return;
        }
        // Allowed: 1.5 times the loop plus one process start.
        const std::string shown = measured > BatchLimitMs ? "> " + bench::ms(BatchLimitMs) : bench::ms(measured);
        bench::row(label, shown, bench::ms(loop) + " + start " + bench::ms(start), (measured - start) / loop, 1.5);
    };
    for (bool deletion : {true, false}) {
        const QString label = deletion ? QStringLiteral("2 Delete Item at 1 of 1,000 (20,000 files)")
                                       : QStringLiteral("2 Insert Item at 1 of 1,000 (20,000 files)");
        QString why;
        const double measured = formMs(appSource, deletion, &why);
        if (measured < 0) {
            bench::unavailable(label.toStdString(), why.toStdString());
            continue;
        }
        report(label, measured, deletion);
    }
    return 0;
}
