// The renumbering on its own, without a window: Delete and Insert with the real
// ren.pif and interpreter, what is refused with nothing changed, the index put
// back when the batch does not start, waits, two objects on one app folder, and
// what the author is told of a batch that failed.
#include "../batch/treemodel.h"

#include "platform/appenv.h"
#include "components/appexec.h"
#include "bytes.h"
#include "platform/filelock.h"
#include "platform/process.h"
#include "common/nodefile.h"
#include "common/renbatch.h"
#include "authoring/renumbering.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using testfiles::Files;

const QString Root = QStringLiteral("hlp#0");

QByteArray crlfEach(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QStringList titles(int n)
{
    QStringList t;
    for (int m = 1; m <= n; ++m)
        t << QStringLiteral("Title %1").arg(m);
    return t;
}

// An app folder below a temporary folder, with the staged ren.pif and
// interpreter; projects whose root has n titles, and node files below each
// title (an index with pages below every third one) whose bytes name the file.
class Folder {
public:
    explicit Folder(const QString &rel = QStringLiteral("app"))
        : dir(tmp.path() + QLatin1Char('/') + rel + QLatin1Char('/'))
    {
        QDir().mkpath(dir);
        for (const QString &name : Staged) {
            QFile::copy(staged(name), dir + name);
            QFile::setPermissions(dir + name, QFile::permissions(staged(name)));
        }
    }

    static inline const QStringList Staged{QStringLiteral("ren.pif"), QStringLiteral("batchrun")};
    static QString staged(const QString &name) { return qEnvironmentVariable("FENNICK_APP_DIR") + '/' + name; }

    void put(const QString &rel, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(dir + rel).absolutePath());
        QVERIFY(testfiles::write(dir + rel, bytes));
    }
    // Written aside and renamed into place: a shell that runs the old file
    // goes on reading the old file.
    void putProgram(const QString &rel, const QByteArray &bytes) const
    {
        const QString aside = dir + rel + QStringLiteral(".new");
        QVERIFY(testfiles::write(aside, bytes));
        QVERIFY(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(dir + rel).constData()) == 0);
    }
    QByteArray read(const QString &rel) const { return testfiles::read(dir + rel); }
    bool exists(const QString &rel) const { return QFileInfo::exists(dir + rel); }

    void plant(const QString &project, int n) const
    {
        put(project + QStringLiteral("/hlp#0i"), titles(n).join(QStringLiteral("\r\n")).toUtf8());
        for (int m = 1; m <= n; ++m) {
            const QString item = QStringLiteral("hlp#0#") + QString::number(m);
            const QStringList files = m % 3 == 0 ? QStringList{item + QLatin1Char('i'), item + QStringLiteral("#1h"),
                                                                item + QStringLiteral("#2h")}
                                                  : QStringList{item + QLatin1Char('h')};
            for (const QString &file : files)
                put(project + QLatin1Char('/') + file, project.toUtf8() + ": text of " + file.toUtf8());
        }
    }

    Files project(const QString &name) const { return testfiles::snapshot(dir + name); }
    Files all() const { return testfiles::snapshot(tmp.path()); }

    QTemporaryDir tmp;
    QString dir;
};

// A ren.pif that holds the batch back until the gate file exists (half a
// minute at most), then runs the real interpreter. Once its shell has read it,
// it makes the file gate + ".held".
QByteArray heldPif(const QString &gate)
{
    return "#!/bin/sh\n: > '" + gate.toUtf8() + ".held'\ni=0\nwhile [ ! -e '" + gate.toUtf8() +
           "' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\n"
           "exec \"${0%/*}/batchrun\" \"${0%/*}/ren.bat\" \"${0%/*}/ren.log\"\n";
}

// Opens the gate however a test ends, so that no held batch outlives it.
struct Gate {
    explicit Gate(const Folder &folder) : path(folder.dir + QStringLiteral("gate")) {}
    ~Gate() { open(); }
    void open() const { testfiles::write(path, QByteArray()); }
    QString path;
};

QString run(Renumbering &unit, bool insert, const QString &project, const QStringList &items, int p)
{
    return insert ? unit.insertItem(project, Root, items, p) : unit.deleteItem(project, Root, items, p);
}

// The message of the exception that fn throws; empty when it throws none.
template <typename E>
QString thrownBy(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestRenumbering : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { platform::clearEndRequestForTesting(); }

    void endToEnd_data();
    void endToEnd();
    void refusedWithNothingChanged_data();
    void refusedWithNothingChanged();
    void indexPutBackWhenStartFails_data();
    void indexPutBackWhenStartFails();
    void waitForBatch();
    void waitCutShortByEnd();
    void twoOnOneAppFolder();
    void failureReport_data();
    void failureReport();
    void interpreterMissing_data();
    void interpreterMissing();
    void readersAndBatchesTakeTurns();
    void deleteRefusedWhereFilesCannotBeKept();
    void undoPutsBack_data();
    void undoPutsBack();
    void undoRefusedAfterChange_data();
    void undoRefusedAfterChange();
    void interpreterCannotStart_data();
    void interpreterCannotStart();
    void titleMovesPlanned_data();
    void titleMovesPlanned();

private:
    ScriptedDialogs m_dialogs; // the unit itself shows nothing
};

void TestRenumbering::initTestCase()
{
    // The launcher looks beside the test executables first.
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ren.pif")),
             "a stray ren.pif lies beside the test executables");
    for (const QString &name : Folder::Staged)
        QVERIFY2(QFileInfo(Folder::staged(name)).isExecutable(), qPrintable(Folder::staged(name)));
}

void TestRenumbering::endToEnd_data()
{
    QTest::addColumn<QString>("appFolder"); // below the temporary folder
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("p");

    QTest::newRow("delete 2 of 4") << "app" << false << 4 << 2;
    QTest::newRow("delete the last of 3") << "app" << false << 3 << 3;
    QTest::newRow("delete the only one") << "app" << false << 1 << 1;
    QTest::newRow("insert before 1 of 3") << "app" << true << 3 << 1;
    QTest::newRow("delete 3 of 12, across 10") << "app" << false << 12 << 3;
    QTest::newRow("insert before 9 of 12, across 10") << "app" << true << 12 << 9;
    QTest::newRow("insert before 2 of 9, to 10") << "app" << true << 9 << 2;
    QTest::newRow("blanks and accents in the path") << QStringLiteral("caf\u00e9 x/my app") << false << 12 << 1;
}

// The index holds the new titles at once; once the batch has ended, the
// project folder holds exactly the renumbered tree, byte for byte, and no
// other project has changed.
void TestRenumbering::endToEnd()
{
    QFETCH(QString, appFolder);
    QFETCH(bool, insert);
    QFETCH(int, n);
    QFETCH(int, p);

    Folder app(appFolder);
    app.plant(QStringLiteral("demo"), n);
    app.plant(QStringLiteral("other"), n);
    const Files other = app.project(QStringLiteral("other"));
    Files expected = insert ? treemodel::afterInsert(app.project(QStringLiteral("demo")), Root, p)
                            : treemodel::afterDelete(app.project(QStringLiteral("demo")), Root, p);
    QStringList after = titles(n);
    if (insert)
        after.insert(p - 1, QStringLiteral("New item"));
    else
        after.removeAt(p - 1);
    expected.insert(QStringLiteral("hlp#0i"), crlfEach(after));

    Renumbering unit(app.dir);
    QSignalSpy finished(&unit, &Renumbering::finished);
    QCOMPARE(run(unit, insert, QStringLiteral("demo/"), titles(n), p), QString());
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), crlfEach(after));
    QCOMPARE(app.read(QStringLiteral("ren.bat")), crlfEach(unit.batchLines()));
    QVERIFY(!unit.batchLines().isEmpty());

    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), QString());
    QVERIFY(!unit.running());
    QCOMPARE(app.project(QStringLiteral("demo")), expected);
    QCOMPARE(app.project(QStringLiteral("other")), other);
    QCOMPARE(app.read(QStringLiteral("ren.log")),
             QStringLiteral("result: 0 of %1 lines failed\n").arg(unit.batchLines().size()).toUtf8());
    // The lock is let go once the report is read and, after a deletion, the
    // tree stamped for Undo (on a thread of its own, which may still run).
    platform::FileLock lock(app.dir + renbatch::LockName);
    QTRY_COMPARE(lock.tryLock(true), platform::FileLock::Result::Taken);
    QCOMPARE(m_dialogs.calls().size(), 0);
}

void TestRenumbering::refusedWithNothingChanged_data()
{
    QTest::addColumn<QString>("appFolder"); // below the temporary folder
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("starter");   // "staged", "missing" or "not executable"
    QTest::addColumn<QString>("refusal");   // returned for the author
    QTest::addColumn<QString>("exception"); // thrown, by the launcher's words

    const QString carry = QStringLiteral("Items cannot be deleted or inserted here: the folder %1 holds a double quote "
                                         "or a control character in its path, which the renumbering batch cannot "
                                         "carry. Nothing was changed.");
    QTest::newRow("double quote in the app folder") << "a\"b/app" << "demo" << "staged" << carry << "";
    QTest::newRow("double quote in the project") << "app" << "a\"b" << "staged" << carry << "";
    QTest::newRow("line break in the project") << "app" << "evil\ndel *\nrem " << "staged" << carry << "";
    QTest::newRow("tab in the project") << "app" << "a\tb" << "staged" << carry << "";
    QTest::newRow("ren.pif missing") << "app" << "demo" << "missing" << ""
                                     << TAppExec::ErrorTextFor(platform::LaunchFileNotFound);
    QTest::newRow("ren.pif not executable") << "app" << "demo" << "not executable" << ""
                                            << TAppExec::ErrorTextFor(platform::LaunchAccessDenied);
}

// Before anything changes: not one file of the whole tree, no ren.bat, no
// lock file, no report; no lines, no batch.
void TestRenumbering::refusedWithNothingChanged()
{
    QFETCH(QString, appFolder);
    QFETCH(QString, project);
    QFETCH(QString, starter);
    QFETCH(QString, refusal);
    QFETCH(QString, exception);

    Folder app(appFolder);
    app.plant(project, 4);
    if (starter == QLatin1String("missing"))
        QVERIFY(QFile::remove(app.dir + QStringLiteral("ren.pif")));
    if (starter == QLatin1String("not executable"))
        QVERIFY(QFile::setPermissions(app.dir + QStringLiteral("ren.pif"), QFile::ReadOwner | QFile::WriteOwner));
    const Files before = app.all();

    Renumbering unit(app.dir);
    QSignalSpy waits(&unit, &Renumbering::waitingChanged);
    for (const bool insert : {false, true}) {
        QString returned;
        const QString thrown = thrownBy<EAppExecWinExec>(
            [&] { returned = run(unit, insert, project + QLatin1Char('/'), titles(4), 2); });
        QCOMPARE(thrown, exception);
        QCOMPARE(returned, refusal.isEmpty() ? QString() : refusal.arg(QDir::toNativeSeparators(app.dir + project + '/')));
        QCOMPARE(unit.batchLines(), QStringList());
        QVERIFY(!unit.running());
        QCOMPARE(app.all(), before);
    }
    QCOMPARE(waits.count(), 0);
    QCOMPARE(m_dialogs.calls().size(), 0);
}

void TestRenumbering::indexPutBackWhenStartFails_data()
{
    QTest::addColumn<QByteArray>("index"); // the index file's bytes; "<none>" for no file

    QTest::newRow("index file") << QByteArray("Title 1\r\nTitle 2\r\nTitle 3"); // as the editor stores it
    QTest::newRow("no index file") << QByteArray("<none>");
}

// ren.pif is there and may be run, but does not start: the launcher's message
// is thrown, the index is put back as it was, byte for byte (or removed again),
// no node file has changed, and the lock is let go, so that the next command,
// with a ren.pif that starts, goes through.
void TestRenumbering::indexPutBackWhenStartFails()
{
    QFETCH(QByteArray, index);

    Folder app;
    app.plant(QStringLiteral("demo"), 3);
    if (index == "<none>")
        QVERIFY(QFile::remove(app.dir + QStringLiteral("demo/hlp#0i")));
    else
        app.put(QStringLiteral("demo/hlp#0i"), index);
    const Files nodes = app.project(QStringLiteral("demo"));
    const QByteArray pif = app.read(QStringLiteral("ren.pif"));
    app.putProgram(QStringLiteral("ren.pif"), QByteArray("\x7f" "ELF but not a program", 22));

    Renumbering unit(app.dir);
    QSignalSpy finished(&unit, &Renumbering::finished);
    const QString thrown = thrownBy<EAppExecWinExec>(
        [&] { QCOMPARE(unit.deleteItem(QStringLiteral("demo/"), Root, titles(3), 2), QString()); });
    QVERIFY2(thrown.startsWith(TAppExec::ErrorTextFor(platform::LaunchBadFormat)), qPrintable(thrown));
    QCOMPARE(app.project(QStringLiteral("demo")), nodes);
    QCOMPARE(app.exists(QStringLiteral("demo/hlp#0i")), index != "<none>");
    // The lines were written, for the author to see; they were never run.
    QCOMPARE(unit.batchLines(),
             (QStringList{"del " + app.dir + "demo/hlp#0#2*", "ren " + app.dir + "demo/hlp#0#3* hlp#0#2*"}));
    QCOMPARE(app.read(QStringLiteral("ren.bat")), crlfEach(unit.batchLines()));
    QVERIFY(!unit.running());
    // The started program that could not run holds the lock only until it has gone.
    platform::FileLock lock(app.dir + renbatch::LockName);
    QTRY_COMPARE(lock.tryLock(true), platform::FileLock::Result::Taken);
    lock.release();

    app.putProgram(QStringLiteral("ren.pif"), pif);
    QCOMPARE(unit.insertItem(QStringLiteral("demo/"), Root, titles(3), 1), QString());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), QString());
    Files expected = treemodel::afterInsert(nodes, Root, 1);
    expected.insert(QStringLiteral("hlp#0i"), crlfEach({"New item", "Title 1", "Title 2", "Title 3"}));
    QCOMPARE(app.project(QStringLiteral("demo")), expected);
}

// A command while the batch still runs waits for it, with the wait told, and
// returns once its report has been read; a wait with no batch tells nothing.
void TestRenumbering::waitForBatch()
{
    Folder app;
    Gate gate(app);
    app.putProgram(QStringLiteral("ren.pif"), heldPif(gate.path));
    app.plant(QStringLiteral("demo"), 3);
    const Files nodes = app.project(QStringLiteral("demo"));

    Renumbering unit(app.dir);
    QSignalSpy waits(&unit, &Renumbering::waitingChanged);
    QSignalSpy finished(&unit, &Renumbering::finished);
    unit.waitForBatch();
    QCOMPARE(waits.count(), 0);

    QCOMPARE(unit.deleteItem(QStringLiteral("demo/"), Root, titles(3), 1), QString());
    QVERIFY(unit.running());
    QVERIFY(!unit.waiting());
    // Held: the tree is as it was but for the index, and the deleted item's
    // file, which is kept aside at once.
    Files held = nodes;
    held.insert(QStringLiteral("hlp#0i"), crlfEach({"Title 2", "Title 3"}));
    held.remove(QStringLiteral("hlp#0#1h"));
    QCOMPARE(app.project(QStringLiteral("demo")), held);

    bool waitingSeen = false;
    connect(&unit, &Renumbering::waitingChanged, this, [&](bool waiting) {
        if (waiting) {
            waitingSeen = unit.waiting() && unit.running();
            gate.open();
        }
    });
    unit.waitForBatch();
    QVERIFY(waitingSeen);
    QCOMPARE(waits.count(), 2);
    QCOMPARE(waits.at(0).first().toBool(), true);
    QCOMPARE(waits.at(1).first().toBool(), false);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!unit.running() && !unit.waiting());
    Files expected = treemodel::afterDelete(nodes, Root, 1);
    expected.insert(QStringLiteral("hlp#0i"), crlfEach({"Title 2", "Title 3"}));
    QCOMPARE(app.project(QStringLiteral("demo")), expected);

    // Done once: nothing is told twice.
    unit.waitForBatch();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(waits.count(), 2);
}

// The program is asked to end during a wait: the wait stops and throws, and the
// batch goes on; a later wait still gets its report.
void TestRenumbering::waitCutShortByEnd()
{
    Folder app;
    Gate gate(app);
    app.putProgram(QStringLiteral("ren.pif"), heldPif(gate.path));
    app.plant(QStringLiteral("demo"), 2);

    Renumbering unit(app.dir);
    QSignalSpy finished(&unit, &Renumbering::finished);
    QCOMPARE(unit.insertItem(QStringLiteral("demo/"), Root, titles(2), 1), QString());
    connect(&unit, &Renumbering::waitingChanged, this, [](bool waiting) {
        if (waiting)
            platform::requestEnd();
    });
    const QString thrown = thrownBy<std::runtime_error>([&] { unit.waitForBatch(); });
    QCOMPARE(thrown, QStringLiteral("The program is ending."));
    QVERIFY(!unit.waiting());
    QVERIFY(unit.running());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#1h")), QByteArray("demo: text of hlp#0#1h"));

    platform::clearEndRequestForTesting();
    gate.open();
    QTRY_VERIFY(!unit.running());
    unit.waitForBatch();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2h")), QByteArray("demo: text of hlp#0#1h"));
}

// Two objects on one app folder (two windows): while the first's batch runs,
// the second's command waits for the lock, with the wait told, and writes
// nothing; it goes on once the first's report has been read. Both batches run
// once, one after the other.
void TestRenumbering::twoOnOneAppFolder()
{
    Folder app;
    Gate gate(app);
    const QByteArray pif = app.read(QStringLiteral("ren.pif"));
    app.putProgram(QStringLiteral("ren.pif"), heldPif(gate.path));
    app.plant(QStringLiteral("demo"), 12);
    app.plant(QStringLiteral("other"), 12);
    Files demo = treemodel::afterDelete(app.project(QStringLiteral("demo")), Root, 2);
    QStringList demoTitles = titles(12);
    demoTitles.removeAt(1);
    demo.insert(QStringLiteral("hlp#0i"), crlfEach(demoTitles));
    Files other = treemodel::afterInsert(app.project(QStringLiteral("other")), Root, 10);
    QStringList otherTitles = titles(12);
    otherTitles.insert(9, QStringLiteral("New item"));
    other.insert(QStringLiteral("hlp#0i"), crlfEach(otherTitles));

    Renumbering first(app.dir);
    Renumbering second(app.dir);
    QStringList order;
    QSignalSpy firstDone(&first, &Renumbering::finished);
    QSignalSpy secondDone(&second, &Renumbering::finished);
    connect(&first, &Renumbering::finished, this, [&] { order << QStringLiteral("first ended"); });
    connect(&second, &Renumbering::finished, this, [&] { order << QStringLiteral("second ended"); });
    QCOMPARE(first.deleteItem(QStringLiteral("demo/"), Root, titles(12), 2), QString());
    const QByteArray firstBatch = app.read(QStringLiteral("ren.bat"));
    // From here on a ren.pif that runs at once: only the first batch is held.
    // Its shell opens the starter by name after the start has returned; it
    // must have read the held one first.
    QTRY_VERIFY(app.exists(QStringLiteral("gate.held")));
    app.putProgram(QStringLiteral("ren.pif"), pif);

    QByteArray batchWhileWaiting;
    QByteArray indexWhileWaiting;
    connect(&second, &Renumbering::waitingChanged, this, [&](bool waiting) {
        if (!waiting)
            return;
        order << QStringLiteral("second waits");
        batchWhileWaiting = app.read(QStringLiteral("ren.bat"));
        indexWhileWaiting = app.read(QStringLiteral("other/hlp#0i"));
        gate.open();
    });
    QCOMPARE(second.insertItem(QStringLiteral("other/"), Root, titles(12), 10), QString());
    QCOMPARE(batchWhileWaiting, firstBatch);
    QCOMPARE(indexWhileWaiting, titles(12).join(QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(order, (QStringList{"second waits", "first ended"}));

    QTRY_COMPARE(secondDone.count(), 1);
    QCOMPARE(firstDone.count(), 1);
    QCOMPARE(firstDone.first().first().toString(), QString());
    QCOMPARE(secondDone.first().first().toString(), QString());
    QCOMPARE(order, (QStringList{"second waits", "first ended", "second ended"}));
    QCOMPARE(app.project(QStringLiteral("demo")), demo);
    QCOMPARE(app.project(QStringLiteral("other")), other);
}

void TestRenumbering::failureReport_data()
{
    QTest::addColumn<QByteArray>("report"); // what ren.pif leaves in ren.log; "<none>" for nothing
    QTest::addColumn<QString>("what");      // the middle of the message

    QTest::newRow("went well") << QByteArray("result: 0 of 2 lines failed\n") << "";
    QTest::newRow("one line failed")
        << QByteArray("result: 1 of 2 lines failed\nline 2: ren x* y*: a file of that name exists\n")
        << "1 of its 2 lines failed:\nline 2: ren x* y*: a file of that name exists";
    QByteArray many = "result: 10 of 12 lines failed\n";
    QString manyWhat = QStringLiteral("10 of its 12 lines failed:");
    for (int i = 1; i <= 10; ++i) {
        many += "line " + QByteArray::number(i) + ": failed\n";
        if (i <= 8)
            manyWhat += QStringLiteral("\nline %1: failed").arg(i);
    }
    QTest::newRow("ten lines failed") << many << manyWhat + QStringLiteral("\n... and 2 more");
    QTest::newRow("not read") << QByteArray("result: not read\ncannot open ren.bat\n")
                              << "The renumbering batch could not be read: cannot open ren.bat";
    QTest::newRow("no report") << QByteArray("<none>") << "The renumbering batch ended without a report.";
    QTest::newRow("cut short") << QByteArray("result: 1 of 2 lines failed\nline 2: re")
                               << "The renumbering batch ended without a report.";
}

// What the author is told once a batch has ended: nothing when it went well,
// otherwise which index of which project, what failed, and where the report is.
void TestRenumbering::failureReport()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, what);

    Folder app(QStringLiteral("my app"));
    app.put(QStringLiteral("report"), report);
    app.putProgram(QStringLiteral("ren.pif"), report == "<none>" ? QByteArray("#!/bin/sh\nexit 1\n")
                                                                   : QByteArray("#!/bin/sh\ncat \"${0%/*}/report\" > "
                                                                                "\"${0%/*}/ren.log\"\n"));
    app.plant(QStringLiteral("my help"), 2);

    Renumbering unit(app.dir);
    QSignalSpy finished(&unit, &Renumbering::finished);
    QCOMPARE(unit.insertItem(QStringLiteral("my help/"), Root, titles(2), 1), QString());
    QTRY_COMPARE(finished.count(), 1);
    const QString expected =
        what.isEmpty() ? QString()
                       : QStringLiteral("Renumbering the node files of index hlp#0 in the project \"my help\" failed. "
                                        "The node files may no longer match the titles of that index.\n\n") +
                             what +
                             // Named only when there is one.
                             (report == "<none>" ? QString()
                                                 : QStringLiteral("\n\nThe report is kept in ") + app.dir +
                                                       QStringLiteral("ren.log."));
    QCOMPARE(finished.first().first().toString(), expected);
    // The report stays for the author to read.
    QCOMPARE(app.read(QStringLiteral("ren.log")), report == "<none>" ? QByteArray("<missing>") : report);
    // Let go once the report is read and, after a batch that went well, the
    // tree stamped for Undo on a thread of its own.
    platform::FileLock lock(app.dir + renbatch::LockName);
    QTRY_COMPARE(lock.tryLock(true), platform::FileLock::Result::Taken);
}

void TestRenumbering::interpreterCannotStart_data()
{
    QTest::addColumn<QByteArray>("interpreter");
    QTest::newRow("its own interpreter is missing") << QByteArray("#!/nonexistent/shell\n");
    QTest::newRow("no program") << QByteArray("\x7f" "ELF not really\n");
}

// The interpreter passes the checks (a file that may be run) but cannot be
// started: the batch ends without a report, and the message names none. The
// report an earlier batch left is gone, not passed off as this one's.
void TestRenumbering::interpreterCannotStart()
{
    QFETCH(QByteArray, interpreter);
    Folder app;
    app.plant(QStringLiteral("demo"), 2);
    app.putProgram(QStringLiteral("batchrun"), interpreter);
    app.put(QStringLiteral("ren.log"), "result: 1 of 9 lines failed\nline 3: an earlier batch\n");

    Renumbering unit(app.dir);
    QSignalSpy finished(&unit, &Renumbering::finished);
    QCOMPARE(unit.insertItem(QStringLiteral("demo/"), Root, titles(2), 1), QString());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(),
             QStringLiteral("Renumbering the node files of index hlp#0 in the project \"demo\" failed. The node files "
                            "may no longer match the titles of that index.\n\nThe renumbering batch ended without a "
                            "report."));
    QVERIFY(!app.exists(QStringLiteral("ren.log")));
}

void TestRenumbering::interpreterMissing_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << false;
    QTest::newRow("not executable") << true;
}

// ren.pif is there but the interpreter it starts is not, or may not be run:
// refused before anything is written, the interpreter named.
void TestRenumbering::interpreterMissing()
{
    QFETCH(bool, present);
    Folder app;
    app.plant(QStringLiteral("demo"), 4);
    const QString interpreter = app.dir + QStringLiteral("batchrun");
    if (present)
        QVERIFY(QFile::setPermissions(interpreter, QFile::ReadOwner | QFile::WriteOwner));
    else
        QVERIFY(QFile::remove(interpreter));
    const Files before = app.all();

    Renumbering unit(app.dir);
    QSignalSpy finished(&unit, &Renumbering::finished);
    for (const bool insert : {false, true}) {
        const QString refusal = run(unit, insert, QStringLiteral("demo/"), titles(4), 2);
        QVERIFY2(refusal.startsWith(QStringLiteral("Items cannot be deleted or inserted: the renumbering interpreter ") +
                                    QDir::toNativeSeparators(interpreter) +
                                    (present ? QStringLiteral(" may not be run") : QStringLiteral(" is missing"))),
                 qPrintable(refusal));
        QVERIFY2(refusal.endsWith(QLatin1String("Nothing was changed.")), qPrintable(refusal));
        QVERIFY(!unit.running());
        QCOMPARE(app.all(), before);
    }
    QCOMPARE(finished.count(), 0);
}

// A reader of another object waits for a running batch and then sees the
// tree renumbered whole; a batch waits while a reader holds on.
void TestRenumbering::readersAndBatchesTakeTurns()
{
    Folder app;
    Gate gate(app);
    app.putProgram(QStringLiteral("ren.pif"), heldPif(gate.path));
    app.plant(QStringLiteral("demo"), 4);
    const Files nodes = app.project(QStringLiteral("demo"));
    Renumbering writer(app.dir);
    Renumbering reader(app.dir);

    QCOMPARE(writer.deleteItem(QStringLiteral("demo/"), Root, titles(4), 1), QString());
    QVERIFY(writer.running());
    bool readerWaited = false;
    connect(&reader, &Renumbering::waitingChanged, this, [&](bool waiting) {
        if (waiting) {
            readerWaited = true;
            gate.open();
        }
    });
    std::optional<Renumbering::ReadScope> reading(&reader);
    QVERIFY(!reader.tryHoldForReading());
    reader.holdForReading();
    QVERIFY(readerWaited);
    Files expected = treemodel::afterDelete(nodes, Root, 1);
    expected.insert(QStringLiteral("hlp#0i"), crlfEach(titles(4).mid(1)));
    QCOMPARE(app.project(QStringLiteral("demo")), expected);
    writer.waitForBatch();

    // While the reader holds on, the writer's next command waits and changes nothing.
    const Files held = app.project(QStringLiteral("demo"));
    bool writerWaited = false;
    connect(&writer, &Renumbering::waitingChanged, this, [&](bool waiting) {
        if (!waiting || writerWaited)
            return;
        writerWaited = true;
        QCOMPARE(app.project(QStringLiteral("demo")), held);
        reading.reset(); // the reader's command ends
    });
    QCOMPARE(writer.deleteItem(QStringLiteral("demo/"), Root, titles(4).mid(1), 1), QString());
    QVERIFY(writerWaited);
    writer.waitForBatch();
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), crlfEach(titles(4).mid(2)));
}

// The holding folder cannot be made (a file has its name): Delete throws
// before anything changes, and no batch is written.
void TestRenumbering::deleteRefusedWhereFilesCannotBeKept()
{
    Folder app;
    app.plant(QStringLiteral("demo"), 4);
    app.put(QStringLiteral(".trash"), "in the way");
    const Files before = app.project(QStringLiteral("demo"));
    Renumbering unit(app.dir);
    const QString thrown =
        thrownBy<StoreError>([&] { unit.deleteItem(QStringLiteral("demo/"), Root, titles(4), 3); });
    QVERIFY2(thrown.contains(QStringLiteral("for the deleted node files. Nothing was changed.")), qPrintable(thrown));
    QCOMPARE(app.project(QStringLiteral("demo")), before);
    QVERIFY(!app.exists(QStringLiteral("ren.bat")));
    QVERIFY(!unit.running() && !unit.canUndo());
}

namespace {

// One command on the root of demo, whose titles are titles(n).
using Command = std::function<QString(Renumbering &, int n)>;

Command deleting(int p)
{
    return [p](Renumbering &unit, int n) { return unit.deleteItem(QStringLiteral("demo/"), Root, titles(n), p); };
}
Command inserting(int p)
{
    return [p](Renumbering &unit, int n) { return unit.insertItem(QStringLiteral("demo/"), Root, titles(n), p); };
}
Command moving(int p, int q)
{
    return [p, q](Renumbering &unit, int n) { return unit.moveItem(QStringLiteral("demo/"), Root, titles(n), p, q); };
}
// Titles moved in the index's text: title m goes to to[m - 1] (0: removed).
Command movingTitles(const QList<int> &to)
{
    return [to](Renumbering &unit, int n) {
        QStringList after(std::count_if(to.cbegin(), to.cend(), [](int t) { return t > 0; }));
        for (int m = 1; m <= n; ++m)
            if (to[m - 1] > 0)
                after[to[m - 1] - 1] = titles(n).at(m - 1);
        return unit.moveTitles(QStringLiteral("demo/"), Root, to, crlfEach(after));
    };
}

// The files kept for Undo: every folder below the app folder's holding folder, by name.
Files kept(const Folder &app)
{
    return testfiles::snapshot(app.dir + QStringLiteral(".trash"));
}

} // namespace

Q_DECLARE_METATYPE(Command)

// Each command, then Undo: the project byte for byte as before (the index's
// own bytes too), nothing left to undo and nothing left in the holding
// folder. Deleted files wait in the holding folder of the app folder until then.
void TestRenumbering::undoPutsBack_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("keptFiles"); // what the command puts into the holding folder
    QTest::newRow("delete an index with pages") << 4 << deleting(3)
                                                << QStringList{"hlp#0#3#1h", "hlp#0#3#2h", "hlp#0#3i"};
    QTest::newRow("delete a page") << 4 << deleting(1) << QStringList{"hlp#0#1h"};
    QTest::newRow("delete across ten") << 12 << deleting(6)
                                       << QStringList{"hlp#0#6#1h", "hlp#0#6#2h", "hlp#0#6i"};
    QTest::newRow("insert") << 4 << inserting(2) << QStringList();
    QTest::newRow("insert across ten") << 9 << inserting(1) << QStringList();
    QTest::newRow("move down") << 4 << moving(2, 3) << QStringList();
    QTest::newRow("move across ten") << 12 << moving(10, 9) << QStringList();
    QTest::newRow("titles rotated") << 5 << movingTitles({2, 3, 1, 4, 5}) << QStringList();
    QTest::newRow("title removed, others moved") << 5 << movingTitles({0, 1, 4, 3, 2})
                                                 << QStringList{"hlp#0#1h"};
}

void TestRenumbering::undoPutsBack()
{
    QFETCH(int, n);
    QFETCH(Command, command);
    QFETCH(QStringList, keptFiles);
    Folder app;
    app.plant(QStringLiteral("demo"), n);
    const Files before = app.project(QStringLiteral("demo"));

    Renumbering unit(app.dir);
    QSignalSpy available(&unit, &Renumbering::undoAvailable);
    QVERIFY(!unit.canUndo());
    QCOMPARE(command(unit, n), QString());
    unit.waitForBatch();
    QVERIFY(app.project(QStringLiteral("demo")) != before);
    QVERIFY(unit.canUndo());
    QCOMPARE(unit.undoTarget(), QStringLiteral("demo/hlp#0"));
    QCOMPARE(available.count(), 1);
    QCOMPARE(available.at(0).first().toBool(), true);

    // The deleted files are in the holding folder, as they were.
    const Files held = kept(app);
    QStringList heldFiles;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (it.key().endsWith(QLatin1Char('/')))
            continue;
        const QStringList parts = it.key().split(QLatin1Char('/'));
        QCOMPARE(parts.size(), 3); // demo/<time>/<name>
        QCOMPARE(parts.first(), QStringLiteral("demo"));
        heldFiles << parts.last();
        QCOMPARE(it.value(), before.value(parts.last()));
    }
    QCOMPARE(heldFiles, keptFiles);

    QCOMPARE(unit.undo(), QString());
    unit.waitForBatch();
    QCOMPARE(app.project(QStringLiteral("demo")), before);
    QVERIFY(!unit.canUndo());
    QCOMPARE(available.count(), 2);
    QCOMPARE(available.at(1).first().toBool(), false);
    QCOMPARE(kept(app), Files());
    QCOMPARE(unit.writtenItems(), titles(n));
    QCOMPARE(unit.undo(), QStringLiteral("There is no command to undo."));
}

// Whatever changed below the index since the command, Undo is refused and
// changes nothing; there is then nothing left to undo.
void TestRenumbering::undoRefusedAfterChange_data()
{
    QTest::addColumn<std::function<void(Folder &)>>("change");
    QTest::addColumn<QString>("why");
    using Change = std::function<void(Folder &)>;
    QTest::newRow("another window deleted")
        << Change([](Folder &app) {
               Renumbering other(app.dir);
               QCOMPARE(other.deleteItem(QStringLiteral("demo/"), Root, titles(5), 1), QString());
               other.waitForBatch();
           })
        << QStringLiteral("the list of index hlp#0 in the project \"demo\" was changed since");
    QTest::newRow("a page saved below")
        << Change([](Folder &app) { app.put(QStringLiteral("demo/hlp#0#1h"), "demo: text of hlp#0#1h"); })
        << QStringLiteral("the node file hlp#0#1h was changed since");
    QTest::newRow("a page added below")
        << Change([](Folder &app) { app.put(QStringLiteral("demo/hlp#0#4#9h"), "new"); })
        << QStringLiteral("the node file hlp#0#4#9h was added since");
    QTest::newRow("a page written in place below")
        << Change([](Folder &app) {
               QFile page(app.dir + QStringLiteral("demo/hlp#0#3h"));
               QVERIFY(page.open(QIODevice::Append));
               QVERIFY(page.write("!") == 1);
           })
        << QStringLiteral("the node file hlp#0#3h was changed since");
    QTest::newRow("a page added below, its key in capitals")
        << Change([](Folder &app) { app.put(QStringLiteral("demo/HLP#0#4#9h"), "new"); })
        << QStringLiteral("the node file HLP#0#4#9h was added since");
    QTest::newRow("a page removed below")
        << Change([](Folder &app) { QVERIFY(QFile::remove(app.dir + QStringLiteral("demo/hlp#0#1h"))); })
        << QStringLiteral("the node file hlp#0#1h was removed since");
    QTest::newRow("a kept file removed")
        << Change([](Folder &app) {
               const QStringList times = QDir(app.dir + QStringLiteral(".trash/demo")).entryList(QDir::Dirs |
                                                                                                 QDir::NoDotAndDotDot);
               QCOMPARE(times.size(), 1);
               QVERIFY(QFile::remove(app.dir + QStringLiteral(".trash/demo/") + times.first() +
                                     QStringLiteral("/hlp#0#2h")));
           })
        << QStringLiteral("the deleted node file hlp#0#2h is no longer as it was");
}

void TestRenumbering::undoRefusedAfterChange()
{
    using Change = std::function<void(Folder &)>;
    QFETCH(Change, change);
    QFETCH(QString, why);
    Folder app;
    app.plant(QStringLiteral("demo"), 6);
    Renumbering unit(app.dir);
    QCOMPARE(unit.deleteItem(QStringLiteral("demo/"), Root, titles(6), 2), QString());
    unit.waitForBatch();
    QVERIFY(unit.canUndo());
    change(app);
    if (QTest::currentTestFailed())
        return;
    const Files now = app.all();
    const QString refusal = unit.undo();
    QVERIFY2(refusal.contains(why), qPrintable(refusal));
    QVERIFY2(refusal.endsWith(QStringLiteral("Nothing was changed.")), qPrintable(refusal));
    unit.waitForBatch();
    QCOMPARE(app.all(), now);
    QVERIFY(!unit.canUndo());
}

void TestRenumbering::titleMovesPlanned_data()
{
    QTest::addColumn<QStringList>("after");      // the titles being saved over Title 1..Title 6
    QTest::addColumn<QList<int>>("withoutPages"); // titles whose node files are removed first
    QTest::addColumn<QList<int>>("to");           // empty: nothing to ask
    QTest::addColumn<QStringList>("named");       // in the question

    const QStringList six = titles(6);
    QStringList swapped = six;
    swapped.swapItemsAt(0, 1);
    QStringList renamed = six;
    renamed[1] = QStringLiteral("Introduction");
    QStringList removed = six;
    removed.removeAt(2);
    QStringList appended = six;
    appended << QStringLiteral("Title 7");
    QStringList last = six;
    last.move(5, 0);

    QTest::newRow("saved as it was") << six << QList<int>{} << QList<int>{} << QStringList{};
    QTest::newRow("a title renamed in place") << renamed << QList<int>{} << QList<int>{} << QStringList{};
    QTest::newRow("a title added at the end") << appended << QList<int>{} << QList<int>{} << QStringList{};
    QTest::newRow("two titles swapped") << swapped << QList<int>{} << QList<int>{2, 1, 3, 4, 5, 6}
                                        << QStringList{"\"Title 1\" (1 to 2)", "\"Title 2\" (2 to 1)"};
    QTest::newRow("swapped, without pages") << swapped << QList<int>{1, 2} << QList<int>{} << QStringList{};
    QTest::newRow("swapped, one with a page") << swapped << QList<int>{2} << QList<int>{2, 1, 3, 4, 5, 6}
                                              << QStringList{"\"Title 1\" (1 to 2)"};
    QTest::newRow("a title removed, an index below it")
        << removed << QList<int>{} << QList<int>{1, 2, 0, 3, 4, 5}
        << QStringList{"\"Title 4\" (4 to 3)", "deleted with their subtrees: \"Title 3\""};
    QTest::newRow("the last title first") << last << QList<int>{} << QList<int>{2, 3, 4, 5, 6, 1}
                                          << QStringList{"\"Title 6\" (6 to 1)"};
}

// Save of an index whose titles moved: the question is asked only when a page
// would show under another title, and the plan changes nothing on disk.
void TestRenumbering::titleMovesPlanned()
{
    QFETCH(QStringList, after);
    QFETCH(QList<int>, withoutPages);
    QFETCH(QList<int>, to);
    QFETCH(QStringList, named);

    Folder app;
    app.plant(QStringLiteral("demo"), 6);
    for (int m : withoutPages)
        for (const QString &name : app.project(QStringLiteral("demo")).keys())
            if (treemodel::itemOf(name, Root) == m)
                QVERIFY(QFile::remove(app.dir + QStringLiteral("demo/") + name));
    const Files before = app.all();
    Renumbering unit(app.dir);
    const Renumbering::TitleMoves moves = unit.titleMoves(QStringLiteral("demo/"), Root, crlfEach(after));
    QCOMPARE(app.all(), before);
    QCOMPARE(moves.question.isEmpty(), to.isEmpty());
    if (to.isEmpty())
        return;
    QCOMPARE(moves.to, to);
    for (const QString &text : named)
        QVERIFY2(moves.question.contains(text), qPrintable(moves.question));

    // Without an index file there is nothing to move.
    QVERIFY(QFile::remove(app.dir + QStringLiteral("demo/hlp#0i")));
    const Renumbering::TitleMoves none = unit.titleMoves(QStringLiteral("demo/"), Root, crlfEach(after));
    QVERIFY(none.question.isEmpty());
    QVERIFY(none.to.isEmpty());
}

FENNICK_TEST_MAIN(TestRenumbering)
#include "tst_renumbering.moc"
