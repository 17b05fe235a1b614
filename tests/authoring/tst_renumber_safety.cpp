// Delete Item and Insert Item through the form with the real ren.pif and
// interpreter, where a title could end up opening the wrong page: odd paths,
// a batch that fails, a list that is not CurrentKey's, a batch still running,
// and two windows on one app folder.
#include "driving.h"
#include "heldbatch.h"
#include "titletree.h"

#include "platform/appenv.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

using namespace drive;

namespace {

using testfiles::Files;
using testfiles::snapshot; // relative path -> bytes; folders end in "/"

const QString DeleteAny = QStringLiteral("Ok to delete this item?");

using titletree::checkTitlesOpenTheirPages;
using titletree::makeExecutable;
using titletree::plantProject;

// An app folder at rel below the temporary folder, with the staged ren.pif
// and interpreter and a stand-in viewer.
void stage(AppFolder &app, const QString &rel)
{
    titletree::placeAt(app, rel);
    titletree::stageRenumbering(app);
}

// Item row of the form's list deleted, the author agreeing.
void deleteItem(TForm1 &form, ScriptedDialogs &dialogs, int row)
{
    pick(form.ListBox2, row);
    dialogs.answer(mrYes);
    click(form.Button8);
}

// demo's root lists titles, each with a page that names it.
void plantPages(const AppFolder &app, const QStringList &titles)
{
    app.put(QStringLiteral("demo/hlp#0i"), titles.join(QStringLiteral("\r\n")).toLatin1());
    for (int m = 1; m <= titles.size(); ++m)
        app.put(QStringLiteral("demo/hlp#0#%1h").arg(m), titles[m - 1].toLatin1() + "'s page");
}

// Opens a project through Project > Open and shows its root's titles.
void openProject(TForm1 &form, const QString &name)
{
    form.Open1->trigger();
    const QList<int> found = findRows(form.ListBox1, name);
    QCOMPARE(found.size(), 1);
    form.ListBox1->scrollTo(form.ListBox1->model()->index(found.first(), 0));
    openItem(form.ListBox1, found.first());
    QCOMPARE(form.ProjectDir, name + QLatin1Char('/'));
    click(form.Button2);
    QVERIFY(listShown(form));
}


} // namespace

class TestRenumberSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { platform::clearEndRequestForTesting(); }

    void anyPathWorks_data();
    void anyPathWorks();
    void pathsABatchCannotCarry_data();
    void pathsABatchCannotCarry();
    void failedBatchIsReported();
    void listAfterPanelsIsCurrentKeys();
    void doubleClickDuringBatchOpensAfterIt();
    void closeBoxDuringBatchEndsAtOnce();
    void twoWindowsOneAppFolder();
    void secondWindowOnOneProjectWarns();
    void otherWindowWaitsForBatch();
    void saveWaitsForOtherWindowsBatch();
    void straysAreNeverTouched_data();
    void straysAreNeverTouched();
};

void TestRenumberSafety::initTestCase()
{
    // The launcher looks beside the test executables first.
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ren.pif")),
             "a stray ren.pif lies beside the test executables");
}

void TestRenumberSafety::anyPathWorks_data()
{
    QTest::addColumn<QString>("appFolder"); // below the temporary folder
    QTest::addColumn<QString>("project");
    QTest::newRow("beyond the code page") << QStringLiteral("\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/app")
                                          << "demo";
    QTest::newRow("accent and blank") << QStringLiteral("caf\u00e9 x/my app") << "demo";
    QTest::newRow("Greek project name") << "app" << QStringLiteral("\u03b2\u03bf\u03ae\u03b8\u03b5\u03b9\u03b1");
}

// Delete and Insert, twelve items (per-file lines across 9/10) and four (the
// classic lines): every title still opens its own page, byte for byte.
void TestRenumberSafety::anyPathWorks()
{
    QFETCH(QString, appFolder);
    QFETCH(QString, project);

    AppFolder app(false);
    stage(app, appFolder);
    plantProject(app, project, 12, QStringLiteral("\u00e9t\u00e9"));
    plantProject(app, QStringLiteral("other"), 4);
    const Files other = snapshot(app.file(QStringLiteral("other")));
    ScriptedDialogs dialogs;
    auto form = app.start();
    if (project != QLatin1String("demo")) {
        openProject(*form, project);
    } else {
        click(form->Button2);
        QVERIFY(listShown(*form));
    }

    struct Step {
        bool insert;
        int row;
    };
    for (const Step &step : {Step{false, 2}, Step{true, 9}, Step{false, 0}, Step{true, 0}, Step{false, 10}}) {
        pick(form->ListBox2, step.row);
        if (!step.insert)
            dialogs.answer(mrYes);
        click(step.insert ? form->Button9 : form->Button8);
        form->waitForBatch();
        QCOMPARE(dialogs.pending(), 0);
        checkTitlesOpenTheirPages(app, project, QStringLiteral("\u00e9t\u00e9"));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(dialogs.calls().size(), 3);
    QCOMPARE(snapshot(app.file(QStringLiteral("other"))), other);
    // A small index too: the classic lines carry the path as well.
    openProject(*form, QStringLiteral("other"));
    deleteItem(*form, dialogs, 1);
    form->waitForBatch();
    checkTitlesOpenTheirPages(app, QStringLiteral("other"));
    QCOMPARE(form->ListBox2->count(), 3);
    QVERIFY(app.read(QStringLiteral("ren.log")).startsWith("result: 0 of 3 lines failed\n"));
}

void TestRenumberSafety::pathsABatchCannotCarry_data()
{
    QTest::addColumn<QString>("appFolder"); // below the temporary folder
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("lookAlike"); // a project that a misread line would reach
    QTest::newRow("double quote in the app folder") << "a\"b/app" << "demo" << "";
    QTest::newRow("double quote in a project name") << "app" << "a\"b" << "ab";
    QTest::newRow("line break in a project name") << "app" << "evil\ndel *\nrem " << "";
    QTest::newRow("line break with a look-alike") << "app" << "x\nren x*" << "x";
    QTest::newRow("tab in a project name") << "app" << "a\tb" << "";
}

// A path that a batch line cannot carry: Delete and Insert are refused with a
// message, Delete before it asks, and not one file of the whole tree changes.
void TestRenumberSafety::pathsABatchCannotCarry()
{
    QFETCH(QString, appFolder);
    QFETCH(QString, project);
    QFETCH(QString, lookAlike);

    AppFolder app(false);
    stage(app, appFolder);
    plantProject(app, project, 4);
    if (!lookAlike.isEmpty())
        plantProject(app, lookAlike, 4);
    ScriptedDialogs dialogs;
    auto form = app.start();
    if (project != QLatin1String("demo")) {
        openProject(*form, project);
    } else {
        click(form->Button2);
        QVERIFY(listShown(*form));
    }
    QCOMPARE(asked(dialogs), QStringList());
    const Files before = snapshot(app.tmp.path());

    for (QPushButton *button : {form->Button8, form->Button9}) {
        pick(form->ListBox2, 1);
        dialogs.clear();
        dialogs.answer(mrOk);
        click(button);
        QCOMPARE(dialogs.pending(), 0);
        // Refused before Delete asks "Ok to delete?": the refusal is all the author sees.
        QCOMPARE(dialogs.calls().size(), 1);
        const MessageDlgCall refusal = dialogs.calls().last();
        QVERIFY2(refusal.msg.contains(QLatin1String("double quote or a control character")), qPrintable(refusal.msg));
        QVERIFY2(refusal.msg.contains(QLatin1String("Nothing was changed")), qPrintable(refusal.msg));
        QCOMPARE(refusal.type, mtError);
        QCOMPARE(itemsOf(form->ListBox2),
                 (QStringList{"Title 1", "Title 2", "Title 3", "Title 4"}));
    }
    // No ren.bat, lock or report either: no batch was started.
    QCOMPARE(snapshot(app.tmp.path()), before);
}

// A folder named like a rename's target stops that line: the author is told
// which line failed, and the report beside ren.bat holds it.
void TestRenumberSafety::failedBatchIsReported()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB\r\nC");
    app.put(QStringLiteral("demo/hlp#0#1h"), "A's page");
    app.put(QStringLiteral("demo/hlp#0#3h"), "C's page");
    app.mkdir(QStringLiteral("demo/hlp#0#2h"));
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    pick(form->ListBox2, 0);
    dialogs.answer(mrYes).answer(mrOk);
    click(form->Button8);
    QTRY_COMPARE(dialogs.calls().size(), 2);
    const MessageDlgCall failure = dialogs.calls().last();
    QCOMPARE(failure.type, mtError);
    QVERIFY(failure.buttons == TMsgDlgButtons({mbOK}));
    const QString line3 = QStringLiteral("line 3: ren ") + app.file(QStringLiteral("demo/hlp#0#3* hlp#0#2*"));
    QVERIFY2(failure.msg.contains(QLatin1String("may no longer match the titles")), qPrintable(failure.msg));
    QVERIFY2(failure.msg.contains(QLatin1String("index hlp#0 in the project \"demo\"")), qPrintable(failure.msg));
    QVERIFY2(failure.msg.contains(line3), qPrintable(failure.msg));
    QVERIFY2(failure.msg.contains(app.file(QStringLiteral("ren.log"))), qPrintable(failure.msg));
    const QByteArray report = app.read(QStringLiteral("ren.log"));
    QVERIFY2(report.startsWith("result: 1 of 3 lines failed\n" + line3.toUtf8()), report.constData());

    // The next batch replaces the report, and one that goes well says nothing.
    QVERIFY(QDir(app.file(QStringLiteral("demo/hlp#0#2h"))).removeRecursively());
    pick(form->ListBox2, 0);
    click(form->Button9);
    form->waitForBatch();
    QCOMPARE(dialogs.calls().size(), 2);
    QCOMPARE(app.read(QStringLiteral("ren.log")), QByteArray("result: 0 of 2 lines failed\n"));
}

// Open, New, Cancel at an index below the root: the list that comes back is
// that index's, and Delete changes exactly the files of the titles shown.
void TestRenumberSafety::listAfterPanelsIsCurrentKeys()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    app.put(QStringLiteral("demo/hlp#0i"), "Root one\r\nRoot two\r\nRoot three");
    app.put(QStringLiteral("demo/hlp#0#1i"), "X\r\nY\r\nZ");
    app.put(QStringLiteral("demo/hlp#0#1#1h"), "X's page");
    app.put(QStringLiteral("demo/hlp#0#1#2h"), "Y's page");
    app.put(QStringLiteral("demo/hlp#0#1#3h"), "Z's page");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Root two's page");
    app.put(QStringLiteral("demo/hlp#0#3h"), "Root three's page");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 0);
    QVERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
    form->Open1->trigger();
    form->New1->trigger();
    click(form->Button3);
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"X", "Y", "Z"}));

    Files expected = snapshot(app.file(QStringLiteral("demo")));
    deleteItem(*form, dialogs, 1);
    form->waitForBatch();
    QCOMPARE(asked(dialogs), QStringList{DeleteAny});
    expected.insert(QStringLiteral("hlp#0#1i"), "X\r\nZ\r\n");
    expected.insert(QStringLiteral("hlp#0#1#2h"), "Z's page");
    expected.remove(QStringLiteral("hlp#0#1#3h"));
    QCOMPARE(snapshot(app.file(QStringLiteral("demo"))), expected);
}

// The first click of a double-click on a title lands while a batch runs: the
// rest of the double-click still opens the title, once the batch has ended.
void TestRenumberSafety::doubleClickDuringBatchOpensAfterIt()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    const HeldBatches held(app);
    const QString &gate = held.gate;
    plantPages(app, {"A", "B", "C"});
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    deleteItem(*form, dialogs, 0);
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"B", "C"}));

    // The press comes now; the rest of the double-click a moment later, as
    // from the window system, and the batch is let go while the open waits.
    const QPoint at = itemCentre(form->ListBox2, 0);
    QAbstractItemView *list = form->ListBox2;
    bool sent = false;
    QTimer::singleShot(30, this, [&] {
        QTimer::singleShot(60, this, [&] { testfiles::write(gate, QByteArray()); });
        sent = true;
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    });
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QVERIFY2(!sent, "the press waited for the batch");
    QTRY_VERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
    QCOMPARE(form->editorText(), QStringLiteral("B's page"));
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0#3h")));
    QCOMPARE(asked(dialogs), QStringList{DeleteAny});
}

// The close box while a command waits for a batch: the program ends at once,
// the command goes no further, and the batch goes on in its own process.
void TestRenumberSafety::closeBoxDuringBatchEndsAtOnce()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    const HeldBatches held(app);
    const QString &gate = held.gate;
    plantPages(app, {"A", "B"});
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    deleteItem(*form, dialogs, 0);

    QTimer::singleShot(50, form.get(), [&] { form->close(); });
    openItem(form->ListBox2, 0); // waits for the batch, until the close box
    QVERIFY(platform::endRequested());
    QVERIFY(!form->isVisible());
    QCOMPARE(form->editorText(), QString()); // nothing was opened
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2h")), QByteArray("B's page")); // the batch is still held
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0#1h"))); // kept aside at once
    QCOMPARE(asked(dialogs), QStringList{DeleteAny}); // nothing shown after the end request

    // The batch, still held, goes on without the window.
    form.reset();
    testfiles::write(gate, QByteArray());
    QTRY_COMPARE(app.read(QStringLiteral("demo/hlp#0#1h")), QByteArray("B's page"));
    QTRY_VERIFY(app.read(QStringLiteral("ren.log")).startsWith("result: 0 of 2 lines failed\n"));
}

// Two windows on one app folder press Delete in two projects at the same
// moment, again and again: each batch runs once, after the other, and both
// projects keep every title with its own page.
void TestRenumberSafety::twoWindowsOneAppFolder()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    plantProject(app, QStringLiteral("demo"), 14, QStringLiteral("demo"));
    plantProject(app, QStringLiteral("other"), 14, QStringLiteral("other"));
    ScriptedDialogs dialogs;
    auto first = app.start();
    dialogs.answer(mrOk);
    auto second = app.start();
    QCOMPARE(dialogs.calls().size(), 1); // both have demo open: the second window warns
    dialogs.clear();
    click(first->Button2);
    openProject(*second, QStringLiteral("other"));
    QCOMPARE(dialogs.calls().size(), 0);

    for (int round = 0; round < 6; ++round) {
        const bool insert = round % 2 == 1;
        const int row = round % 3;
        pick(first->ListBox2, row);
        pick(second->ListBox2, row + 1);
        if (!insert)
            dialogs.answer(mrYes).answer(mrYes);
        click(insert ? first->Button9 : first->Button8);
        click(insert ? second->Button9 : second->Button8);
        first->waitForBatch();
        second->waitForBatch();
        QCOMPARE(dialogs.pending(), 0);
        checkTitlesOpenTheirPages(app, QStringLiteral("demo"), QStringLiteral("demo"));
        checkTitlesOpenTheirPages(app, QStringLiteral("other"), QStringLiteral("other"));
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("round %1").arg(round)));
    }
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(first->ListBox2->count(), 14);
    QCOMPARE(second->ListBox2->count(), 14);
}

// A second window that opens a project another window has open warns; a
// project no other window has open, or one given up since, does not.
void TestRenumberSafety::secondWindowOnOneProjectWarns()
{
    AppFolder app;
    app.mkdir(QStringLiteral("other"));
    ScriptedDialogs dialogs;
    auto first = app.start();
    QCOMPARE(dialogs.calls().size(), 0);
    dialogs.answer(mrOk);
    auto second = app.start();
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall warning = dialogs.calls().first();
    QCOMPARE(warning.type, mtWarning);
    QVERIFY(warning.buttons == TMsgDlgButtons({mbOK}));
    // It says what is still at risk and what the window does about it.
    QCOMPARE(warning.msg, QStringLiteral("Another FENNICK window has the project \"demo\" open too. Changing the same "
                                         "node in both windows keeps only one window's changes. Before writing over a "
                                         "file that the other window changed since it was read here, FENNICK asks "
                                         "whether to replace a page; an index is not saved and no items are inserted, "
                                         "deleted or moved: the index is shown as it now is, and changes made to its "
                                         "text here are lost."));

    // The first moves on to another project; the second gives demo up too.
    first->Open1->trigger();
    QCOMPARE(findRows(first->ListBox1, "other").size(), 1);
    openItem(first->ListBox1, findRows(first->ListBox1, "other").first());
    QCOMPARE(dialogs.calls().size(), 1);
    dialogs.answer(mrOk);
    second->Open1->trigger();
    QCOMPARE(findRows(second->ListBox1, "other").size(), 1);
    openItem(second->ListBox1, findRows(second->ListBox1, "other").first());
    QCOMPARE(dialogs.calls().size(), 2);
    first.reset();
    second.reset();
    auto third = app.start();
    QCOMPARE(dialogs.calls().size(), 2);
    // The marks lie outside every project folder.
    for (const char *project : {"demo", "other"})
        QCOMPARE(QDir(app.file(QLatin1String(project))).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    QCOMPARE(itemsOf(third->ListBox1), (QStringList{"demo", "other"}));
}

namespace {

// Lets the held batch go once the window waits for it (disabled), and tells
// whether it did.
struct GateWhenWaiting {
    GateWhenWaiting(QObject *owner, QWidget *window, const QString &gate)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, owner, [this, window, gate] {
            if (window->isEnabled())
                return;
            waited = true;
            testfiles::write(gate, QByteArray());
            timer.stop();
        });
        timer.start();
    }
    QTimer timer;
    bool waited = false;
};

void plantFour(AppFolder &app)
{
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB\r\nC\r\nD");
    app.put(QStringLiteral("demo/hlp#0#1h"), "A's page");
    app.put(QStringLiteral("demo/hlp#0#2i"), "B1\r\nB2");
    app.put(QStringLiteral("demo/hlp#0#2#1h"), "B1's page");
    app.put(QStringLiteral("demo/hlp#0#2#2h"), "B2's page");
    app.put(QStringLiteral("demo/hlp#0#3h"), "C's page");
    app.put(QStringLiteral("demo/hlp#0#4h"), "D's page");
}

// Two windows on the app folder, each showing demo's root list; the second
// window's warning that demo is open twice is answered.
struct TwoWindows {
    std::unique_ptr<TForm1> first;
    std::unique_ptr<TForm1> second;
};

TwoWindows twoWindowsAtRootList(const AppFolder &app, ScriptedDialogs &dialogs)
{
    TwoWindows w;
    w.first = app.start();
    dialogs.answer(mrOk);
    w.second = app.start();
    click(w.first->Button2);
    click(w.second->Button2);
    return w;
}

} // namespace

// Two windows on one app folder; the first deletes an item, and its batch is
// held. The second window's commands wait for it, and then act on the tree
// as the batch left it: a list shown before it ran opens nothing.
void TestRenumberSafety::otherWindowWaitsForBatch()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    const HeldBatches held(app);
    const QString &gate = held.gate;
    plantFour(app);
    ScriptedDialogs dialogs;
    auto [first, second] = twoWindowsAtRootList(app, dialogs);
    QCOMPARE(itemsOf(second->ListBox2), (QStringList{"A", "B", "C", "D"}));
    dialogs.clear();

    deleteItem(*first, dialogs, 0);
    QVERIFY(QFileInfo::exists(app.file(QStringLiteral("ren.bat"))));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2i")), QByteArray("B1\r\nB2")); // held: nothing renamed yet

    // "B" in the second window's list, shown before the renumbering: after it,
    // number 2 is C's. The double-click waits, then opens nothing.
    {
        GateWhenWaiting gateOpener(this, second.get(), gate);
        dialogs.answer(mrOk);
        openItem(second->ListBox2, 1);
        QVERIFY(gateOpener.waited);
    }
    QVERIFY(listShown(*second));
    QCOMPARE(second->CurrentKey, QStringLiteral("hlp#0"));
    QCOMPARE(itemsOf(second->ListBox2), (QStringList{"B", "C", "D"}));
    QCOMPARE(dialogs.calls().size(), 2);
    QVERIFY2(dialogs.calls().last().msg.contains(QStringLiteral("was changed in another window")),
             qPrintable(dialogs.calls().last().msg));
    first->waitForBatch();

    // Now the list is the index's: "B" opens B's index.
    openItem(second->ListBox2, 0);
    QVERIFY(editorShown(*second));
    QCOMPARE(second->CurrentKey, QStringLiteral("hlp#0#1"));
    QCOMPARE(second->editorText(), QStringLiteral("B1\nB2"));

    // A list loaded while a batch runs waits for it: Back in the second
    // window, while the first deletes again.
    deleteItem(*first, dialogs, 2);
    QVERIFY(QFile::remove(gate));
    {
        GateWhenWaiting gateOpener(this, second.get(), gate);
        click(second->Button6); // back to the root's editor, which reads the root
        QVERIFY(gateOpener.waited);
    }
    QCOMPARE(second->editorText(), QStringLiteral("B\nC\n"));
    click(second->Button2);
    openItem(second->ListBox2, 1);
    QCOMPARE(second->editorText(), QStringLiteral("C's page"));
    QCOMPARE(dialogs.unexpected(), 0);
}

// A page open in a second window while the first window's batch is held:
// Save waits for the batch, then finds its file taken by another page and
// asks; No writes nothing, so no renamed node is overwritten.
void TestRenumberSafety::saveWaitsForOtherWindowsBatch()
{
    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    const HeldBatches held(app);
    const QString &gate = held.gate;
    plantFour(app);
    ScriptedDialogs dialogs;
    auto [first, second] = twoWindowsAtRootList(app, dialogs);
    openItem(second->ListBox2, 2);
    QCOMPARE(second->editorText(), QStringLiteral("C's page"));
    type(second->Memo2, QStringLiteral("new "));
    dialogs.clear();

    deleteItem(*first, dialogs, 0);
    {
        GateWhenWaiting gateOpener(this, second.get(), gate);
        dialogs.answer(mrNo);
        click(second->Button5);
        QVERIFY(gateOpener.waited);
    }
    first->waitForBatch();
    QCOMPARE(dialogs.calls().size(), 2);
    QVERIFY2(dialogs.calls().last().msg.contains(QStringLiteral("was changed on disk")),
             qPrintable(dialogs.calls().last().msg));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2h")), QByteArray("C's page"));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#3h")), QByteArray("D's page"));
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0#4h")));
    QVERIFY(second->Button5->isEnabled()); // the text is still the author's
    QCOMPARE(dialogs.unexpected(), 0);
}


void TestRenumberSafety::straysAreNeverTouched_data()
{
    QTest::addColumn<QString>("command"); // on item 3, an index with a page below it
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("stray");
    QTest::addColumn<bool>("reached"); // a line of the batch would reach the stray
    const QStringList strays{"hlp#0#3h.bak", "HLP#0#3H", "hlp#0#3-notes.txt", "hlp#0#3h~"};
    for (const QString command : {"delete", "up", "down", "undo"}) {
        for (const QString &stray : strays) {
            // Four items: the classic lines (hlp#0#3*) reach every name that starts so.
            QTest::addRow("%s, 4 items, %s", qPrintable(command), qPrintable(stray)) << command << 4 << stray << true;
            // Twelve: one subtree per line (hlp#0#3h, hlp#0#3i, hlp#0#3#*), which
            // reach only another letter case.
            // Undo sees any name added below the index since the command.
            QTest::addRow("%s, 12 items, %s", qPrintable(command), qPrintable(stray))
                << command << 12 << stray << (command == QLatin1String("undo") || stray == QLatin1String("HLP#0#3H"));
        }
    }
}

// A file beside the node files whose name only looks like a node's is
// neither deleted nor renamed into a node's name: a command whose batch would
// reach it is refused, naming it, with not one file changed; a command whose
// lines pass it by leaves it as it was. Every title still opens its own page.
void TestRenumberSafety::straysAreNeverTouched()
{
    QFETCH(QString, command);
    QFETCH(int, items);
    QFETCH(QString, stray);
    QFETCH(bool, reached);

    AppFolder app(false);
    stage(app, QStringLiteral("app"));
    plantProject(app, QStringLiteral("demo"), items);
    const QString strayFile = QStringLiteral("demo/") + stray;
    const QByteArray strayBytes = "kept aside by the author: " + stray.toUtf8();
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    QVERIFY(listShown(*form));

    const bool undo = command == QLatin1String("undo");
    if (undo) {
        // The stray comes after the command, before its Undo.
        deleteItem(*form, dialogs, 2);
        form->waitForBatch();
        QVERIFY(form->Undo1->isEnabled());
        dialogs.clear();
    }
    app.put(strayFile, strayBytes);
    const Files before = snapshot(app.tmp.path());

    if (command == QLatin1String("delete")) {
        deleteItem(*form, dialogs, 2);
    } else if (undo) {
        form->Undo1->trigger();
    } else {
        pick(form->ListBox2, 2);
        (command == QLatin1String("up") ? form->MoveUp1 : form->MoveDown1)->trigger();
    }
    form->waitForBatch();
    QCOMPARE(app.read(strayFile), strayBytes);

    const QList<MessageDlgCall> told = dialogs.calls();
    if (reached) {
        QVERIFY(!told.isEmpty());
        const MessageDlgCall refusal = told.last();
        QCOMPARE(refusal.type, mtError);
        QVERIFY2(refusal.msg.contains(stray), qPrintable(refusal.msg));
        QVERIFY2(refusal.msg.contains(QLatin1String("Nothing was changed")), qPrintable(refusal.msg));
        QCOMPARE(snapshot(app.tmp.path()), before);
    } else {
        QCOMPARE(told.size(), command == QLatin1String("delete") ? 1 : 0); // "Ok to delete?" alone
        QVERIFY(app.read(QStringLiteral("ren.log")).startsWith("result: 0 of "));
    }
    // The titles as the command left them (none changed when it was refused).
    QStringList titles = titletree::titlesOf(items);
    if (command == QLatin1String("delete") ? !reached : undo && reached)
        titles.removeAt(2);
    else if (!reached && command == QLatin1String("up"))
        titles.swapItemsAt(1, 2);
    else if (!reached && command == QLatin1String("down"))
        titles.swapItemsAt(2, 3);
    QCOMPARE(titletree::rootTitles(app, QStringLiteral("demo")), titles);
    QCOMPARE(itemsOf(form->ListBox2), titles);
    QVERIFY(QFile::remove(app.file(strayFile)));
    checkTitlesOpenTheirPages(app, QStringLiteral("demo"));
}

FENNICK_TEST_MAIN(TestRenumberSafety)
#include "tst_renumber_safety.moc"
