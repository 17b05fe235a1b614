// The authoring window: layout, start-up, and the routines the commands are built from.
#include "appfolder.h"

#include "platform/appenv.h"
#include "components/Qmdlg.h"
#include "platform/beep.h"
#include "buttons.h"
#include "common/nodefile.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <fcntl.h>
#include <sys/stat.h>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// Sends one key press per UTF-16 unit with key code 0, so the editor can go only by the event's
// text. A character beyond U+FFFF would arrive as two halves in two events; editorKeepsToCodePage
// pastes such a character instead of typing it.
void typeText(QWidget *w, const QString &text)
{
    // Key events carrying the text, as a keyboard with any layout sends them.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

// Each test builds its own AppFolder and starts a form in it, so files and form state don't carry
// over from one data row to the next. The beep count, the end request and the clipboard outlive a
// single form, which is why they are compared with a baseline, cleared or set anew.
class TestAuthoringWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row, failed ones included.
    // missingViewerEndsAfterMessage leaves the end request raised, and startPreparesDemo expects
    // it to be down.
    void cleanup() { platform::clearEndRequestForTesting(); }

    void layout_data();
    void layout();
    void menusAndFonts();
    void labelsFitAndViewsHideWhatLiesBelow();
    void startPreparesDemo_data();
    void startPreparesDemo();
    void startLoadsRoot_data();
    void startLoadsRoot();
    void missingViewerEndsAfterMessage();
    void projectListOrder();
    void saveFollowsChanges();
    void editorKeepsToCodePage();
    void editorWritesBytesBack();
    void nodeWriteLineBreaks_data();
    void nodeWriteLineBreaks();
    void nodeWriteFailureKeepsChanges_data();
    void nodeWriteFailureKeepsChanges();
    void probe_data();
    void probe();
    void showIndex();
    void showIndexWithoutFileKeepsItems();
    void closeBoxAsksWhileSaveIsOn();
    void returnPressesFocusedButton_data();
    void returnPressesFocusedButton();
};

void TestAuthoringWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // empty size: sized to its text
    QTest::addColumn<QString>("caption");
    // The widget's own show flag, not whether it can be seen: Label1 is true here although its
    // parent GroupBox2 starts hidden.
    QTest::addColumn<bool>("shown");

    // The name serves both as the row's tag and as the object name that layout() looks up, so it
    // must match the form exactly.
    auto row = [](const char *name, const char *parent, QRect r, const char *caption, bool shown) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r
                            << QString::fromLatin1(caption) << shown;
    };
    row("Label2", "client", QRect(8, 8, 0, 0), "File Ref: hlp#0", true);
    row("GroupBox1", "client", QRect(8, 32, 329, 225), "", true);
    row("Label4", "GroupBox1", QRect(16, 8, 0, 0), "EDIT THIS VIEW", true);
    row("Memo2", "GroupBox1", QRect(8, 32, 313, 153), "", true);
    row("Button2", "GroupBox1", QRect(8, 192, 73, 25), "Next", true);
    row("Button6", "GroupBox1", QRect(88, 192, 65, 25), "Back", true);
    row("Button5", "GroupBox1", QRect(160, 192, 73, 25), "Save", true);
    // Overlaps the editor view: it spans y 8 to 248 and so also lies over Label2 at (8, 8). It has
    // to start hidden, and labelsFitAndViewsHideWhatLiesBelow checks that it paints over the label
    // once shown.
    row("GroupBox2", "client", QRect(0, 8, 337, 241), "", false);
    row("Label1", "GroupBox2", QRect(8, 8, 0, 0), "SELECT ITEM TO EDIT", true);
    row("ListBox2", "GroupBox2", QRect(8, 32, 313, 145), "", true);
    row("Label3", "GroupBox2", QRect(8, 184, 0, 0), "Double-click to select", true);
    row("Button4", "GroupBox2", QRect(8, 200, 65, 17), "Back", true);
    row("Button8", "GroupBox2", QRect(88, 200, 65, 17), "Delete Item", false);
    row("Button9", "GroupBox2", QRect(168, 200, 59, 17), "Insert Item", false);
    row("GroupBox3", "client", QRect(8, 8, 169, 105), "", false);
    // Labels with a fixed size are compared by their whole rectangle. Whether the text fits into
    // the 139 pixels is measured in labelsFitAndViewsHideWhatLiesBelow.
    row("Label5", "GroupBox3", QRect(8, 16, 139, 16), "Enter new project name", true);
    row("MaskEdit1", "GroupBox3", QRect(8, 40, 113, 21), "", true);
    row("Button1", "GroupBox3", QRect(8, 72, 75, 25), "OK", true);
    row("Button3", "GroupBox3", QRect(88, 72, 75, 25), "Cancel", true);
    row("GroupBox4", "client", QRect(8, 16, 177, 225), "", false);
    row("Label6", "GroupBox4", QRect(8, 16, 139, 13), "DOUBLE CLICK TO SELECT", true);
    row("ListBox1", "GroupBox4", QRect(8, 32, 137, 153), "", true);
    row("Button7", "GroupBox4", QRect(32, 192, 65, 17), "Cancel", true);
    row("GroupBox7", "client", QRect(0, 88, 369, 65), "", false);
    row("DirectoryListBox1", "client", QRect(256, -24, 89, 49), "", false);
}

void TestAuthoringWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, shown);

    AppFolder app;
    auto form = app.start();
    // The search goes through the whole widget tree, so the direct parent is checked separately.
    // That matters because the expected positions are relative to that parent.
    auto *w = form->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // A rectangle with no width or height counts as empty. Label2 with (8, 8, 0, 0) is therefore
    // compared by position only, since its size depends on the font, while Button2 with 73 x 25 is
    // compared in full.
    if (geometry.isEmpty()) {
        QCOMPARE(w->pos(), geometry.topLeft());
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    // isVisible() would be false for everything inside a hidden group box; isHidden() reads the
    // widget's own flag, which is what the table states.
    QCOMPARE(!w->isHidden(), shown);
    // Only push buttons, labels and group boxes have their caption compared. For the memo, list
    // and edit rows the caption column is not looked at.
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        QCOMPARE(b->text(), caption);
        // Whatever face stands in for the requested one, the caption is not cut off.
        QVERIFY2(buttons::captionCut(b).isEmpty(), qPrintable(buttons::captionCut(b)));
    } else if (auto *l = qobject_cast<QLabel *>(w))
        QCOMPARE(l->text(), caption);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        QCOMPARE(g->title(), caption);
}

void TestAuthoringWindow::menusAndFonts()
{
    AppFolder app;
    auto form = app.start();

    QCOMPARE(form->pos(), QPoint(155, 86));
    // family() returns the name that was asked for, not the face the system found, so this holds
    // on machines without that font.
    QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form->font().pointSize(), 8);
    for (const char *heading : {"Label4", "Label1"}) {
        auto *l = form->findChild<QLabel *>(QLatin1String(heading));
        QVERIFY(l->font().bold());
        QCOMPARE(l->font().pointSize(), 12);
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::red));
    }
    QCOMPARE(form->Label5->font().pointSize(), 10);
    QCOMPARE(form->Memo2->font().pointSize(), 8);
    QCOMPARE(form->Memo2->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(form->Memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(form->ListBox2->toolTip(), QStringLiteral("Double-click to select"));
    // The list starts with one item holding a single space, not empty.
    // showIndexWithoutFileKeepsItems relies on the same start value.
    QCOMPARE(itemsOf(form->ListBox2), QStringList{QStringLiteral(" ")});
    QCOMPARE(form->ListBox2->sizeHintForRow(0), 13);
    QCOMPARE(form->MaskEdit1->maxLength(), 15);
    QVERIFY(form->GroupBox7->isHidden());
    QCOMPARE(form->Memo4->parentWidget(), form->GroupBox7);

    // Project: New, Open, Test, Exit; Help: Help. No shortcut keys anywhere.
    const QList<QAction *> top = form->menuBar()->actions();
    QCOMPARE(top.size(), 2);
    QCOMPARE(top[0]->text(), QStringLiteral("Project"));
    QCOMPARE(top[1]->text(), QStringLiteral("Help"));
    QStringList project;
    // Collects "object name=caption" in menu order, so a renamed action, a changed caption, an
    // extra entry or a different order all fail the one comparison below.
    for (QAction *a : form->Project1->actions()) {
        project << a->objectName() + QLatin1Char('=') + a->text();
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(project, (QStringList{"New1=New", "Open1=Open", "Test1=Test", "Exit1=Exit"}));
    QCOMPARE(form->Help1->actions().size(), 1);
    QCOMPARE(form->Help2->text(), QStringLiteral("Help"));
    QCOMPARE(form->Help2->objectName(), QStringLiteral("Help2"));

    // The message component as stored with the form.
    QCOMPARE(form->QMDlg1->Msgtype, mtInformation);
    QVERIFY(form->QMDlg1->QOK);
    QVERIFY(!form->QMDlg1->QYes && !form->QMDlg1->QCancel);
    QCOMPARE(form->QMDlg1->HelpCtx, 0);
}

void TestAuthoringWindow::labelsFitAndViewsHideWhatLiesBelow()
{
    AppFolder app;
    auto form = app.start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // Whatever face stands in for the requested one, no fixed-width label is cut off.
    for (QLabel *label : {form->Label5, form->Label6}) {
        // Measures with the font metrics in use on this machine, so a wider substitute face fails
        // here when its text outgrows the label's fixed width.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
    }

    // The item list view covers the "File Ref: " label; no trace of it shows through.
    form->Goselect1Click();
    // grab() takes a rectangle in the form's coordinates, so the label's corner is mapped to the
    // form first.
    const QRect labelArea(form->Label2->mapTo(form.get(), QPoint(0, 0)), form->Label2->size());
    // The same area is grabbed with the label shown and then hidden. The two pictures can only be
    // equal if the view on top paints every pixel of that area itself.
    const QImage covered = form->grab(labelArea).toImage();
    form->Label2->hide();
    const QImage without = form->grab(labelArea).toImage();
    form->Label2->show();
    QCOMPARE(covered, without);
}

void TestAuthoringWindow::startPreparesDemo_data()
{
    QTest::addColumn<QString>("demo");
    QTest::newRow("no demo folder") << "";
    QTest::newRow("demo with an old viewer") << "old";
    QTest::newRow("demo with a link to the app's viewer") << "link";
    // The target "../quorvel2" is resolved from the demo folder, so it leads to the same viewer as
    // the absolute link in the row above.
    QTest::newRow("demo with a relative link") << "relative link";
    // Another build of the same size, its time kept: the bytes tell.
    QTest::newRow("demo with another viewer of the same size and time") << "same size and time";
}

void TestAuthoringWindow::startPreparesDemo()
{
    QFETCH(QString, demo);
    AppFolder app;
    if (demo == "old")
        app.put(QStringLiteral("demo/quorvel2"), "old viewer");
    // Builds a viewer that differs from the app's in one byte while length, permissions and times
    // agree, so start-up can only notice it by comparing contents.
    if (demo == "same size and time") {
        QByteArray other = AppFolder::ViewerBytes;
        other[other.size() - 2] = 'X';
        app.put(QStringLiteral("demo/quorvel2"), other);
        QVERIFY(QFile::setPermissions(app.file("demo/quorvel2"), QFile::permissions(app.file("quorvel2"))));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(app.file("quorvel2")).constData(), &st), 0);
        // Access time first, then modification time, as utimensat expects. They are carried over
        // with their nanoseconds, and only after the file is written, because writing would set a
        // new modification time.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(app.file("demo/quorvel2")).constData(), times, 0), 0);
    }
    // Matches both "link" and "relative link"; the other rows end differently and skip this block.
    if (demo.endsWith("link")) {
        app.mkdir(QStringLiteral("demo"));
        QVERIFY(QFile::link(demo == "link" ? app.file("quorvel2") : QStringLiteral("../quorvel2"),
                            app.file("demo/quorvel2")));
        // Proves that the link resolves to a viewer that runs before start-up gets to replace it.
        // execute() gives the exit code, or a negative value if the program can't be started or
        // crashes.
        QVERIFY(QProcess::execute(app.file("demo/quorvel2"), {}) == 0);
    }

    ScriptedDialogs dialogs;
    // The counter runs on for the whole process, so the check below asks for exactly one beep more
    // than this value.
    const int beeps = platform::beepCount();
    auto form = app.start();

    QVERIFY(QFileInfo(app.file("demo")).isDir());
    // A copy of its own that runs when the folder is handed on without the app.
    QVERIFY(!QFileInfo(app.file("demo/quorvel2")).isSymLink());
    QCOMPARE(app.read("demo/quorvel2"), AppFolder::ViewerBytes);
    QVERIFY(QFileInfo(app.file("demo/quorvel2")).isExecutable());
    // The copy has to carry the original's modification time, not the time of copying.
    QCOMPARE(QFileInfo(app.file("demo/quorvel2")).lastModified(), QFileInfo(app.file("quorvel2")).lastModified());
    // With the app's own viewer moved away, a demo copy that still depended on it would fail to
    // start. It is moved back once the copy has run.
    QVERIFY(QFile::rename(app.file("quorvel2"), app.file("quorvel2.gone")));
    QCOMPARE(QProcess::execute(app.file("demo/quorvel2"), {}), 0);
    QVERIFY(QFile::rename(app.file("quorvel2.gone"), app.file("quorvel2")));
    QCOMPARE(itemsOf(form->ListBox1), QStringList{QStringLiteral("demo")});

    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: demo]"));
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0"));
    QVERIFY(form->GroupBox1->isVisible());
    QVERIFY(!form->GroupBox2->isVisible());
    QCOMPARE(form->Memo2->toPlainText(), QString());
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(platform::beepCount(), beeps + 1);
    QCOMPARE(dialogs.calls().size(), 0);

    QCOMPARE(form->AppDir, app.dir);
    QCOMPARE(form->ProjectDir, QStringLiteral("demo/"));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QCOMPARE(form->NodeType, QString());
    QCOMPARE(form->NodeExists, false);
    QCOMPARE(form->SelectedKey, QString());
    QCOMPARE(form->SelectedIsIndex, false);
    QCOMPARE(form->Tag, 0);
    QVERIFY(!platform::endRequested());
}

void TestAuthoringWindow::startLoadsRoot_data()
{
    // "-" and an empty array are different cases: the first creates no file and expects exists to
    // be false, the second creates a file of zero bytes and expects true.
    QTest::addColumn<QByteArray>("index");  // "-": no file
    QTest::addColumn<QByteArray>("final");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("exists");

    QTest::newRow("both files: index wins") << QByteArray("One\r\nTwo") << QByteArray("Text") << "One\nTwo" << true;
    // A lone CR, a lone LF and a CR LF pair each become one line break in the editor, so
    // "a\rb\nc\r\n" is shown as three lines and a break at the end.
    QTest::newRow("final only, mixed breaks") << QByteArray("-") << QByteArray("a\rb\nc\r\n") << "a\nb\nc\n" << true;
    QTest::newRow("index only") << QByteArray("A\r\n\r\nB\r\n") << QByteArray("-") << "A\n\nB\n" << true;
    // The length 5 has to be given, because a QByteArray made from the bare literal would already
    // stop at the NUL and the loader would never meet it.
    QTest::newRow("NUL ends the text") << QByteArray("-") << QByteArray("ab\0cd", 5) << "ab" << true;
    QTest::newRow("empty file") << QByteArray("") << QByteArray("-") << "" << true;
    QTest::newRow("empty project") << QByteArray("-") << QByteArray("-") << "" << false;
}

void TestAuthoringWindow::startLoadsRoot()
{
    QFETCH(QByteArray, index);
    QFETCH(QByteArray, final);
    QFETCH(QString, shown);
    QFETCH(bool, exists);

    // The files must be in place before start(), because it is start-up itself that loads the root
    // node.
    AppFolder app;
    app.mkdir(QStringLiteral("demo"));
    if (index != "-")
        app.put(QStringLiteral("demo/hlp#0i"), index);
    if (final != "-")
        app.put(QStringLiteral("demo/hlp#0h"), final);

    auto form = app.start();
    QCOMPARE(form->editorText(), shown);
    QCOMPARE(form->NodeExists, exists);
    QCOMPARE(form->NodeType, QString()); // loading the root is no probe
    // Loading fired the change event, but a fresh load is no unsaved change.
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0"));
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: demo]"));
}

void TestAuthoringWindow::missingViewerEndsAfterMessage()
{
    AppFolder app(false);
    ScriptedDialogs dialogs;
    // Queued before start(), since the message comes up while start() is still running.
    dialogs.answer(mrOk);
    auto form = app.start();

    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall &call = dialogs.calls().first();
    QCOMPARE(call.msg, QStringLiteral("The file \"QUORVELx.EXE\" is not found, or is corrupt. You must have all "
                                      "original files installed. Application will terminate."));
    QCOMPARE(call.type, mtError);
    QCOMPARE(call.buttons, TMsgDlgButtons{mbOK});
    // Start-up asks for the end but doesn't stop there: start() still returns a form, which the
    // checks below look at. cleanup() takes the request back.
    QVERIFY(platform::endRequested());

    // The rest of the start-up still runs, without the viewer copy.
    QVERIFY(QFileInfo(app.file("demo")).isDir());
    QVERIFY(!app.exists("demo/quorvel2"));
    QCOMPARE(itemsOf(form->ListBox1), QStringList{QStringLiteral("demo")});
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: demo]"));
}

void TestAuthoringWindow::projectListOrder()
{
    AppFolder app;
    // Created out of order and in mixed case. The expected list ignores case, so "beta" comes
    // before "Linked", where plain byte order would put the capital L first; ".hidden" is left
    // out.
    for (const char *d : {"beta", "Alpha", "demo", ".hidden", "gamma"})
        app.mkdir(QLatin1String(d));
    app.put(QStringLiteral("zeta"), "a file, not a project");
    // A link to a folder is a project; a link to a file or to nothing is not.
    QVERIFY(QFile::link(app.file("gamma"), app.file("Linked")));
    QVERIFY(QFile::link(app.file("zeta"), app.file("file link")));
    QVERIFY(QFile::link(app.file("missing"), app.file("dangling")));
    auto form = app.start();
    QCOMPARE(itemsOf(form->ListBox1), (QStringList{"Alpha", "beta", "demo", "gamma", "Linked"}));
}

void TestAuthoringWindow::saveFollowsChanges()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    auto form = app.start();
    QVERIFY(!form->Button5->isEnabled());

    // Loading leaves the cursor at the start of the text, so without this step the typed letter
    // would give "xStored".
    QTest::keyClick(form->Memo2, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->Memo2, "x");
    QCOMPARE(form->editorText(), QStringLiteral("Storedx"));
    QVERIFY(form->Button5->isEnabled());
    QTest::keyClick(form->Memo2, Qt::Key_Backspace);
    QCOMPARE(form->editorText(), QStringLiteral("Stored"));
    QVERIFY(form->Button5->isEnabled()); // the flag records a change, not a difference

    // Reloading clears it; reloading an empty root into an empty editor changes nothing at all.
    form->ResetToRoot();
    QVERIFY(!form->Button5->isEnabled());
    // With the file gone, the next reset has nothing to load and must empty the editor rather than
    // keep the old text.
    QFile::remove(app.file("demo/hlp#0h"));
    form->ResetToRoot();
    QCOMPARE(form->editorText(), QString());
    // Attached only now that the editor is already empty, so that it counts signals from the last
    // reset alone. Setting the same empty text again must not fire a change.
    QSignalSpy changes(form->Memo2, &QPlainTextEdit::textChanged);
    form->ResetToRoot();
    QCOMPARE(changes.size(), 0);
}

void TestAuthoringWindow::editorKeepsToCodePage()
{
    AppFolder app;
    auto form = app.start();

    // The omega has no place in the code page and turns into "?" as it is typed; the euro sign has
    // one and stays.
    typeText(form->Memo2, QStringLiteral("a\u03A9\u20ACb"));
    QCOMPARE(form->editorText(), QStringLiteral("a?\u20ACb"));
    QVERIFY(form->Button5->isEnabled());

    // Pasted text goes through the same rule. The emoji is two UTF-16 units but yields a single
    // "?", the no-break space stays, and the line separator U+2028 becomes an ordinary line break.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\U0001F600y\u00A0\nz\u2028w"));
    form->Memo2->paste();
    QCOMPARE(form->editorText(), QStringLiteral("a?\u20ACbx?y\u00A0\nz\nw"));

    // The target file is the project folder, the current key and the node type put together. The
    // key is still "hlp#0" from start-up but the type is empty, so it is set here to reach
    // "hlp#0h".
    form->NodeType = QStringLiteral("h");
    form->Createfile1Click();
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the "b" would become part of it. Line breaks are written as CR LF.
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("a?\x80" "bx?y\xA0\r\nz\r\nw"));
}

void TestAuthoringWindow::editorWritesBytesBack()
{
    // Every byte but NUL, CR and LF comes back from the editor as it was read.
    QByteArray bytes("first line\r\n");
    // NUL is left out because it ends the text on loading, CR and LF because they are read as line
    // breaks. The breaks in this sample are all CR LF, the form in which they are written back.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes += char(b);
    bytes += "\r\n\r\nlast";
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), bytes);
    auto form = app.start();
    // Start-up leaves the node type empty. The probe finds the "h" file and sets the type, so the
    // write that follows goes to the file that was loaded.
    form->Getsub1Click();
    form->Createfile1Click();
    QCOMPARE(app.read("demo/hlp#0h"), bytes);
}

void TestAuthoringWindow::nodeWriteLineBreaks_data()
{
    QTest::addColumn<QString>("typed"); // '|' stands for Enter
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two lines") << "A|B" << QByteArray("A\r\nB");
    QTest::newRow("break at the end") << "A|B|" << QByteArray("A\r\nB\r\n");
    QTest::newRow("blank lines") << "||x" << QByteArray("\r\n\r\nx");
    // 300 characters with a space at position 5 give the editor a place to wrap the line on
    // screen. Such a soft wrap must not reach the file as a line break.
    QTest::newRow("long line stays one line")
        << QString(300, QLatin1Char('w')).replace(5, 1, QLatin1Char(' ')) << QByteArray(300, 'w').replace(5, 1, " ");
}

void TestAuthoringWindow::nodeWriteLineBreaks()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    AppFolder app;
    auto form = app.start();
    // Empty parts are kept: "A|B|" gives "A", "B" and "", so Enter is pressed twice and the text
    // ends in a break, while "||x" starts with two.
    const QStringList parts = typed.split(QLatin1Char('|'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            QTest::keyClick(form->Memo2, Qt::Key_Return);
        QTest::keyClicks(form->Memo2, parts[i]);
    }
    QVERIFY(form->Button5->isEnabled());
    // The key and type are changed after typing, so the text goes to a node that has no file yet.
    form->CurrentKey = QStringLiteral("hlp#0#12");
    form->NodeType = QStringLiteral("i");
    form->Createfile1Click();
    QCOMPARE(app.read("demo/hlp#0#12i"), bytes);
    // A write that succeeds turns Save off; nodeWriteFailureKeepsChanges covers the opposite case.
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(app.nodeFiles("demo"), QStringList{"hlp#0#12i"});
}

void TestAuthoringWindow::nodeWriteFailureKeepsChanges_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("err"); // the system's reason the report names
    QTest::newRow("project folder gone") << "gone" << ENOENT;
    // A file-size limit cuts the write short as a full disk does, for root too.
    QTest::newRow("disk full") << "limit" << EFBIG;
}

void TestAuthoringWindow::nodeWriteFailureKeepsChanges()
{
    QFETCH(QString, fault);
    QFETCH(int, err);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    auto form = app.start();
    // Goes in at the cursor, which loading left at the start, so the editor now holds "new
    // Stored".
    QTest::keyClicks(form->Memo2, "new ");
    form->NodeType = QStringLiteral("h");
    // Stays empty if no StoreError is thrown, and then the check for the file name below fails.
    QString message;
    if (fault == "gone") {
        QVERIFY(QDir(app.file("demo")).removeRecursively());
        try {
            form->Createfile1Click();
        } catch (const StoreError &e) {
            message = QString::fromLocal8Bit(e.what());
        }
    } else {
        // Makes the text 110 characters long (4 + 100 + 6), well over the 16 bytes allowed below,
        // so the write can't complete.
        QTest::keyClicks(form->Memo2, QString(100, 'x'));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process when a write goes past the limit. Ignoring it makes
        // the write return an error instead, so this has to come before the limit is lowered.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        tight.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        try {
            form->Createfile1Click();
        } catch (const StoreError &e) {
            message = QString::fromLocal8Bit(e.what());
        }
        // Put back before the next check, because a failing QCOMPARE leaves the function at once
        // and the limit would otherwise stay on for later tests and for a log written to a file.
        // The limit goes up first, then the signal handler returns.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        // The failed write must leave the former contents whole, neither emptied nor cut to 16
        // bytes.
        QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Stored"));
    }
    QVERIFY2(message.contains("hlp#0h"), qPrintable(message));
    QVERIFY2(message.endsWith(": " + QString::fromLocal8Bit(strerror(err))), qPrintable(message));
    // After a failure the user can try again: Save stays on and the typed text is still in the
    // editor, in front of the stored one.
    QVERIFY(form->Button5->isEnabled());
    QVERIFY(form->editorText().startsWith(QStringLiteral("new ")));
    QVERIFY(form->editorText().endsWith(QStringLiteral("Stored")));
}

void TestAuthoringWindow::probe_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("after");

    QTest::newRow("no file keeps i") << QStringList{} << "i" << false << "i";
    QTest::newRow("no file keeps empty") << QStringList{} << "" << false << "";
    // "hlp#0#1h" begins like the key "hlp#0#12" but belongs to another node, so the probe has to
    // match the whole name.
    QTest::newRow("sibling file only") << QStringList{"hlp#0#1h"} << "i" << false << "i";
    QTest::newRow("final") << QStringList{"hlp#0#12h"} << "i" << true << "h";
    QTest::newRow("index") << QStringList{"hlp#0#12i"} << "h" << true << "i";
    // The index file wins over the final one, as it does when the root is loaded at start-up.
    QTest::newRow("both: index") << QStringList{"hlp#0#12h", "hlp#0#12i"} << "h" << true << "i";
}

void TestAuthoringWindow::probe()
{
    QFETCH(QStringList, files);
    QFETCH(QString, before);
    QFETCH(bool, exists);
    QFETCH(QString, after);

    AppFolder app;
    for (const QString &f : files)
        app.put(QStringLiteral("demo/") + f, "x");
    app.mkdir(QStringLiteral("demo/hlp#0#12i#")); // a folder is no node file
    auto form = app.start();
    form->CurrentKey = QStringLiteral("hlp#0#12");
    form->NodeType = before;
    // Starts from the opposite of the expected value, so the check passes only if the probe sets
    // the flag itself, in the found case as well as the other.
    form->NodeExists = !exists;
    form->Getsub1Click();
    QCOMPARE(form->NodeExists, exists);
    QCOMPARE(form->NodeType, after);
}

void TestAuthoringWindow::showIndex()
{
    AppFolder app;
    // Holds CR LF, a blank line, a lone CR and a final LF. The blank line must become an empty
    // item, while the break at the end must not add a fifth one.
    app.put(QStringLiteral("demo/hlp#0i"), "First\r\n\r\nThird\rFourth\n");
    app.put(QStringLiteral("demo/hlp#0h"), "not this one");
    auto form = app.start();
    QTest::keyClicks(form->Memo2, "typed");
    // A marker text: if filling the list selected an item and so set a new title, this one would
    // be lost.
    form->setWindowTitle(QStringLiteral("kept"));

    form->Showindex1Click();
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"First", "", "Third", "Fourth"}));
    QCOMPARE(form->ListBox2->itemIndex(), -1);
    QVERIFY(form->GroupBox2->isVisible());
    QVERIFY(!form->GroupBox1->isVisible());
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(form->NodeType, QStringLiteral("i"));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0"));
    QCOMPARE(form->windowTitle(), QStringLiteral("kept")); // loading selects nothing
    QVERIFY(form->Button8->isHidden());

    form->Goedit1Click();
    QVERIFY(form->GroupBox1->isVisible());
    QVERIFY(!form->GroupBox2->isVisible());
    form->Goselect1Click();
    QVERIFY(form->GroupBox2->isVisible());
    QVERIFY(!form->GroupBox1->isVisible());
}

void TestAuthoringWindow::showIndexWithoutFileKeepsItems()
{
    AppFolder app;
    auto form = app.start();
    QTest::keyClicks(form->Memo2, "typed");
    // No file exists for this key. The view still changes and Save goes off, but the list keeps
    // the single blank item it had from start-up.
    form->CurrentKey = QStringLiteral("hlp#0#3");
    form->Showindex1Click();
    QCOMPARE(itemsOf(form->ListBox2), QStringList{QStringLiteral(" ")});
    QVERIFY(form->GroupBox2->isVisible());
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(form->NodeExists, false);
}

// The close box asks "Save changes?" while Save is on (more in
// tst_authoring_close): Cancel keeps the window, No drops the changes.
void TestAuthoringWindow::closeBoxAsksWhileSaveIsOn()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    QTest::keyClicks(form->Memo2, "unsaved ");
    // Each answer is queued just before the close that asks for it; the count of two calls below
    // shows that the question came up both times.
    dialogs.answer(mrCancel);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    dialogs.answer(mrNo);
    QVERIFY(form->close());
    QCOMPARE(dialogs.calls().size(), 2);
    QCOMPARE(dialogs.calls().first().msg, QStringLiteral("Save changes?"));
    // Answering No closes the window without writing, so the file still has the text from before
    // the typing.
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Stored"));
}

// Return (and Enter) press the push button that has the focus, as Space does,
// in every view of the window.
void TestAuthoringWindow::returnPressesFocusedButton_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Next") << "editor" << "Button2" << int(Qt::Key_Return);
    QTest::newRow("Back, editor view") << "editor" << "Button6" << int(Qt::Key_Return);
    QTest::newRow("Save") << "editor" << "Button5" << int(Qt::Key_Return);
    // The keypad's Enter has its own key code in Qt, apart from Return, so it needs a row of its
    // own.
    QTest::newRow("Save, keypad Enter") << "editor" << "Button5" << int(Qt::Key_Enter);
    QTest::newRow("Back, item list view") << "list" << "Button4" << int(Qt::Key_Return);
    QTest::newRow("Delete Item") << "list" << "Button8" << int(Qt::Key_Return);
    QTest::newRow("Insert Item") << "list" << "Button9" << int(Qt::Key_Return);
    QTest::newRow("OK, new project") << "new" << "Button1" << int(Qt::Key_Return);
    QTest::newRow("Cancel, new project") << "new" << "Button3" << int(Qt::Key_Return);
    QTest::newRow("Cancel, open project") << "open" << "Button7" << int(Qt::Key_Return);
}

void TestAuthoringWindow::returnPressesFocusedButton()
{
    QFETCH(QString, view);
    QFETCH(QString, button);
    QFETCH(int, key);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "A\r\nB\r\n");
    auto form = app.start();
    form->show();
    form->activateWindow();
    // Only an active window can hold the application's focus widget; without this wait the focus
    // check below could fail.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    ScriptedDialogs dialogs;
    // Kept ready in case the command behind the pressed button asks something; the test is about
    // the click, not about what the command does next.
    dialogs.answer(mrCancel);

    if (view == "editor") {
        QTest::keyClicks(form->Memo2, "x"); // Save is enabled by a change
    } else if (view == "list") {
        form->Showindex1Click();
        // Both item buttons start hidden and Showindex1Click doesn't bring up Button8, so they are
        // shown by hand to be able to take the focus.
        form->Button8->show();
        form->Button9->show();
    } else if (view == "new") {
        form->New1Click();
    } else {
        form->Open1Click();
    }
    auto *b = form->findChild<QPushButton *>(button);
    // isVisible() also depends on the parents, so this fails if the wrong view was opened for the
    // row.
    QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(button));
    b->setFocus();
    QCOMPARE(QApplication::focusWidget(), b);
    QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key)); // to the widget that has the focus
    // keyClick sends a press and a release; together they must give one click, not none and not
    // two.
    QCOMPARE(clicked.count(), 1);
}

FENNICK_TEST_MAIN(TestAuthoringWindow)
#include "tst_authoring_window.moc"
