/*
 * Tests TAppExec by starting a small recorder program and reading back what it wrote about its
 * arguments, folder, session and priority. init() gives each row a fresh temporary folder and
 * names the record file in FENNICK_RECORD, which started programs inherit; two more variables set
 * the exit code or hold the program until a gate file appears. Tests that wait read the record
 * right after Execute(), the others poll for it or watch the process. Folder, PATH and variables
 * belong to the whole process, so cleanup() resets them. The waitpid(-1) checks need a test
 * program without other children.
 */
#include "components/appexec.h"
#include "platform/process.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path comes in as a macro at compile time. initTestCase() checks that it can be run, and Qt
// Test skips the remaining tests when that check fails.
const QString Recorder = QStringLiteral(RECORDER_PATH);

// What the recorder wrote about how it was started.
struct Record {
    QString cwd;
    QString exe;
    // Session and parent as the started program saw them; noWaitLeavesNoZombie() compares both
    // with this process's own.
    long sid = 0;
    long ppid = 0;
    int nice = 0;
    QStringList argv; // argv[0] included
};

// Reads key=value lines. A file that cannot be opened gives a default Record with an empty argv;
// unknown keys are skipped, and repeated arg lines build argv in their order.
Record parseRecord(const QString &path)
{
    Record r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The cut is at the first "=", so a value may hold more of them: arg=a=b gives the key arg
        // and the value a=b. An empty argument still counts, since its line "arg=" is not empty.
        const int eq = int(line.indexOf(QLatin1Char('=')));
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("cwd"))
            r.cwd = value;
        else if (key == QLatin1String("exe"))
            r.exe = value;
        else if (key == QLatin1String("sid"))
            r.sid = value.toLong();
        else if (key == QLatin1String("ppid"))
            r.ppid = value.toLong();
        else if (key == QLatin1String("nice"))
            r.nice = value.toInt();
        else if (key == QLatin1String("arg"))
            r.argv << value;
    }
    return r;
}

// Resolves links and drops a trailing slash, so that two spellings of one folder compare equal. A
// path that does not exist gives an empty string.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// QFile::copy() refuses to overwrite, so an old file at the target goes first. The permissions are
// then set outright; without an execute bit the program search would pass the copy over.
bool copyExecutable(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// False also after a short write. The file is closed before it is run, because Linux refuses to
// exec a file that is still open for writing.
bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions perms)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return f.setPermissions(perms);
}

// The nice value a child asking for `wanted` ends up with: raises may be
// refused, and the launcher then starts it at the current priority.
int reachableNice(int wanted)
{
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    // Nice values run backwards: a larger one is a lower priority and needs no privilege. With a
    // current value of 0, a wanted 19 is returned at once, while -5 has to be tried.
    if (wanted >= current)
        return wanted;
    // The raise is tried in a forked child: if it were allowed here, it would change this process
    // and what its later children inherit. _exit() ends the copy without running the exit handlers
    // it shares with the test program.
    const pid_t probe = fork();
    if (probe == 0)
        _exit(setpriority(PRIO_PROCESS, 0, wanted) == 0 ? 0 : 1);
    int status = 0;
    waitpid(probe, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wanted : current;
}

} // namespace

// Qt Test runs the private slots in order. A slot ending in _data fills the table for the test it
// is named after, and init() and cleanup() run around each row of that table, not just around each
// test.
class TestAppExec : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void commandLineArrivesSplit_data();
    void commandLineArrivesSplit();
    void commandLineIsCut_data();
    void commandLineIsCut();
    void currentFolder_data();
    void currentFolder();
    void searchOrder_data();
    void searchOrder();
    void exitCodeAfterWait_data();
    void exitCodeAfterWait();
    void windowRespondsWhileWaiting();
    void noWaitLeavesNoZombie();
    void startedProgramCanBeWatched();
    void priorityClass_data();
    void priorityClass();
    void startFailures_data();
    void startFailures();
    void folderCannotBeMadeCurrent_data();
    void folderCannotBeMadeCurrent();
    void exePathWriter_data();
    void exePathWriter();
    void windowStateSetsShowCmd();
    void errorTexts_data();
    void errorTexts();
    void exitCodeIsLookedUpToo_data();
    void exitCodeIsLookedUpToo();
    void languageIsSharedByEveryLauncher();

private:
    // Runs the recorder (or `name`) with the given parameters and waits for it.
    void runAndWait(TAppExec &exec, const QString &name, const QStringList &params);

    // Made by init() and dropped by cleanup(), which deletes the folder with all that the row left
    // in it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // The folder is new for each row, so a file here shows that a recorder ran in this very row.
    QString m_record;
    QString m_startDir;
    // The test program's own folder, with a trailing slash: the first place where a plain program
    // name is looked for.
    QString m_ownDir;
    QString m_stagedName;
    QByteArray m_savedPath;
};

void TestAppExec::initTestCase()
{
    QVERIFY2(QFileInfo(Recorder).isExecutable(), qPrintable(Recorder));
    m_ownDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // The process id keeps the name apart from that of a second test run using the same folder.
    m_stagedName = QStringLiteral("appexec-probe-%1").arg(getpid());
    m_savedPath = qgetenv("PATH");
}

void TestAppExec::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_record = m_tmp->filePath(QStringLiteral("record.txt"));
    qputenv("FENNICK_RECORD", QFile::encodeName(m_record));
    // Every test starts in a folder of its own, so a change is visible.
    QVERIFY(QDir(m_tmp->path()).mkdir(QStringLiteral("start")));
    m_startDir = m_tmp->filePath(QStringLiteral("start"));
    QVERIFY(QDir::setCurrent(m_startDir));
}

void TestAppExec::cleanup()
{
    // Leaves the temporary folder before it is deleted, so that the process does not stay in a
    // folder that is gone.
    QDir::setCurrent(m_ownDir);
    // A leftover gate or exit code would change how the recorder behaves in the next row.
    qunsetenv("FENNICK_RECORD");
    qunsetenv("FENNICK_RECORD_GATE");
    qunsetenv("FENNICK_RECORD_EXIT");
    qputenv("PATH", m_savedPath);
    // The own-folder copy of searchOrder() lies outside the temporary folder, so it is removed by
    // name. In other rows there is nothing to remove, and the failed removal is ignored.
    QFile::remove(m_ownDir + m_stagedName);
    m_tmp.reset();
}

// Waiting stays switched on in exec, so a later Execute() on the same object waits too. Exceptions
// pass through to the caller.
void TestAppExec::runAndWait(TAppExec &exec, const QString &name, const QStringList &params)
{
    exec.setExeName(name);
    exec.setExeParams(params);
    exec.setWait(true);
    exec.Execute();
}

// A launcher that has started nothing has the error number 32, which has the text for no error; 0
// has the text of a failure, as errorTexts_data() shows.
void TestAppExec::defaults()
{
    TAppExec exec;
    QCOMPARE(exec.ErrNo(), 32);
    QVERIFY(exec.ExeName().isEmpty());
    QVERIFY(exec.ExePath().isEmpty());
    QVERIFY(exec.ExeParams().isEmpty());
    QCOMPARE(exec.LangType(), ltFrench);
    QCOMPARE(exec.WindowState(), wsNormal);
    QCOMPARE(exec.ShowCmd(), quint16(1));
    QCOMPARE(exec.ChangeDir(), true);
    QCOMPARE(exec.Wait(), false);
    QCOMPARE(exec.PriorityClass(), pcNormal);
    QCOMPARE(exec.GetErrorText(), QStringLiteral("Pas d'erreur"));
}

// Parameters travel as one command line, so the borders of the list are lost: "#Testing project:"
// and "demo/" arrive as three words. Quotes put in by the caller group words and are taken off.
// The arrived column leaves out argv[0].
void TestAppExec::commandLineArrivesSplit_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("arrived");
    QTest::newRow("test mode") << QStringList{"#Testing project:", "demo/"}
                               << QStringList{"#Testing", "project:", "demo/"};
    QTest::newRow("no parameters") << QStringList{} << QStringList{};
    QTest::newRow("nothing is quoted") << QStringList{"My Project/"} << QStringList{"My", "Project/"};
    QTest::newRow("quotes of the caller group") << QStringList{"\"My Project/\"", "x"}
                                                << QStringList{"My Project/", "x"};
    QTest::newRow("empty parameter vanishes") << QStringList{"", "Fennick HELP"} << QStringList{"Fennick", "HELP"};
    QTest::newRow("non-ASCII") << QStringList{"Aide_été"} << QStringList{"Aide_été"};
}

void TestAppExec::commandLineArrivesSplit()
{
    QFETCH(QStringList, params);
    QFETCH(QStringList, arrived);
    TAppExec exec;
    runAndWait(exec, Recorder, params);
    QCOMPARE(exec.ErrNo(), 0);
    const Record r = parseRecord(m_record);
    QCOMPARE(r.argv, QStringList{Recorder} + arrived);
    // The caller's list is left as it was.
    QCOMPARE(exec.ExeParams(), params);
}

void TestAppExec::commandLineIsCut_data()
{
    // Lengths of the whole command line before the cut; the single parameter
    // fills it up behind ExeName and one blank.
    QTest::addColumn<int>("total");
    QTest::addColumn<QChar>("fill");
    QTest::newRow("254") << 254 << QChar('x');
    QTest::newRow("255 exactly") << 255 << QChar('x');
    QTest::newRow("256") << 256 << QChar('x');
    QTest::newRow("600") << 600 << QChar('x');
    // The letter takes two bytes in UTF-8, so a limit counted in bytes would cut this row much
    // shorter.
    QTest::newRow("characters, not bytes") << 300 << QChar(0x00e9);
}

void TestAppExec::commandLineIsCut()
{
    QFETCH(int, total);
    QFETCH(QChar, fill);
    // With a recorder path of 40 characters and a total of 256, room is 215. The cut leaves 214 of
    // them, and 40 + 1 + 214 gives the 255 that may arrive.
    const int room = total - int(Recorder.size()) - 1;
    // The shortest row has 254 characters, so a recorder path of 253 or more leaves no room for a
    // parameter.
    QVERIFY(room > 0);
    const QString param(room, fill);
    TAppExec exec;
    runAndWait(exec, Recorder, {param});
    const Record r = parseRecord(m_record);
    QCOMPARE(r.argv.size(), 2);
    QCOMPARE(r.argv.at(1), param.left(TAppExec::MaxCommandLine - int(Recorder.size()) - 1));
    // The limit is checked here as a plain number, so a change of MaxCommandLine alone is noticed.
    QCOMPARE(int(Recorder.size()) + 1 + int(r.argv.at(1).size()), qMin(total, 255));
}

void TestAppExec::currentFolder_data()
{
    QTest::addColumn<bool>("changeDir");
    QTest::addColumn<QString>("exePath"); // "T" stands for the target folder
    QTest::addColumn<bool>("moves");
    QTest::newRow("ChangeDir, folder given") << true << "T" << true;
    QTest::newRow("ChangeDir, trailing slash") << true << "T/" << true;
    QTest::newRow("ChangeDir, empty ExePath") << true << "" << false;
    QTest::newRow("no ChangeDir") << false << "T" << false;
}

void TestAppExec::currentFolder()
{
    QFETCH(bool, changeDir);
    QFETCH(QString, exePath);
    QFETCH(bool, moves);
    // The blank in the name shows that ExePath is taken whole and not split like the command line.
    QVERIFY(QDir(m_tmp->path()).mkdir(QStringLiteral("target dir")));
    const QString target = m_tmp->filePath(QStringLiteral("target dir"));

    TAppExec exec;
    exec.setChangeDir(changeDir);
    // An empty string has no T to replace and stays empty; the folder is then kept although
    // ChangeDir is on.
    exec.setExePath(exePath.replace(QLatin1Char('T'), target));
    runAndWait(exec, Recorder, {});

    const QString expected = canonical(moves ? target : m_startDir);
    QCOMPARE(canonical(parseRecord(m_record).cwd), expected);
    // The launching program stays in that folder afterwards.
    QCOMPARE(canonical(QDir::currentPath()), expected);
}

void TestAppExec::searchOrder_data()
{
    QTest::addColumn<bool>("inOwn");
    QTest::addColumn<bool>("inCurrent");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<QString>("runs"); // "own", "current", "path"; "" when nothing starts
    QTest::newRow("own folder first") << true << true << true << "own";
    QTest::newRow("current folder before PATH") << false << true << true << "current";
    QTest::newRow("PATH last") << false << false << true << "path";
    QTest::newRow("nowhere") << false << false << false << "";
}

// Places copies of the recorder under a name without a slash, since a name holding one would be
// used as it is, without a search.
void TestAppExec::searchOrder()
{
    QFETCH(bool, inOwn);
    QFETCH(bool, inCurrent);
    QFETCH(bool, onPath);
    QFETCH(QString, runs);

    const QString current = m_tmp->filePath(QStringLiteral("current"));
    const QString bin = m_tmp->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkdir(current));
    QVERIFY(QDir().mkdir(bin));
    QMap<QString, QString> copies{{"own", m_ownDir + m_stagedName},
                                  {"current", current + QLatin1Char('/') + m_stagedName},
                                  {"path", bin + QLatin1Char('/') + m_stagedName}};
    if (inOwn)
        QVERIFY(copyExecutable(Recorder, copies["own"]));
    if (inCurrent)
        QVERIFY(copyExecutable(Recorder, copies["current"]));
    if (onPath)
        QVERIFY(copyExecutable(Recorder, copies["path"]));
    // PATH is read anew at each start, so the change takes effect at once.
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_savedPath);

    TAppExec exec;
    exec.setLangType(ltEnglish);
    // ChangeDir is on by default, so Execute() moves to this folder before the search; that makes
    // it the current folder of the "current" row.
    exec.setExePath(current);
    if (runs.isEmpty()) {
        try {
            runAndWait(exec, m_stagedName, {});
            QFAIL("a program that is nowhere was started");
        } catch (const EAppExecWinExec &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("File was not found (%1)").arg(QString::fromLocal8Bit(strerror(ENOENT))));
        }
        QCOMPARE(exec.ErrNo(), 2);
        QVERIFY(!QFile::exists(m_record));
        return;
    }
    runAndWait(exec, m_stagedName, {});
    const Record r = parseRecord(m_record);
    // The path of the running file tells which copy was chosen. argv[0] cannot, because it stays
    // the plain name and is not replaced by the path that was found.
    QCOMPARE(canonical(r.exe), canonical(copies[runs]));
    QCOMPARE(r.argv.value(0), m_stagedName);
}

// After a wait, ErrNo holds the program's exit code. 259 is 256 + 3, so its low 8 bits arrive as
// 3.
void TestAppExec::exitCodeAfterWait_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("errNo");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("7") << 7 << 7;
    QTest::newRow("255") << 255 << 255;
    // Only the low 8 bits of an exit code survive here; what matters is that
    // the code that means "still running" elsewhere does not keep the wait going.
    QTest::newRow("259") << 259 << 3;
}

void TestAppExec::exitCodeAfterWait()
{
    QFETCH(int, code);
    QFETCH(int, errNo);
    qputenv("FENNICK_RECORD_EXIT", QByteArray::number(code));
    TAppExec exec;
    runAndWait(exec, Recorder, {});
    QCOMPARE(exec.ErrNo(), errNo);
    QVERIFY(QFile::exists(m_record));
    // The child has been collected.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), pid_t(-1));
    // ECHILD means there is no child at all. One still running would have made waitpid() return 0,
    // and an uncollected one its pid.
    QCOMPARE(errno, ECHILD);
}

void TestAppExec::windowRespondsWhileWaiting()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The started program ends only after the window's timer has fired a few
    // times, so Execute can return only if events were handled meanwhile.
    const QString gate = m_tmp->filePath(QStringLiteral("gate"));
    qputenv("FENNICK_RECORD_GATE", QFile::encodeName(gate));
    qputenv("FENNICK_RECORD_EXIT", "5");
    int ticks = 0;
    // Stays -1 if the timer does not fire during the wait.
    int errNoSeen = -1;
    TAppExec exec;
    QTimer timer(&window);
    // Runs inside Execute(), from the events its wait handles, and keeps the value seen at the
    // latest tick. Opening the file for writing is enough to create the gate, which at 20 ms a
    // tick happens after about 60 ms.
    connect(&timer, &QTimer::timeout, &window, [&] {
        errNoSeen = exec.ErrNo();
        if (++ticks == 3)
            QFile(gate).open(QIODevice::WriteOnly);
    });
    timer.start(20);

    runAndWait(exec, Recorder, {});
    QVERIFY(ticks >= 3);
    QCOMPARE(errNoSeen, 259); // handlers during the wait see a running program
    QCOMPARE(exec.ErrNo(), 5);
    QVERIFY(QFile::exists(m_record));
}

void TestAppExec::noWaitLeavesNoZombie()
{
    TAppExec exec;
    exec.setExeName(Recorder);
    exec.setExeParams({"a"});
    exec.Execute();
    QCOMPARE(exec.ErrNo(), 0);
    // Without waiting, Execute() returns as soon as the program has been started, so the record is
    // polled for, up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 20000);

    const Record r = parseRecord(m_record);
    QCOMPARE(r.argv, (QStringList{Recorder, "a"}));
    // A session of its own, and not a child of this program.
    QVERIFY(r.sid != long(getsid(0)));
    // A middle process started the program and then ended. The parent seen is that process or
    // whoever adopted the program, depending on when it looked; neither is this process.
    QVERIFY(r.ppid != long(getpid()));
    // Nothing left to collect: no child, living or dead.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), pid_t(-1));
    // The middle process was already collected during the start itself.
    QCOMPARE(errno, ECHILD);
}

void TestAppExec::startedProgramCanBeWatched()
{
    const QString gate = m_tmp->filePath(QStringLiteral("gate"));
    qputenv("FENNICK_RECORD_GATE", gate.toLocal8Bit());
    TAppExec exec;
    exec.setExeName(Recorder);
    exec.Execute();
    // The program received its environment at exec, which is over when Execute() returns, so
    // removing the variable here does not release it.
    qunsetenv("FENNICK_RECORD_GATE");
    const std::unique_ptr<platform::ProcessWatch> watch = exec.TakeStartedProcess();
    QVERIFY(watch);
    QVERIFY(!exec.TakeStartedProcess()); // handed over once
    // A watch without a descriptor reports finished at once, so this check also needs a system
    // that has pidfd_open.
    QVERIFY(!watch->finished());         // held at the gate

    // Fires from the events that waitFinished() handles. A wait that handled none would leave the
    // gate shut and hang here.
    QTimer::singleShot(50, [&] { QFile(gate).open(QIODevice::WriteOnly); });
    watch->waitFinished();
    // The descriptor stays readable after the end, so asking again gives the same answer.
    QVERIFY(watch->finished());
    QVERIFY(QFile::exists(m_record)); // it wrote its record before it ended
}

void TestAppExec::priorityClass_data()
{
    QTest::addColumn<TPriorClass>("priority");
    QTest::addColumn<int>("nice");
    QTest::newRow("idle") << pcIdle << 19;
    QTest::newRow("normal") << pcNormal << 0;
    QTest::newRow("high") << pcHigh << -5;
    QTest::newRow("realtime") << pcRealtime << -10;
}

void TestAppExec::priorityClass()
{
    QFETCH(TPriorClass, priority);
    QFETCH(int, nice);
    TAppExec exec;
    exec.setPriorityClass(priority);
    runAndWait(exec, Recorder, {}); // a refused raise does not stop the start
    // Even the normal class can be a raise: if the tests run at nice 5, the wanted 0 may be
    // refused, and 5 is then expected.
    QCOMPARE(parseRecord(m_record).nice, reachableNice(nice));
}

void TestAppExec::startFailures_data()
{
    // "dir" is the test's temporary folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("errNo");
    QTest::addColumn<QString>("message");
    // The launcher's text, and the system's own reason beside it.
    auto with = [](const char *text, int err) {
        return QStringLiteral("%1 (%2)").arg(QLatin1String(text), QString::fromLocal8Bit(strerror(err)));
    };
    // No slash, so the folders are searched; nothing is found and no exec is tried.
    QTest::newRow("missing, searched") << "no-such-program-here" << 2 << with("File was not found", ENOENT);
    // A slash skips the search, so here and in the other rows with a path the reason comes from
    // exec itself.
    QTest::newRow("missing, path given") << "dir/nothing/prog" << 2 << with("File was not found", ENOENT);
    // No name and no parameters leave a command line without a word, which is answered with ENOENT
    // before any search.
    QTest::newRow("empty name") << "" << 2 << with("File was not found", ENOENT);
    QTest::newRow("through a file") << "dir/plain.txt/prog" << 3 << with("Path was not found", ENOTDIR);
    QTest::newRow("may not be run")
        << "dir/plain.txt" << 5
        << with("Attempt was made to dynamically link to a task, or there was a sharing or network-protection error",
                EACCES);
    // The execute bit is set, so permission is granted, and exec then finds no format it knows in
    // the 64 equal bytes.
    QTest::newRow("not a program")
        << "dir/garbage" << 11
        << with("Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE "
                "image",
                ENOEXEC);
    // An errno without a launcher code becomes its negative, -40 for ELOOP on most Linux systems.
    // The message is then the system's reason alone, without brackets.
    QTest::newRow("no text of its own") << "dir/loop" << -ELOOP << QString::fromLocal8Bit(strerror(ELOOP));
}

void TestAppExec::startFailures()
{
    QFETCH(QString, name);
    QFETCH(int, errNo);
    QFETCH(QString, message);
    const QString dir = m_tmp->path();
    QVERIFY(writeFile(dir + "/plain.txt", "text\r\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(writeFile(dir + "/garbage", QByteArray(64, '\x01'),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A link to itself: following it ends in ELOOP.
    QVERIFY(QFile::link(dir + "/loop", dir + "/loop"));

    // Both kinds of start must report alike. With waiting, the child itself runs exec; without it,
    // a middle process starts the program and the errno comes back through shared memory.
    for (const bool wait : {true, false}) {
        TAppExec exec;
        exec.setLangType(ltEnglish);
        // replace() changes name itself, so the second round finds the full path already in place.
        exec.setExeName(name.replace(QLatin1String("dir/"), dir + QLatin1Char('/')));
        exec.setWait(wait);
        try {
            exec.Execute();
            QFAIL("Execute did not fail");
        } catch (const EAppExecWinExec &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QCOMPARE(exec.ErrNo(), errNo);
    }
    // A failed start leaves no child behind in either mode, since startProcess() collects it
    // before returning.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), pid_t(-1));
}

void TestAppExec::folderCannotBeMadeCurrent_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("err");
    QTest::newRow("missing") << "missing" << ENOENT;
    QTest::newRow("a file") << "plain.txt" << ENOTDIR;
}

// A failed change of folder must stop Execute() before anything is started, leaving ErrNo and the
// current folder as they were.
void TestAppExec::folderCannotBeMadeCurrent()
{
    QFETCH(QString, folder);
    QFETCH(int, err);
    QVERIFY(writeFile(m_tmp->filePath("plain.txt"), "x", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString path = m_tmp->filePath(folder);

    TAppExec exec;
    // The first run gives ErrNo the value 7, unlike the 32 of a new launcher, so a reset to the
    // default would show.
    qputenv("FENNICK_RECORD_EXIT", "7");
    runAndWait(exec, Recorder, {});
    QCOMPARE(exec.ErrNo(), 7);
    // With the first record gone, one found later can only come from a new start.
    QVERIFY(QFile::remove(m_record));

    exec.setExePath(path);
    try {
        exec.Execute();
        QFAIL("Execute did not fail");
    } catch (const EAppExecChDir &e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.contains(QString::fromLocal8Bit(strerror(err))), qPrintable(text));
        QVERIFY2(text.contains(path), qPrintable(text));
    }
    QCOMPARE(exec.ErrNo(), 7); // kept
    QVERIFY(!QFile::exists(m_record)); // nothing started
    QCOMPARE(canonical(QDir::currentPath()), canonical(m_startDir));

    // Both failures share one base, which is what a caller may catch.
    exec.setExePath(path + "/deeper");
    QVERIFY_THROWS_EXCEPTION(EAppExec, exec.Execute());
    // The exceptions are also std::runtime_error, so a handler that does not know the launcher's
    // types still catches them.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, exec.Execute());
}

// The setter drops one trailing slash, except from the root, and does nothing when the value
// equals the stored one. In the untouched row, before is stored as /opt/tools/; giving that again
// changes nothing, though a fresh launcher would shorten it to /opt/tools.
void TestAppExec::exePathWriter_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("trailing slash dropped") << "" << "/opt/tools/" << "/opt/tools";
    QTest::newRow("no trailing slash") << "" << "/opt/tools" << "/opt/tools";
    QTest::newRow("root stays") << "" << "/" << "/";
    QTest::newRow("only one dropped") << "" << "/opt/tools//" << "/opt/tools/";
    QTest::newRow("relative") << "" << "demo/" << "demo";
    QTest::newRow("empty") << "/opt" << "" << "";
    QTest::newRow("same as stored: untouched") << "/opt/tools//" << "/opt/tools/" << "/opt/tools/";
    QTest::newRow("different from stored") << "/opt/tools" << "/opt/tools/" << "/opt/tools";
}

void TestAppExec::exePathWriter()
{
    QFETCH(QString, before);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TAppExec exec;
    exec.setExePath(before);
    exec.setExePath(value);
    QCOMPARE(exec.ExePath(), stored);
    // Written as a property, as a form loader does, the same rule applies.
    TAppExec loaded;
    // setProperty() looks the name up at run time. Were ExePath not declared as a property, the
    // value would be kept as a dynamic one, slash included, and the rows that drop a slash would
    // fail.
    loaded.setProperty("ExePath", before);
    loaded.setProperty("ExePath", value);
    QCOMPARE(loaded.property("ExePath").toString(), stored);
}

void TestAppExec::windowStateSetsShowCmd()
{
    TAppExec exec;
    exec.setWindowState(wsMaximized);
    QCOMPARE(exec.ShowCmd(), quint16(3));
    exec.setWindowState(wsMinimized);
    QCOMPARE(exec.ShowCmd(), quint16(2));
    // Going back to wsNormal shows that ShowCmd follows each change and is not just the initial 1.
    exec.setWindowState(wsNormal);
    QCOMPARE(exec.ShowCmd(), quint16(1));
    QCOMPARE(exec.WindowState(), wsNormal);
}

// The rows cover the edges of the lookup: 32 and the larger codes tried, up to the largest int,
// give the text for no error, while gaps such as 1, 22 and 31 and the negative code give an empty
// string.
void TestAppExec::errorTexts_data()
{
    QTest::addColumn<TLangType>("lang");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("en 2") << ltEnglish << 2 << "File was not found";
    QTest::newRow("en 32") << ltEnglish << 32 << "No error";
    QTest::newRow("en 193") << ltEnglish << 193 << "No error";
    QTest::newRow("en largest") << ltEnglish << 2147483647 << "No error";
    QTest::newRow("en 1") << ltEnglish << 1 << "";
    QTest::newRow("en 31") << ltEnglish << 31 << "";
    QTest::newRow("en -1") << ltEnglish << -1 << "";
    QTest::newRow("en 22") << ltEnglish << 22 << "";
    QTest::newRow("en 21") << ltEnglish << 21 << "Application requires 32-bit extensions";
    QTest::newRow("fr 0") << ltFrench << 0
                          << "Système dépassé en capacité mémoire, exécutable corrompu, ou réallocations invalides";
    QTest::newRow("fr 2") << ltFrench << 2 << "Fichier non trouvé";
    QTest::newRow("fr 16") << ltFrench << 16
                           << "Tentative de chargement d'une seconde instance d'un exécutable contenant plusieurs "
                              "segments de données non marqués en lecture seule";
    QTest::newRow("fr 19") << ltFrench << 19
                           << "Tentative de chargement d'un exécutable compressé. Le fichier doit être décompressé "
                              "avant de pouvoir être chargé";
    QTest::newRow("fr -1") << ltFrench << -1 << "";
    // The blank before the closing quote is part of the expected text; trimming it would break the
    // comparison.
    QTest::newRow("it 11, one blank at the end")
        << ltItalian << 11
        << "File eseguibile invalido. Potrebbe non essere un'applicazione per Windows o c'e' un errore "
           "nell'immagine .EXE ";
    QTest::newRow("it 15") << ltItalian << 15
                           << "E' stato fatto un tentativo per caricare l'applicazione di modalita' reale (sviluppata "
                              "per le precedenti versioni di Windows)";
    QTest::newRow("it 32") << ltItalian << 32 << "Nessun errore";
}

void TestAppExec::errorTexts()
{
    QFETCH(TLangType, lang);
    QFETCH(int, code);
    QFETCH(QString, text);
    TAppExec exec;
    // ErrorTextFor() is static and answers in the language last set by any launcher, so exec is
    // needed here just for the effect of this call.
    exec.setLangType(lang);
    QCOMPARE(TAppExec::ErrorTextFor(code), text);
}

// An exit code goes through the same table as a start error, so a program that ran and ended with
// 2 is described as "File was not found". The codes fit in 8 bits and arrive unchanged.
void TestAppExec::exitCodeIsLookedUpToo_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << 2 << "File was not found";
    QTest::newRow("193") << 193 << "No error";
    QTest::newRow("1") << 1 << "";
    QTest::newRow("31") << 31 << "";
}

void TestAppExec::exitCodeIsLookedUpToo()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    qputenv("FENNICK_RECORD_EXIT", QByteArray::number(code));
    TAppExec exec;
    exec.setLangType(ltEnglish);
    runAndWait(exec, Recorder, {});
    QCOMPARE(exec.ErrNo(), code);
    QCOMPARE(exec.GetErrorText(), text);
}

// The texts are shared, but LangType is each launcher's own value, so the two can differ: once
// second exists, first still reports ltEnglish while its texts are French.
void TestAppExec::languageIsSharedByEveryLauncher()
{
    TAppExec first;
    first.setLangType(ltEnglish);
    QCOMPARE(first.GetErrorText(), QStringLiteral("No error"));

    // A new launcher loads French for everyone.
    TAppExec second;
    QCOMPARE(first.GetErrorText(), QStringLiteral("Pas d'erreur"));
    QCOMPARE(first.LangType(), ltEnglish);

    second.setLangType(ltItalian);
    QCOMPARE(first.GetErrorText(), QStringLiteral("Nessun errore"));

    // An exception of the first launcher speaks the language set on the second.
    first.setExeName(QStringLiteral("no-such-program-here"));
    try {
        first.Execute();
        QFAIL("Execute did not fail");
    } catch (const EAppExecWinExec &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("File non trovato (%1)").arg(QString::fromLocal8Bit(strerror(ENOENT))));
    }

    // Setting the language by property name reaches the shared texts too, so first changes its
    // answer along with second.
    second.setProperty("LangType", QVariant::fromValue(ltEnglish));
    QCOMPARE(first.GetErrorText(), QStringLiteral("File was not found"));
}

// A Q_OBJECT class declared in a .cpp file needs its generated .moc included after the class, as
// below.
FENNICK_TEST_MAIN(TestAppExec)
#include "tst_appexec.moc"
