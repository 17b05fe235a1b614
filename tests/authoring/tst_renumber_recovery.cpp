// Through the form offscreen, with the real ren.pif and interpreter: a batch
// killed half way is finished at the next start or before the next command,
// and the author told; nothing is written when the interpreter cannot run; a
// window never renumbers or saves over a list or page it did not read; and a
// pipe or a device in a node's place is refused at once.
#include "driving.h"
#include "titletree.h"
#include "../batch/cutpoint.h"

#include "common/renbatch.h"
#include "helptool/helpcheck.h"
#include "platform/appenv.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace drive;

namespace {

using testfiles::Files;
using testfiles::snapshot;

const QString DeleteAny = QStringLiteral("Ok to delete this item?");

// An app folder with the staged ren.pif and interpreter and a stand-in viewer.
void stage(AppFolder &app)
{
    titletree::stageRenumbering(app);
}

// demo's root has titles "Title 1".."Title n"; item m's page (for every third
// an index with a page below it) holds text that names the title.
void plantProject(const AppFolder &app, int n)
{
    titletree::plantProject(app, QStringLiteral("demo"), n);
}

// Where the record of the form's batch on plantProject(n) stands when the
// batch is cut after line cutAfter (see recordedThrough). Delete Item keeps
// the deleted item's files aside before the batch runs: its del lines find
// nothing.
int recordedAfterCut(bool insert, int p, int n, int cutAfter)
{
    AppFolder app;
    plantProject(app, n);
    const QString help = app.file(QStringLiteral("demo/"));
    const QStringList files = renbatch::folderFileNames(help);
    const QStringList lines = insert ? renbatch::insertLines(help, QStringLiteral("hlp#0"), p, n, files)
                                     : renbatch::deleteLines(help, QStringLiteral("hlp#0"), p, n, files);
    if (!insert)
        for (const QString &name : files)
            if (treemodel::itemOf(name, QStringLiteral("hlp#0")) == p && !QFile::remove(help + name))
                return -1;
    return treemodel::recordedThrough(help, lines, cutAfter);
}

// Every title of demo's root opens the page written for it, byte for byte; a
// "New item" opens none; no node file lies beyond the titles.
void checkTitlesOpenTheirPages(const AppFolder &app, const QStringList &expectedTitles)
{
    QCOMPARE(titletree::rootTitles(app, QStringLiteral("demo")), expectedTitles);
    titletree::checkTitlesOpenTheirPages(app, QStringLiteral("demo"));
}

using titletree::titlesOf;

QStringList titlesAfter(int n, bool insert, int p)
{
    QStringList titles = titlesOf(n);
    if (insert)
        titles.insert(p - 1, QStringLiteral("New item"));
    else
        titles.removeAt(p - 1);
    return titles;
}

// The window started on the app folder, showing the root's titles.
std::unique_ptr<TForm1> startAtList(const AppFolder &app)
{
    auto form = app.start();
    click(form->Button2);
    if (!listShown(*form))
        return nullptr;
    return form;
}

// The interpreter ends after k lines, as a kill would, while this lives.
struct KillAfter {
    explicit KillAfter(int k) { qputenv("FENNICK_BATCH_STOP_AFTER", QByteArray::number(k)); }
    ~KillAfter() { qunsetenv("FENNICK_BATCH_STOP_AFTER"); }
};

// The largest resident size this process has had, in KiB.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestRenumberRecovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { platform::clearEndRequestForTesting(); }

    void killedBatchFinishedAtNextStart_data();
    void killedBatchFinishedAtNextStart();
    void killedBatchFinishedBeforeNextCommand();
    void interpreterCannotRun_data();
    void interpreterCannotRun();
    void staleListInSecondWindow();
    void pageChangedInAnotherWindow();
    void indexChangedInAnotherWindow();
    void noFileInPlace_data();
    void noFileInPlace();
};

void TestRenumberRecovery::initTestCase()
{
    // The launcher looks beside the test executables first.
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ren.pif")),
             "a stray ren.pif lies beside the test executables");
}

void TestRenumberRecovery::killedBatchFinishedAtNextStart_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");
    // Across nine and ten: the classic lines, one subtree per line, and moves
    // across a change in the number of digits, one file per line.
    QTest::newRow("delete 2 of 9") << false << 2 << 9;
    QTest::newRow("delete 1 of 10") << false << 1 << 10;
    QTest::newRow("insert before 3 of 8") << true << 3 << 8;
    QTest::newRow("insert before 1 of 9") << true << 1 << 9;
    QTest::newRow("insert before 9 of 10") << true << 9 << 10;
}

// The batch killed after line k, for several k: helptool check names the
// unfinished batch; the next start of the window finishes it, says so, and
// every title opens its own page again, byte for byte.
void TestRenumberRecovery::killedBatchFinishedAtNextStart()
{
    QFETCH(bool, insert);
    QFETCH(int, p);
    QFETCH(int, n);

    QList<int> cuts;
    {
        AppFolder app;
        plantProject(app, n);
        const QString help = app.file(QStringLiteral("demo/"));
        const QStringList files = renbatch::folderFileNames(help);
        const int lines = int(insert ? renbatch::insertLines(help, QStringLiteral("hlp#0"), p, n, files).size()
                                     : renbatch::deleteLines(help, QStringLiteral("hlp#0"), p, n, files).size());
        QVERIFY(lines >= 3);
        cuts = {1, 2, lines / 2, lines - 1};
    }
    for (const int cutAfter : cuts) {
        const int k = recordedAfterCut(insert, p, n, cutAfter);
        QVERIFY(k >= 0);
        const QString at = QStringLiteral("cut after line %1").arg(cutAfter);
        AppFolder app;
        stage(app);
        plantProject(app, n);
        ScriptedDialogs dialogs;
        {
            auto form = startAtList(app);
            QVERIFY(form);
            const KillAfter kill(cutAfter);
            pick(form->ListBox2, p - 1);
            if (!insert)
                dialogs.answer(mrYes);
            dialogs.answer(mrOk);
            click(insert ? form->Button9 : form->Button8);
            form->waitForBatch();
            QTRY_COMPARE(dialogs.pending(), 0);
            // This window says at once that the batch did not finish.
            const MessageDlgCall failure = dialogs.calls().last();
            QCOMPARE(failure.type, mtError);
            QVERIFY2(failure.msg.contains(QStringLiteral("stopped after %1 of its").arg(k)), qPrintable(failure.msg));
        }
        const std::optional<renbatch::UnfinishedBatch> cut = renbatch::unfinishedBatch(app.dir);
        QVERIFY2(cut, qPrintable(at));
        QCOMPARE(cut->done, k);

        // Before the next start, the check names the batch.
        const helpcheck::Result before = helpcheck::check(app.file(QStringLiteral("demo")));
        QCOMPARE(before.status, helpcheck::Problems);
        QVERIFY2(!before.lines.isEmpty(), qPrintable(at));
        QCOMPARE(before.lines.first(),
                 QStringLiteral("ren.bat: a renumbering batch for this project was interrupted after %1 of its %2 "
                                "lines; its node files are half renumbered: start fennick to finish it")
                     .arg(k)
                     .arg(cut->lines));

        dialogs.clear();
        dialogs.answer(mrOk);
        auto again = app.start();
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(dialogs.calls().size(), 1);
        const MessageDlgCall told = dialogs.calls().first();
        QCOMPARE(told.type, mtWarning);
        QVERIFY(told.buttons == TMsgDlgButtons({mbOK}));
        QVERIFY2(told.msg.startsWith(QStringLiteral("A renumbering of the project \"demo\" was interrupted after %1 of "
                                                    "its %2 lines")
                                         .arg(k)
                                         .arg(cut->lines)),
                 qPrintable(told.msg));
        QVERIFY2(told.msg.endsWith(QLatin1String("It is finished now.")), qPrintable(told.msg));
        checkTitlesOpenTheirPages(app, titlesAfter(n, insert, p));
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(at));
        QVERIFY(!renbatch::unfinishedBatch(app.dir));
        QCOMPARE(app.read(renbatch::ReportName),
                 QStringLiteral("result: 0 of %1 lines failed\n").arg(cut->lines).toUtf8());
        // The window shows the root of the complete tree.
        QCOMPARE(again->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(again->editorText(), titlesAfter(n, insert, p).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // Nothing left to report but the new item, which has no page yet.
        QStringList left;
        if (insert)
            left << QStringLiteral("hlp#0#%1: the title \"New item\" has no node file; the reader sees \"Topic not "
                                   "found\"")
                        .arg(p);
        QCOMPARE(helpcheck::check(app.file(QStringLiteral("demo"))).lines, left);
    }
}

// The window that saw its batch killed goes on: its next Insert first
// finishes the cut batch, says so, then does what was asked.
void TestRenumberRecovery::killedBatchFinishedBeforeNextCommand()
{
    AppFolder app;
    stage(app);
    plantProject(app, 10);
    ScriptedDialogs dialogs;
    const int recorded = recordedAfterCut(false, 1, 10, 5);
    QVERIFY(recorded > 0);
    auto form = startAtList(app);
    QVERIFY(form);
    {
        const KillAfter kill(5);
        pick(form->ListBox2, 0);
        dialogs.answer(mrYes).answer(mrOk);
        click(form->Button8);
        form->waitForBatch();
        QTRY_COMPARE(dialogs.pending(), 0);
    }
    QCOMPARE(renbatch::unfinishedBatch(app.dir)->done, recorded);
    dialogs.clear();
    dialogs.answer(mrOk);
    pick(form->ListBox2, 3);
    click(form->Button9);
    form->waitForBatch();
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().type, mtWarning);
    QVERIFY2(dialogs.calls().first().msg.startsWith(
                 QStringLiteral("A renumbering of the project \"demo\" was interrupted after %1 of its").arg(recorded)),
             qPrintable(dialogs.calls().first().msg));
    QStringList titles = titlesAfter(10, false, 1);
    titles.insert(3, QStringLiteral("New item"));
    checkTitlesOpenTheirPages(app, titles);
    QCOMPARE(itemsOf(form->ListBox2), titles);
}

void TestRenumberRecovery::interpreterCannotRun_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("interpreter missing") << false;
    QTest::newRow("interpreter not executable") << true;
}

// ren.pif is there, the interpreter it starts is not (or may not be run):
// Delete (before it asks) and Insert are refused with a message naming it,
// and not one file of the app folder changes.
void TestRenumberRecovery::interpreterCannotRun()
{
    QFETCH(bool, present);
    AppFolder app;
    stage(app);
    plantProject(app, 4);
    const QString interpreter = app.file(QStringLiteral("batchrun"));
    if (present)
        QVERIFY(QFile::setPermissions(interpreter, QFile::ReadOwner | QFile::WriteOwner));
    else
        QVERIFY(QFile::remove(interpreter));
    ScriptedDialogs dialogs;
    auto form = startAtList(app);
    QVERIFY(form);
    const Files before = snapshot(app.dir);

    for (QPushButton *button : {form->Button8, form->Button9}) {
        pick(form->ListBox2, 1);
        dialogs.clear();
        dialogs.answer(mrOk);
        click(button);
        QCOMPARE(dialogs.pending(), 0);
        // Delete is refused before it asks.
        QCOMPARE(dialogs.calls().size(), 1);
        const MessageDlgCall refusal = dialogs.calls().last();
        QCOMPARE(refusal.type, mtError);
        QVERIFY2(refusal.msg.contains(QStringLiteral("the renumbering interpreter ") +
                                      QDir::toNativeSeparators(interpreter)),
                 qPrintable(refusal.msg));
        QVERIFY2(refusal.msg.contains(QLatin1String("Nothing was changed")), qPrintable(refusal.msg));
        QCOMPARE(itemsOf(form->ListBox2), titlesOf(4));
        QCOMPARE(snapshot(app.dir), before);
    }
}

// Two windows on demo (the warning answered OK): A deletes item 2 of 6; B,
// whose list is stale, inserts before item 1. B is refused, nothing changes,
// and B then shows the list as it is on disk; from there its Insert works.
void TestRenumberRecovery::staleListInSecondWindow()
{
    AppFolder app;
    stage(app);
    plantProject(app, 6);
    ScriptedDialogs dialogs;
    auto a = startAtList(app);
    QVERIFY(a);
    dialogs.answer(mrOk);
    auto b = startAtList(app);
    QVERIFY(b);
    QCOMPARE(dialogs.pending(), 0);
    dialogs.clear();

    pick(a->ListBox2, 1);
    dialogs.answer(mrYes);
    click(a->Button8);
    a->waitForBatch();
    const QStringList afterA = titlesAfter(6, false, 2);
    checkTitlesOpenTheirPages(app, afterA);
    const Files before = snapshot(app.dir);

    QCOMPARE(itemsOf(b->ListBox2), titlesOf(6)); // the six it read
    dialogs.clear();
    dialogs.answer(mrOk);
    pick(b->ListBox2, 0);
    click(b->Button9);
    b->waitForBatch();
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall refusal = dialogs.calls().first();
    QCOMPARE(refusal.type, mtError);
    QVERIFY2(refusal.msg.contains(QLatin1String("was changed in another window")), qPrintable(refusal.msg));
    QVERIFY2(refusal.msg.contains(QLatin1String("Nothing was changed")), qPrintable(refusal.msg));
    QCOMPARE(snapshot(app.dir), before);
    QCOMPARE(itemsOf(b->ListBox2), afterA);
    QVERIFY(listShown(*b));

    // The list now shown is the one on disk: B's Insert goes through.
    dialogs.clear();
    pick(b->ListBox2, 0);
    click(b->Button9);
    b->waitForBatch();
    QCOMPARE(dialogs.calls().size(), 0);
    QStringList titles = afterA;
    titles.prepend(QStringLiteral("New item"));
    checkTitlesOpenTheirPages(app, titles);
    QCOMPARE(itemsOf(b->ListBox2), titles);
}

// One page open in two windows: the second Save asks before it replaces what
// the other window saved; No leaves the file and the text, Yes replaces.
void TestRenumberRecovery::pageChangedInAnotherWindow()
{
    AppFolder app;
    plantProject(app, 3);
    ScriptedDialogs dialogs;
    auto a = startAtList(app);
    dialogs.answer(mrOk);
    auto b = startAtList(app);
    QVERIFY(a && b);
    dialogs.clear();
    for (TForm1 *form : {a.get(), b.get()}) {
        openItem(form->ListBox2, 0);
        QVERIFY(editorShown(*form));
        QCOMPARE(form->editorText(), QStringLiteral("page of title 1"));
    }
    const QString page = app.file(QStringLiteral("demo/hlp#0#1h"));

    a->Memo2->moveCursor(QTextCursor::End);
    type(a->Memo2, QStringLiteral(" by A"));
    click(a->Button5);
    QCOMPARE(dialogs.calls().size(), 0);
    QCOMPARE(testfiles::read(page), QByteArray("page of title 1 by A"));

    b->Memo2->moveCursor(QTextCursor::End);
    type(b->Memo2, QStringLiteral(" by B"));
    dialogs.answer(mrNo);
    click(b->Button5);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall question = dialogs.calls().first();
    QCOMPARE(question.type, mtWarning);
    QVERIFY(question.buttons == TMsgDlgButtons({mbYes, mbNo}));
    QVERIFY2(question.msg.contains(QLatin1String("hlp#0#1 was changed on disk")), qPrintable(question.msg));
    QCOMPARE(testfiles::read(page), QByteArray("page of title 1 by A"));
    QVERIFY(b->Button5->isEnabled());
    QCOMPARE(b->editorText(), QStringLiteral("page of title 1 by B"));

    // Next asks to save; the refused Save keeps B where it is.
    dialogs.clear();
    dialogs.answer(mrYes).answer(mrNo);
    click(b->Button2);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(editorShown(*b));
    QCOMPARE(testfiles::read(page), QByteArray("page of title 1 by A"));

    dialogs.clear();
    dialogs.answer(mrYes);
    click(b->Button5);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(testfiles::read(page), QByteArray("page of title 1 by B"));
    // What B saved is what B now holds: no question the next time.
    type(b->Memo2, QStringLiteral("!"));
    click(b->Button5);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(testfiles::read(page), QByteArray("page of title 1 by B!"));
    // A page removed meanwhile replaces nothing: Save asks only what it asks of
    // a node without a file, its type.
    QVERIFY(QFile::remove(page));
    type(b->Memo2, QStringLiteral("?"));
    dialogs.answer(mrYes);
    click(b->Button5);
    QCOMPARE(dialogs.calls().size(), 2);
    QVERIFY(dialogs.calls().last().msg.startsWith(QLatin1String("Select YES if this is final text.")));
    QCOMPARE(testfiles::read(page), QByteArray("page of title 1 by B!?"));
}

// The root index open in two editors: the second Save of its list is refused,
// the file keeps what the first saved, and the editor shows that.
void TestRenumberRecovery::indexChangedInAnotherWindow()
{
    AppFolder app;
    plantProject(app, 3);
    ScriptedDialogs dialogs;
    auto a = app.start();
    dialogs.answer(mrOk);
    auto b = app.start();
    dialogs.clear();
    const QString index = app.file(QStringLiteral("demo/hlp#0i"));
    const QByteArray original = testfiles::read(index);

    a->Memo2->moveCursor(QTextCursor::End);
    type(a->Memo2, QStringLiteral("\nTitle 4"));
    click(a->Button5);
    QCOMPARE(dialogs.calls().size(), 0);
    const QByteArray byA = original + "\r\nTitle 4";
    QCOMPARE(testfiles::read(index), byA);

    b->Memo2->moveCursor(QTextCursor::Start);
    type(b->Memo2, QStringLiteral("Renamed "));
    dialogs.answer(mrOk);
    click(b->Button5);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().type, mtError);
    QVERIFY2(dialogs.calls().first().msg.contains(
                 QLatin1String("The list of index hlp#0 was changed in another window")),
             qPrintable(dialogs.calls().first().msg));
    QCOMPARE(testfiles::read(index), byA);
    QCOMPARE(b->editorText(), QString::fromLatin1(byA).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QVERIFY(!b->Button5->isEnabled());
}

void TestRenumberRecovery::noFileInPlace_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("pipe") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

// The shown index replaced by a pipe or a link to /dev/zero: Delete Item says
// so within a second, writes nothing, and the memory does not grow; Save of
// a page so replaced refuses it within a second.
void TestRenumberRecovery::noFileInPlace()
{
    QFETCH(QString, what);
    AppFolder app;
    stage(app);
    plantProject(app, 3);
    ScriptedDialogs dialogs;
    auto form = startAtList(app);
    QVERIFY(form);
    auto replace = [&](const QString &rel) {
        const QString path = app.file(rel);
        QVERIFY(QFile::remove(path));
        if (what == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    };
    replace(QStringLiteral("demo/hlp#0i"));
    const long peak = peakKiB();

    pick(form->ListBox2, 1);
    dialogs.answer(mrYes).answer(mrOk);
    QElapsedTimer timer;
    timer.start();
    click(form->Button8);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(dialogs.pending(), 0);
    const MessageDlgCall told = dialogs.calls().last();
    QCOMPARE(told.type, mtError);
    QVERIFY2(told.msg.contains(QLatin1String("not a regular file")), qPrintable(told.msg));
    QVERIFY(!app.exists(renbatch::BatchName));
    QVERIFY(app.exists(QStringLiteral("demo/hlp#0#2h")));
    QVERIFY2(peakKiB() - peak < 64 * 1024, qPrintable(QString::number(peakKiB() - peak)));

    // A page opened, changed, and replaced before Save.
    openItem(form->ListBox2, 0);
    QVERIFY(editorShown(*form));
    type(form->Memo2, QStringLiteral("x"));
    const QString typed = form->editorText();
    replace(QStringLiteral("demo/hlp#0#1h"));
    dialogs.clear();
    // Something other than a node file is there now: Save refuses it, asking nothing.
    dialogs.answer(mrOk);
    timer.restart();
    click(form->Button5);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().last().type, mtError);
    QVERIFY2(dialogs.calls().last().msg.contains(QLatin1String("not a node file: nothing was written to it.")),
             qPrintable(dialogs.calls().last().msg));
    QVERIFY(form->Button5->isEnabled());
    QCOMPARE(form->editorText(), typed);
    QVERIFY2(peakKiB() - peak < 64 * 1024, qPrintable(QString::number(peakKiB() - peak)));
}

FENNICK_TEST_MAIN(TestRenumberRecovery)
#include "tst_renumber_recovery.moc"
