/*
 * Checks the process layer of the platform library, from pure text handling up to starting real
 * programs. The first tests feed tables of inputs to the command line splitter, the quoter, the
 * program search and the error mapping, and compare results. The later ones call startProcess in
 * both its modes, waiting and not waiting, and compare signal masks, handlers and open descriptors
 * on both sides of the start. Signal state is held by a scope object, so it is put back even when
 * a check returns early.
 */
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

// Qt Test runs the private slots as tests; a slot ending in _data fills the table whose rows the
// slot of the same name then fetches one at a time.
class TestProcess : public QObject {
    Q_OBJECT
private slots:
    void splitCommandLine_data();
    void splitCommandLine();
    void quoteCommandWord_data();
    void quoteCommandWord();
    void resolveProgram_data();
    void resolveProgram();
    void launchErrorCode_data();
    void launchErrorCode();
    void systemErrorTextIsNeverEmpty();
    void callerKeepsItsSignalsAndFiles_data();
    void callerKeepsItsSignalsAndFiles();
    void programStartsClean_data();
    void programStartsClean();
};

void TestProcess::splitCommandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("viewer test mode") << "quorvel2 #Testing project: demo/"
                                      << QStringList{"quorvel2", "#Testing", "project:", "demo/"};
    QTest::newRow("runs of blanks") << "  a   b  " << QStringList{"a", "b"};
    QTest::newRow("control characters separate") << "a\tb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("quotes group and go") << "prog \"two words\" x" << QStringList{"prog", "two words", "x"};
    // A quote switches grouping on or off without ending the word, so a, b c and d join into the
    // single word ab cd.
    QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
    QTest::newRow("unclosed quote runs to the end") << "a \"b c" << QStringList{"a", "b c"};
    QTest::newRow("empty quotes give an empty word") << "a \"\" b" << QStringList{"a", "", "b"};
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("blanks only") << " \t " << QStringList{};
    QTest::newRow("non-ASCII kept") << "prog Fichier_trouvé" << QStringList{"prog", "Fichier_trouvé"};
}

void TestProcess::splitCommandLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(platform::splitCommandLine(line), words);
}

void TestProcess::quoteCommandWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "demo/" << "demo/";
    QTest::newRow("a blank") << "my guide/" << "\"my guide/\"";
    QTest::newRow("blanks at the ends") << " a  b " << "\" a  b \"";
    QTest::newRow("a tab") << "a\tb" << "\"a\tb\"";
    QTest::newRow("non-ASCII and a blank") << "caf\u00e9 \u20ac" << "\"caf\u00e9 \u20ac\"";
    // The empty word gets no quotes, so it cannot survive a split; the round trip below leaves it
    // out for that reason.
    QTest::newRow("empty") << "" << "";
}

// A quoted word comes back from the split as the one word it was.
void TestProcess::quoteCommandWord()
{
    QFETCH(QString, word);
    QFETCH(QString, quoted);
    QCOMPARE(platform::quoteCommandWord(word), quoted);
    if (!word.isEmpty())
        QCOMPARE(platform::splitCommandLine(QStringLiteral("quorvel2 x ") + quoted),
                 (QStringList{QStringLiteral("quorvel2"), QStringLiteral("x"), word}));
}

namespace {
void makeFile(const QString &path, bool executable)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("#!/bin/sh\n");
    f.close();
    // The two kinds of file differ in the owner's execute bit alone. Setting the permissions
    // outright keeps the umask from deciding the result.
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        p |= QFileDevice::ExeOwner;
    QVERIFY(f.setPermissions(p));
}
} // namespace

void TestProcess::resolveProgram_data()
{
    // Each folder: "x" an executable copy, "n" one that may not be run, "d" a
    // folder of that name, "" nothing.
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("onPath");
    QTest::addColumn<QString>("expected"); // folder name, or "" for none
    // An errno value, 0 when a program is found. EACCES tells that a file was there but could not
    // be run, ENOENT that there was none.
    QTest::addColumn<int>("error");

    QTest::newRow("own first") << "x" << "x" << "x" << "own" << 0;
    QTest::newRow("current before PATH") << "" << "x" << "x" << "current" << 0;
    QTest::newRow("PATH last") << "" << "" << "x" << "path" << 0;
    QTest::newRow("nowhere") << "" << "" << "" << "" << ENOENT;
    QTest::newRow("not runnable is passed over") << "n" << "x" << "" << "current" << 0;
    // Folders normally carry execute bits too, so a search that looked at permissions alone would
    // stop at own/prog instead of going on to PATH.
    QTest::newRow("a folder is no program") << "d" << "" << "x" << "path" << 0;
    QTest::newRow("only not runnable") << "n" << "" << "" << "" << EACCES;
}

void TestProcess::resolveProgram()
{
    QFETCH(QString, own);
    QFETCH(QString, current);
    QFETCH(QString, onPath);
    QFETCH(QString, expected);
    QFETCH(int, error);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QLatin1Char('/');
    const QString name = QStringLiteral("prog");
    // The order must match that of kinds, since folders[i] receives the entry kinds[i]. The names
    // are also the ones the expected column uses.
    const QStringList folders{"own", "current", "path"};
    const QStringList kinds{own, current, onPath};
    for (int i = 0; i < folders.size(); ++i) {
        QVERIFY(QDir(root).mkdir(folders[i]));
        const QString file = root + folders[i] + QLatin1Char('/') + name;
        if (kinds[i] == QLatin1String("d"))
            QVERIFY(QDir().mkdir(file));
        else if (!kinds[i].isEmpty())
            makeFile(file, kinds[i] == QLatin1String("x"));
    }

    // The list opens with a folder that does not exist, so a hit on PATH also shows that the
    // search goes past a bad entry. The own folder is passed with a closing slash and the current
    // one without; either way the result must have exactly one before the name.
    const QString pathList = QStringLiteral("/nonexistent-a:") + root + QStringLiteral("path");
    // No row expects -1, so a search that leaves the error unset on success fails the comparison.
    int err = -1;
    const QString found = platform::resolveProgram(name, root + QStringLiteral("own/"), root + QStringLiteral("current"),
                                                   pathList, &err);
    QCOMPARE(err, error);
    QCOMPARE(found, expected.isEmpty() ? QString() : root + expected + QLatin1Char('/') + name);
}

void TestProcess::launchErrorCode_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("code");
    QTest::newRow("ENOENT") << ENOENT << 2;
    QTest::newRow("ENOTDIR") << ENOTDIR << 3;
    QTest::newRow("EACCES") << EACCES << 5;
    QTest::newRow("EPERM") << EPERM << 5;
    QTest::newRow("ENOMEM") << ENOMEM << 8;
    QTest::newRow("ENOEXEC") << ENOEXEC << 11;
    QTest::newRow("ELOOP has no text") << ELOOP << -ELOOP;
    // Codes without a counterpart come back negated. On common Linux systems EAGAIN is 11, so it
    // gives -11 and stays apart from the 11 that ENOEXEC maps to.
    QTest::newRow("EAGAIN has no text") << EAGAIN << -EAGAIN;
}

void TestProcess::launchErrorCode()
{
    QFETCH(int, err);
    QFETCH(int, code);
    QCOMPARE(platform::launchErrorCode(err), code);
}

void TestProcess::systemErrorTextIsNeverEmpty()
{
    QCOMPARE(systemErrorText(ENOENT), QString::fromLocal8Bit(strerror(ENOENT)));
    // 123456 is no errno value of the system, yet some text must still come back for it.
    QVERIFY(!systemErrorText(123456).isEmpty());
}

namespace {

// Written in a signal handler and read by the test, hence the volatile sig_atomic_t.
volatile sig_atomic_t g_handled = 0;
void countSignal(int)
{
    ++g_handled;
}

// The caller's signal set-up for one test: SIGUSR1 handled, SIGUSR2
// ignored, SIGTERM blocked in this thread; put back as it was afterwards.
class CallerSignals {
public:
    CallerSignals()
    {
        struct sigaction sa = {};
        sa.sa_handler = countSignal;
        sigaction(SIGUSR1, &sa, &m_usr1);
        sa.sa_handler = SIG_IGN;
        sigaction(SIGUSR2, &sa, &m_usr2);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, &m_mask);
    }
    ~CallerSignals()
    {
        sigaction(SIGUSR1, &m_usr1, nullptr);
        sigaction(SIGUSR2, &m_usr2, nullptr);
        // Setting the whole saved mask, rather than unblocking SIGTERM, keeps it blocked if it
        // already was before the constructor.
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    struct sigaction m_usr1, m_usr2;
    sigset_t m_mask;
};

std::set<int> openDescriptors()
{
    std::set<int> fds;
    // Asking for the flags of each number opens nothing, so the count does not disturb itself as
    // listing a folder would. Descriptors from 1024 up are not seen.
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            fds.insert(fd);
    return fds;
}

// A pidfd becomes readable when its process ends. This waits without a time limit, starts again
// when a signal interrupts it, and does not collect the process.
void waitForEnd(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// Runs command until its end with its standard output in outFile; the error
// of the start.
int runWithOutput(const QString &command, bool forWait, const QString &outFile)
{
    // Text still buffered for standard output would otherwise be written to outFile once
    // descriptor 1 is switched.
    std::fflush(stdout);
    // The copy is numbered 3 or higher to stay clear of the standard streams, and is closed on
    // exec so that the program does not receive it.
    const int saved = fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int out = open(QFile::encodeName(outFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // dup2 leaves close-on-exec off on the new descriptor, so the program inherits 1 while out
    // itself stays behind.
    dup2(out, 1);
    const StartResult r = startProcess(command, ProcessPriority::Normal, forWait);
    dup2(saved, 1);
    close(saved);
    close(out);
    // In waiting mode the program is a child of this process and must be collected here; in the
    // other mode its end is seen through the pidfd.
    if (r.error == 0 && forWait)
        waitpid(r.pid, nullptr, 0);
    if (r.error == 0 && !forWait) {
        if (r.pidfd < 0)
            return ECHILD; // its end could not be told
        waitForEnd(r.pidfd);
        close(r.pidfd);
    }
    return r.error;
}

} // namespace

void TestProcess::callerKeepsItsSignalsAndFiles_data()
{
    // "dir" is the test's temporary folder.
    QTest::addColumn<bool>("forWait");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("error");
    for (const bool forWait : {false, true}) {
        const char *mode = forWait ? "waiting" : "not waiting";
        QTest::addRow("%s, runs", mode) << forWait << "/bin/true" << 0;
        QTest::addRow("%s, no such file", mode) << forWait << "dir/missing" << ENOENT;
        QTest::addRow("%s, not a program", mode) << forWait << "dir/garbage" << ENOEXEC;
    }
}

// The children run in the caller's memory, share its descriptor table for a
// while, and the caller blocks its signals around the start: none of that may
// show once the start has returned, nor leave a process to collect.
void TestProcess::callerKeepsItsSignalsAndFiles()
{
    QFETCH(bool, forWait);
    QFETCH(QString, command);
    QFETCH(int, error);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile garbage(tmp.filePath(QStringLiteral("garbage")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // These bytes are neither an ELF header nor a #! line, and the file has its execute bit, so
    // the start gets as far as exec and fails there with ENOEXEC rather than EACCES.
    garbage.write(QByteArray(64, '\x01'));
    garbage.close();
    QVERIFY(garbage.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The rows are built before the temporary folder exists, so they write dir/ for it.
    command.replace(QLatin1String("dir/"), tmp.path() + QLatin1Char('/'));

    CallerSignals signalSetUp;
    sigset_t maskBefore;
    // With a null set the call changes nothing and just reads the mask, which already includes
    // SIGTERM from the set-up above.
    pthread_sigmask(SIG_BLOCK, nullptr, &maskBefore);
    const std::set<int> fdsBefore = openDescriptors();

    const StartResult r = startProcess(command, ProcessPriority::Normal, forWait);
    QCOMPARE(r.error, error);

    sigset_t maskAfter;
    pthread_sigmask(SIG_BLOCK, nullptr, &maskAfter);
    for (int sig = 1; sig < NSIG; ++sig)
        QVERIFY2(sigismember(&maskBefore, sig) == sigismember(&maskAfter, sig), qPrintable(QString::number(sig)));
    struct sigaction sa;
    sigaction(SIGUSR2, nullptr, &sa);
    QVERIFY(sa.sa_handler == SIG_IGN);
    // Cleared right before the raise, so a count of 1 proves that the handler is still installed
    // and that SIGUSR1 was not left blocked.
    g_handled = 0;
    raise(SIGUSR1);
    QCOMPARE(int(g_handled), 1);

    std::set<int> fdsExpected = fdsBefore;
    // A successful start without waiting may add one descriptor, the pidfd, and it must be closed
    // on exec so that later programs do not inherit it.
    if (!forWait && error == 0) {
        QVERIFY(r.pidfd >= 0);
        QCOMPARE(fcntl(r.pidfd, F_GETFD), FD_CLOEXEC);
        fdsExpected.insert(r.pidfd);
    }
    QCOMPARE(openDescriptors(), fdsExpected);

    if (forWait && error == 0) {
        int status = -1;
        QCOMPARE(waitpid(r.pid, &status, 0), r.pid);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (!forWait && error == 0) {
        waitForEnd(r.pidfd);
        close(r.pidfd);
    }
    // Neither a middle process nor the program is left to collect.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), pid_t(-1));
    QCOMPARE(errno, ECHILD);
}

void TestProcess::programStartsClean_data()
{
    QTest::addColumn<bool>("forWait");
    QTest::newRow("not waiting") << false;
    QTest::newRow("waiting") << true;
}

// What the program gets is what a fork and exec would give it: no signal
// blocked, the ignored ones still ignored, the descriptors that are not
// closed on exec and nothing of the start's own.
void TestProcess::programStartsClean()
{
    QFETCH(bool, forWait);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString signalsOut = tmp.filePath(QStringLiteral("signals"));
    const QString fdsOut = tmp.filePath(QStringLiteral("fds"));
    const QString kept = tmp.filePath(QStringLiteral("kept"));
    const QString dropped = tmp.filePath(QStringLiteral("dropped"));
    // The two files differ in O_CLOEXEC alone: the program must hold the first and must not see
    // the second.
    const int keptFd = open(QFile::encodeName(kept).constData(), O_WRONLY | O_CREAT, 0600);
    const int droppedFd = open(QFile::encodeName(dropped).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(keptFd >= 0 && droppedFd >= 0);
    // A watch on an earlier program is held meanwhile.
    const StartResult earlier = startProcess(QStringLiteral("/bin/true"), ProcessPriority::Normal, false);
    QCOMPARE(earlier.error, 0);

    std::set<int> inheritable;
    for (int fd : openDescriptors())
        if (!(fcntl(fd, F_GETFD) & FD_CLOEXEC))
            inheritable.insert(fd);
    {
        CallerSignals signalSetUp;
        // The program reads its own status through /proc/self, so the masks are those it was
        // started with. SIGTERM is blocked here meanwhile, which the mask of the program must not
        // show.
        QCOMPARE(runWithOutput(QStringLiteral("grep -E ^Sig(Blk|Ign): /proc/self/status"), forWait, signalsOut), 0);
        QCOMPARE(runWithOutput(QStringLiteral("ls -l /proc/self/fd/"), forWait, fdsOut), 0);
    }
    close(keptFd);
    close(droppedFd);
    if (earlier.pidfd >= 0) {
        waitForEnd(earlier.pidfd);
        close(earlier.pidfd);
    }

    QFile signalsFile(signalsOut);
    QVERIFY(signalsFile.open(QIODevice::ReadOnly));
    QMap<QString, qulonglong> masks;
    for (const QByteArray &line : signalsFile.readAll().split('\n')) {
        // A line such as SigBlk:, a tab and 16 hex digits becomes two words; the empty piece after
        // the last newline gives one and is skipped.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2)
            masks[QString::fromLatin1(parts[0])] = parts[1].toULongLong(nullptr, 16);
    }
    QCOMPARE(masks.size(), 2);
    // The fallback has all bits set, so a missing entry cannot pass for an empty mask.
    QCOMPARE(masks.value(QStringLiteral("SigBlk:"), ~0ULL), 0ULL);
    const qulonglong ignored = masks.value(QStringLiteral("SigIgn:"));
    // Signal n is bit n - 1. Where SIGUSR2 is 12 and SIGUSR1 is 10, a mask of 800 hex passes both
    // checks, and one of a00 fails the second.
    QVERIFY(ignored & (1ULL << (SIGUSR2 - 1)));
    QVERIFY(!(ignored & (1ULL << (SIGUSR1 - 1)))); // handled here, so reset by the exec

    // ls's own look at the folder aside, the program holds exactly the
    // descriptors that this process does not close on exec.
    QFile fdsFile(fdsOut);
    QVERIFY(fdsFile.open(QIODevice::ReadOnly));
    const QString fds = QString::fromLocal8Bit(fdsFile.readAll());
    std::set<int> held;
    for (const QString &line : fds.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // In a line ending in 5 -> /tmp/x/kept the word before the arrow is the descriptor, 5. The
        // line with the total has no arrow, gives -1 and is passed over.
        const int arrow = int(words.indexOf(QStringLiteral("->")));
        if (arrow > 0 && !(words.value(arrow + 1).startsWith(QLatin1String("/proc/")) && words.last().endsWith(QLatin1String("/fd"))))
            held.insert(words.at(arrow - 1).toInt());
    }
    // Equality catches both a descriptor leaked by the start and one lost on the way.
    QVERIFY2(held == inheritable, qPrintable(fds));
    QVERIFY2(fds.contains(QStringLiteral(" -> ") + kept), qPrintable(fds));
    QVERIFY2(!fds.contains(dropped), qPrintable(fds));
}

// Supplies a main without a GUI, so the tests need no display. The moc output is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
