// Insert Item at item 1 of an index of 1,000 items, then Delete Item of the
// new item 1 (filled like the others) of the 1,001, in fennick's form
// (offscreen), from the click until the renumbering batch has written its
// report; the tree is then checked name by name. Subtrees of 20 files (20,000
// node files) and of 200 (200,000: each item an index of 199 pages). Floor: a
// plain loop of the same renames in one process, plus one start of the batch
// as the form starts it on an empty batch. One tree per size serves every run:
// Insert and the Delete after it bring it back. Form and loop take turns, seven
// runs each (fifteen at 2,000 files).
//
// Reordering at item 1 (20,000 files, each item's index naming its item): the
// root's text in the editor with title 1 cut and pasted at the end, saved
// with Yes to moving the pages, from the click until the batch's report; all
// 1,000 items get another number (2 to 1,000 one up, 1 at the end, across
// the changes of digits). Floor: the same renames as a plain loop (item 1
// aside, 2 to 1,000 one up, item 1 to 1,000), plus the start. After each run
// a plain loop puts the tree back, untimed.
//
// At 2,000 node files (1,000 items of an index and a page each) the start is
// a good part of what the user waits for: the floor is the same deletions and
// renames as a loop of renameat(2) in the folder plus the same synced writes
// as the command makes (each a small file written beside its place, fsync(2)
// and renamed over it), and the figure, start included, is set against it.
//
// bench_renumber <app folder> [limit in seconds] [reorder | small]
// (the app folder holds ren.pif and batchrun; "reorder", "small": that row alone)

#include "benchcommon.h"
#include "authoring/fennick1.h"
#include "platform/messagedlg.h"
#include "common/nodefile.h"
#include "common/renbatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fennick::TForm1;

extern char **environ;

namespace {

constexpr int Items = 1000;
constexpr int Reps = 7;
// A batch is given this long before it is ended and the row marked as over it
// (a second argument, in seconds, changes it).
qint64 BatchLimitMs = 150000;
const QString Key = QStringLiteral("hlp#0");

// One tree: every item's subtree holds its own index and pagesPerItem pages.
struct TreeSize {
    int pagesPerItem;
    const char *files, *filesAfterInsert; // as the labels say them
    bool startInFloor = false; // the floor holds the synced writes, the ratio the start
    // Runs of each: the small tree's floor, a few synced writes and renames,
    // varies by half from run to run, and a run takes well under a second.
    int reps = Reps;
};

// The synced writes from the click to the report, whoever makes them: the
// index, the batch, the progress record when it begins and when it is whole,
// the report.
constexpr int CommandSyncs = 5;

// Names of the files of one subtree, relative to its key.
QStringList subtreeTails(int pagesPerItem)
{
    QStringList tails{QStringLiteral("i")};
    for (int j = 1; j <= pagesPerItem; ++j)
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

// The pages are empty: renumbering moves names, never contents, and removing
// 200,000 files that hold data takes minutes on a disk that discards freed blocks.
bool writeSubtree(const QString &helpDir, int m, const QStringList &tails)
{
    QByteArray pages;
    for (int j = 1; j < tails.size(); ++j)
        pages += "Page " + QByteArray::number(j) + "\r\n";
    const QString k = item(m);
    if (!bench::writeFile(helpDir + k + QStringLiteral("i"), pages))
        return false;
    for (int j = 1; j < tails.size(); ++j)
        if (!bench::writeFile(helpDir + k + tails[j], QByteArray()))
            return false;
    return true;
}

bool makeTree(const QString &helpDir, const QStringList &tails)
{
    if (!QDir().mkpath(helpDir) || !bench::writeFile(helpDir + Key + QStringLiteral("i"), bench::titles(Items)))
        return false;
    for (int m = 1; m <= Items; ++m)
        if (!writeSubtree(helpDir, m, tails))
            return false;
    return true;
}

// Node files below the root: items first..last, complete, sorted by byte.
std::vector<std::string> expectedNames(int first, int last, const QStringList &tails)
{
    std::vector<std::string> names;
    for (int m = first; m <= last; ++m)
        for (const QString &t : tails)
            names.push_back((item(m) + t).toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> childNames(const QString &helpDir)
{
    std::vector<std::string> names;
    const std::string prefix = (Key + QLatin1Char('#')).toStdString();
    if (DIR *d = opendir(QFile::encodeName(helpDir).constData())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Written back before each timed command: otherwise it pays for the work of
// the one before.
void settle()
{
    ::sync();
}

// The floor: the same deletions and renames as a plain loop in this process.
// Insert moves items 1..1000 down one number; Delete, on the tree Insert left
// with item 1 filled again, removes item 1 and moves 2..1001 back up.
double plainLoopMs(const QString &helpDir, const QStringList &tails, bool deletion)
{
    QElapsedTimer t;
    t.start();
    auto move = [&](int from, int to) {
        for (const QString &tail : tails)
            ::rename(QFile::encodeName(helpDir + item(from) + tail).constData(),
                     QFile::encodeName(helpDir + item(to) + tail).constData());
    };
    if (deletion) {
        for (const QString &tail : tails)
            ::unlink(QFile::encodeName(helpDir + item(1) + tail).constData());
        for (int m = 2; m <= Items + 1; ++m)
            move(m, m - 1);
    } else {
        for (int m = Items; m >= 1; --m)
            move(m, m + 1);
    }
    return t.nsecsElapsed() / 1e6;
}

// The floor at 2,000 files: the same as plainLoopMs, by renameat(2) and
// unlinkat(2) in the open folder, plus CommandSyncs small files each written
// beside its place, synced and renamed over it, as the store writes.
double syncedLoopMs(const QString &helpDir, const QStringList &tails, bool deletion)
{
    QElapsedTimer t;
    t.start();
    const int dir = ::open(QFile::encodeName(helpDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    auto name = [](int m, const QString &tail) { return QFile::encodeName(item(m) + tail); };
    auto move = [&](int from, int to) {
        for (const QString &tail : tails)
            ::renameat(dir, name(from, tail).constData(), dir, name(to, tail).constData());
    };
    for (int s = 0; s < CommandSyncs; ++s) {
        const QByteArray temp = ".floor" + QByteArray::number(s) + ".tmp";
        const int fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "ren demo/x*\r\n", 13) != 13 || ::fsync(fd) != 0) {
            ::close(fd);
            ::close(dir);
            return -1;
        }
        ::close(fd);
        ::renameat(dir, temp.constData(), dir, (".floor" + QByteArray::number(s)).constData());
        if (s == 1) {
            // The renames come between the batch's writes and the record's.
            if (deletion) {
                for (const QString &tail : tails)
                    ::unlinkat(dir, name(1, tail).constData(), 0);
                for (int m = 2; m <= Items + 1; ++m)
                    move(m, m - 1);
            } else {
                for (int m = Items; m >= 1; --m)
                    move(m, m + 1);
            }
        }
    }
    for (int s = 0; s < CommandSyncs; ++s)
        ::unlinkat(dir, (".floor" + QByteArray::number(s)).constData(), 0);
    ::close(dir);
    return t.nsecsElapsed() / 1e6;
}

// One start of the batch as the form starts it (the starter, the interpreter,
// its report) on an empty batch in dir.
double processStartMs(const QString &dir)
{
    const QByteArray exe = QFile::encodeName(dir + QStringLiteral("ren.pif"));
    char *argv[] = {const_cast<char *>(exe.constData()), nullptr};
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t.nsecsElapsed() / 1e6 : -1;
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

// Click to the end of the batch (its report written, its last act) in a new
// window on the project; -1 with *why when the form did not renumber or the
// batch failed, BatchLimitMs + 1 when it was ended after the limit.
double formMs(const QString &appDir, bool deletion, QString *why)
{
    const QString helpDir = appDir + QStringLiteral("demo/");
    const QString reportPath = appDir + renbatch::ReportName;
    const QByteArray indexBefore = nodefile::readBytes(helpDir + Key + QStringLiteral("i"));
    QFile::remove(reportPath);

    // The report appears by a rename in the app folder. Waiting for the folder
    // to change leaves both cores to the batch, where asking over and over
    // took some of it.
    QFileSystemWatcher watcher({appDir});
    QEventLoop wait;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &wait, [&] {
        if (exists(reportPath))
            wait.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);

    auto form = std::make_unique<TForm1>(appDir);
    form->show();
    form->CurrentKey = Key;
    form->Showindex1Click();
    form->ListBox2->setCurrentRow(0);
    QApplication::processEvents();
    if (form->SelectedKey != item(1))
        form->ListBox2Click();
    settle();

    QElapsedTimer t;
    t.start();
    (deletion ? form->Button8 : form->Button9)->click();
    const double inForm = t.nsecsElapsed() / 1e6;
    // The index is written before the batch starts: unchanged, nothing runs.
    if (nodefile::readBytes(helpDir + Key + QStringLiteral("i")) == indexBefore) {
        *why = QStringLiteral("the form's %1 did not renumber").arg(deletion ? "Button8Click" : "Button9Click");
        return -1;
    }
    if (!exists(reportPath)) {
        limit.start(int(std::max<qint64>(0, BatchLimitMs - t.elapsed())));
        wait.exec();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (!exists(reportPath)) {
        endProcessesUnder(appDir);
        return BatchLimitMs + 1;
    }
    // Where the time went, for whoever looks into a figure.
    std::fprintf(stderr, "%s: %.1f ms in the form, %.1f ms until the report\n", deletion ? "Delete" : "Insert", inForm,
                 ms);
    form->waitForBatch();
    const std::optional<renbatch::Report> report = renbatch::parseReport(nodefile::readBytes(reportPath));
    if (!report || !report->ok()) {
        *why = QStringLiteral("the batch reported a failure");
        return -1;
    }
    return ms;
}

struct Figures {
    std::vector<double> form[2], loop[2], start; // [deletion]
    QString why;       // set when a run of the form failed
    bool over = false; // a batch was ended after the limit
};

// size.reps runs of each command in the form and in the loop on one tree that every
// Insert and the Delete after it bring back to where it was.
Figures measure(const QString &appSource, const TreeSize &size)
{
    Figures f;
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    const QString helpDir = appDir + QStringLiteral("demo/");
    // The start is measured in a folder of its own, with an empty batch.
    const QString startDir = dir.path() + QStringLiteral("/.start/");
    QDir().mkpath(startDir);
    for (const QString &to : {appDir, startDir})
        for (const char *name : {"ren.pif", "batchrun"})
            if (!QFile::copy(appSource + QLatin1String(name), to + QLatin1String(name))) {
                f.why = QStringLiteral("no %1 in %2").arg(QLatin1String(name), appSource);
                return f;
            }
    const QStringList tails = subtreeTails(size.pagesPerItem);
    if (!bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray()) ||
        !bench::writeFile(startDir + QStringLiteral("ren.bat"), QByteArray()) || !makeTree(helpDir, tails)) {
        f.why = QStringLiteral("the tree could not be written");
        return f;
    }
    const std::vector<std::string> before = expectedNames(1, Items, tails);
    const std::vector<std::string> inserted = expectedNames(2, Items + 1, tails);

    // Insert, then Delete of the item Insert made (filled like the others).
    auto pair = [&](const std::function<double(bool)> &run) {
        settle();
        const double insert = run(false);
        if (insert < 0 || f.over)
            return false;
        if (childNames(helpDir) != inserted) {
            f.why = QStringLiteral("the tree is wrong after Insert");
            return false;
        }
        if (!writeSubtree(helpDir, 1, tails)) {
            f.why = QStringLiteral("the tree could not be written");
            return false;
        }
        settle();
        const double deletion = run(true);
        if (deletion < 0 || f.over)
            return false;
        if (childNames(helpDir) != before) {
            f.why = QStringLiteral("the tree is wrong after Delete");
            return false;
        }
        return true;
    };
    auto inForm = [&] {
        return pair([&](bool deletion) {
            const double ms = formMs(appDir, deletion, &f.why);
            if (ms > BatchLimitMs)
                f.over = true;
            if (ms >= 0)
                f.form[deletion].push_back(ms);
            return ms;
        });
    };
    auto inLoop = [&] {
        return pair([&](bool deletion) {
            const double ms = size.startInFloor ? syncedLoopMs(helpDir, tails, deletion)
                                                : plainLoopMs(helpDir, tails, deletion);
            if (ms < 0) {
                f.why = QStringLiteral("the floor's files could not be written");
                return ms;
            }
            f.loop[deletion].push_back(ms);
            std::fprintf(stderr, "%s: %.1f ms in the loop\n", deletion ? "Delete" : "Insert", ms);
            return ms;
        });
    };
    for (int r = 0; r < size.reps; ++r) {
        // Turn about, so that neither always comes first.
        if (!(r % 2 ? inLoop() && inForm() : inForm() && inLoop()))
            break;
        const double start = processStartMs(startDir);
        if (start < 0) {
            f.why = QStringLiteral("the empty batch did not run");
            break;
        }
        f.start.push_back(start);
    }
    return f;
}

// Names that the plain loop parks item 1 under meanwhile.
QString parked(int m)
{
    return Key + QLatin1Char('~') + QString::number(m);
}

// Title 1 to the end: item m (m > 1) goes to m - 1, item 1 to Items. back:
// the other way. Each file renamed, as a plain loop would.
void rotateLoop(const QString &helpDir, const QStringList &tails, bool back)
{
    auto move = [&](const QString &from, const QString &to) {
        for (const QString &tail : tails)
            ::rename(QFile::encodeName(helpDir + from + tail).constData(),
                     QFile::encodeName(helpDir + to + tail).constData());
    };
    if (!back) {
        move(item(1), parked(1));
        for (int m = 2; m <= Items; ++m)
            move(item(m), item(m - 1));
        move(parked(1), item(Items));
    } else {
        move(item(Items), parked(Items));
        for (int m = Items - 1; m >= 1; --m)
            move(item(m), item(m + 1));
        move(parked(Items), item(1));
    }
}

QByteArray subtreeIndex(int m, int pages)
{
    QByteArray bytes = "Item " + QByteArray::number(m) + "\r\n";
    for (int j = 1; j <= pages; ++j)
        bytes += "Page " + QByteArray::number(j) + "\r\n";
    return bytes;
}

// The tree as it must be after title 1 went to the end (rotated) or as it
// was: the same names, each item's index naming the item it belongs to.
bool reorderTreeIs(const QString &helpDir, const QStringList &tails, bool rotated, QString *why)
{
    if (childNames(helpDir) != expectedNames(1, Items, tails)) {
        *why = QStringLiteral("the tree's names are wrong after reordering");
        return false;
    }
    for (int m = 1; m <= Items; ++m) {
        const int was = rotated ? (m == Items ? 1 : m + 1) : m;
        QFile f(helpDir + item(m) + QStringLiteral("i"));
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != subtreeIndex(was, int(tails.size()) - 1)) {
            *why = QStringLiteral("item %1 does not hold item %2's subtree after reordering").arg(m).arg(was);
            return false;
        }
    }
    return true;
}

// Click on Save to the end of the batch, in a new window whose editor holds
// the root's titles with title 1 moved to the end; -1 with *why when the form
// did not renumber or the batch failed, BatchLimitMs + 1 when it was ended
// after the limit.
double reorderFormMs(const QString &appDir, QString *why)
{
    const QString helpDir = appDir + QStringLiteral("demo/");
    const QString reportPath = appDir + renbatch::ReportName;
    const QString indexPath = helpDir + Key + QStringLiteral("i");
    const QByteArray indexBefore = nodefile::readBytes(indexPath);
    QFile::remove(reportPath);
    QFileSystemWatcher watcher({appDir});
    QEventLoop wait;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &wait, [&] {
        if (exists(reportPath))
            wait.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);

    // The form opens on the root's text; the author moves line 1 to the end.
    auto form = std::make_unique<TForm1>(appDir);
    form->show();
    QString text = form->editorText();
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    text = text.mid(firstBreak + 1) + text.left(firstBreak + 1);
    form->Memo2->selectAll();
    form->Memo2->insertPlainText(text);
    QApplication::processEvents();
    if (!form->Button5->isEnabled()) {
        *why = QStringLiteral("the editor did not take the reordered titles");
        return -1;
    }
    settle();

    QElapsedTimer t;
    t.start();
    form->Button5->click();
    const double inForm = t.nsecsElapsed() / 1e6;
    if (nodefile::readBytes(indexPath) == indexBefore || !exists(appDir + renbatch::BatchName)) {
        *why = QStringLiteral("the form's Save did not renumber");
        return -1;
    }
    if (!exists(reportPath)) {
        limit.start(int(std::max<qint64>(0, BatchLimitMs - t.elapsed())));
        wait.exec();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (!exists(reportPath)) {
        endProcessesUnder(appDir);
        return BatchLimitMs + 1;
    }
    std::fprintf(stderr, "Reorder: %.1f ms in the form, %.1f ms until the report\n", inForm, ms);
    form->waitForBatch();
    const std::optional<renbatch::Report> report = renbatch::parseReport(nodefile::readBytes(reportPath));
    if (!report || !report->ok()) {
        *why = QStringLiteral("the batch reported a failure");
        return -1;
    }
    return ms;
}

// The reordering row: form and loop taking turns, each on the tree as it was,
// put back after each run.
void measureReorder(const QString &appSource)
{
    const QString label = QStringLiteral("2 Reorder at item 1 of 1,000: title 1 to the end (20,000 files)");
    std::vector<double> form, loop, start;
    QString why;
    bool over = false;
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    const QString helpDir = appDir + QStringLiteral("demo/");
    const QString startDir = dir.path() + QStringLiteral("/.start/");
    QDir().mkpath(startDir);
    for (const QString &to : {appDir, startDir})
        for (const char *name : {"ren.pif", "batchrun"})
            if (!QFile::copy(appSource + QLatin1String(name), to + QLatin1String(name))) {
                bench::unavailable(label.toStdString(), "no ren.pif or batchrun in the app folder");
                return;
            }
    const QStringList tails = subtreeTails(19);
    const QByteArray index = bench::titles(Items);
    bool written = QDir().mkpath(helpDir) && bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray()) &&
                   bench::writeFile(startDir + QStringLiteral("ren.bat"), QByteArray()) &&
                   bench::writeFile(helpDir + Key + QStringLiteral("i"), index);
    for (int m = 1; written && m <= Items; ++m) {
        written = bench::writeFile(helpDir + item(m) + QStringLiteral("i"), subtreeIndex(m, 19));
        for (int j = 1; written && j < tails.size(); ++j)
            written = bench::writeFile(helpDir + item(m) + tails[j], QByteArray());
    }
    if (!written) {
        bench::unavailable(label.toStdString(), "the tree could not be written");
        return;
    }
    // Back to the tree as it was, its index too.
    auto putBack = [&] {
        rotateLoop(helpDir, tails, true);
        return bench::writeFile(helpDir + Key + QStringLiteral("i"), index) &&
               reorderTreeIs(helpDir, tails, false, &why);
    };
    auto inForm = [&] {
        settle();
        const double ms = reorderFormMs(appDir, &why);
        if (ms > BatchLimitMs)
            over = true;
        if (ms < 0 || over || !reorderTreeIs(helpDir, tails, true, &why))
            return false;
        form.push_back(ms);
        return putBack();
    };
    auto inLoop = [&] {
        settle();
        QElapsedTimer t;
        t.start();
        rotateLoop(helpDir, tails, false);
        const double ms = t.nsecsElapsed() / 1e6;
        std::fprintf(stderr, "Reorder: %.1f ms in the loop\n", ms);
        if (!reorderTreeIs(helpDir, tails, true, &why))
            return false;
        loop.push_back(ms);
        return putBack();
    };
    for (int r = 0; r < Reps; ++r) {
        if (!(r % 2 ? inLoop() && inForm() : inForm() && inLoop()))
            break;
        const double ms = processStartMs(startDir);
        if (ms < 0) {
            why = QStringLiteral("the empty batch did not run");
            break;
        }
        start.push_back(ms);
    }
    if (over) {
        const double l = bench::median(loop);
        bench::row(label, "> " + bench::ms(BatchLimitMs), l > 0 ? bench::ms(l) : "-",
                   l > 0 ? (BatchLimitMs - bench::median(start)) / l : HUGE_VAL, 1.5);
        return;
    }
    if (!why.isEmpty() || form.size() < size_t(Reps) || loop.size() < size_t(Reps) || start.size() < size_t(Reps)) {
        bench::unavailable(label.toStdString(), why.isEmpty() ? "incomplete" : why.toStdString());
        return;
    }
    const double measured = bench::median(form);
    const double l = bench::median(loop);
    const double st = bench::median(start);
    bench::row(label, bench::ms(measured), bench::ms(l) + " + start " + bench::ms(st), (measured - st) / l, 1.5);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool reorderOnly = argc == 4 && std::string(argv[3]) == "reorder";
    const bool smallOnly = argc == 4 && std::string(argv[3]) == "small";
    if (argc != 2 && argc != 3 && !reorderOnly && !smallOnly) {
        std::fputs("usage: bench_renumber <app folder> [limit in seconds] [reorder | small]\n", stderr);
        return 2;
    }
    if (argc >= 3)
        BatchLimitMs = qint64(std::atoll(argv[2])) * 1000;
    // Absolute: the form changes the working folder.
    const QString appSource = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath() + QLatin1Char('/');
    platform::setMessageDlgResponder([](const MessageDlgCall &) { return int(mrYes); });
    if (reorderOnly) {
        measureReorder(appSource);
        return 0;
    }

    std::vector<TreeSize> sizes{TreeSize{1, "2,000", "2,002", true, 15}};
    if (!smallOnly)
        sizes.insert(sizes.end(), {TreeSize{19, "20,000", "20,020"}, TreeSize{199, "200,000", "200,200"}});
    for (const TreeSize &size : sizes) {
        const Figures f = measure(appSource, size);
        for (bool deletion : {false, true}) {
            QString label = deletion ? QStringLiteral("2 Delete Item at 1 of 1,001 (%1 files)").arg(size.filesAfterInsert)
                                     : QStringLiteral("2 Insert Item at 1 of 1,000 (%1 files)").arg(size.files);
            if (size.startInFloor)
                label += QStringLiteral(", start included (floor: renameat loop + %1 synced writes)").arg(CommandSyncs);
            if (f.over) {
                // At least this much; no ratio at all when no loop ran yet.
                const double loop = bench::median(f.loop[deletion]);
                const double start = bench::median(f.start);
                const double counted = size.startInFloor ? BatchLimitMs : BatchLimitMs - start;
                bench::row(label, "> " + bench::ms(BatchLimitMs), loop > 0 ? bench::ms(loop) : "-",
                           loop > 0 ? counted / loop : HUGE_VAL, size.startInFloor ? 2.0 : 1.5);
                continue;
            }
            if (!f.why.isEmpty() || f.form[deletion].size() < size_t(size.reps) || f.start.size() < size_t(size.reps)) {
                bench::unavailable(label.toStdString(), f.why.isEmpty() ? "incomplete" : f.why.toStdString());
                continue;
            }
            const double measured = bench::median(f.form[deletion]);
            const double loop = bench::median(f.loop[deletion]);
            const double start = bench::median(f.start);
            if (size.startInFloor) {
                // The start is part of the figure and none of the floor.
                bench::row(label, bench::ms(measured), bench::ms(loop) + " (start " + bench::ms(start) + ")",
                           measured / loop, 2.0);
                continue;
            }
            // Allowed: 1.5 times the loop plus one process start.
            bench::row(label, bench::ms(measured), bench::ms(loop) + " + start " + bench::ms(start),
                       (measured - start) / loop, 1.5);
        }
        if (size.pagesPerItem == 19)
            measureReorder(appSource);
    }
    return 0;
}
