// Delete Item and Insert Item: the list, the index file, the batch they leave in
// ren.bat, and end to end with the real ren.pif and interpreter on a real tree.
#include "driving.h"
#include "heldbatch.h"
#include "titletree.h"
#include "../batch/treemodel.h"

#include "platform/appenv.h"
#include "platform/beep.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QMap>
#include <QTimer>

using namespace drive;

namespace {

using testfiles::Files;
using testfiles::snapshot; // name -> bytes; folders end in "/"

const QString Root = QStringLiteral("hlp#0");
const QString Deep = QStringLiteral("hlp#0#2");

const QString DeleteAny = QStringLiteral("Ok to delete this item?");
const QString DeleteIndex = QStringLiteral("All decendants will be deleted along with this index item. Ok to delete?");

QByteArray crlfEach(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}


// A starter that does not run the batch: it notes its folder and arguments,
// written aside and renamed so that the note is never seen half written, and
// leaves the report of a batch that went well.
const QByteArray RecordingPif =
    "#!/bin/sh\nprintf 'result: 0 of 0 lines failed\\n' > \"${0%/*}/ren.log\"\n"
    "{ pwd; echo \"$@\"; } > \"${0%/*}/ren.ran.part\" && mv \"${0%/*}/ren.ran.part\" \"${0%/*}/ren.ran\"\n";

using titletree::makeExecutable;

// The interpreter that a starter of the app folder runs; these starters run
// none of their own, but Delete and Insert look for it before they begin.
void putInterpreter(const AppFolder &app)
{
    app.put(QStringLiteral("batchrun"), "#!/bin/sh\nexit 0\n");
    makeExecutable(app.file(QStringLiteral("batchrun")));
}

} // namespace

class TestAuthoringItems : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { platform::clearEndRequestForTesting(); }

    void batchText_data();
    void batchText();
    void confirmation_data();
    void confirmation();
    void withoutSelectionNothingHappens_data();
    void withoutSelectionNothingHappens();
    void endToEnd_data();
    void endToEnd();
    void laterCommandsWaitForBatch();
    void missingStarter_data();
    void missingStarter();

private:
    // Shows the item list of key (the root or hlp#0#2) from a fresh start.
    std::unique_ptr<TForm1> startAtList(AppFolder &app, const QString &key);
};

void TestAuthoringItems::initTestCase()
{
    // The launcher looks beside the test executables first.
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ren.pif")),
             "a stray ren.pif lies beside the test executables");
}

std::unique_ptr<TForm1> TestAuthoringItems::startAtList(AppFolder &app, const QString &key)
{
    auto form = app.start();
    ScriptedDialogs none;
    click(form->Button2); // the root is an index: its list
    if (key != Root) {
        openItem(form->ListBox2, 1);
        click(form->Button2);
    }
    if (!none.calls().isEmpty() || form->CurrentKey != key || !listShown(*form))
        return nullptr;
    return form;
}

void TestAuthoringItems::batchText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QStringList>("batch"); // "%1" stands for the project folder
    QTest::addColumn<QStringList>("after");

    QTest::newRow("delete the only item") << Root << QStringList{"Only"} << 0 << false
                                          << QStringList{"del %1hlp#0#1*"} << QStringList{};
    QTest::newRow("delete item 2 of 4")
        << Deep << QStringList{"A", "B", "C", "D"} << 1 << false
        << QStringList{"del %1hlp#0#2#2*", "ren %1hlp#0#2#3* hlp#0#2#2*", "ren %1hlp#0#2#4* hlp#0#2#3*"}
        << QStringList{"A", "C", "D"};
    QTest::newRow("delete the last item") << Root << QStringList{"A", "B", "C"} << 2 << false
                                          << QStringList{"del %1hlp#0#3*"} << QStringList{"A", "B"};
    QTest::newRow("delete a blank title") << Root << QStringList{"A", "", "C"} << 1 << false
                                          << QStringList{"del %1hlp#0#2*", "ren %1hlp#0#3* hlp#0#2*"}
                                          << QStringList{"A", "C"};
    QTest::newRow("insert before 2 of 3")
        << Deep << QStringList{"A", "B", "C"} << 1 << true
        << QStringList{"ren %1hlp#0#2#3* hlp#0#2#4*", "ren %1hlp#0#2#2* hlp#0#2#3*"}
        << QStringList{"A", "New item", "B", "C"};
    QTest::newRow("insert before 1")
        << Root << QStringList{"A", "B", "C"} << 0 << true
        << QStringList{"ren %1hlp#0#3* hlp#0#4*", "ren %1hlp#0#2* hlp#0#3*", "ren %1hlp#0#1* hlp#0#2*"}
        << QStringList{"New item", "A", "B", "C"};
}

// With a starter that runs nothing: what lands in ren.bat, the index file and
// the list, and how the starter is started.
void TestAuthoringItems::batchText()
{
    QFETCH(QString, key);
    QFETCH(QStringList, titles);
    QFETCH(int, row);
    QFETCH(bool, insert);
    QFETCH(QStringList, batch);
    QFETCH(QStringList, after);

    AppFolder app;
    app.put(QStringLiteral("ren.pif"), RecordingPif);
    makeExecutable(app.file(QStringLiteral("ren.pif")));
    putInterpreter(app);
    if (key == Root) {
        // Stored from the editor: no line break after the last title.
        app.put(QStringLiteral("demo/hlp#0i"), titles.join(QStringLiteral("\r\n")).toLatin1());
    } else {
        app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
        app.put(QStringLiteral("demo/hlp#0#2i"), titles.join(QStringLiteral("\r\n")).toLatin1());
    }
    app.put(QStringLiteral("demo/") + key + QStringLiteral("#1h"), "first");
    auto form = startAtList(app, key);
    QVERIFY(form);
    QCOMPARE(itemsOf(form->ListBox2), titles);
    const Files nodesBefore = snapshot(app.file(QStringLiteral("demo")));

    pick(form->ListBox2, row);
    QCOMPARE(form->SelectedKey, key + QLatin1Char('#') + QString::number(row + 1));
    const QString caption = form->windowTitle();
    ScriptedDialogs dialogs;
    if (!insert)
        dialogs.answer(mrYes);
    click(insert ? form->Button9 : form->Button8);

    QCOMPARE(asked(dialogs), insert ? QStringList{} : QStringList{DeleteAny});
    QVERIFY(insert || dialogs.calls().first().buttons == TMsgDlgButtons({mbYes, mbNo}));
    QVERIFY(insert || dialogs.calls().first().type == mtWarning);

    const QString projectDir = app.dir + QStringLiteral("demo/");
    QStringList lines;
    for (const QString &line : batch)
        lines << line.arg(projectDir);
    QCOMPARE(app.read(QStringLiteral("ren.bat")), crlfEach(lines));
    QCOMPARE(app.read(QStringLiteral("demo/") + key + QLatin1Char('i')), crlfEach(after));
    QCOMPARE(itemsOf(form->ListBox2), after);

    // The starter runs in the program's folder; the batch has not touched the
    // tree, whose deleted files went to the holding folder of the app folder.
    QTRY_VERIFY(app.exists(QStringLiteral("ren.ran")));
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(app.read(QStringLiteral("ren.ran")).split('\n').first()))
                 .canonicalFilePath(),
             QFileInfo(app.dir).canonicalFilePath());
    // The hidden editor holds the batch's lines once the batch has ended.
    QTRY_COMPARE(form->Memo4->toPlainText(), lines.join(QLatin1Char('\n')));
    Files nodesAfter = snapshot(app.file(QStringLiteral("demo")));
    nodesAfter.remove(key + QLatin1Char('i'));
    Files unchanged = nodesBefore;
    unchanged.remove(key + QLatin1Char('i'));
    const QString deleted = key + QLatin1Char('#') + QString::number(row + 1);
    Files keptAside;
    if (!insert)
        for (const QString &name : nodesBefore.keys())
            if (name.startsWith(deleted + QLatin1Char('#')) || name == deleted + QLatin1Char('h') ||
                name == deleted + QLatin1Char('i'))
                keptAside.insert(name, unchanged.take(name));
    QCOMPARE(nodesAfter, unchanged);
    Files kept;
    const Files trash = snapshot(app.file(QStringLiteral(".trash")));
    for (auto it = trash.cbegin(); it != trash.cend(); ++it)
        if (!it.key().endsWith(QLatin1Char('/')))
            kept.insert(it.key().section(QLatin1Char('/'), -1), it.value());
    QCOMPARE(kept, keptAside);

    // The rest of the window as the command leaves it.
    QCOMPARE(form->SelectedKey, key + QLatin1Char('#'));
    QCOMPARE(form->ListBox2->itemIndex(), -1);
    QVERIFY(form->Button8->isVisible() && form->Button9->isVisible());
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, key);
    QCOMPARE(form->windowTitle(), caption);
    QVERIFY(!form->Button5->isEnabled());
}

void TestAuthoringItems::confirmation_data()
{
    QTest::addColumn<QString>("fileOfItem"); // the selected item's node file: "", "h" or "i"
    QTest::addColumn<bool>("goneBeforeDelete"); // that file removed between selection and Delete
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");

    QTest::newRow("final item, Yes") << "h" << false << int(mrYes) << DeleteAny;
    QTest::newRow("item without file, Yes") << "" << false << int(mrYes) << DeleteAny;
    QTest::newRow("index item, Yes") << "i" << false << int(mrYes) << DeleteIndex;
    QTest::newRow("index item gone since selection, Yes") << "i" << true << int(mrYes) << DeleteIndex;
    QTest::newRow("index item, No") << "i" << false << int(mrNo) << DeleteIndex;
    QTest::newRow("final item, No") << "h" << false << int(mrNo) << DeleteAny;
    QTest::newRow("index item, closed") << "i" << false << int(mrCancel) << DeleteIndex;
}

// The question follows what was found when the item was selected; any answer
// but Yes changes nothing.
void TestAuthoringItems::confirmation()
{
    QFETCH(QString, fileOfItem);
    QFETCH(bool, goneBeforeDelete);
    QFETCH(int, answer);
    QFETCH(QString, question);

    AppFolder app;
    app.put(QStringLiteral("ren.pif"), RecordingPif);
    makeExecutable(app.file(QStringLiteral("ren.pif")));
    putInterpreter(app);
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB\r\nC");
    if (!fileOfItem.isEmpty())
        app.put(QStringLiteral("demo/hlp#0#2") + fileOfItem, "B's node");
    auto form = startAtList(app, Root);
    QVERIFY(form);
    pick(form->ListBox2, 1);
    QCOMPARE(form->windowTitle(), fileOfItem == QLatin1String("i") ? QStringLiteral("index")
                                                                   : QStringLiteral("final"));
    if (goneBeforeDelete)
        QVERIFY(QFile::remove(app.file(QStringLiteral("demo/hlp#0#2i"))));
    const Files before = snapshot(app.dir);

    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    click(form->Button8);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().msg, question);
    QCOMPARE(dialogs.calls().first().type, mtWarning);
    QVERIFY(dialogs.calls().first().buttons == TMsgDlgButtons({mbYes, mbNo}));

    if (answer == mrYes) {
        QCOMPARE(itemsOf(form->ListBox2), (QStringList{"A", "C"}));
        QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), QByteArray("A\r\nC\r\n"));
        QVERIFY(app.exists(QStringLiteral("ren.bat")));
        return;
    }
    QCOMPARE(snapshot(app.dir), before);
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"A", "B", "C"}));
    QCOMPARE(form->ListBox2->itemIndex(), 1);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#2"));
}

void TestAuthoringItems::withoutSelectionNothingHappens_data()
{
    QTest::addColumn<QString>("before"); // what happened since an item was last selected
    QTest::newRow("list loaded again") << "reload";
    QTest::newRow("after a delete") << "delete";
    QTest::newRow("after an insert") << "insert";
}

// The buttons stay shown, but with no item selected since the list was loaded
// or changed neither command asks anything or touches a file.
void TestAuthoringItems::withoutSelectionNothingHappens()
{
    QFETCH(QString, before);

    AppFolder app;
    app.put(QStringLiteral("ren.pif"), RecordingPif);
    makeExecutable(app.file(QStringLiteral("ren.pif")));
    putInterpreter(app);
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB\r\nC");
    app.put(QStringLiteral("demo/hlp#0#1h"), "A's text");
    auto form = startAtList(app, Root);
    QVERIFY(form);
    pick(form->ListBox2, 1);
    {
        ScriptedDialogs dialogs;
        dialogs.answer(mrYes);
        if (before == QLatin1String("reload")) {
            // Open leaves the buttons as they are; Next shows the list anew.
            form->Open1->trigger();
            const QList<int> demo = findRows(form->ListBox1, QStringLiteral("demo"));
            QCOMPARE(demo.size(), 1);
            openItem(form->ListBox1, demo.first());
            click(form->Button2);
            QVERIFY(listShown(*form));
        } else {
            click(before == QLatin1String("delete") ? form->Button8 : form->Button9);
            QTRY_VERIFY(app.exists(QStringLiteral("ren.ran")));
            QVERIFY(QFile::remove(app.file(QStringLiteral("ren.ran"))));
        }
    }
    QVERIFY(form->Button8->isVisible() && form->Button9->isVisible());
    QCOMPARE(form->ListBox2->itemIndex(), -1);

    const Files filesBefore = snapshot(app.dir);
    const QStringList items = itemsOf(form->ListBox2);
    const QString selectedKey = form->SelectedKey;
    ScriptedDialogs dialogs;
    dialogs.answer(mrYes);
    click(form->Button8);
    click(form->Button9);
    QCOMPARE(dialogs.calls().size(), 0);
    QCOMPARE(itemsOf(form->ListBox2), items);
    QCOMPARE(form->SelectedKey, selectedKey);
    QCOMPARE(snapshot(app.dir), filesBefore);
    QVERIFY(!app.exists(QStringLiteral("ren.ran")));

    // Selecting an item again makes them act.
    pick(form->ListBox2, 0);
    click(form->Button9);
    QCOMPARE(itemsOf(form->ListBox2).first(), QStringLiteral("New item"));
    QCOMPARE(itemsOf(form->ListBox2).size(), items.size() + 1);
}

void TestAuthoringItems::endToEnd_data()
{
    QTest::addColumn<QString>("appFolder"); // below the temporary folder
    QTest::newRow("plain path") << "app";
    QTest::newRow("path with blanks") << "my app folder";
}

// The real starter and interpreter on a twelve-item index with subtrees two
// levels deep: after each command and its batch, the project folder holds
// exactly the renumbered tree, and every title still leads to its own text.
void TestAuthoringItems::endToEnd()
{
    QFETCH(QString, appFolder);

    AppFolder app(false);
    titletree::placeAt(app, appFolder);
    titletree::stageRenumbering(app);

    // Titles name their item; each node file's bytes name the file.
    QStringList titles;
    for (int i = 1; i <= 12; ++i)
        titles << QStringLiteral("Title %1").arg(i);
    const QStringList nodes = {
        "hlp#0#1i", "hlp#0#1#1h", "hlp#0#1#2i", "hlp#0#1#2#1h", "hlp#0#1#2#2h", "hlp#0#2h",
        "hlp#0#3i", "hlp#0#3#1h", "hlp#0#3#2i", "hlp#0#3#2#1h", "hlp#0#5h", "hlp#0#6h", "hlp#0#7i",
        "hlp#0#7#1h", "hlp#0#8h", "hlp#0#9h", "hlp#0#10i", "hlp#0#10#1i", "hlp#0#10#1#1h", "hlp#0#10#2h",
        "hlp#0#11h", "hlp#0#12i", "hlp#0#12#1h", "hlp#0#12#1#3h"};
    app.put(QStringLiteral("demo/hlp#0i"), titles.join(QStringLiteral("\r\n")).toLatin1());
    for (const QString &node : nodes)
        app.put(QStringLiteral("demo/") + node, "text of " + node.toLatin1() + "\r\n");

    auto form = startAtList(app, Root);
    QVERIFY(form);
    const QString project = app.file(QStringLiteral("demo"));
    Files expected = snapshot(project);
    expected.insert(QStringLiteral("hlp#0i"), crlfEach(titles));

    struct Step {
        bool insert;
        int item;
    };
    const Step steps[] = {{false, 3}, {false, 1}, {true, 10}, {true, 1}};
    for (const Step &step : steps) {
        const QString what = QStringLiteral("%1 item %2").arg(step.insert ? "insert before" : "delete").arg(step.item);
        pick(form->ListBox2, step.item - 1);
        ScriptedDialogs dialogs;
        if (!step.insert)
            dialogs.answer(mrYes);
        click(step.insert ? form->Button9 : form->Button8);
        QVERIFY2(dialogs.pending() == 0 && dialogs.unexpected() == 0, qPrintable(what));
        if (step.insert)
            titles.insert(step.item - 1, QStringLiteral("New item"));
        else
            titles.removeAt(step.item - 1);
        expected = step.insert ? treemodel::afterInsert(expected, Root, step.item)
                               : treemodel::afterDelete(expected, Root, step.item);
        expected.insert(Root + QLatin1Char('i'), crlfEach(titles));

        form->waitForBatch();
        QVERIFY(form->isEnabled());
        QCOMPARE(snapshot(project), expected);
        QCOMPARE(itemsOf(form->ListBox2), titles);
        QCOMPARE(dialogs.calls().size(), step.insert ? 0 : 1);
    }
    // Nothing else in the program's folder.
    QCOMPARE(QDir(app.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name),
             (QStringList{".open", ".ren.lock", ".trash", "batchrun", "demo", "quorvel2", "ren.bat", "ren.log",
                          "ren.pif"}));
    QVERIFY(app.read(QStringLiteral("ren.log")).startsWith("result: 0 of "));

    // Every title leads to its own text: "Title n" to the files written for item n.
    for (int row = 0; row < titles.size(); ++row) {
        const QString key = Root + QLatin1Char('#') + QString::number(row + 1);
        if (titles[row] == QLatin1String("New item")) {
            QVERIFY(!QFileInfo::exists(project + QLatin1Char('/') + key + QLatin1Char('h')));
            QVERIFY(!QFileInfo::exists(project + QLatin1Char('/') + key + QLatin1Char('i')));
            continue;
        }
        const QString original = Root + QLatin1Char('#') + titles[row].mid(6);
        for (const QString &type : {QStringLiteral("h"), QStringLiteral("i")}) {
            const QString file = project + QLatin1Char('/') + key + type;
            if (QFileInfo::exists(file))
                QCOMPARE(testfiles::read(file), "text of " + (original + type).toLatin1() + "\r\n");
        }
    }
}

// A command that reads the tree while the batch still runs waits for it with
// the window disabled, then reads the renumbered tree.
void TestAuthoringItems::laterCommandsWaitForBatch()
{
    AppFolder app;
    // Held, then renames as the batch would.
    const HeldBatches held(app, "cd demo && mv 'hlp#0#2h' 'hlp#0#1h'\n"
                                "echo 'result: 0 of 1 lines failed' > ../ren.log\n");
    putInterpreter(app);
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB");
    app.put(QStringLiteral("demo/hlp#0#1h"), "A's text");
    app.put(QStringLiteral("demo/hlp#0#2h"), "B's text");
    auto form = startAtList(app, Root);
    QVERIFY(form);

    pick(form->ListBox2, 0);
    QVERIFY(QFile::remove(app.file(QStringLiteral("demo/hlp#0#1h")))); // as "del" would
    ScriptedDialogs dialogs;
    dialogs.answer(mrYes);
    click(form->Button8);
    QCOMPARE(itemsOf(form->ListBox2), QStringList{"B"});
    // The command has returned while the batch is held.
    QVERIFY(form->isEnabled());
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0#1h")));

    // Looks in on the window while it waits, then lets the batch go.
    bool disabledWhileWaiting = false;
    bool heldWhileWaiting = false;
    const int beeps = platform::beepCount();
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        if (form->isEnabled() && ++ticks < 500)
            return;
        probe.stop();
        disabledWhileWaiting = !form->isEnabled();
        heldWhileWaiting = !app.exists(QStringLiteral("demo/hlp#0#1h"));
        // Back to the root now would reload it half renumbered; it must not run.
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        held.open();
    });
    probe.start(10);
    openItem(form->ListBox2, 0);

    QVERIFY(disabledWhileWaiting);
    QVERIFY(heldWhileWaiting);
    QCOMPARE(platform::beepCount(), beeps);
    QVERIFY(form->isEnabled());
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
    QCOMPARE(form->editorText(), QStringLiteral("B's text"));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), QByteArray("B\r\n"));
    QCOMPARE(dialogs.calls().size(), 1);
}

void TestAuthoringItems::missingStarter_data()
{
    QTest::addColumn<bool>("insert");
    QTest::newRow("delete") << false;
    QTest::newRow("insert") << true;
}

// Without ren.pif the launcher's message is shown, and nothing has changed:
// neither the list, nor the index file, nor any node file; no ren.bat.
void TestAuthoringItems::missingStarter()
{
    QFETCH(bool, insert);

    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB\r\nC\r\nD");
    app.put(QStringLiteral("demo/hlp#0#2h"), "B's text");
    app.put(QStringLiteral("demo/hlp#0#3i"), "C1");
    app.put(QStringLiteral("demo/hlp#0#3#1h"), "C1's text");
    app.put(QStringLiteral("demo/hlp#0#4h"), "D's text");
    auto form = startAtList(app, Root);
    QVERIFY(form);
    const Files nodes = snapshot(app.file(QStringLiteral("demo")));

    pick(form->ListBox2, 1);
    ScriptedDialogs dialogs;
    dialogs.answer(mrOk);
    click(insert ? form->Button9 : form->Button8);

    QCOMPARE(dialogs.pending(), 0);
    // Delete is refused before it asks.
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall report = dialogs.calls().last();
    QVERIFY2(report.msg.startsWith(QStringLiteral("File was not found")), qPrintable(report.msg));
    QCOMPARE(report.type, mtError);
    QVERIFY(report.buttons == TMsgDlgButtons({mbOK}));

    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"A", "B", "C", "D"}));
    QCOMPARE(snapshot(app.file(QStringLiteral("demo"))), nodes);
    QVERIFY(!app.exists(QStringLiteral("ren.bat")));

    // The program goes on; the titles lead to their own files.
    openItem(form->ListBox2, 2);
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QStringLiteral("C1"));
}

FENNICK_TEST_MAIN(TestAuthoringItems)
#include "tst_authoring_items.moc"
