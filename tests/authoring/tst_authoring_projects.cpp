// Projects and exit: New, Open, their panels, Exit.
#include "driving.h"

#include "platform/appenv.h"
#include "platform/beep.h"
#include "testmain.h"

#include <QAction>
#include <QLineEdit>

using namespace drive;

namespace {

const QString InnerBlanks = QStringLiteral("A project name cannot have blanks between its characters.");

// The name is quoted as it was typed, not as the folder is spelled on disk: typing DEMO while the
// folder is demo has to give a message with DEMO in it.
QString alreadyExists(const QString &name)
{
    return QStringLiteral("The project \"") + name +
           QStringLiteral("\" already exists. Go File/Open to open an existing project.");
}

// Keys for the masked edit: letters and digits as typed, ">" moves one position right.
void typeName(QLineEdit *edit, const QString &keys)
{
    // Home puts the cursor at the first position whatever the edit held, so the position of a
    // letter depends on keys alone. A position skipped with ">" stays blank: ">>>Guide" has three
    // blanks before the name, "Gu>>ide" two inside it.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home);
    for (QChar ch : keys) {
        if (ch == QLatin1Char('>'))
            QTest::keyClick(edit, Qt::Key_Right);
        else
            QTest::keyClicks(edit, QString(ch));
    }
}

// Opens item `row` of the root's list, below the root.
void openChildOfRoot(TForm1 &form, int row)
{
    // Next has to come first, since it is what puts the root's titles into ListBox2. Rows count
    // from 0 but node keys from 1: row 1 opens hlp#0#2.
    click(form.Button2);
    openItem(form.ListBox2, row);
}

} // namespace

// Drives the main form through its menu actions, buttons and keys, and compares the panels, the
// captions, the dialogs asked and the files on disk. Qt Test calls a slot ending in _data first
// and then runs the slot of the same name once per row. A test sets up its folder and its scripted
// dialogs before it starts the form, so that the form finds the files and a question finds its
// answer. The project demo is the current one after start, also where a test puts no file into it.
class TestAuthoringProjects : public QObject {
    Q_OBJECT

private slots:
    // The request to end belongs to the process, not to a form, so it would outlive the test that
    // raised it and make a later check of endRequested() fail. The beep counter is not reset here,
    // which is why tests compare it with a count they took themselves.
    void cleanup() { platform::clearEndRequestForTesting(); }

    void noQuestionWithoutChanges_data();
    void noQuestionWithoutChanges();
    void saveQuestionCancel_data();
    void saveQuestionCancel();
    void saveQuestionYesSavesFirst();
    void noThenCancelAtRoot_data();
    void noThenCancelAtRoot();
    void noThenCancelBelowRoot_data();
    void noThenCancelBelowRoot();
    void cancelRestoresListView();
    void newWhileOpenPanelShows();
    void projectNames_data();
    void projectNames();
    void returnInNameActsAsOk_data();
    void returnInNameActsAsOk();
    void newProjectThenOpenAnother();
    void openProjectWhoseFolderHasGone();
    void doubleClickWithoutSelectionPicksNothing();
    void manyProjects_data();
    void manyProjects();
    void exitWithYes();
    void exitWithNo();
};

void TestAuthoringProjects::noQuestionWithoutChanges_data()
{
    // The values are the object names of the menu actions, which the test looks up at run time.
    QTest::addColumn<QString>("command");
    QTest::newRow("New") << "New1";
    QTest::newRow("Open") << "Open1";
    QTest::newRow("Exit") << "Exit1";
}

void TestAuthoringProjects::noQuestionWithoutChanges()
{
    QFETCH(QString, command);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    // findChild goes by object name and returns null when nothing matches, so a renamed action has
    // to be renamed in the rows as well.
    form->findChild<QAction *>(command)->trigger();

    QCOMPARE(asked(dialogs), QStringList());
    QCOMPARE(form->GroupBox1->isVisible(), command == QLatin1String("Exit1")); // Exit shows the root
    QCOMPARE(form->GroupBox3->isVisible(), command == QLatin1String("New1"));
    QCOMPARE(form->GroupBox4->isVisible(), command == QLatin1String("Open1"));
    QCOMPARE(platform::endRequested(), command == QLatin1String("Exit1"));
    // Tag records the view that a panel's Cancel goes back to: 1 for the editor, 2 for the list.
    // Exit opens no panel and leaves it at 0.
    QCOMPARE(form->Tag, command == QLatin1String("Exit1") ? 0 : 1);
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Stored"));
}

void TestAuthoringProjects::saveQuestionCancel_data()
{
    // Shares the rows of the test without changes, so that a command added there is also tried
    // with unsaved text.
    noQuestionWithoutChanges_data();
}

void TestAuthoringProjects::saveQuestionCancel()
{
    QFETCH(QString, command);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    // A marker that is neither of the two view values, so the check of Tag below can tell a
    // command that wrote it from one that left it alone.
    form->Tag = 7;
    // The text goes in at the start of the page, which is why the editor is expected to hold "New
    // Stored" afterwards.
    type(form->Memo2, QStringLiteral("New "));
    dialogs.answer(mrCancel);

    form->findChild<QAction *>(command)->trigger();

    QCOMPARE(asked(dialogs), QStringList{"save?"});
    QVERIFY(editorShown(*form));
    QVERIFY(!form->GroupBox3->isVisible());
    QVERIFY(!form->GroupBox4->isVisible());
    QCOMPARE(form->editorText(), QStringLiteral("New Stored"));
    // Save still being enabled shows that the text counts as unsaved after Cancel, so the question
    // will come again.
    QVERIFY(form->Button5->isEnabled());
    QVERIFY(!platform::endRequested());
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: demo]"));
    // New and Open record the view before they ask.
    QCOMPARE(form->Tag, command == QLatin1String("Exit1") ? 7 : 1);
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Stored"));
}

void TestAuthoringProjects::saveQuestionYesSavesFirst()
{
    AppFolder app;
    ScriptedDialogs dialogs;
    auto form = app.start();
    type(form->Memo2, QStringLiteral("Root page"));
    // Answers are used up in the order they are queued: the first Yes saves, the second makes the
    // node a page, hence the file hlp#0h. The type is asked because the root has no file yet.
    dialogs.answer(mrYes).answer(mrYes);
    form->Open1->trigger();
    QCOMPARE(asked(dialogs), (QStringList{"save?", "type?"}));
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Root page"));
    QVERIFY(form->GroupBox4->isVisible());
    QVERIFY(!form->Button5->isEnabled());
}

void TestAuthoringProjects::noThenCancelAtRoot_data()
{
    QTest::addColumn<bool>("openPanel");
    QTest::newRow("new-project panel") << false;
    QTest::newRow("open-project panel") << true;
}

// At the root, No followed by the panel's Cancel drops the typed text, because the root is loaded
// again from its file. Below the root the same steps keep the text; noThenCancelBelowRoot checks
// that.
void TestAuthoringProjects::noThenCancelAtRoot()
{
    QFETCH(bool, openPanel);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    type(form->Memo2, QStringLiteral("lost "));
    dialogs.answer(mrNo);
    (openPanel ? form->Open1 : form->New1)->trigger();
    QVERIFY((openPanel ? form->GroupBox4 : form->GroupBox3)->isVisible());
    // Counted after the panel is open, so that the difference below belongs to its Cancel button
    // alone.
    const int beeps = platform::beepCount();

    click(openPanel ? form->Button7 : form->Button3);

    QCOMPARE(asked(dialogs), QStringList{"save?"});
    QVERIFY(editorShown(*form));
    QVERIFY(!form->GroupBox3->isVisible() && !form->GroupBox4->isVisible());
    QCOMPARE(form->editorText(), QStringLiteral("Stored")); // reloaded: the unsaved text is gone
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(platform::beepCount(), beeps + 1);
    // Nothing has been probed since start: the key alone. Open's Cancel keeps the project caption.
    QCOMPARE(form->windowTitle(), openPanel ? QStringLiteral("FENNICK  [Project: demo]") : QStringLiteral("hlp#0"));
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Stored"));
}

void TestAuthoringProjects::noThenCancelBelowRoot_data()
{
    noThenCancelAtRoot_data();
}

// Cancel below the root shows the editor again without loading the node: "draft Stored" is still
// there and still unsaved, although the question was answered No. The missing beep is a second
// sign that nothing was loaded, as the reload at the root makes one.
void TestAuthoringProjects::noThenCancelBelowRoot()
{
    QFETCH(bool, openPanel);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    openChildOfRoot(*form, 1);
    type(form->Memo2, QStringLiteral("draft "));
    dialogs.answer(mrNo);
    (openPanel ? form->Open1 : form->New1)->trigger();
    const int beeps = platform::beepCount();

    click(openPanel ? form->Button7 : form->Button3);

    QCOMPARE(asked(dialogs), QStringList{"save?"});
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QStringLiteral("draft Stored"));
    QVERIFY(form->Button5->isEnabled());
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#2"));
    QCOMPARE(platform::beepCount(), beeps);
    QCOMPARE(form->windowTitle(), openPanel ? QStringLiteral("final") : QStringLiteral("hlp#0#2h"));
    QCOMPARE(app.read("demo/hlp#0#2h"), QByteArray("Stored"));
}

// The list was showing when New was chosen, so Tag is 2 and Cancel returns to the list. The two
// Sub titles prove that it is the list of hlp#0#2; the root's list would hold "One" and "Two".
void TestAuthoringProjects::cancelRestoresListView()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("demo/hlp#0#2i"), "Sub one\r\nSub two");
    ScriptedDialogs dialogs;
    auto form = app.start();
    openChildOfRoot(*form, 1);
    click(form->Button2); // the list of hlp#0#2
    form->New1->trigger();
    QCOMPARE(form->Tag, 2);
    click(form->Button3);
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Sub one", "Sub two"}));
    QCOMPARE(form->windowTitle(), QStringLiteral("hlp#0#2i"));
    QCOMPARE(asked(dialogs), QStringList());
}

// Both commands record the view by whether the editor is visible at that moment. Open sees it and
// records 1; New comes when Open's panel has already hidden it and records 2. Cancel then follows
// the later value and shows a list, although the user came from the editor.
void TestAuthoringProjects::newWhileOpenPanelShows()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    ScriptedDialogs dialogs;
    auto form = app.start();
    openChildOfRoot(*form, 0);
    form->Open1->trigger();
    QCOMPARE(form->Tag, 1);
    form->New1->trigger();
    QCOMPARE(form->Tag, 2); // the editor was hidden by then
    QVERIFY(form->GroupBox3->isVisible());
    QVERIFY(!form->GroupBox4->isVisible());
    click(form->Button3);
    QVERIFY(listShown(*form));
    QVERIFY(!form->GroupBox3->isVisible());
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
    // Not the root's titles: hlp#0#1 has none yet.
    QCOMPARE(itemsOf(form->ListBox2), QStringList());
    QCOMPARE(form->windowTitle(), QStringLiteral("hlp#0#1i"));
}

void TestAuthoringProjects::projectNames_data()
{
    // These are keystrokes for typeName, not the resulting name; the folder column holds what must
    // be left of them once the mask and the trimming have done their work.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message"); // empty: the project is made
    QTest::addColumn<QString>("folder");

    QTest::newRow("plain") << "Guide" << "" << "Guide";
    QTest::newRow("outer blanks") << ">>>Guide" << "" << "Guide";
    // Seventeen letters are typed and the mask has fifteen positions, so P and Q are lost without
    // a message.
    QTest::newRow("fifteen positions") << "ABCDEFGHIJKLMNOPQ" << "" << "ABCDEFGHIJKLMNO";
    // The mask refuses "-" and "." and does not move on for them, so they leave no blank behind
    // that would count as an inner one.
    QTest::newRow("letters and digits only") << "my-help.2" << "" << "myhelp2";
    QTest::newRow("inner blanks") << "Gu>>ide" << InnerBlanks << "";
    QTest::newRow("empty") << "" << "You must type in a project name." << "";
    // Four skipped positions get the message for an empty name, not the one for inner blanks:
    // outer blanks are taken off before the name is judged.
    QTest::newRow("blanks only") << ">>>>" << "You must type in a project name." << "";
    QTest::newRow("exists") << "demo" << alreadyExists("demo") << "";
    // Names are compared without regard to case, so this is refused even where the file system
    // would allow demo and DEMO side by side.
    QTest::newRow("exists in another case") << "DEMO" << alreadyExists("DEMO") << "";
    // The viewer program lies in the application folder under this name. A plain file blocks a
    // project name just as a folder does.
    QTest::newRow("a file of that name") << "quorvel2" << alreadyExists("quorvel2") << "";
}

void TestAuthoringProjects::projectNames()
{
    QFETCH(QString, keys);
    QFETCH(QString, message);
    QFETCH(QString, folder);

    AppFolder app;
    // A second project that sorts after "Guide". Without it, a list that was sorted again could
    // not be told from one with the new name added at its end.
    app.mkdir(QStringLiteral("Zeta"));
    ScriptedDialogs dialogs;
    auto form = app.start();
    form->New1->trigger();
    typeName(form->MaskEdit1, keys);
    const QStringList dirsBefore = QDir(app.dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const int beeps = platform::beepCount();
    // Queued for the refusals. In rows that succeed it stays unused, and the check for zero calls
    // shows that no dialog took it.
    dialogs.answer(mrOk);

    click(form->Button1);

    // A refusal must leave no trace: the panel stays open for another try, no folder is made, and
    // the list and the current project are as before.
    if (!message.isEmpty()) {
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.lastText(), message);
        QCOMPARE(dialogs.calls()[0].type, mtError);
        QCOMPARE(dialogs.calls()[0].buttons, TMsgDlgButtons{mbOK});
        QVERIFY(form->GroupBox3->isVisible());
        QCOMPARE(QDir(app.dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), dirsBefore);
        QCOMPARE(itemsOf(form->ListBox1), (QStringList{"demo", "Zeta"}));
        QCOMPARE(form->ProjectDir, QStringLiteral("demo/"));
        return;
    }
    QCOMPARE(dialogs.calls().size(), 0);
    QVERIFY(QFileInfo(app.file(folder)).isDir());
    QCOMPARE(form->ProjectDir, folder + QLatin1Char('/'));
    QCOMPARE(itemsOf(form->ListBox1), (QStringList{"demo", "Zeta", folder})); // appended at the end
    QVERIFY(!form->GroupBox3->isVisible());
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QString());
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: ") + folder + QLatin1Char(']'));
    QCOMPARE(platform::beepCount(), beeps + 1);
    // A viewer of its own, runnable like the original.
    const QString viewer = folder + QStringLiteral("/quorvel2");
    QCOMPARE(app.read(viewer), AppFolder::ViewerBytes);
    QCOMPARE(QFile::permissions(app.file(viewer)), QFile::permissions(app.file("quorvel2")));
    QVERIFY(QFileInfo(app.file(viewer)).isExecutable());
    // The edit keeps the name for the next New.
    QCOMPARE(form->projectName(), folder);
}

// Return (or Enter on the keypad) in the name field does what OK does, once.
void TestAuthoringProjects::returnInNameActsAsOk_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message"); // empty: the project is made
    QTest::newRow("Return") << int(Qt::Key_Return) << "Guide" << "";
    QTest::newRow("Enter") << int(Qt::Key_Enter) << "Guide" << "";
    QTest::newRow("Return, empty name") << int(Qt::Key_Return) << "" << "You must type in a project name.";
    QTest::newRow("Return, taken name") << int(Qt::Key_Return) << "demo" << alreadyExists("demo");
}

void TestAuthoringProjects::returnInNameActsAsOk()
{
    QFETCH(int, key);
    QFETCH(QString, keys);
    QFETCH(QString, message);
    AppFolder app;
    ScriptedDialogs dialogs;
    auto form = app.start();
    form->New1->trigger();
    typeName(form->MaskEdit1, keys);
    dialogs.answer(mrOk);

    // Handling the key twice would show. A refused name would bring two dialogs instead of one; an
    // accepted name would be found to exist on the second pass and bring the "already exists"
    // message, where no dialog is expected.
    QTest::keyClick(form->MaskEdit1, Qt::Key(key));

    if (!message.isEmpty()) {
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.lastText(), message);
        QVERIFY(form->GroupBox3->isVisible());
        QCOMPARE(form->ProjectDir, QStringLiteral("demo/"));
        QCOMPARE(itemsOf(form->ListBox1), QStringList{"demo"});
        return;
    }
    QCOMPARE(dialogs.calls().size(), 0);
    QVERIFY(QFileInfo(app.file(keys)).isDir());
    QCOMPARE(app.read(keys + QStringLiteral("/quorvel2")), AppFolder::ViewerBytes);
    QCOMPARE(form->ProjectDir, keys + QLatin1Char('/'));
    QCOMPARE(itemsOf(form->ListBox1), (QStringList{"demo", keys}));
    QVERIFY(!form->GroupBox3->isVisible());
    QVERIFY(editorShown(*form));
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: ") + keys + QLatin1Char(']'));
}

void TestAuthoringProjects::newProjectThenOpenAnother()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Demo one\r\nDemo two");
    ScriptedDialogs dialogs;
    auto form = app.start();
    form->New1->trigger();
    typeName(form->MaskEdit1, QStringLiteral("Guide"));
    click(form->Button1);
    type(form->Memo2, QStringLiteral("Guide root"));
    dialogs.answer(mrYes).answer(mrYes);
    // Next saves the unsaved text before it moves on and so uses up both answers. The file must
    // land in Guide, the project just made, and demo must keep its single file.
    click(form->Button2); // saved as a final root
    QCOMPARE(app.read("Guide/hlp#0h"), QByteArray("Guide root"));
    QCOMPARE(app.nodeFiles("demo"), QStringList{"hlp#0i"});

    form->Open1->trigger();
    QVERIFY(form->GroupBox4->isVisible());
    QCOMPARE(itemsOf(form->ListBox1), (QStringList{"demo", "Guide"}));
    openItem(form->ListBox1, 0);
    QVERIFY(!form->GroupBox4->isVisible());
    QVERIFY(editorShown(*form));
    QCOMPARE(form->ProjectDir, QStringLiteral("demo/"));
    QCOMPARE(form->editorText(), QStringLiteral("Demo one\nDemo two"));
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: demo]"));
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0"));

    form->Open1->trigger();
    openItem(form->ListBox1, 1);
    QCOMPARE(form->ProjectDir, QStringLiteral("Guide/"));
    QCOMPARE(form->editorText(), QStringLiteral("Guide root"));
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: Guide]"));
    // Still the two questions from the first save: once the text is stored, changing projects
    // twice asks nothing more.
    QCOMPARE(asked(dialogs), (QStringList{"save?", "type?"}));
}

void TestAuthoringProjects::openProjectWhoseFolderHasGone()
{
    AppFolder app;
    app.put(QStringLiteral("old/hlp#0h"), "Old root");
    ScriptedDialogs dialogs;
    auto form = app.start();
    // Removed after the start, when the project is already in the list. The entry stays there, at
    // row 1 after demo, and can still be opened.
    QVERIFY(QDir(app.file("old")).removeRecursively());
    form->Open1->trigger();
    openItem(form->ListBox1, 1);
    // Opening says nothing about the lost folder; the project looks like a new, empty one. The
    // loss is reported when something is saved.
    QCOMPARE(asked(dialogs), QStringList());
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QString());
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: old]"));

    // Saving there reports the file error and keeps the text.
    type(form->Memo2, QStringLiteral("Written"));
    // Yes makes the node a page, Ok closes the error message that follows when the file cannot be
    // written.
    dialogs.answer(mrYes).answer(mrOk);
    click(form->Button5);
    QCOMPARE(dialogs.calls().size(), 2);
    QCOMPARE(tag(dialogs.calls()[0]), QStringLiteral("type?"));
    QCOMPARE(dialogs.calls()[1].type, mtError);
    QVERIFY2(dialogs.lastText().contains(app.dir + QStringLiteral("old/hlp#0h")), qPrintable(dialogs.lastText()));
    QVERIFY(form->Button5->isEnabled());
    QCOMPARE(form->editorText(), QStringLiteral("Written"));
    // The failed save must not have made the folder again.
    QVERIFY(!app.exists("old"));
}

void TestAuthoringProjects::doubleClickWithoutSelectionPicksNothing()
{
    AppFolder app;
    ScriptedDialogs dialogs;
    auto form = app.start();
    form->Open1->trigger();
    doubleClickEmptySpot(form->ListBox1);
    // This is the check that counts. The list's one entry is the project already open, so
    // ProjectDir would read "demo/" even if the double click had picked it; the panel would have
    // closed, though.
    QVERIFY(form->GroupBox4->isVisible());
    QCOMPARE(form->ProjectDir, QStringLiteral("demo/"));
    QCOMPARE(dialogs.calls().size(), 0);
}

void TestAuthoringProjects::exitWithYes()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    ScriptedDialogs dialogs;
    auto form = app.start();
    openChildOfRoot(*form, 1);
    type(form->Memo2, QStringLiteral("Second page"));
    // Yes to saving, then Yes to a page. The save has to happen while hlp#0#2 is still the current
    // node: the root is shown afterwards, and by then the text would be gone from the editor or go
    // to the wrong file.
    dialogs.answer(mrYes).answer(mrYes);
    const int beeps = platform::beepCount();

    form->Exit1->trigger();

    QCOMPARE(asked(dialogs), (QStringList{"save?", "type?"}));
    QCOMPARE(app.read("demo/hlp#0#2h"), QByteArray("Second page"));
    QVERIFY(platform::endRequested());
    // Terminate shows the root before the program ends.
    QCOMPARE(platform::beepCount(), beeps + 1);
    QVERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QCOMPARE(form->editorText(), QStringLiteral("One\nTwo"));
}

void TestAuthoringProjects::exitWithNo()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    type(form->Memo2, QStringLiteral("lost "));
    // One answer is enough, since No leads past the question of the type straight to the end of
    // the program.
    dialogs.answer(mrNo);
    form->Exit1->trigger();
    QCOMPARE(asked(dialogs), QStringList{"save?"});
    QVERIFY(platform::endRequested());
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("Stored"));
    QCOMPARE(app.nodeFiles("demo"), QStringList{"hlp#0h"});
}

// Beyond a thousand project folders the window is shown before the list is
// complete. The list is complete whenever it is seen or added to: once listed,
// when Open shows it, and before New adds to it.
void TestAuthoringProjects::manyProjects_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("listed meanwhile") << "wait";
    QTest::newRow("Open at once") << "open";
    QTest::newRow("New at once") << "new";
}

void TestAuthoringProjects::manyProjects()
{
    QFETCH(QString, how);
    AppFolder app;
    QStringList expected{QStringLiteral("demo")};
    // With demo this makes 1201 folders, enough to pass the thousand beyond which the window does
    // not wait for the list.
    for (int i = 1; i <= 1200; ++i) {
        // Padded to four digits so that the order by name is also the order by number: "Topic
        // 0002" comes before "Topic 0010", while "Topic 10" would come before "Topic 2".
        expected << QStringLiteral("Topic %1").arg(i, 4, 10, QLatin1Char('0'));
        app.mkdir(expected.last());
    }
    ScriptedDialogs dialogs;
    auto form = app.start();
    // The precondition of the three cases: nothing is listed yet. A list already filled at this
    // point would let them pass without testing anything.
    QCOMPARE(form->ListBox1->count(), 0);
    if (how == QLatin1String("wait")) {
        // Runs the event loop until the list is as expected or the time is up, which gives the
        // listing the chance to finish by itself. The other two cases compare at once, so there
        // the command has to complete the list.
        QTRY_COMPARE(itemsOf(form->ListBox1), expected);
    } else if (how == QLatin1String("open")) {
        form->Open1->trigger();
        // isHidden looks at the panel's own state, whereas isVisible also depends on the windows
        // around it being shown.
        QVERIFY(!form->GroupBox4->isHidden());
        QCOMPARE(itemsOf(form->ListBox1), expected);
    } else {
        form->New1->trigger();
        typeName(form->MaskEdit1, QStringLiteral("Fresh"));
        click(form->Button1);
        // Fresh ends up last only if the list was completed before the name was added; otherwise
        // the remaining topics would follow it.
        expected << QStringLiteral("Fresh"); // appended at the end
        QCOMPARE(itemsOf(form->ListBox1), expected);
    }
    // The listing's end, seen later, adds nothing twice.
    QTest::qWait(50);
    QCOMPARE(itemsOf(form->ListBox1), expected);
    QCOMPARE(dialogs.calls().size(), 0);
}

FENNICK_TEST_MAIN(TestAuthoringProjects)
#include "tst_authoring_projects.moc"
