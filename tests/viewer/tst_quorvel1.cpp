// The viewer's window driven offscreen on help folders made for each case.

#include "viewer/quorvel1.h"
#include "viewerfolder.h"

#include "helptool/helpcheck.h"

#include "components/Qmdlg.h"
#include "platform/appenv.h"
#include "platform/windowplace.h"
#include "bytes.h"
#include "common/nodefile.h"
#include "buttons.h"
#include "readercases.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using quorvel::TForm1;
using quorvel::TListBox;

namespace {

// Every file under dir with its bytes, to prove that the viewer wrote nothing.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // A sorted map makes two snapshots comparable with a plain equality, whatever order the
    // directory iterator delivers the files in.
    QMap<QString, QByteArray> files;
    // Hidden and System widen the walk to dot files and special entries, so a stray settings or
    // lock file left by the viewer would also show up as a difference. Directories themselves are
    // not recorded, so an added empty one goes unnoticed.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A link is recorded by a fixed marker instead of being read, so its target does not
        // count. Two links at the same path compare equal even if they point to different places.
        files[path] = QFileInfo(path).isSymLink() ? QByteArray("<link>") : testfiles::read(path);
    }
    return files;
}

// What helptool check says of key in the help folder: its line without "KEY: ".
QString checkSays(const QString &folder, const QString &key)
{
    // The check runs over the whole folder and its lines are filtered here. The colon in the
    // prefix matters: without it, "hlp#0#1" would also match a line about "hlp#0#10". Several
    // lines for one key are joined with line feeds, and no line at all gives an empty string.
    QStringList said;
    for (const QString &line : helpcheck::check(folder).lines)
        if (line.startsWith(key + ": "))
            said << line.mid(key.size() + 2);
    return said.join('\n');
}

} // namespace

// Each test writes node files with put(), opens the window with open() and then drives it with
// synthetic mouse and key events. A node's file name is its key plus a suffix: "hlp#0" is the
// root, each level down appends "#" and the number of the title counted from 1, "i" marks an index
// of titles and "h" a page of text. So the second title of the root index leads to hlp#0#2i or
// hlp#0#2h.
class TestViewerForm : public QObject, private ViewerFolder {
    Q_OBJECT

private:

    // Where row lies in the list, or a spot below the items when row is -1.
    static QPoint rowSpot(const TForm1 &form, int row)
    {
        // The spot for -1 is 4 pixels above the bottom edge of the viewport, which is below the
        // items as long as the list is short. At 13 pixels a row, two titles take 26 pixels of a
        // list 169 high. A test with enough titles to fill the list cannot use it.
        const TListBox *list = form.ListBox2;
        return row < 0 ? QPoint(20, list->viewport()->height() - 4)
                       : list->visualRect(list->model()->index(row, 0)).center();
    }

    // A real double-click on row (or below the items when row is -1), as a
    // mouse sends it: press, release, double-click, release.
    static void dblClickRow(TForm1 &form, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        // Item views receive mouse events on their viewport, and visualRect() gives viewport
        // coordinates, so both the target and the position must refer to the viewport and not to
        // the list itself.
        QWidget *viewport = form.ListBox2->viewport();
        // The spot is worked out once, before the first press, because the double-click may switch
        // the view or refill the list. The final release then still goes to the same widget and
        // position.
        const QPoint at = rowSpot(form, row);
        QTest::mousePress(viewport, button, {}, at);
        QTest::mouseRelease(viewport, button, {}, at);
        QTest::mouseDClick(viewport, button, {}, at);
        QTest::mouseRelease(viewport, button, {}, at);
    }

    // Both frames are tested, so a state with both frames visible or both hidden satisfies neither
    // listShown() nor textShown(). isVisible() also requires the window itself to be shown.
    static bool listShown(const TForm1 &form) { return form.GroupBox2->isVisible() && !form.GroupBox1->isVisible(); }
    static bool textShown(const TForm1 &form) { return form.GroupBox1->isVisible() && !form.GroupBox2->isVisible(); }

    // Root with three titles: an index child, a final child and one not written.
    void makeTree()
    {
        put("hlp#0i", "Chapter\r\nFinal two\r\nNot written\r\n");
        put("hlp#0#1i", "Sub A\r\nSub B");
        // The page belongs to "Sub B", the second line of the index above. "Sub A" has no file.
        put("hlp#0#1#2h", "Deep text");
        put("hlp#0#2h", "Line one\r\nLine two");
    }

private slots:
    // Each test starts from the described place.
    void init()
    {
        makeFolder();
        // A place saved by an earlier test would move and resize the window, and layout() and
        // windowGrows() compare against the described geometry. When there is no such file the
        // removal just returns false, which is ignored.
        QFile::remove(platform::windowPlaceFile());
    }
    void cleanup()
    {
        // QtTest calls this after a failed test as well. The forms are locals of the test
        // functions, so they are already destroyed when the folder goes.
        removeFolder();
        QFile::remove(platform::windowPlaceFile());
    }

    // Larger than described, the text, the list and their frames grow and the
    // buttons keep their distance to the bottom; at the described size, or
    // smaller, nothing moves.
    void windowGrows()
    {
        // init() and cleanup() delete this file around each test, so it is first established that
        // it lies under the configuration folder named by the environment.
        QVERIFY(platform::windowPlaceFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/')));
        put("hlp#0i", "A\r\n");
        ScriptedDialogs dialogs;
        auto form = open();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->size(), QSize(360, 292));
        // The order matters to the index lists below: 0 to 3 belong to the text view and 4 to 7 to
        // the list view. In each group of four the frame and its content come first and the two
        // buttons last.
        const QList<QWidget *> controls{form->GroupBox1, form->Memo1, form->Button2, form->Button4,
                                        form->GroupBox2, form->ListBox2, form->Button1, form->Button3};
        QList<QRect> described;
        for (QWidget *w : controls)
            described << w->geometry();

        form->resize(900, 700);
        QTRY_COMPARE(form->size(), QSize(900, 700));
        // The extra space is 540 by 408 pixels, so the text of 313 by 177 must become 853 by 585.
        const QSize extra(900 - 360, 700 - 292);
        // Frames, text and list keep their top left corner and take up the whole extra size in
        // both directions.
        for (int i : {0, 1, 4, 5}) {
            QCOMPARE(controls[i]->pos(), described[i].topLeft());
            QCOMPARE(controls[i]->size(), described[i].size() + extra);
        }
        // The buttons move down by the extra height and not sideways, and they keep their size: a
        // top of 200 becomes 608.
        for (int i : {2, 3, 6, 7})
            QCOMPARE(controls[i]->geometry(), described[i].translated(0, extra.height()));

        // The first size checks that shrinking from the large window restores the layout exactly.
        // The second is smaller by 60 by 92 pixels, where applying the difference unclamped would
        // shrink the text and move the buttons up.
        for (const QSize size : {QSize(360, 292), QSize(300, 200)}) {
            form->resize(size);
            QTRY_COMPARE(form->size(), size);
            for (int i = 0; i < controls.size(); ++i)
                QCOMPARE(controls[i]->geometry(), described[i]);
        }
    }

    // The place the window closes at is the place of the next start.
    void placeKeptBetweenRuns()
    {
        put("hlp#0i", "A\r\n");
        ScriptedDialogs dialogs;
        // Declared outside the inner block because it has to outlive the first window, whose
        // geometry it carries over to the check on the second.
        QRect closedAt;
        {
            auto form = open();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            // These values differ from the described place of 193, 102 and size of 360 by 292 in
            // all four numbers, so a second window that ignored the saved place could not pass by
            // chance.
            form->setGeometry(30, 40, 500, 400);
            QTRY_COMPARE(form->geometry(), QRect(30, 40, 500, 400));
            closedAt = form->geometry();
            // The block ends right after closing, which destroys the first window before the
            // second one is opened, as between two separate runs.
            form->close();
        }
        auto form = open();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_COMPARE(form->geometry(), closedAt);
        // The restored size must also reach the controls: the window is 140 wider and 108 higher
        // than described, and the list grows by the same amounts.
        QCOMPARE(form->ListBox2->size(), QSize(305 + 140, 169 + 108));
        // Nothing was written beside the viewer.
        QCOMPARE(QDir(m_exe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"hlp#0i"});
    }

    void layout()
    {
        put("hlp#0i", "A\r\n");
        ScriptedDialogs dialogs;
        auto form = open();
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        // This holds because init() has removed any saved place; otherwise the window would open
        // where it was last closed.
        QCOMPARE(form->pos(), QPoint(193, 102));
        QCOMPARE(form->size(), QSize(360, 292));
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pointSize(), 8);

        struct Want {
            const char *name;
            QWidget *parent;
            QRect geometry;
            QString caption;
        };
        // Geometry is relative to the parent, so the controls inside a frame are placed from the
        // frame's corner. Both frames have the same rectangle and lie on top of each other, which
        // is why one has to be hidden while the other is shown.
        const Want wants[] = {
            {"GroupBox1", form.get(), {8, 8, 329, 225}, ""},
            {"Memo1", form->GroupBox1, {8, 16, 313, 177}, ""},
            {"Button2", form->GroupBox1, {56, 200, 65, 17}, "Back"},
            {"Button4", form->GroupBox1, {192, 200, 65, 17}, "Exit Help"},
            {"GroupBox2", form.get(), {8, 8, 329, 225}, "Double-click to select topic"},
            {"ListBox2", form->GroupBox2, {8, 16, 305, 169}, ""},
            {"Button1", form->GroupBox2, {16, 200, 57, 17}, "Back"},
            {"Button3", form->GroupBox2, {104, 200, 65, 17}, "Exit Help"},
        };
        for (const Want &w : wants) {
            // Looked up by object name, so renaming a control in the form breaks this test even
            // when its member keeps the old name.
            auto *widget = form->findChild<QWidget *>(QLatin1String(w.name));
            QVERIFY2(widget, w.name);
            QCOMPARE(widget->parentWidget(), w.parent);
            QCOMPARE(widget->geometry(), w.geometry);
            // Captions are compared for push buttons and frames. The empty captions given for the
            // text and the list are placeholders that no check reads.
            if (auto *b = qobject_cast<QPushButton *>(widget))
                QCOMPARE(b->text(), w.caption);
            if (auto *g = qobject_cast<QGroupBox *>(widget))
                QCOMPARE(g->title(), w.caption);
        }

        QVERIFY(form->Memo1->isReadOnly());
        QCOMPARE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // This is the text before any topic was opened or left. It has no full stop, unlike the
        // one that Back puts there later, which navigation() relies on.
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found"));
        QCOMPARE(form->ListBox2->toolTip(), QStringLiteral("Double-click to select"));
        QCOMPARE(form->ListBox2->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(form->ListBox2->sizeHintForRow(0), 13);

        QCOMPARE(form->findChild<TQMDlg *>("QMDlg1"), form->QMDlg1);
        QCOMPARE(form->QMDlg1->Msgtype, mtInformation);
        QCOMPARE(form->QMDlg1->buttons(), TMsgDlgButtons({mbOK}));
        QCOMPARE(form->QMDlg1->HelpCtx, 0);

        auto *menu = form->findChild<QMenu *>("PopupMenu2");
        QVERIFY(menu);
        // The menu is not shown by opening the window, but its actions exist and can be triggered
        // directly, as viewSwitches() does.
        QVERIFY(!menu->isVisible());
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, QStringList({"Init", "1up", "2up"}));
        QCOMPARE(dialogs.calls().size(), 0);
    }

    // The view switches show one frame and hide the other, whatever was shown.
    void viewSwitches()
    {
        put("hlp#0i", "A\r\n");
        auto form = open();
        // The text view is requested twice, once through the menu action and once through the
        // handler itself. A handler that toggled the frames instead of setting them would fail at
        // the second call.
        form->N1up1->trigger();
        QVERIFY(textShown(*form));
        form->N1up1Click();
        QVERIFY(textShown(*form));
        form->N2up1->trigger();
        QVERIFY(listShown(*form));
    }

    void commandLine_data()
    {
        // The caption is the parameters joined by single blanks and then trimmed, while the help
        // folder depends on the separate parameters. The rows keep the two apart by varying how
        // the words are split.
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("helpDir"); // relative to the viewer's folder
        QTest::addColumn<QString>("firstTitle"); // empty: "HELP NOT FOUND"

        QTest::newRow("none") << QStringList() << "" << "" << "Own root";
        QTest::newRow("own help") << QStringList{"Fennick", "HELP"} << "Fennick HELP" << "" << "Own root";
        // Test mode takes the third parameter as the help folder, below the viewer's own. The rows
        // that follow show what it needs: the exact first word "#Testing" and at least three
        // parameters; further words go into the caption and nowhere else.
        QTest::newRow("test mode") << QStringList{"#Testing", "project:", "demo/"} << "#Testing project: demo/"
                                   << "demo/" << "Demo root";
        QTest::newRow("test mode, more words")
            << QStringList{"#Testing", "x", "demo/", "more", "words"} << "#Testing x demo/ more words" << "demo/"
            << "Demo root";
        QTest::newRow("quoted folder with a space")
            << QStringList{"#Testing", "project:", "my help/"} << "#Testing project: my help/" << "my help/"
            << "Spaced root";
        // The caption is the same as in the row before, but the third parameter is now just "my".
        // The root is then looked for under a name beginning with "myhlp#0", which does not exist,
        // so the help is not found.
        QTest::newRow("folder split at its space")
            << QStringList{"#Testing", "project:", "my", "help/"} << "#Testing project: my help/" << "my" << "";
        QTest::newRow("lower case") << QStringList{"#testing", "project:", "demo/"} << "#testing project: demo/" << ""
                                    << "Own root";
        QTest::newRow("two parameters") << QStringList{"#Testing", "demo/"} << "#Testing demo/" << "" << "Own root";
        QTest::newRow("longer first word") << QStringList{"#Testing2", "x", "demo/"} << "#Testing2 x demo/" << ""
                                           << "Own root";
        // The leading blank disappears from the caption by trimming, but the first word is
        // compared untrimmed, so this is not test mode.
        QTest::newRow("first word with a blank")
            << QStringList{" #Testing", "x", "demo/"} << "#Testing x demo/" << "" << "Own root";
        // The folder is put in front of the file name as it stands, with no separator added:
        // "demo" leads to "demohlp#0i" and not to "demo/hlp#0i".
        QTest::newRow("no trailing separator")
            << QStringList{"#Testing", "project:", "demo"} << "#Testing project: demo" << "demo" << "";
        // Joined, the words form a tab, a blank, "Title", a control character and two more blanks.
        // Trimming takes control characters as well as blanks off both ends and leaves "Title".
        QTest::newRow("blanks and controls trimmed")
            << QStringList{"\t", "Title\x01", " "} << "Title" << "" << "Own root";
        QTest::newRow("inner blanks kept") << QStringList{"a  b", "c"} << "a  b c" << "" << "Own root";
    }

    void commandLine()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, caption);
        QFETCH(QString, helpDir);
        QFETCH(QString, firstTitle);
        // Three roots with different titles exist in every case, so the title in the list tells
        // which folder was really read.
        put("hlp#0i", "Own root\r\n");
        put("demo/hlp#0i", "Demo root\r\n");
        put("my help/hlp#0i", "Spaced root\r\n");
        ScriptedDialogs dialogs;
        // The answer has to be queued before open(), because the message about missing help comes
        // up while the window is being opened. For the cases that find their help it stays unused.
        dialogs.answer(mrOk);
        auto form = open(params);

        QCOMPARE(form->windowTitle(), caption);
        // Plain concatenation again: m_exe already ends with a separator, and an empty helpDir
        // stands for the viewer's own folder.
        QCOMPARE(form->HelpDir, m_exe + helpDir);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        if (firstTitle.isEmpty()) {
            // Exactly one message, and the request to end follows from it. The key is still the
            // root's, as checked above for both outcomes.
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(dialogs.lastText(), QStringLiteral("HELP NOT FOUND"));
            QVERIFY(platform::endRequested());
        } else {
            QCOMPARE(dialogs.calls().size(), 0);
            QVERIFY(!platform::endRequested());
            QVERIFY(listShown(*form));
            QCOMPARE(rowsOf(form->ListBox2), QStringList{firstTitle});
        }
    }

    void rootFiles_data()
    {
        QTest::addColumn<bool>("index");
        QTest::addColumn<bool>("final");
        QTest::newRow("both") << true << true;
        QTest::newRow("index only") << true << false;
        QTest::newRow("final only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void rootFiles()
    {
        QFETCH(bool, index);
        QFETCH(bool, final);
        if (index)
            put("hlp#0i", "First\r\nSecond\r\n");
        if (final)
            put("hlp#0h", "Root page\r\nsecond line");
        ScriptedDialogs dialogs;
        dialogs.answer(mrOk);
        auto form = open({"Caption"});

        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        // The index takes precedence, so the two cases that have one expect the same result
        // whether or not the page exists as well.
        if (index) {
            QVERIFY(listShown(*form));
            QCOMPARE(rowsOf(form->ListBox2), QStringList({"First", "Second"}));
            // With both files present the page must not even be loaded behind the hidden frame, so
            // the text still holds its placeholder.
            QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found"));
        } else if (final) {
            QVERIFY(textShown(*form));
            QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Root page\nsecond line"));
            // A topic's caption comes from the title chosen in a list. The root page was reached
            // without a list, so it has none.
            QCOMPARE(form->GroupBox1->title(), QString());
        } else {
            QCOMPARE(dialogs.calls().size(), 1);
            const MessageDlgCall &call = dialogs.calls().first();
            QCOMPARE(call.msg, QStringLiteral("HELP NOT FOUND"));
            QCOMPARE(call.type, mtInformation);
            QCOMPARE(call.buttons, TMsgDlgButtons({mbOK}));
            QVERIFY(platform::endRequested());
            // With nothing to show, neither frame appears behind the message. The early return
            // skips the closing checks, which expect no message and no request to end.
            QVERIFY(!form->GroupBox1->isVisible());
            QVERIFY(!form->GroupBox2->isVisible());
            return;
        }
        QCOMPARE(dialogs.calls().size(), 0);
        QVERIFY(!platform::endRequested());
    }

    // A folder of that name is no node file.
    void folderIsNoRoot()
    {
        // A directory takes the name of the root index, so a test for mere existence would choose
        // the index. The viewer has to ask for a file and go on to the page.
        QVERIFY(QDir().mkpath(m_exe + "hlp#0i"));
        put("hlp#0h", "Page");
        ScriptedDialogs dialogs;
        auto form = open();
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Page"));
    }

    void finalRootBackEnds()
    {
        put("hlp#0h", "Page");
        auto form = open();
        // Checked before the click, so that the request seen afterwards can be put down to Back. A
        // root page has no list to go back to, therefore Back ends the viewer there.
        QVERIFY(!platform::endRequested());
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(platform::endRequested());
    }

    void exitHelp_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("list view") << "Button3";
        QTest::newRow("text view") << "Button4";
    }

    void exitHelp()
    {
        QFETCH(QString, button);
        put("hlp#0i", "One\r\n");
        auto form = open();
        // Button4 lies in the text view, so a topic is opened first. No page exists for it, but
        // the placeholder switches to the text view just as well.
        if (button == "Button4")
            dblClickRow(*form, 0);
        auto *b = form->findChild<QPushButton *>(button);
        QVERIFY(b && b->isVisible());
        QVERIFY(!platform::endRequested());
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(platform::endRequested());
    }

    // Walks down and up the tree, checking the views, texts and captions at
    // each step, and that not one byte of the help changed.
    void navigation()
    {
        makeTree();
        // Taken after the files are written and before the window opens, and over the whole
        // temporary folder, so files created anywhere in it are noticed too.
        const auto before = snapshot(m_tmp->path());
        ScriptedDialogs dialogs;
        // The empty third word still counts as a parameter, so this is test mode with nothing
        // added to the viewer's folder, and the root written by makeTree() is read.
        auto form = open({"#Testing", "project:", ""});
        const QStringList root{"Chapter", "Final two", "Not written"};

        // The placeholder before any Back, under an empty frame caption.
        dblClickRow(*form, 2);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found"));
        QCOMPARE(form->GroupBox1->title(), QString());
        // Opening a page, found or not, leaves the key at the index it was chosen from. The key
        // changes when an index is entered or left, which is what lets Back in the text view
        // simply show the list again.
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));

        dblClickRow(*form, 1);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Line one\nLine two"));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Final two"));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));
        QCOMPARE(rowsOf(form->ListBox2), root);
        // Leaving the text view replaces the page by the placeholder with a full stop, so the old
        // page cannot reappear when a topic without a file is opened next.
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found."));

        // After going back the placeholder has its full stop, under the
        // previous topic's title.
        dblClickRow(*form, 2);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found."));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Final two"));
        QTest::mouseClick(form->Button2, Qt::LeftButton);

        // The first title has an index, so this goes down one level: the list is refilled, the key
        // gains "#1" and the list view stays.
        dblClickRow(*form, 0);
        QVERIFY(listShown(*form));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"Sub A", "Sub B"}));
        QCOMPARE(form->GroupBox2->title(), QStringLiteral("Double-click to select topic"));

        // Row 1 of the second level is child 2 of hlp#0#1, so the file opened is hlp#0#1#2h.
        dblClickRow(*form, 1);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Deep text"));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Sub B"));

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));
        // Back from the page goes one step, to the list it was chosen from, and not up to the
        // parent index.
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"Sub A", "Sub B"}));

        // Button1 is the Back of the list view. It goes up a level by reading the parent's index
        // again.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(listShown(*form));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(rowsOf(form->ListBox2), root);
        QVERIFY(!platform::endRequested());

        // At the root there is no level left to go up to, so the same button ends the viewer.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(platform::endRequested());
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(snapshot(m_tmp->path()), before);
    }

    // Back from the second level down lands on the first, not the root.
    void backFromGrandchild()
    {
        put("hlp#0i", "R1\r\n");
        put("hlp#0#1i", "C1\r\n");
        put("hlp#0#1#1i", "G1\r\nG2\r\n");
        auto form = open();
        // Two double-clicks on row 0 go down two levels, because the first one refills the list:
        // the second acts on "C1" and not on "R1".
        dblClickRow(*form, 0);
        dblClickRow(*form, 0);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1#1"));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"G1", "G2"}));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // Going up removes the last part of the key: hlp#0#1#1 becomes hlp#0#1. With a single
        // level of depth, jumping straight to the root would look the same, hence the third level.
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"C1"}));
        QVERIFY(!platform::endRequested());
    }

    // An item with both files opens as an index.
    void childIndexWins()
    {
        // The first title has both an index and a page, and the index is taken, by the same
        // precedence as at the root.
        put("hlp#0i", "Both\r\n");
        put("hlp#0#1i", "Inner\r\n");
        put("hlp#0#1h", "Page");
        auto form = open();
        dblClickRow(*form, 0);
        QVERIFY(listShown(*form));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"Inner"}));
    }

    // With nothing selected the child looked for is number 0, never the
    // first item, even though the list has a current row.
    void noSelection()
    {
        put("hlp#0i", "First\r\n");
        // The page of the first title exists on purpose: if the viewer went by the current row,
        // "First page" would appear instead of the placeholder.
        put("hlp#0#1h", "First page");
        auto form = open();
        TListBox *list = form->ListBox2;
        // NoUpdate moves the current row without selecting it, which gives a list with current row
        // 0 and an empty selection. The two checks that follow make sure that this state was
        // really reached.
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(list->currentRow(), 0);
        dblClickRow(*form, -1);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found"));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    }

    // The list keeps its selection when the reader clicks beside the titles
    // or on the selected one, so a double-click there opens the selected
    // title; only the left button's double-click opens anything.
    void mouseOnList_data()
    {
        // The columns describe a sequence: a click to select, perhaps a second click, then a
        // double-click with the given button. With 1, -2, left and -1, the second title is
        // selected, the second click is left out, and the double-click below the titles opens
        // "Second".
        QTest::addColumn<int>("selected"); // row clicked first, -1 for none
        QTest::addColumn<int>("clickedAfter"); // a single click then (-1: below the titles, -2: none)
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("at"); // row double-clicked, -1 below the titles
        QTest::addColumn<QString>("opened"); // frame caption of the topic opened, empty for none

        QTest::newRow("left on a title") << -1 << -2 << int(Qt::LeftButton) << 1 << "Second";
        QTest::newRow("left below the titles") << 1 << -2 << int(Qt::LeftButton) << -1 << "Second";
        QTest::newRow("left below, after a click there") << 1 << -1 << int(Qt::LeftButton) << -1 << "Second";
        QTest::newRow("left below, after a click on the selection")
            << 0 << 0 << int(Qt::LeftButton) << -1 << "First";
        QTest::newRow("right on a title") << -1 << -2 << int(Qt::RightButton) << 1 << "";
        QTest::newRow("right below the titles") << 1 << -2 << int(Qt::RightButton) << -1 << "";
        QTest::newRow("middle on a title") << 0 << -2 << int(Qt::MiddleButton) << 0 << "";
    }

    void mouseOnList()
    {
        QFETCH(int, selected);
        QFETCH(int, clickedAfter);
        QFETCH(int, button);
        QFETCH(int, at);
        QFETCH(QString, opened);
        put("hlp#0i", "First\r\nSecond\r\n");
        put("hlp#0#1h", "First page");
        put("hlp#0#2h", "Second page");
        ScriptedDialogs dialogs;
        auto form = open();
        TListBox *list = form->ListBox2;
        QWidget *viewport = list->viewport();
        // Makes sure that the spot used for -1 really hits no item; otherwise the cases below the
        // titles would test a click on a title.
        QVERIFY(!list->indexAt(rowSpot(*form, -1)).isValid());

        if (selected >= 0)
            QTest::mouseClick(viewport, Qt::LeftButton, {}, rowSpot(*form, selected));
        // -2 leaves this click out, while -1 is passed on to rowSpot() as the place below the
        // titles.
        if (clickedAfter > -2)
            QTest::mouseClick(viewport, Qt::LeftButton, {}, rowSpot(*form, clickedAfter));
        // The selection is compared before the double-click, so a list that drops it on a click
        // beside the titles fails here and not just by its later effect.
        if (selected >= 0)
            QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{list->model()->index(selected, 0)});

        dblClickRow(*form, at, Qt::MouseButton(button));
        if (opened.isEmpty()) {
            QVERIFY(listShown(*form));
            // Still the first placeholder, so nothing was opened and then left again behind the
            // list.
            QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found"));
        } else {
            QVERIFY(textShown(*form));
            QCOMPARE(form->GroupBox1->title(), opened);
            // The pages are written so that their text is the title followed by " page", which
            // lets one column give both the caption and the text expected.
            QCOMPARE(form->Memo1->toPlainText(), opened + " page");
        }
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(dialogs.calls().size(), 0);
    }

    // Return (and Enter) press the push button that has the focus, as Space does.
    void returnPressesFocusedButton_data()
    {
        QTest::addColumn<bool>("textView");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("Back, list") << false << "Button1" << int(Qt::Key_Return);
        QTest::newRow("Exit Help, list") << false << "Button3" << int(Qt::Key_Return);
        QTest::newRow("Back, text") << true << "Button2" << int(Qt::Key_Return);
        QTest::newRow("Exit Help, text") << true << "Button4" << int(Qt::Key_Return);
        QTest::newRow("Exit Help, text, keypad Enter") << true << "Button4" << int(Qt::Key_Enter);
    }

    void returnPressesFocusedButton()
    {
        QFETCH(bool, textView);
        QFETCH(QString, button);
        QFETCH(int, key);
        put("hlp#0i", "First\r\n");
        put("hlp#0#1h", "First page");
        auto form = open();
        // Keyboard focus is given to widgets of the active window, so the activation has to be
        // complete before setFocus() can have its effect.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The buttons of the text view are hidden until a topic is open, and a hidden button
        // cannot take the focus.
        if (textView)
            dblClickRow(*form, 0);
        QCOMPARE(textShown(*form), textView);
        auto *b = form->findChild<QPushButton *>(button);
        QVERIFY(b->isVisible());
        b->setFocus();
        QCOMPARE(QApplication::focusWidget(), b);
        // The count must be exactly one: a Return handled both by the button and by a second
        // handler would press it twice.
        QSignalSpy clicked(b, &QPushButton::clicked);
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key)); // to the widget that has the focus
        QCOMPARE(clicked.count(), 1);
    }

    // Return and Enter open the selected title, as a double-click does; no
    // other key opens or edits one, and without a selection nothing opens.
    void keyboardOpensSelected_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void keyboardOpensSelected()
    {
        QFETCH(int, key);
        put("hlp#0i", "First\r\nSecond\r\n");
        put("hlp#0#1h", "First page");
        put("hlp#0#2h", "Second page");
        ScriptedDialogs dialogs;
        auto form = open();
        form->ListBox2->setFocus();
        QTest::keyClick(form->ListBox2, Qt::Key(key)); // nothing selected yet
        // Space is tried with nothing selected and again with a selection, because its default in
        // an item view is to select or activate and not to open a topic.
        QTest::keyClick(form->ListBox2, Qt::Key_Space);
        QTest::keyClick(form->ListBox2, Qt::Key_F2); // nor edits a title
        QVERIFY(listShown(*form));
        QCOMPARE(rowsOf(form->ListBox2), (QStringList{"First", "Second"}));
        // setCurrentRow() also selects the row, unlike the NoUpdate call in noSelection(), so from
        // here on Return has a title to open.
        form->ListBox2->setCurrentRow(1);
        QTest::keyClick(form->ListBox2, Qt::Key_Space);
        QTest::keyClick(form->ListBox2, Qt::Key_F2);
        QVERIFY(listShown(*form));
        QTest::keyClick(form->ListBox2, Qt::Key(key));
        QVERIFY(textShown(*form));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Second"));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Second page"));
        QCOMPARE(dialogs.calls().size(), 0);
    }

    void titleLines_data()
    {
        // The data is raw bytes because splitting, the end at a NUL and the decoding are what is
        // tested.
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("file order, not sorted") << QByteArray("C\r\nA\r\nB\r\n") << QStringList{"C", "A", "B"};
        QTest::newRow("blank line") << QByteArray("A\r\n\r\nC\r\n") << QStringList{"A", "", "C"};
        // A line end closes a line and does not start another, so these two line ends give two
        // titles and not three. The blank second line keeps its place, since later titles are
        // numbered by position.
        QTest::newRow("blank last line") << QByteArray("A\r\n\r\n") << QStringList{"A", ""};
        QTest::newRow("lone CR and LF") << QByteArray("A\rB\nC") << QStringList{"A", "B", "C"};
        // The length is given explicitly because a byte array built from the literal alone would
        // already stop at the NUL, and the viewer would not get to see it.
        QTest::newRow("NUL ends") << QByteArray("A\r\nB\0C\r\nD", 10) << QStringList{"A", "B"};
        // The bytes are read as Windows-1252, where 80 is the euro sign. Byte 81 has no character
        // there and is kept as the control character of the same number.
        QTest::newRow("high bytes") << QByteArray("\x80\xe9\r\n\x81\xff") << QStringList{"\u20ac\u00e9", "\u0081\u00ff"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }

    // Every line is an item that takes its own number, blank or not.
    void titleLines()
    {
        QFETCH(QByteArray, index);
        QFETCH(QStringList, titles);
        put("hlp#0i", index);
        // Only the second child has a page, so opening row 1 proves the numbering: a blank line
        // that was skipped would shift the titles and their numbers.
        put("hlp#0#2h", "Second topic");
        auto form = open();
        QVERIFY(listShown(*form));
        QCOMPARE(rowsOf(form->ListBox2), titles);
        // The empty file gives no titles and therefore no row 1 to open; the list view with no
        // rows is its whole result.
        if (titles.size() < 2)
            return;
        dblClickRow(*form, 1);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Second topic"));
        QCOMPARE(form->GroupBox1->title(), titles[1]);
    }

    void finalText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Unlike in an index, the last line end counts in a page: it leaves an empty line at the
        // end of the text.
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << "a\nb\n";
        // CR LF is one line break, while a CR on its own after it is another, so "c" and "d" end
        // up with one empty line between them.
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\r\n\rd") << "a\nb\nc\n\nd";
        QTest::newRow("NUL ends") << QByteArray("abc\0def", 7) << "abc";
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << "";
        // Windows-1252 again: 80 and 9f map to characters elsewhere in Unicode, the unassigned 8d
        // keeps its number, and a0 must stay a no-break space.
        QTest::newRow("high bytes") << QByteArray("\x80\x8d\x9f\xa0\xe9\xff") << "\u20ac\u008d\u0178\u00a0\u00e9\u00ff";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void finalText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        put("hlp#0i", "Topic\r\n");
        put("hlp#0#1h", bytes);
        auto form = open();
        dblClickRow(*form, 0);
        QVERIFY(textShown(*form));
        // toPlainText() would turn a no-break space into a space.
        QCOMPARE(form->Memo1->document()->toRawText().replace(QChar::ParagraphSeparator, '\n'), text);
    }

    // The largest file that is shown, and one byte more, which is refused with
    // its reason in place of the text.
    void sizeLimit()
    {
        // 61 characters and the line end make 63 bytes, the number the check on the length shown
        // divides by. Changing the 61 means changing the 63 too.
        QByteArray line(61, 'x');
        line += "\r\n";
        // Whole lines are repeated as often as they fit and the rest is filled with "y", so the
        // size is hit exactly. The last line is shorter than 63 bytes and brings no overlong line
        // into the page.
        QByteArray fits = line.repeated(TForm1::MaxNodeBytes / line.size());
        fits += QByteArray(TForm1::MaxNodeBytes - fits.size(), 'y');
        QCOMPARE(qint64(fits.size()), TForm1::MaxNodeBytes);
        put("hlp#0i", "Fits\r\nToo large\r\nOne line\r\n");
        put("hlp#0#1h", fits);
        put("hlp#0#2h", fits + "z");
        put("hlp#0#3h", QByteArray(TForm1::MaxNodeBytes, 'w'));
        auto form = open();

        dblClickRow(*form, 0);
        QVERIFY(textShown(*form));
        const QString shown = form->Memo1->toPlainText();
        // CR LF becomes a single line feed, so one character is lost for each whole line. A page
        // of 130 bytes would hold two lines and four "y" and show 128 characters.
        QCOMPARE(qint64(shown.size()), TForm1::MaxNodeBytes - TForm1::MaxNodeBytes / 63);
        // The last character shows that the page was not cut off. This needs a limit that is no
        // multiple of 63, since otherwise there would be no "y" at all.
        QVERIFY(shown.endsWith("y"));
        QTest::mouseClick(form->Button2, Qt::LeftButton);

        dblClickRow(*form, 1);
        QVERIFY(textShown(*form));
        QVERIFY(form->Memo1->toPlainText().startsWith("This topic cannot be shown."));
        // The reason states the actual size of the file, which is one more than the limit.
        QVERIFY(form->Memo1->toPlainText().contains(QString::number(TForm1::MaxNodeBytes + 1)));
        QTest::mouseClick(form->Button2, Qt::LeftButton);

        // One unbroken line of the largest size is refused by its length.
        dblClickRow(*form, 2);
        QVERIFY(form->Memo1->toPlainText().startsWith("This topic cannot be shown."));
        QVERIFY(form->Memo1->toPlainText().contains(QString::number(TForm1::MaxNodeBytes)));
    }

    // Beyond bytes, what the views lay out is limited: titles and their length,
    // lines and their length. At each limit the node shows whole; one more is
    // refused with its reason, and the reader stays at the list.
    void shapeLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("fits");
        QTest::addColumn<QByteArray>("beyond");
        QTest::addColumn<QString>("reason");
        // Each limit has a pair of nodes, one exactly at it and one a single character beyond it.
        // The reason expected contains the count found and not the limit.
        const QByteArray title(TForm1::MaxTitleChars, 't');
        // As many line ends as titles are allowed give exactly that many blank titles, because the
        // last line end starts no new one. The "x" after them is one title too many.
        QTest::newRow("titles") << "i" << QByteArray("\r\n").repeated(TForm1::MaxTitles)
                                << QByteArray("\r\n").repeated(TForm1::MaxTitles) + "x"
                                << QString::number(TForm1::MaxTitles + 1) + " titles";
        // The long title stands between two short ones, so a check of just the first or the last
        // title would not notice it.
        QTest::newRow("title length") << "i" << "a\r\n" + title + "\r\nb" << "a\r\n" + title + "t\r\nb"
                                      << "a title of " + QString::number(TForm1::MaxTitleChars + 1) + " characters";
        // Page lines count differently from titles: with a limit of 3, two line feeds and "x" are
        // three lines, and one more line feed makes four. That is why the page within the limit
        // has one line end less.
        QTest::newRow("lines") << "h" << QByteArray("\n").repeated(TForm1::MaxPageLines - 1) + "x"
                               << QByteArray("\n").repeated(TForm1::MaxPageLines) + "x"
                               << QString::number(TForm1::MaxPageLines + 1) + " lines";
        const QByteArray line(TForm1::MaxLineChars, 'w');
        // The line is enclosed by lone CRs. If these did not break lines, the page would be one
        // line of four characters more than allowed, and the node within the limit would be
        // refused.
        QTest::newRow("line length") << "h" << "a\r" + line + "\rb" << "a\r" + line + "w\rb"
                                     << "a line of " + QString::number(TForm1::MaxLineChars + 1) + " characters";
    }

    void shapeLimits()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, fits);
        QFETCH(QByteArray, beyond);
        QFETCH(QString, reason);
        put("hlp#0i", "Fits\r\nBeyond\r\n");
        put("hlp#0#1" + name, fits);
        put("hlp#0#2" + name, beyond);
        auto form = open();

        dblClickRow(*form, 0);
        // A node at the limit opens in the view of its kind: an index goes down a level and needs
        // Button1 to return, a page stays at the parent's key and needs Button2.
        if (name == QLatin1String("i")) {
            QVERIFY(listShown(*form));
            QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
            QCOMPARE(qint64(form->ListBox2->count()), qint64(nodefile::splitItems(fits).size()));
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        } else {
            QVERIFY(textShown(*form));
            QCOMPARE(form->Memo1->toPlainText(), nodefile::toEditorText(fits));
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        }
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));

        dblClickRow(*form, 1);
        // A refusal appears in the text view even for an index, and the key stays at the parent,
        // so the level that could not be shown is not entered.
        QVERIFY(textShown(*form));
        const QString memo = form->Memo1->toPlainText();
        // The text is cut to 300 characters in the failure message, because a node shown by
        // mistake would fill the log.
        QVERIFY2(memo.startsWith("This topic cannot be shown."), qPrintable(memo.left(300)));
        QVERIFY2(memo.contains(reason), qPrintable(memo.left(300)));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    }

    // The reader's rule, as Find, helptool and fennick's Save judge it too: a
    // node just inside every limit opens, one beyond is refused with the
    // reason naming its file, and the reader stays at the list.
    void readerRule_data()
    {
        // The columns are declared there together with the rows: the suffix, the bytes, the
        // reason, which is empty for a node that must open, and the number of titles.
        readercases::addRows();
    }

    void readerRule()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(int, titles);
        put("hlp#0i", "Under test\r\n");
        put("hlp#0#1" + suffix, bytes);
        auto form = open();

        dblClickRow(*form, 0);
        // The reason contains a place for the file name, which is filled with the native path. The
        // whole text is compared and not just its start, so the wording and the blank line in
        // between are fixed as well.
        if (!reason.isEmpty()) {
            QVERIFY(textShown(*form));
            QCOMPARE(form->Memo1->toPlainText(),
                     "This topic cannot be shown.\n\n" + reason.arg(QDir::toNativeSeparators(m_exe + "hlp#0#1" + suffix)));
            // helptool check on the same folder says it in the same words.
            QCOMPARE(form->Memo1->toPlainText(), "This topic cannot be shown.\n\n" + checkSays(m_exe, "hlp#0#1"));
            QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        } else if (suffix == QLatin1String("i")) {
            QVERIFY(listShown(*form));
            QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
            // The number of titles is used for an index; for a page the text itself is compared.
            QCOMPARE(form->ListBox2->count(), titles);
        } else {
            QVERIFY(textShown(*form));
            QCOMPARE(form->Memo1->toPlainText(), nodefile::toEditorText(bytes));
        }
    }

    // An index may be larger than a page: one of the largest size opens with
    // every title, at start and by a double-click, and one byte more is
    // refused while the reader stays at the list they were on.
    void indexSizeLimit()
    {
        QVERIFY(TForm1::MaxIndexBytes > TForm1::MaxNodeBytes);
        // hugeNode() writes 20 MB and expects an index of that size to be refused, so raising this
        // limit past it would take away that test's ground.
        QVERIFY(TForm1::MaxIndexBytes < 20 * 1024 * 1024);
        // 60 characters and the line end make 62 bytes for each full title.
        QByteArray line(60, 't');
        line += "\r\n";
        QByteArray fits = line.repeated(TForm1::MaxIndexBytes / line.size());
        // The rest is filled by one shorter title with its own line end, hence the 2 subtracted.
        // With a limit of 200, three lines take 186 bytes, and the remaining 14 are twelve "z" and
        // the line end: four titles in all.
        fits += QByteArray(TForm1::MaxIndexBytes - fits.size() - 2, 'z') + "\r\n";
        QCOMPARE(qint64(fits.size()), TForm1::MaxIndexBytes);
        const int titles = int(TForm1::MaxIndexBytes / line.size()) + 1;
        put("hlp#0i", fits);
        put("hlp#0#1i", fits);
        // The extra byte follows the last line end, so it also forms a title of its own. The
        // reason checked below is the size in bytes.
        put("hlp#0#2i", fits + "x");
        auto form = open();
        QVERIFY(listShown(*form));
        QCOMPARE(form->ListBox2->count(), titles);
        // The last title is compared in full, as a list cut short or a lost final line would show
        // there. It is as long as the rest of the division less its line end.
        QCOMPARE(form->ListBox2->model()->index(titles - 1, 0).data().toString(), QString(TForm1::MaxIndexBytes % line.size() - 2, 'z'));

        dblClickRow(*form, 0);
        QVERIFY(listShown(*form));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        QCOMPARE(form->ListBox2->count(), titles);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));

        // The root list was read again by Back, so row 1 is the second child, the one with the
        // byte too many.
        dblClickRow(*form, 1);
        QVERIFY(textShown(*form));
        QVERIFY(form->Memo1->toPlainText().startsWith("This topic cannot be shown."));
        QVERIFY(form->Memo1->toPlainText().contains(QString::number(TForm1::MaxIndexBytes + 1)));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    }

    // A 20 MB page or index is refused without being loaded, and the viewer
    // goes on: Back returns to the list, and other topics still open.
    void hugeNode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("final") << "hlp#0#1h";
        QTest::newRow("index") << "hlp#0#1i";
    }

    void hugeNode()
    {
        QFETCH(QString, name);
        const qint64 size = 20 * 1024 * 1024;
        {
            QFile f(m_exe + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray chunk = QByteArray("A long line without end ").repeated(1024);
            // The text is 24 bytes, so a chunk is 24576. The size is not a multiple of that: 853
            // chunks leave 8192 bytes, which the last round writes alone. The counter then passes
            // the size and ends the loop.
            for (qint64 written = 0; written < size; written += chunk.size())
                QCOMPARE(f.write(chunk.left(qMin<qint64>(chunk.size(), size - written))),
                         qMin<qint64>(chunk.size(), size - written));
        }
        // The file object has been destroyed with the block above, which flushes and closes it, so
        // the size on disk is final here.
        QCOMPARE(QFileInfo(m_exe + name).size(), size);
        put("hlp#0i", "Huge\r\nSmall\r\n");
        put("hlp#0#2h", "Small page");
        ScriptedDialogs dialogs;
        auto form = open();

        dblClickRow(*form, 0);
        QVERIFY(textShown(*form));
        const QString memo = form->Memo1->toPlainText();
        QVERIFY2(memo.startsWith("This topic cannot be shown."), qPrintable(memo.left(200)));
        // The size is reported in plain digits, here 20971520, together with the full path, so the
        // reader can tell which file is meant.
        QVERIFY(memo.contains(QString::number(size)));
        QVERIFY(memo.contains(QDir::toNativeSeparators(m_exe + name)));
        // The caption is set for a refused topic too, unlike for one that has no file.
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Huge"));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(dialogs.calls().size(), 0);

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"Huge", "Small"}));
        dblClickRow(*form, 1);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Small page"));
    }

    // Present yet unreadable. A link to /proc/self/mem is a regular file that
    // fails on read for every user, root included; a mode-0 file fails on open
    // for anyone but root.
    void unreadableNode_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // Each failure is tried on a page and on an index, because both must end in the text view
        // with the reason while the key stays at the parent.
        QTest::newRow("read fails, page") << "proc" << "hlp#0#1h" << "Cannot read file";
        QTest::newRow("read fails, index") << "proc" << "hlp#0#1i" << "Cannot read file";
        QTest::newRow("no access, page") << "mode0" << "hlp#0#1h" << "Cannot open file";
        QTest::newRow("no access, index") << "mode0" << "hlp#0#1i" << "Cannot open file";
    }

    void unreadableNode()
    {
        QFETCH(QString, how);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = m_exe + name;
        if (how == "proc") {
            // The link looks like an ordinary file of size zero, so no size limit refuses it
            // beforehand. It opens, and the read at the start then fails because nothing is mapped
            // at address zero.
            QVERIFY(QFile::link("/proc/self/mem", path));
        } else {
            if (geteuid() == 0)
                QSKIP("root reads a file of mode 0; the /proc/self/mem rows cover the failure");
            // The file is written first, since it could not be opened for writing once its
            // permissions are gone.
            put(name, "Secret");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        }
        put("hlp#0i", "Locked\r\nOpen\r\n");
        put("hlp#0#2h", "Open page");
        ScriptedDialogs dialogs;
        auto form = open();

        dblClickRow(*form, 0);
        QVERIFY(textShown(*form));
        const QString memo = form->Memo1->toPlainText();
        QVERIFY2(memo.startsWith("This topic cannot be shown."), qPrintable(memo));
        // The reason must name the step that failed and the file. What follows the colon is the
        // system's own explanation and is left out here because it depends on the platform; the
        // comparison with helptool covers it.
        QVERIFY2(memo.startsWith("This topic cannot be shown.\n\n" + reason + " " + QDir::toNativeSeparators(path) + ": "),
                 qPrintable(memo));
        // helptool check on the same folder says it in the same words.
        QCOMPARE(memo, "This topic cannot be shown.\n\n" + checkSays(m_exe, "hlp#0#1"));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Locked"));
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(dialogs.calls().size(), 0);

        // After the failure the viewer must go on as usual: Back shows the same list and its other
        // topic opens.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"Locked", "Open"}));
        dblClickRow(*form, 1);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Open page"));
        QVERIFY(!platform::endRequested());
    }

    // A root index that cannot be read: the reason in the text view, then
    // an empty list, then the end.
    void unreadableRoot()
    {
        QVERIFY(QFile::link("/proc/self/mem", m_exe + "hlp#0i"));
        // The index exists although it cannot be read, so it still takes precedence. Falling back
        // to the page would hide the failure from the reader.
        put("hlp#0h", "Never shown while the index is there");
        ScriptedDialogs dialogs;
        auto form = open();
        QVERIFY(textShown(*form));
        QVERIFY(form->Memo1->toPlainText().startsWith("This topic cannot be shown."));
        // Help that is there but unreadable does not count as missing, so the message "HELP NOT
        // FOUND" must not appear.
        QCOMPARE(dialogs.calls().size(), 0);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));
        // The list behind the reason is empty because no titles could be read. The key is still
        // the root's, so the next Back ends the viewer.
        QCOMPARE(form->ListBox2->count(), 0);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(platform::endRequested());
    }

    // Going back to a parent whose index cannot be read leaves the reader on
    // the parent with the reason shown, and able to go on up.
    void unreadableParent()
    {
        put("hlp#0i", "R1\r\n");
        put("hlp#0#1i", "C1\r\n");
        put("hlp#0#1#1i", "G1\r\n");
        auto form = open();
        dblClickRow(*form, 0);
        dblClickRow(*form, 0);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1#1"));
        // The parent is replaced after the viewer has passed through it. Back reads the index from
        // disk again, so it meets the unreadable file although the titles were in the list before.
        QVERIFY(QFile::remove(m_exe + "hlp#0#1i"));
        QVERIFY(QFile::link("/proc/self/mem", m_exe + "hlp#0#1i"));

        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The key moves up despite the failed read. If it stayed at the grandchild, the next Back
        // would run into the same file again and the reader could not leave this level.
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        QVERIFY(textShown(*form));
        QVERIFY(form->Memo1->toPlainText().startsWith("This topic cannot be shown."));
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(listShown(*form));
        QCOMPARE(form->ListBox2->count(), 0);
        // From the empty list of the parent, Back goes up once more and reads the root, which is
        // intact.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(rowsOf(form->ListBox2), QStringList({"R1"}));
    }

    // A named pipe is no file: it is not opened, so nothing waits for a writer.
    void pipeIsNotPresent()
    {
        put("hlp#0i", "Pipe\r\n");
        // The result is checked because the placeholder would also appear if no pipe had been
        // made, and the test would then prove nothing.
        QVERIFY(::mkfifo(QFile::encodeName(m_exe + "hlp#0#1h").constData(), 0644) == 0);
        auto form = open();
        dblClickRow(*form, 0);
        QVERIFY(textShown(*form));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Topic not found"));
    }
};

// The generated moc code is included after the class because a Q_OBJECT class defined in a source
// file and not in a header needs its meta-object code in the same translation unit.
FENNICK_TEST_MAIN(TestViewerForm)
#include "tst_quorvel1.moc"
