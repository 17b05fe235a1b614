// Titles and their pages move together: Save of an index whose titles moved
// (asked, Yes, No, Cancel, through Save, Next, New, Open and Exit), and Move Up
// and Move Down in the item list (keys and the list's menu), end to end with
// the real ren.pif and interpreter on a list of twelve titles with nested
// subtrees. Afterwards every title opens its own node, byte for byte, and
// helptool's check finds nothing but new titles without nodes.
#include "../batch/treemodel.h"
#include "driving.h"
#include "titletree.h"

#include "helptool/helpcheck.h"
#include "platform/appenv.h"
#include "testmain.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <functional>

using namespace drive;

namespace {

using treemodel::Files;

const QString Root = QStringLiteral("hlp#0");
const QString Project = QStringLiteral("demo/");

QByteArray crlfEach(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

QStringList twelve()
{
    QStringList titles;
    for (int m = 1; m <= 12; ++m)
        titles << QStringLiteral("Title %1").arg(m);
    return titles;
}

// Every third item an index two levels deep, the others pages; every file's
// bytes its own.
Files twelveNodes()
{
    Files files;
    for (int m = 1; m <= 12; ++m) {
        const QString k = Root + QLatin1Char('#') + QString::number(m);
        const QByteArray n = QByteArray::number(m);
        if (m % 3 != 0) {
            files.insert(k + QLatin1Char('h'), "Page of title " + n + "\r\n\xe9");
            continue;
        }
        files.insert(k + QLatin1Char('i'), "Sub " + n + ".1\r\nSub " + n + ".2");
        files.insert(k + QStringLiteral("#1h"), "Page of sub " + n + ".1");
        files.insert(k + QStringLiteral("#2i"), "Leaf " + n);
        files.insert(k + QStringLiteral("#2#1h"), "Page of leaf " + n);
    }
    return files;
}

// An app folder with the staged ren.pif and interpreter, and a demo project
// whose root lists titles, with nodes.
void stage(AppFolder &app, const QStringList &titles, const Files &nodes)
{
    titletree::stageRenumbering(app);
    // Stored from the editor: no line break after the last title.
    app.put(Project + QStringLiteral("hlp#0i"), titles.join(QStringLiteral("\r\n")).toLatin1());
    QVERIFY(treemodel::plant(app.file(Project), nodes));
}

Files nodeFiles(const AppFolder &app)
{
    Files files = treemodel::snapshot(app.file(Project));
    files.remove(QStringLiteral("quorvel2"));
    return files;
}

// The titles' new numbers, as Save matches them: each title of before found
// in after by its text (the titles here are all different).
QList<int> movesOf(const QStringList &before, const QStringList &after)
{
    QList<int> to;
    for (const QString &t : before)
        to << int(after.indexOf(t)) + 1;
    return to;
}

// Every title of the root opens, byte for byte, the node that its title had
// before (titles absent from before: no node), and helptool's check reports
// nothing but those new titles.
void checkTitlesOpenTheirNodes(const AppFolder &app, const QStringList &before, const Files &nodesBefore,
                               const QStringList &titles)
{
    QStringList missing;
    for (int j = 1; j <= titles.size(); ++j) {
        const QString key = Root + QLatin1Char('#') + QString::number(j);
        const int m = int(before.indexOf(titles[j - 1])) + 1;
        for (const QString &type : {QStringLiteral("h"), QStringLiteral("i")}) {
            const QString file = app.file(Project + key + type);
            if (m == 0) {
                QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
                continue;
            }
            const QString original = Root + QLatin1Char('#') + QString::number(m) + type;
            QCOMPARE(QFileInfo::exists(file), nodesBefore.contains(original));
            if (nodesBefore.contains(original))
                QCOMPARE(app.read(Project + key + type), nodesBefore.value(original));
        }
        if (m == 0)
            missing << QStringLiteral("%1: the title \"%2\" has no node file; the reader sees \"Topic not found\"")
                           .arg(key, titles[j - 1]);
    }
    const helpcheck::Result check = helpcheck::check(app.file(Project));
    QCOMPARE(check.lines, missing);
}

// What a right click on a row sends: the press, the request for a context
// menu (which the window system makes of it), the release.
void rightClick(QAbstractItemView *list, int row)
{
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &menu);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

const QString MovedQuestion = QStringLiteral("Titles of this index have moved. Move their pages with them?");

} // namespace

class TestAuthoringMoves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { platform::clearEndRequestForTesting(); }

    void saveWithMovedTitles_data();
    void saveWithMovedTitles();
    void nextThroughTheTree_data();
    void nextThroughTheTree();
    void cancelledSaveStopsTheCommand_data();
    void cancelledSaveStopsTheCommand();
    void moveItem_data();
    void moveItem();
    void listMenu();
    void moveWithoutSelection();
    void undoPutsEverythingBack_data();
    void undoPutsEverythingBack();
    void undoRefusedAfterAnotherWindow();

private:
    // The root's list of twelve, from a fresh start.
    std::unique_ptr<TForm1> startAtList(AppFolder &app);
};

void TestAuthoringMoves::initTestCase()
{
#ifdef REAL_WINDOW
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
#endif
    // The launcher looks beside the test executables first.
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ren.pif")),
             "a stray ren.pif lies beside the test executables");
}

std::unique_ptr<TForm1> TestAuthoringMoves::startAtList(AppFolder &app)
{
    auto form = app.start();
    ScriptedDialogs none;
    click(form->Button2); // the root is an index: its list
    if (!none.calls().isEmpty() || form->CurrentKey != Root || !listShown(*form))
        return nullptr;
    return form;
}

void TestAuthoringMoves::saveWithMovedTitles_data()
{
    QTest::addColumn<QStringList>("after"); // the root's titles as typed
    QTest::addColumn<int>("answer");        // to the question, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QList<int>>("first"); // titles the author moved, named first

    const QStringList t = twelve();
    auto moved = [&t](int from, int to) {
        QStringList a = t;
        a.move(from - 1, to - 1);
        return a;
    };
    QStringList inserted = t;
    inserted.insert(5, QStringLiteral("Fresh"));
    QStringList removed = t;
    removed.removeAt(3);
    QStringList mixed = t;
    mixed.removeAt(1);
    mixed.move(10, 4);
    mixed.insert(0, QStringLiteral("Fresh"));
    QStringList renamed = t;
    renamed[4] = QStringLiteral("Title five");
    QStringList appended = t;
    appended << QStringLiteral("Fresh");

    for (const auto &[name, answer] : {std::pair{"Yes", int(mrYes)}, std::pair{"No", int(mrNo)}}) {
        QTest::addRow("reorder: 3 to 10, %s", name) << moved(3, 10) << answer << true << QList<int>{3};
        QTest::addRow("reorder: 12 to 2, %s", name) << moved(12, 2) << answer << true << QList<int>{12};
        // Either explains it: the earlier title is taken as moved down.
        QTest::addRow("reorder: 10 to 9, %s", name) << moved(10, 9) << answer << true << QList<int>{9};
        QTest::addRow("insert in the middle, %s", name) << inserted << answer << true << QList<int>{};
        QTest::addRow("remove in the middle, %s", name) << removed << answer << true << QList<int>{};
        QTest::addRow("remove, move, insert, %s", name) << mixed << answer << true << QList<int>{12};
    }
    QTest::newRow("rename in place: no question") << renamed << -1 << false << QList<int>{};
    QTest::newRow("append: no question") << appended << -1 << false << QList<int>{};
}

// The root's index edited in the editor and saved: Yes moves the pages with
// their titles; No saves the titles alone, every node file where it was.
void TestAuthoringMoves::saveWithMovedTitles()
{
    QFETCH(QStringList, after);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QList<int>, first);

    AppFolder app;
    const QStringList before = twelve();
    stage(app, before, twelveNodes());
    auto form = app.start();
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), before.join(QLatin1Char('\n')));
    const Files nodesBefore = nodeFiles(app);

    form->Memo2->selectAll();
    form->Memo2->insertPlainText(after.join(QLatin1Char('\n')));
    QVERIFY(form->Button5->isEnabled());
    ScriptedDialogs dialogs;
    if (asked)
        dialogs.answer(answer);
    click(form->Button5);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), asked ? 1 : 0);
    const QByteArray typed = after.join(QStringLiteral("\r\n")).toLatin1();
    QCOMPARE(app.read(Project + QStringLiteral("hlp#0i")), typed);
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(form->editorText(), after.join(QLatin1Char('\n')));
    form->waitForBatch();

    if (asked) {
        const MessageDlgCall &q = dialogs.calls().first();
        QVERIFY2(q.msg.startsWith(MovedQuestion), qPrintable(q.msg));
        QCOMPARE(q.type, mtConfirmation);
        QVERIFY(q.buttons == TMsgDlgButtons({mbYes, mbNo, mbCancel}));
        // It names what moves (the first eight: the titles the author moved
        // ahead of those that only shift) and what is deleted.
        QStringList moving, shifting, deleted;
        for (int m = 1; m <= before.size(); ++m) {
            const int to = int(after.indexOf(before[m - 1])) + 1;
            if (to == 0)
                deleted << QStringLiteral("\"%1\"").arg(before[m - 1]);
            else if (to != m)
                (first.contains(m) ? moving : shifting)
                    << QStringLiteral("\"%1\" (%2 to %3)").arg(before[m - 1]).arg(m).arg(to);
        }
        moving += shifting;
        QString moves = QStringLiteral("Pages that move with their titles: ") + moving.mid(0, 8).join(", ");
        if (moving.size() > 8)
            moves += QStringLiteral(" and %1 more").arg(moving.size() - 8);
        QVERIFY2(q.msg.contains(moves + QLatin1Char('.')), qPrintable(q.msg));
        QCOMPARE(q.msg.contains(QStringLiteral("deleted with their subtrees: ") + deleted.join(", ") + '.'),
                 !deleted.isEmpty());
    }
    if (!asked || answer == mrNo) {
        // As the index was written by hand: every node file stays at its number.
        Files expected = nodesBefore;
        expected.insert(QStringLiteral("hlp#0i"), typed);
        QCOMPARE(nodeFiles(app), expected);
        QVERIFY(!app.exists(QStringLiteral("ren.bat")));
        return;
    }
    const QList<int> to = movesOf(before, after);
    Files expected = treemodel::renumber(nodesBefore, Root, [&to](int m) { return to.value(m - 1); });
    expected.insert(QStringLiteral("hlp#0i"), typed);
    QCOMPARE(nodeFiles(app), expected);
    QVERIFY(app.read(QStringLiteral("ren.log")).startsWith("result: 0 of "));
    QCOMPARE(form->Memo4->toPlainText(), QString::fromUtf8(app.read(QStringLiteral("ren.bat"))).trimmed().replace(
                                              QStringLiteral("\r\n"), QStringLiteral("\n")));
    checkTitlesOpenTheirNodes(app, before, nodesBefore, after);
}

void TestAuthoringMoves::nextThroughTheTree_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("reorder C A B to A C B") << QStringList{"C", "A", "B"} << "A\nC\nB" << QStringList{"A", "C", "B"};
    QTest::newRow("Delta typed in as line 2")
        << QStringList{"Alpha", "Beta", "Gamma"} << "Alpha\nDelta\nBeta\nGamma"
        << QStringList{"Alpha", "Delta", "Beta", "Gamma"};
}

// The author's way: edit the root, Next, Yes to saving, Yes to moving the
// pages; then every title opens its own page in the editor.
void TestAuthoringMoves::nextThroughTheTree()
{
    QFETCH(QStringList, before);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);

    AppFolder app;
    Files nodes;
    for (int m = 1; m <= before.size(); ++m)
        nodes.insert(QStringLiteral("hlp#0#%1h").arg(m), "The page of " + before[m - 1].toLatin1());
    stage(app, before, nodes);
    auto form = app.start();
    form->Memo2->selectAll();
    form->Memo2->insertPlainText(typed);
    ScriptedDialogs dialogs;
    dialogs.answer(mrYes).answer(mrYes);
    click(form->Button2);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(asked(dialogs).first(), QStringLiteral("save?"));
    QVERIFY(dialogs.calls().last().msg.startsWith(MovedQuestion));
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), after);

    for (int row = 0; row < after.size(); ++row) {
        openItem(form->ListBox2, row);
        QVERIFY(editorShown(*form));
        QCOMPARE(form->editorText(),
                 before.contains(after[row]) ? QStringLiteral("The page of ") + after[row] : QString());
        // Back to the list (asks nothing: no changes). From a title without
        // a node, Back follows the type last found, the root's: its text.
        click(form->Button6);
        if (!before.contains(after[row])) {
            QVERIFY(editorShown(*form));
            click(form->Button2);
        }
        QVERIFY(listShown(*form));
    }
    QCOMPARE(dialogs.calls().size(), 2);
    checkTitlesOpenTheirNodes(app, before, nodes, after);
}

void TestAuthoringMoves::cancelledSaveStopsTheCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Save") << "save";
    QTest::newRow("Next") << "next";
    QTest::newRow("New") << "new";
    QTest::newRow("Open") << "open";
    QTest::newRow("Exit") << "exit";
}

// Cancel to the question writes nothing, keeps the changes in the editor
// and stops the command, as a Cancel of "Save changes?" does.
void TestAuthoringMoves::cancelledSaveStopsTheCommand()
{
    QFETCH(QString, command);

    AppFolder app;
    stage(app, twelve(), twelveNodes());
    auto form = app.start();
    const Files before = treemodel::snapshot(app.dir);
    form->Memo2->selectAll();
    QStringList after = twelve();
    after.swapItemsAt(0, 1);
    form->Memo2->insertPlainText(after.join(QLatin1Char('\n')));

    ScriptedDialogs dialogs;
    if (command != QLatin1String("save"))
        dialogs.answer(mrYes); // Save changes?
    dialogs.answer(mrCancel);
    if (command == QLatin1String("save"))
        click(form->Button5);
    else if (command == QLatin1String("next"))
        click(form->Button2);
    else if (command == QLatin1String("new"))
        form->New1->trigger();
    else if (command == QLatin1String("open"))
        form->Open1->trigger();
    else
        form->Exit1->trigger();

    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.unexpected(), 0);
    QVERIFY(dialogs.calls().last().msg.startsWith(MovedQuestion));
    QCOMPARE(treemodel::snapshot(app.dir), before);
    QVERIFY(editorShown(*form));
    QVERIFY(form->GroupBox3->isHidden() && form->GroupBox4->isHidden());
    QCOMPARE(form->CurrentKey, Root);
    QCOMPARE(form->editorText(), after.join(QLatin1Char('\n')));
    QVERIFY(form->Button5->isEnabled());
    QVERIFY(!platform::endRequested());
}

void TestAuthoringMoves::moveItem_data()
{
    QTest::addColumn<int>("row");    // selected, from 0
    QTest::addColumn<int>("step");   // -1 up, 1 down
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("byMenu"); // else Ctrl+Up / Ctrl+Down
    QTest::addColumn<int>("endRow");

    for (bool byMenu : {false, true}) {
        const char *how = byMenu ? "menu" : "keys";
        QTest::addRow("first, up: nothing (%s)", how) << 0 << -1 << 1 << byMenu << 0;
        QTest::addRow("first, down (%s)", how) << 0 << 1 << 1 << byMenu << 1;
        QTest::addRow("middle, up (%s)", how) << 5 << -1 << 1 << byMenu << 4;
        QTest::addRow("middle, down (%s)", how) << 5 << 1 << 1 << byMenu << 6;
        QTest::addRow("last, up (%s)", how) << 11 << -1 << 1 << byMenu << 10;
        QTest::addRow("last, down: nothing (%s)", how) << 11 << 1 << 1 << byMenu << 11;
        QTest::addRow("9 down to 10 (%s)", how) << 8 << 1 << 1 << byMenu << 9;
        QTest::addRow("10 up to 9 (%s)", how) << 9 << -1 << 1 << byMenu << 8;
    }
    QTest::newRow("8 down three times, across 10") << 7 << 1 << 3 << false << 10;
    QTest::newRow("12 up four times, across 9") << 11 << -1 << 4 << false << 7;
    QTest::newRow("first, up twice: nothing") << 0 << -1 << 2 << false << 0;
}

// The item and its subtree swap places with the neighbour; the selection
// follows it, and the next press moves it on.
void TestAuthoringMoves::moveItem()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(int, times);
    QFETCH(bool, byMenu);
    QFETCH(int, endRow);

    AppFolder app;
    const QStringList before = twelve();
    stage(app, before, twelveNodes());
    const Files nodesBefore = nodeFiles(app);
    auto form = startAtList(app);
    QVERIFY(form);
    // The keys act where the list has the focus, in the active window.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->ListBox2->scrollTo(form->ListBox2->model()->index(row, 0));
    selectItem(form->ListBox2, row);
    form->ListBox2->setFocus();
    QVERIFY(form->ListBox2->hasFocus());
    const QString caption = form->windowTitle();

    ScriptedDialogs dialogs;
    QStringList titles = before;
    int at = row;
    for (int i = 0; i < times; ++i) {
        if (byMenu) {
            rightClick(form->ListBox2, at);
            QTRY_VERIFY(form->ListMenu->isVisible());
            QAction *action = step < 0 ? form->MoveUp1 : form->MoveDown1;
            QCOMPARE(action->isEnabled(), at + step >= 0 && at + step < titles.size());
            if (action->isEnabled())
                QTest::mouseClick(form->ListMenu, Qt::LeftButton, {}, form->ListMenu->actionGeometry(action).center());
            else
                QTest::keyClick(form->ListMenu, Qt::Key_Escape);
            QTRY_VERIFY(!form->ListMenu->isVisible());
        } else {
            QTest::keyClick(form->ListBox2, step < 0 ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
        }
        if (at + step >= 0 && at + step < titles.size()) {
            titles.swapItemsAt(at, at + step);
            at += step;
        }
        QCOMPARE(itemsOf(form->ListBox2), titles);
        QCOMPARE(form->ListBox2->itemIndex(), at);
        QCOMPARE(form->ListBox2->currentRow(), at);
        QCOMPARE(form->SelectedKey, Root + QLatin1Char('#') + QString::number(at + 1));
    }
    QCOMPARE(at, endRow);
    QCOMPARE(dialogs.calls().size(), 0);
    QVERIFY(listShown(*form));
    QCOMPARE(form->windowTitle(), caption); // the same node, so the same kind
    form->waitForBatch();
    QVERIFY(form->isEnabled());

    if (titles == before) {
        QVERIFY(!app.exists(QStringLiteral("ren.bat")));
        QCOMPARE(nodeFiles(app), nodesBefore);
        return;
    }
    QCOMPARE(app.read(Project + QStringLiteral("hlp#0i")), crlfEach(titles));
    const QList<int> to = movesOf(before, titles);
    Files expected = treemodel::renumber(nodesBefore, Root, [&to](int m) { return to.value(m - 1); });
    expected.insert(QStringLiteral("hlp#0i"), crlfEach(titles));
    QCOMPARE(nodeFiles(app), expected);
    QVERIFY(app.read(QStringLiteral("ren.log")).startsWith("result: 0 of "));
    checkTitlesOpenTheirNodes(app, before, nodesBefore, titles);

    // The moved item opens its own node.
    openItem(form->ListBox2, at);
    const QString original = Root + QLatin1Char('#') + QString::number(row + 1);
    const QByteArray node = nodesBefore.value(original + QLatin1Char('h'), nodesBefore.value(original + QLatin1Char('i')));
    QCOMPARE(form->editorText(), QString::fromLatin1(node).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The list's menu: its entries, what is offered where, and Insert Item and
// Delete Item run the same commands as the buttons.
void TestAuthoringMoves::listMenu()
{
    AppFolder app;
    stage(app, twelve(), twelveNodes());
    auto form = startAtList(app);
    QVERIFY(form);
    QCOMPARE(form->ListMenu->objectName(), QStringLiteral("ListMenu"));
    QStringList entries;
    for (QAction *a : form->ListMenu->actions())
        entries << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(entries, (QStringList{"InsertItem1=Insert Item", "DeleteItem1=Delete Item", "MoveUp1=Move Up",
                                   "MoveDown1=Move Down", "=", "Undo1=Undo"}));
    QCOMPARE(form->Undo1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(form->MoveUp1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Up));
    QCOMPARE(form->MoveDown1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Down));

    auto openMenuAt = [&](int row) {
        selectItem(form->ListBox2, row);
        rightClick(form->ListBox2, row);
        QTRY_VERIFY(form->ListMenu->isVisible());
    };
    // A right click selects nothing: the menu is about the selected item,
    // wherever the click was, and the caption stays that item's.
    selectItem(form->ListBox2, 11);
    const QString caption = form->windowTitle();
    rightClick(form->ListBox2, 0);
    QTRY_VERIFY(form->ListMenu->isVisible());
    QCOMPARE(form->ListBox2->itemIndex(), 11);
    QCOMPARE(form->ListBox2->currentRow(), 11);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#12"));
    QCOMPARE(form->windowTitle(), caption);
    QVERIFY(form->MoveUp1->isEnabled() && !form->MoveDown1->isEnabled());
    QTest::keyClick(form->ListMenu, Qt::Key_Escape);
    QTRY_VERIFY(!form->ListMenu->isVisible());

    openMenuAt(0);
    QCOMPARE(form->ListBox2->itemIndex(), 0);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#1"));
    QVERIFY(form->InsertItem1->isEnabled() && form->DeleteItem1->isEnabled());
    QVERIFY(!form->MoveUp1->isEnabled() && form->MoveDown1->isEnabled());
    QTest::keyClick(form->ListMenu, Qt::Key_Escape);
    QTRY_VERIFY(!form->ListMenu->isVisible());
    // Closed, the keys work again on any row.
    QVERIFY(form->MoveUp1->isEnabled());

    openMenuAt(11);
    QVERIFY(form->MoveUp1->isEnabled() && !form->MoveDown1->isEnabled());
    QTest::mouseClick(form->ListMenu, Qt::LeftButton, {}, form->ListMenu->actionGeometry(form->InsertItem1).center());
    QTRY_VERIFY(!form->ListMenu->isVisible());
    QStringList titles = twelve();
    titles.insert(11, QStringLiteral("New item"));
    QCOMPARE(itemsOf(form->ListBox2), titles);
    form->waitForBatch();

    openMenuAt(3);
    ScriptedDialogs dialogs;
    dialogs.answer(mrYes);
    QTest::mouseClick(form->ListMenu, Qt::LeftButton, {}, form->ListMenu->actionGeometry(form->DeleteItem1).center());
    QTRY_VERIFY(!form->ListMenu->isVisible());
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().first().msg, QStringLiteral("Ok to delete this item?"));
    titles.removeAt(3);
    QCOMPARE(itemsOf(form->ListBox2), titles);
    form->waitForBatch();
    // Title 11 is number 10 now, and title 12 number 12 again, after the new item.
    QCOMPARE(app.read(Project + QStringLiteral("hlp#0#10h")), QByteArray("Page of title 11\r\n\xe9"));
    QVERIFY(!app.exists(Project + QStringLiteral("hlp#0#11h")) && !app.exists(Project + QStringLiteral("hlp#0#11i")));
    QCOMPARE(app.read(Project + QStringLiteral("hlp#0#12i")), QByteArray("Sub 12.1\r\nSub 12.2"));
    QVERIFY(!app.exists(Project + QStringLiteral("hlp#0#13i")));
}

// With no item chosen since the list was loaded, the keys and the menu move nothing.
void TestAuthoringMoves::moveWithoutSelection()
{
    AppFolder app;
    stage(app, twelve(), twelveNodes());
    auto form = startAtList(app);
    QVERIFY(form);
    const Files before = treemodel::snapshot(app.dir);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->ListBox2->setFocus();
    QVERIFY(form->ListBox2->hasFocus());
    QTest::keyClick(form->ListBox2, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(form->ListBox2, Qt::Key_Up, Qt::ControlModifier);
    form->MoveDown1->trigger();
    QCOMPARE(itemsOf(form->ListBox2), twelve());
    QCOMPARE(treemodel::snapshot(app.dir), before);
}

namespace {

// Picks an entry of the list's menu opened on row.
void fromMenu(TForm1 &form, int row, QAction *action)
{
    rightClick(form.ListBox2, row);
    QTRY_VERIFY(form.ListMenu->isVisible());
    QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    QTest::mouseClick(form.ListMenu, Qt::LeftButton, {}, form.ListMenu->actionGeometry(action).center());
    QTRY_VERIFY(!form.ListMenu->isVisible());
}

} // namespace

// A command on the list, then Undo (the list's menu, or Ctrl+Z in the list):
// every file of the project byte for byte as before, and the list as before.
void TestAuthoringMoves::undoPutsEverythingBack_data()
{
    QTest::addColumn<QString>("command"); // delete, insert, down
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("delete an index, Undo from the menu") << "delete" << 5 << false;
    QTest::newRow("delete an index, Ctrl+Z") << "delete" << 2 << true;
    QTest::newRow("insert, Ctrl+Z") << "insert" << 8 << true;
    QTest::newRow("move down across ten, Undo from the menu") << "down" << 8 << false;
    QTest::newRow("move down, Ctrl+Z") << "down" << 3 << true;
}

void TestAuthoringMoves::undoPutsEverythingBack()
{
    QFETCH(QString, command);
    QFETCH(int, row);
    QFETCH(bool, byKey);
    AppFolder app;
    stage(app, twelve(), twelveNodes());
    auto form = startAtList(app);
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const Files before = testfiles::snapshot(app.file(Project));
    QVERIFY(!form->Undo1->isEnabled());

    // A window whose menu was open is not active again here (offscreen): the
    // rows for the keys use the buttons and keys throughout.
    ScriptedDialogs dialogs;
    selectItem(form->ListBox2, row);
    if (command == QLatin1String("delete"))
        dialogs.answer(mrYes);
    if (!byKey) {
        fromMenu(*form, row, command == QLatin1String("delete")   ? form->DeleteItem1
                             : command == QLatin1String("insert") ? form->InsertItem1
                                                                  : form->MoveDown1);
    } else if (command == QLatin1String("down")) {
        form->ListBox2->setFocus();
        QTest::keyClick(form->ListBox2, Qt::Key_Down, Qt::ControlModifier);
    } else {
        click(command == QLatin1String("delete") ? form->Button8 : form->Button9);
    }
    form->waitForBatch();
    QVERIFY(testfiles::snapshot(app.file(Project)) != before);
    QVERIFY(itemsOf(form->ListBox2) != twelve());
    QVERIFY(form->Undo1->isEnabled());
    if (command == QLatin1String("delete")) {
        // The deleted subtree is kept in the app folder's holding folder.
        const QStringList times = QDir(app.file(QStringLiteral(".trash/demo"))).entryList(QDir::Dirs |
                                                                                         QDir::NoDotAndDotDot);
        QCOMPARE(times.size(), 1);
        const QString kept = app.file(QStringLiteral(".trash/demo/") + times.first());
        const QString item = Root + QLatin1Char('#') + QString::number(row + 1);
        QCOMPARE(QDir(kept).entryList(QDir::Files, QDir::Name),
                 (QStringList{item + "#1h", item + "#2#1h", item + "#2i", item + "i"}));
        QCOMPARE(testfiles::read(kept + QLatin1Char('/') + item + "#2#1h"), before.value(item + "#2#1h"));
    }

    if (byKey) {
        // The key works where the list has the focus.
        form->ListBox2->setFocus();
        QVERIFY(form->ListBox2->hasFocus());
        QTest::keyClick(form->ListBox2, Qt::Key_Z, Qt::ControlModifier);
    } else {
        fromMenu(*form, 0, form->Undo1);
    }
    form->waitForBatch();
    QCOMPARE(testfiles::snapshot(app.file(Project)), before);
    QCOMPARE(itemsOf(form->ListBox2), twelve());
    QVERIFY(!form->Undo1->isEnabled());
    QVERIFY(!QFileInfo::exists(app.file(QStringLiteral(".trash/demo"))));
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(dialogs.calls().size(), command == QLatin1String("delete") ? 1 : 0);

    // The list is the index's again: Delete goes on from it.
    selectItem(form->ListBox2, 0);
    dialogs.answer(mrYes);
    fromMenu(*form, 0, form->DeleteItem1);
    form->waitForBatch();
    QCOMPARE(itemsOf(form->ListBox2), twelve().mid(1));
}

// Another window changes the project after a Delete: Undo is refused with a
// message, nothing changes, and Undo is no longer offered.
void TestAuthoringMoves::undoRefusedAfterAnotherWindow()
{
    AppFolder app;
    stage(app, twelve(), twelveNodes());
    auto form = startAtList(app);
    QVERIFY(form);
    ScriptedDialogs dialogs;
    selectItem(form->ListBox2, 2);
    dialogs.answer(mrYes);
    fromMenu(*form, 2, form->DeleteItem1);
    form->waitForBatch();
    QVERIFY(form->Undo1->isEnabled());

    dialogs.answer(mrOk); // the second window warns that demo is open
    auto other = app.start();
    click(other->Button2);
    selectItem(other->ListBox2, 0);
    click(other->Button9); // Insert Item
    other->waitForBatch();
    other.reset();

    const Files now = testfiles::snapshot(app.tmp.path());
    dialogs.clear();
    dialogs.answer(mrOk);
    fromMenu(*form, 0, form->Undo1);
    form->waitForBatch();
    QCOMPARE(dialogs.calls().size(), 1);
    QVERIFY2(dialogs.calls().first().msg.startsWith(QStringLiteral("The last command cannot be undone")),
             qPrintable(dialogs.calls().first().msg));
    QVERIFY(dialogs.calls().first().msg.endsWith(QStringLiteral("Nothing was changed.")));
    QCOMPARE(testfiles::snapshot(app.tmp.path()), now);
    QVERIFY(!form->Undo1->isEnabled());
    // The list is shown as it now is.
    QCOMPARE(itemsOf(form->ListBox2).first(), QStringLiteral("New item"));
    QCOMPARE(dialogs.unexpected(), 0);
}

FENNICK_TEST_MAIN(TestAuthoringMoves)
#include "tst_authoring_moves.moc"
