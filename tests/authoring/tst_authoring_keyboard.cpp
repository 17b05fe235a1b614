// The keyboard beyond the mouse's commands, the window made larger and kept
// between runs, and where the author is in the tree. Built twice: offscreen,
// and in a real window (REAL_WINDOW) on an X server of its own.
#include "driving.h"
#include "titletree.h"

#include "common/renbatch.h"
#include "platform/appenv.h"
#include "platform/beep.h"
#include "platform/messagedialog.h"
#include "platform/windowplace.h"
#include "testmain.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>

using namespace drive;

namespace {

// Answers the next real message dialogs by typing keys into each, as a user
// does: one string of keys per dialog. Records their texts.
class KeyAnswers : public QObject {
public:
    explicit KeyAnswers(QStringList keys) : m_keys(std::move(keys))
    {
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            auto *dlg = qobject_cast<platform::MessageDialog *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || dlg == m_last || m_keys.isEmpty())
                return;
            m_last = dlg;
            if (auto *text = dlg->findChild<QLabel *>(QStringLiteral("text")))
                asked << text->text();
            QTest::keyClicks(dlg, m_keys.takeFirst());
            if (m_keys.isEmpty())
                poll->stop();
        });
        poll->start(20);
    }
    QStringList asked;

private:
    QStringList m_keys;
    QPointer<QWidget> m_last;
};

bool editorShownNow(const TForm1 &form)
{
    return form.GroupBox1->isVisible() && !form.GroupBox2->isVisible();
}

// Every control the window lays out, as the layout test lists them.
QMap<QString, QRect> geometries(const TForm1 &form)
{
    QMap<QString, QRect> out;
    for (const char *name : {"Label2", "GroupBox1", "Label4", "Memo2", "Button2", "Button6", "Button5", "GroupBox2",
                             "Label1", "ListBox2", "Label3", "Button4", "Button8", "Button9", "GroupBox3", "Label5",
                             "MaskEdit1", "Button1", "Button3", "GroupBox4", "Label6", "ListBox1", "Button7",
                             "GroupBox7", "Memo4", "DirectoryListBox1"}) {
        auto *w = form.findChild<QWidget *>(QLatin1String(name));
        out.insert(QLatin1String(name), w ? w->geometry() : QRect());
    }
    return out;
}

} // namespace

class TestAuthoringKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Each test starts from the described place.
    void init() { QFile::remove(platform::windowPlaceFile()); }
    void cleanup()
    {
        platform::clearEndRequestForTesting();
        QFile::remove(platform::windowPlaceFile());
    }

    void returnOpensSelectedTitle_data();
    void returnOpensSelectedTitle();
    void returnOpensSelectedProject();
    void menusFromKeyboard_data();
    void menusFromKeyboard();
    void letterAnswersSaveQuestion_data();
    void letterAnswersSaveQuestion();
    void onlyLeftButtonSelects_data();
    void onlyLeftButtonSelects();
    void tabLeavesEditor();
    void windowGrows();
    void placeKeptBetweenRuns_data();
    void placeKeptBetweenRuns();
    void placeOffScreenComesBack();
    void whereAmI();
    void undoKeepsPlace_data();
    void undoKeepsPlace();
    void undoWithNothingBeeps();
    void openByKeyboardFocusesEditor();

private:
    std::unique_ptr<TForm1> startActive(const AppFolder &app)
    {
        auto form = app.start();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            return nullptr;
        return form;
    }
};

void TestAuthoringKeyboard::initTestCase()
{
#ifdef REAL_WINDOW
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
#endif
    // The places go to the test's own configuration folder, not the user's.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    QVERIFY(platform::windowPlaceFile().startsWith(config + QLatin1Char('/')));
}

void TestAuthoringKeyboard::returnOpensSelectedTitle_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// Return on the selected title does what a double-click does; with nothing
// chosen since the list was loaded it opens nothing.
void TestAuthoringKeyboard::returnOpensSelectedTitle()
{
    QFETCH(int, key);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo\r\nThree");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Second page");
    ScriptedDialogs dialogs;
    auto form = startActive(app);
    QVERIFY(form);
    click(form->Button2); // the root is an index: its list
    QVERIFY(listShown(*form));
    form->ListBox2->setFocus();
    QTest::keyClick(form->ListBox2, Qt::Key(key));
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));

    QTest::keyClick(form->ListBox2, Qt::Key_Down); // the first title
    QTest::keyClick(form->ListBox2, Qt::Key_Down);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#2"));
    QTest::keyClick(form->ListBox2, Qt::Key(key));
    QVERIFY(editorShownNow(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#2"));
    QCOMPARE(form->editorText(), QStringLiteral("Second page"));
    QCOMPARE(dialogs.calls().size(), 0);
}

void TestAuthoringKeyboard::returnOpensSelectedProject()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Demo");
    app.put(QStringLiteral("guide/hlp#0h"), "Guide root");
    ScriptedDialogs dialogs;
    auto form = startActive(app);
    QVERIFY(form);
    form->Open1->trigger();
    QVERIFY(form->GroupBox4->isVisible());
    const QList<int> rows = findRows(form->ListBox1, QStringLiteral("guide"));
    QCOMPARE(rows.size(), 1);
    form->ListBox1->setFocus();
    form->ListBox1->setCurrentRow(rows.first());
    QTest::keyClick(form->ListBox1, Qt::Key_Return);
    QVERIFY(!form->GroupBox4->isVisible());
    QCOMPARE(form->ProjectDir, QStringLiteral("guide/"));
    QCOMPARE(form->editorText(), QStringLiteral("Guide root"));
}

void TestAuthoringKeyboard::menusFromKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << "Project1";
    QTest::newRow("Alt+P") << int(Qt::Key_P) << int(Qt::AltModifier) << "Project1";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier) << "Help1";
}

// The keys open the menus from the editor; the captions stay as described.
void TestAuthoringKeyboard::menusFromKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    AppFolder app;
    auto form = startActive(app);
    QVERIFY(form);
    form->Memo2->setFocus();
    auto *opened = form->findChild<QMenu *>(menu);
    QVERIFY(opened);
    QVERIFY(!opened->isVisible());
    QTest::keyClick(form->Memo2, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(opened->isVisible());
    QCOMPARE(form->editorText(), QString()); // nothing typed
    QTest::keyClick(opened, Qt::Key_Escape);
    QTRY_VERIFY(!opened->isVisible());
    const QList<QAction *> top = form->menuBar()->actions();
    QCOMPARE(top.at(0)->text(), QStringLiteral("Project"));
    QCOMPARE(top.at(1)->text(), QStringLiteral("Help"));
}

void TestAuthoringKeyboard::letterAnswersSaveQuestion_data()
{
    QTest::addColumn<QStringList>("keys"); // typed into each dialog
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("panel"); // the open-project panel shows
    const QString save = QStringLiteral("Save changes?");
    QTest::newRow("n") << QStringList{"n"} << QStringList{save} << false << true;
    QTest::newRow("N") << QStringList{"N"} << QStringList{save} << false << true;
    QTest::newRow("y, then y for a page")
        << QStringList{"y", "y"} << QStringList{save, QStringLiteral("Select YES if this is final text. Select NO if index.")} << true
        << true;
    QTest::newRow("x, then Escape") << QStringList{"x\x1b"} << QStringList{save} << false << false;
}

// In "Save changes?", a button's letter alone presses it; other letters do nothing.
void TestAuthoringKeyboard::letterAnswersSaveQuestion()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, asked);
    QFETCH(bool, saved);
    QFETCH(bool, panel);
    AppFolder app;
    auto form = startActive(app);
    QVERIFY(form);
    type(form->Memo2, QStringLiteral("Root text"));
    QVERIFY(form->Button5->isEnabled());
    KeyAnswers answers(keys);
    form->Open1->trigger();
    QCOMPARE(answers.asked, asked);
    QCOMPARE(form->GroupBox4->isVisible(), panel);
    QCOMPARE(app.exists(QStringLiteral("demo/hlp#0h")), saved);
    if (saved)
        QCOMPARE(app.read(QStringLiteral("demo/hlp#0h")), QByteArray("Root text"));
    if (!panel)
        QCOMPARE(form->editorText(), QStringLiteral("Root text"));
}

void TestAuthoringKeyboard::onlyLeftButtonSelects_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("selected"); // row selected before, -1 none
    QTest::newRow("right, none selected") << int(Qt::RightButton) << -1;
    QTest::newRow("right, another selected") << int(Qt::RightButton) << 2;
    QTest::newRow("middle, none selected") << int(Qt::MiddleButton) << -1;
    QTest::newRow("middle, another selected") << int(Qt::MiddleButton) << 2;
}

// A right or middle click (or double-click) on a title selects nothing: the
// caption and the buttons stay as they were.
void TestAuthoringKeyboard::onlyLeftButtonSelects()
{
    QFETCH(int, button);
    QFETCH(int, selected);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo\r\nThree");
    app.put(QStringLiteral("demo/hlp#0#1i"), "Sub");
    app.put(QStringLiteral("demo/hlp#0#3h"), "Third page");
    ScriptedDialogs dialogs;
    auto form = startActive(app);
    QVERIFY(form);
    click(form->Button2);
    QVERIFY(listShown(*form));
    if (selected >= 0)
        selectItem(form->ListBox2, selected);
    const QString caption = form->windowTitle();
    const QString key = form->SelectedKey;
    const bool buttons = form->Button8->isVisible();
    const QPoint at = itemCentre(form->ListBox2, 0);
    const auto b = Qt::MouseButton(button);
    if (b == Qt::RightButton)
        form->ListBox2->setContextMenuPolicy(Qt::NoContextMenu); // the menu is not under test here
    QTest::mousePress(form->ListBox2->viewport(), b, {}, at);
    QTest::mouseRelease(form->ListBox2->viewport(), b, {}, at);
    QTest::mouseDClick(form->ListBox2->viewport(), b, {}, at);
    QTest::mouseRelease(form->ListBox2->viewport(), b, {}, at);
    QCOMPARE(form->ListBox2->itemIndex(), selected);
    QCOMPARE(form->ListBox2->currentRow(), selected);
    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(form->SelectedKey, key);
    QCOMPARE(form->Button8->isVisible(), buttons);
    QVERIFY(listShown(*form));
    QCOMPARE(dialogs.calls().size(), 0);
}

// Tab leaves the editor for the next control; Ctrl+Tab types a tab.
void TestAuthoringKeyboard::tabLeavesEditor()
{
    AppFolder app;
    auto form = startActive(app);
    QVERIFY(form);
    form->Memo2->setFocus();
    QTest::keyClicks(form->Memo2, QStringLiteral("a"));
    QTest::keyClick(form->Memo2, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(form->Memo2, QStringLiteral("b"));
    QCOMPARE(form->editorText(), QStringLiteral("a\tb"));
    QVERIFY(form->Button5->isEnabled());
    QTest::keyClick(form->Memo2, Qt::Key_Tab);
    QCOMPARE(form->editorText(), QStringLiteral("a\tb"));
    QVERIFY(!form->Memo2->hasFocus());
    QCOMPARE(QApplication::focusWidget(), form->Button2);
}

// Larger than described, the editor and the lists grow and the buttons keep
// their distance to the frame's bottom; back at the described size every
// control is where it was.
void TestAuthoringKeyboard::windowGrows()
{
    AppFolder app;
    auto form = app.start();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->size(), QSize(386, 334));
    const QMap<QString, QRect> described = geometries(*form);
    auto toBottom = [&](QWidget *w) { return form->height() - w->mapTo(form.get(), QPoint(0, w->height())).y(); };
    auto toLeft = [&](QWidget *w) { return w->mapTo(form.get(), QPoint(0, 0)).x(); };
    QList<QWidget *> buttons{form->Button2, form->Button6, form->Button5, form->Button4,
                             form->Button8, form->Button9, form->Button7, form->Label3};
    QList<int> bottoms, lefts;
    for (QWidget *b : buttons) {
        bottoms << toBottom(b);
        lefts << toLeft(b);
    }

    form->resize(900, 700);
    QTRY_COMPARE(form->size(), QSize(900, 700));
    const QSize extra(514, 366);
    for (const char *name : {"GroupBox1", "Memo2", "GroupBox2", "ListBox2"}) {
        auto *w = form->findChild<QWidget *>(QLatin1String(name));
        QCOMPARE(w->pos(), described.value(QLatin1String(name)).topLeft());
        QCOMPARE(w->size(), described.value(QLatin1String(name)).size() + extra);
    }
    QCOMPARE(form->ListBox1->size(), described.value(QStringLiteral("ListBox1")).size() + QSize(0, extra.height()));
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(toBottom(buttons[i]), bottoms[i]);
        QCOMPARE(toLeft(buttons[i]), lefts[i]);
        QCOMPARE(buttons[i]->size(), described.value(buttons[i]->objectName()).size());
    }
    // The frames still cover each other: the view shown hides the one below.
    QCOMPARE(form->GroupBox2->geometry().bottom() - form->GroupBox1->geometry().bottom(),
             described.value("GroupBox2").bottom() - described.value("GroupBox1").bottom());
    // Fixed at the top left: the label, the headings, the new-project panel.
    for (const char *name : {"Label2", "Label4", "Label1", "GroupBox3", "MaskEdit1"})
        QCOMPARE(form->findChild<QWidget *>(QLatin1String(name))->pos(), described.value(QLatin1String(name)).topLeft());

    form->resize(386, 334);
    QTRY_COMPARE(form->size(), QSize(386, 334));
    QCOMPARE(geometries(*form), described);
    // Smaller than described, nothing moves either.
    form->resize(300, 250);
    QTRY_COMPARE(form->size(), QSize(300, 250));
    QCOMPARE(geometries(*form), described);
}

void TestAuthoringKeyboard::placeKeptBetweenRuns_data()
{
    QTest::addColumn<bool>("closed"); // else Exit, then the window destroyed as the program ends
    QTest::newRow("close box") << true;
    QTest::newRow("Exit") << false;
}

// The size and place of the window when it closes are those of the next start;
// nothing of it lands in the app folder or a project.
void TestAuthoringKeyboard::placeKeptBetweenRuns()
{
    QFETCH(bool, closed);
    AppFolder app;
    const QStringList appFiles = QDir(app.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QRect closedAt;
    {
        auto form = app.start();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->pos(), QPoint(155, 86));
        form->resize(600, 450);
        form->move(40, 30);
        QTRY_COMPARE(form->size(), QSize(600, 450));
        QTRY_COMPARE(form->pos(), QPoint(40, 30));
        closedAt = form->geometry();
        ScriptedDialogs dialogs;
        if (closed) {
            form->close();
        } else {
            form->Exit1->trigger();
            QVERIFY(platform::endRequested());
            QVERIFY(form->isVisible());
        }
        QCOMPARE(dialogs.calls().size(), 0);
    }
    platform::clearEndRequestForTesting();
    QVERIFY(QFile::exists(platform::windowPlaceFile()));
    auto form = app.start();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE(form->geometry(), closedAt);
    // The controls are laid out for that size from the start.
    QCOMPARE(form->Memo2->size(), QSize(313, 153) + QSize(600 - 386, 450 - 334));
    QStringList now = QDir(app.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The open-project marks and the batch's lock, which readers take too.
    for (const QString &own : {QStringLiteral(".open"), renbatch::LockName})
        now.removeAll(own);
    QStringList before = appFiles;
    for (const QString &own : {QStringLiteral(".open"), renbatch::LockName})
        before.removeAll(own);
    before << QStringLiteral("demo");
    before.removeDuplicates();
    std::sort(before.begin(), before.end());
    std::sort(now.begin(), now.end());
    QCOMPARE(now, before);
    QCOMPARE(app.nodeFiles(QStringLiteral("demo")), QStringList());
}

// A place saved on a screen that is no longer there opens on this one.
void TestAuthoringKeyboard::placeOffScreenComesBack()
{
    AppFolder app;
    {
        auto form = app.start();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->move(20000, 15000);
        QTRY_COMPARE(form->pos(), QPoint(20000, 15000));
        ScriptedDialogs dialogs;
        form->close();
    }
    auto form = app.start();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect screen = form->screen()->availableGeometry();
    QVERIFY2(screen.intersects(form->frameGeometry()), qPrintable(QStringLiteral("%1,%2 outside %3x%4")
                                                                      .arg(form->x())
                                                                      .arg(form->y())
                                                                      .arg(screen.width())
                                                                      .arg(screen.height())));
    QVERIFY(screen.contains(form->geometry().topLeft()));
}

// The "File Ref" tooltip names the titles from the root; the list greys the
// titles whose node has no file yet and says what each one is.
void TestAuthoringKeyboard::whereAmI()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Commands\r\nIntroduction\r\nUnwritten");
    app.put(QStringLiteral("demo/hlp#0#1i"), "File commands\r\nWindow commands");
    app.put(QStringLiteral("demo/hlp#0#1#2i"), "windowsize\r\nwindowmove");
    app.put(QStringLiteral("demo/hlp#0#1#2#2h"), "Moves the window.");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Intro");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    QVERIFY(listShown(*form));

    auto tipOfLabel = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), form->Label2->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(form->Label2, &help);
        return form->Label2->toolTip();
    };
    auto rowData = [&](int row, int role) { return form->ListBox2->model()->index(row, 0).data(role); };
    auto greyed = [&](int row) {
        const QVariant fg = rowData(row, Qt::ForegroundRole);
        return fg.isValid() && fg.value<QBrush>().color() == form->ListBox2->palette().color(QPalette::Disabled, QPalette::Text);
    };
    QCOMPARE(tipOfLabel(), QString()); // the root has no title
    QCOMPARE(rowData(0, Qt::ToolTipRole).toString(), QStringLiteral("hlp#0#1: index"));
    QCOMPARE(rowData(1, Qt::ToolTipRole).toString(), QStringLiteral("hlp#0#2: page"));
    QCOMPARE(rowData(2, Qt::ToolTipRole).toString(), QStringLiteral("hlp#0#3: not written yet"));
    QCOMPARE(QList<bool>({greyed(0), greyed(1), greyed(2)}), QList<bool>({false, false, true}));
    QVERIFY(form->ListBox2->palette().color(QPalette::Disabled, QPalette::Text) !=
            form->ListBox2->palette().color(QPalette::Active, QPalette::Text));

    openItem(form->ListBox2, 0);
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
    QCOMPARE(tipOfLabel(), QStringLiteral("Commands"));
    click(form->Button2); // its list
    QVERIFY(listShown(*form));
    QCOMPARE(QList<bool>({greyed(0), greyed(1)}), QList<bool>({true, false}));
    QCOMPARE(rowData(0, Qt::ToolTipRole).toString(), QStringLiteral("hlp#0#1#1: not written yet"));
    openItem(form->ListBox2, 1);
    click(form->Button2);
    QVERIFY(listShown(*form));
    QCOMPARE(tipOfLabel(), QStringLiteral("Commands \u203a Window commands"));
    openItem(form->ListBox2, 1);
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1#2#2"));
    QVERIFY(editorShownNow(*form));
    QCOMPARE(tipOfLabel(), QStringLiteral("Commands \u203a Window commands \u203a windowmove"));

    // Written through the form, a title is no longer greyed.
    click(form->Button6); // Back: the list it was opened from
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1#2"));
    QCOMPARE(tipOfLabel(), QStringLiteral("Commands \u203a Window commands"));
    click(form->Button4);
    click(form->Button4);
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QVERIFY(greyed(2));
    openItem(form->ListBox2, 2);
    QCOMPARE(tipOfLabel(), QStringLiteral("Unwritten"));
    type(form->Memo2, QStringLiteral("Now written"));
    dialogs.answer(mrYes).answer(mrYes); // save, a page
    click(form->Button2);
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#3h")), QByteArray("Now written"));
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QVERIFY(!greyed(2));
    QCOMPARE(rowData(2, Qt::ToolTipRole).toString(), QStringLiteral("hlp#0#3: page"));
}

namespace {

// A project whose root lists five titles, each with a page, and the
// renumbering staged.
void stageFive(const AppFolder &app)
{
    titletree::stageRenumbering(app);
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo\r\nThree\r\nFour\r\nFive");
    int n = 1;
    for (const char *page : {"Page one", "Page two", "Page three", "Page four", "Page five"})
        app.put(QStringLiteral("demo/hlp#0#%1h").arg(n++), page);
}

// The row both selected and current, -1 when they differ or there is none.
int keyboardRow(const TListBox *list)
{
    return list->itemIndex() == list->currentRow() ? list->itemIndex() : -2;
}

} // namespace

void TestAuthoringKeyboard::undoKeepsPlace_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("row");      // selected for the command
    QTest::addColumn<int>("selected"); // after Ctrl+Z
    QTest::newRow("Ctrl+Down") << "Ctrl+Down" << 1 << 1;
    QTest::newRow("Ctrl+Up") << "Ctrl+Up" << 3 << 3;
    QTest::newRow("Delete Item, focus on the button") << "Delete" << 2 << 2;
    QTest::newRow("Delete Item, the last title") << "Delete" << 4 << 4;
    QTest::newRow("Insert Item, focus on the button") << "Insert" << 0 << 0;
}

// Ctrl+Z puts back what the command changed wherever the focus is in the
// window, and leaves the row it put back selected and current: End then
// goes to the last title and Up from there, not from the top.
void TestAuthoringKeyboard::undoKeepsPlace()
{
    QFETCH(QString, command);
    QFETCH(int, row);
    QFETCH(int, selected);
    AppFolder app;
    stageFive(app);
    const QStringList titles{"One", "Two", "Three", "Four", "Five"};
    ScriptedDialogs dialogs;
    auto form = startActive(app);
    QVERIFY(form);
    const testfiles::Files before = testfiles::snapshot(app.file(QStringLiteral("demo")));
    click(form->Button2); // the root is an index: its list
    QVERIFY(listShown(*form));
    QCOMPARE(QApplication::focusWidget(), form->ListBox2);
    selectItem(form->ListBox2, row);

    QWidget *keys = form->ListBox2;
    if (command.startsWith(QLatin1String("Ctrl+"))) {
        form->ListBox2->setFocus();
        QTest::keyClick(form->ListBox2, command == QLatin1String("Ctrl+Up") ? Qt::Key_Up : Qt::Key_Down,
                        Qt::ControlModifier);
    } else {
        QPushButton *button = command == QLatin1String("Delete") ? form->Button8 : form->Button9;
        if (command == QLatin1String("Delete"))
            dialogs.answer(mrYes);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        keys = button;
    }
    form->waitForBatch();
    QVERIFY(itemsOf(form->ListBox2) != titles);
    QVERIFY(testfiles::snapshot(app.file(QStringLiteral("demo"))) != before);
    QCOMPARE(QApplication::focusWidget(), keys);

    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    form->waitForBatch();
    QCOMPARE(itemsOf(form->ListBox2), titles);
    QCOMPARE(testfiles::snapshot(app.file(QStringLiteral("demo"))), before);
    QCOMPARE(keyboardRow(form->ListBox2), selected);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#%1").arg(selected + 1));
    QVERIFY(form->Button8->isVisible() && form->Button9->isVisible());
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(dialogs.calls().size(), command == QLatin1String("Delete") ? 1 : 0);

    form->ListBox2->setFocus();
    QTest::keyClick(form->ListBox2, Qt::Key_End);
    QCOMPARE(keyboardRow(form->ListBox2), 4);
    QTest::keyClick(form->ListBox2, Qt::Key_Up);
    QCOMPARE(keyboardRow(form->ListBox2), 3);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#4"));
    // Insert Item from there inserts there.
    form->Button9->setFocus();
    QTest::keyClick(form->Button9, Qt::Key_Space);
    form->waitForBatch();
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"One", "Two", "Three", "New item", "Four", "Five"}));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#5h")), QByteArray("Page four"));
    // Nothing is selected after Insert; End goes to the last title all the same.
    QCOMPARE(form->ListBox2->itemIndex(), -1);
    form->ListBox2->setFocus();
    QTest::keyClick(form->ListBox2, Qt::Key_End);
    QCOMPARE(keyboardRow(form->ListBox2), 5);
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#6"));
}

// With nothing to undo, Ctrl+Z beeps, from the list or a button, and
// changes nothing; in the editor it is the editor's own.
void TestAuthoringKeyboard::undoWithNothingBeeps()
{
    AppFolder app;
    stageFive(app);
    ScriptedDialogs dialogs;
    auto form = startActive(app);
    QVERIFY(form);
    const testfiles::Files before = testfiles::snapshot(app.file(QStringLiteral("demo")));
    type(form->Memo2, QStringLiteral("ab"));
    int beeps = platform::beepCount();
    QTest::keyClick(form->Memo2, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(platform::beepCount(), beeps);
    QCOMPARE(form->editorText(), QStringLiteral("One\nTwo\nThree\nFour\nFive"));

    if (form->Button5->isEnabled())
        dialogs.answer(mrNo); // "Save changes?" after the editor's own undo: not saved
    click(form->Button2);
    QVERIFY(listShown(*form));
    QVERIFY(!form->Undo1->isEnabled());
    beeps = platform::beepCount();
    for (QWidget *w : {static_cast<QWidget *>(form->ListBox2), static_cast<QWidget *>(form->Button4)}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(platform::beepCount(), beeps + 2);
    QVERIFY(listShown(*form));
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(testfiles::snapshot(app.file(QStringLiteral("demo"))), before);
}

// Project > Open by the keyboard alone: the project list has the focus, and
// once a project is opened the editor has it; Next and Return go on from there.
void TestAuthoringKeyboard::openByKeyboardFocusesEditor()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Demo");
    app.put(QStringLiteral("guide/hlp#0i"), "Start\r\nMore");
    app.put(QStringLiteral("guide/hlp#0#2h"), "More text");
    ScriptedDialogs dialogs;
    auto form = startActive(app);
    QVERIFY(form);
    QCOMPARE(QApplication::focusWidget(), form->Memo2);
    QTest::keyClick(form->Memo2, Qt::Key_F10);
    QTRY_VERIFY(form->Project1->isVisible());
    for (int i = 0; i < 4 && form->Project1->activeAction() != form->Open1; ++i)
        QTest::keyClick(form->Project1, Qt::Key_Down);
    QCOMPARE(form->Project1->activeAction(), form->Open1);
    QTest::keyClick(form->Project1, Qt::Key_Return);
    QTRY_VERIFY(form->GroupBox4->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), form->ListBox1);

    const QList<int> guide = findRows(form->ListBox1, QStringLiteral("guide"));
    QCOMPARE(guide.size(), 1);
    QTest::keyClick(form->ListBox1, Qt::Key_Home);
    for (int i = 0; i < guide.first(); ++i)
        QTest::keyClick(form->ListBox1, Qt::Key_Down);
    QTest::keyClick(form->ListBox1, Qt::Key_Return);
    QCOMPARE(form->ProjectDir, QStringLiteral("guide/"));
    QVERIFY(editorShownNow(*form));
    QCOMPARE(QApplication::focusWidget(), form->Memo2);
    QTest::keyClick(form->Memo2, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->Memo2, QStringLiteral("!"));
    QCOMPARE(form->editorText(), QStringLiteral("Start\nMore!"));

    // Next, by the keyboard: the list has the focus; Return opens a title
    // and the editor has it again.
    dialogs.answer(mrNo); // not saved
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_Space);
    QVERIFY(listShown(*form));
    QCOMPARE(QApplication::focusWidget(), form->ListBox2);
    QTest::keyClick(form->ListBox2, Qt::Key_Down); // the first title
    QTest::keyClick(form->ListBox2, Qt::Key_Down);
    QTest::keyClick(form->ListBox2, Qt::Key_Return);
    QVERIFY(editorShownNow(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#2"));
    QCOMPARE(QApplication::focusWidget(), form->Memo2);
    QCOMPARE(asked(dialogs), QStringList{QStringLiteral("save?")});
}

FENNICK_TEST_MAIN(TestAuthoringKeyboard)
#include "tst_authoring_keyboard.moc"
