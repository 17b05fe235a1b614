// Editing and navigation: Save, Next, Back in both views, selecting and opening items.
#include "driving.h"

#include "platform/appenv.h"
#include "platform/beep.h"
#include "testmain.h"

using namespace drive;

namespace {
// A node's key is its path: the parent's key, a "#" and the item's position counted from 1, so row
// 1 of the list of hlp#0 opens hlp#0#2. The node's file has the key as its name plus one letter, i
// for an index and h for a final text.
const QString Parent = QStringLiteral("hlp#0");
const QString Child = QStringLiteral("hlp#0#2");
} // namespace

// Drives the real form by clicks, typing and list picks, with the dialog answers scripted, and
// checks the questions asked, the view shown, the current key and the bytes on disk. Each test
// sets up its own project folder, puts any node files there before the start, and queues its
// answers before the click that raises the questions. An index holds one item title per line and
// leads on to a list of its items; a final text is a leaf. The functions ending in _data supply
// the rows for the test of the same name.
class TestAuthoringNavigation : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this after every test function and every data row, so an end request raised in
    // one does not carry over into the next.
    void cleanup() { platform::clearEndRequestForTesting(); }

    void threeLevelTreeThroughCommands();
    void next_data();
    void next();
    void nextFromFinalRootReloadsIt();
    void save_data();
    void save();
    void backAtStartActsAsNext();
    void backFromIndexNodes();
    void backFromUnsavedChildShowsParentText();
    void backWithUnsavedChanges_data();
    void backWithUnsavedChanges();
    void backToMissingParentFile();
    void selectAndOpenTwoDigitItems();
    void doubleClickWithoutSelection();
};

// Root index, an index child with two final children, a final child: written
// through the author's commands alone.
void TestAuthoringNavigation::threeLevelTreeThroughCommands()
{
    AppFolder app;
    ScriptedDialogs dialogs;
    auto form = app.start();
    // The beep count runs on for the whole process, so a test can only compare against a value it
    // took itself.
    const int beeps = platform::beepCount();

    type(form->Memo2, QStringLiteral("Intro\nChapter\nEnd"));
    // Answers are used up in the order they are queued. For the type question, Yes makes a final
    // text and No an index.
    dialogs.answer(mrYes).answer(mrNo); // save, index
    click(form->Button2);
    QCOMPARE(asked(dialogs), (QStringList{"save?", "type?"}));
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Intro", "Chapter", "End"}));

    // Opens the item at a row (counted from 0) as a new node, writes it and leaves with Next. The
    // key passed in is the one the child must get. Which list is shown afterwards depends on the
    // type answer, so the caller checks CurrentKey itself.
    auto writeChild = [&](int row, const QString &text, int typeAnswer, const QString &key) {
        // Forgets the earlier calls, so that the questions compared below are those of this child
        // alone.
        dialogs.clear();
        openItem(form->ListBox2, row);
        QVERIFY(editorShown(*form));
        QCOMPARE(form->CurrentKey, key);
        QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: ") + key);
        QCOMPARE(form->editorText(), QString());
        type(form->Memo2, text);
        dialogs.answer(mrYes).answer(typeAnswer);
        click(form->Button2);
        QCOMPARE(asked(dialogs), (QStringList{"save?", "type?"}));
        QVERIFY(listShown(*form));
        QVERIFY(!form->Button5->isEnabled());
    };

    // A final text has no list of its own, so Next returns to the list it was opened from and the
    // key is hlp#0 again.
    writeChild(0, QStringLiteral("Welcome."), mrYes, QStringLiteral("hlp#0#1"));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    // An index goes on to its own list instead. The rows of the next two calls therefore count
    // within hlp#0#2: row 0 there is hlp#0#2#1.
    writeChild(1, QStringLiteral("Part A\nPart B"), mrNo, QStringLiteral("hlp#0#2"));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#2"));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Part A", "Part B"}));
    writeChild(0, QStringLiteral("Text of A"), mrYes, QStringLiteral("hlp#0#2#1"));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#2"));
    writeChild(1, QStringLiteral("Text of B\nsecond line\n"), mrYes, QStringLiteral("hlp#0#2#2"));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#2"));

    dialogs.clear();
    click(form->Button4); // up to the root's list
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Intro", "Chapter", "End"}));
    writeChild(2, QStringLiteral("The end."), mrYes, QStringLiteral("hlp#0#3"));

    click(form->Button4); // above the root: its text again
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QStringLiteral("Intro\nChapter\nEnd"));
    // The whole walk adds exactly one beep; the saves and the ordinary moves between lists are
    // silent.
    QCOMPARE(platform::beepCount(), beeps + 1);
    QCOMPARE(dialogs.unexpected(), 0);

    // The names come sorted, and "#" sorts before letters, so the children of a node stand before
    // its own file: hlp#0#2#1h comes before hlp#0#2i, and the root's file is last.
    QCOMPARE(app.nodeFiles("demo"),
             (QStringList{"hlp#0#1h", "hlp#0#2#1h", "hlp#0#2#2h", "hlp#0#2i", "hlp#0#3h", "hlp#0i"}));
    // The editor's single newlines become CRLF on disk. No line break is added at the end, and one
    // that was typed is kept, as in hlp#0#2#2h below.
    QCOMPARE(app.read("demo/hlp#0i"), QByteArray("Intro\r\nChapter\r\nEnd"));
    QCOMPARE(app.read("demo/hlp#0#1h"), QByteArray("Welcome."));
    QCOMPARE(app.read("demo/hlp#0#2i"), QByteArray("Part A\r\nPart B"));
    QCOMPARE(app.read("demo/hlp#0#2#1h"), QByteArray("Text of A"));
    QCOMPARE(app.read("demo/hlp#0#2#2h"), QByteArray("Text of B\r\nsecond line\r\n"));
    QCOMPARE(app.read("demo/hlp#0#3h"), QByteArray("The end."));
}

// Next on node hlp#0#2, opened from the root's list.
void TestAuthoringNavigation::next_data()
{
    QTest::addColumn<QByteArray>("stored"); // hlp#0#2h; "-": no file
    QTest::addColumn<QString>("typed");     // at the start of the text; empty: nothing typed
    // In the order they are asked; the test also fails if one is left over.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("keyAfter"); // empty: no move
    // The editor's text is checked even when the list is showing, since the move leaves it in
    // place. For a node saved as an index it also gives the expected items, one per line.
    QTest::addColumn<QString>("editorAfter");
    QTest::addColumn<bool>("saveAfter");
    QTest::addColumn<QByteArray>("fileAfter"); // the node's file afterwards, "-": none

    using L = QList<int>;
    using S = QStringList;
    // Saved as a final text, so the move ends at the parent's list.
    QTest::newRow("new, yes, final") << QByteArray("-") << "Text" << L{mrYes, mrYes} << S{"save?", "type?"}
                                     << Parent << "Text" << false << QByteArray("Text");
    // The empty line is kept in the file and counts as an item of its own.
    QTest::newRow("new, yes, index") << QByteArray("-") << "a\nb\n\nc" << L{mrYes, mrNo} << S{"save?", "type?"}
                                     << Child << "a\nb\n\nc" << false << QByteArray("a\r\nb\r\n\r\nc");
    // Closing the type question counts as No: the node is written as an index and its own list
    // follows.
    QTest::newRow("new, type question closed") << QByteArray("-") << "x" << L{mrYes, mrCancel}
                                               << S{"save?", "type?"} << Child << "x" << false << QByteArray("x");
    // With no file to return to, No empties the editor. The blank text then stops the move, and
    // Save stays enabled.
    QTest::newRow("new, no") << QByteArray("-") << "Text" << L{mrNo, mrOk} << S{"save?", "blank!"} << ""
                             << "" << true << QByteArray("-");
    // Cancel ends the move at once when there is text: nothing is written, nothing is lost and no
    // further question comes.
    QTest::newRow("new, cancel") << QByteArray("-") << "Text" << L{mrCancel} << S{"save?"} << "" << "Text" << true
                                 << QByteArray("-");
    // The check for a blank text still runs after Cancel, so the author is told of it as well.
    QTest::newRow("new, cancel, blank") << QByteArray("-") << " \n\t" << L{mrCancel, mrOk} << S{"save?", "blank!"}
                                        << "" << " \n\t" << true << QByteArray("-");
    // Saving comes before the blank check. The two spaces are therefore on disk and Save is
    // disabled, although the move is refused.
    QTest::newRow("new, yes, blank") << QByteArray("-") << "  " << L{mrYes, mrYes, mrOk}
                                     << S{"save?", "type?", "blank!"} << "" << "  " << false << QByteArray("  ");
    QTest::newRow("stored, no change") << QByteArray("Stored") << "" << L{} << S{} << Parent << "Stored" << false
                                       << QByteArray("Stored");
    // A node that has a file keeps its type, so only the save question is asked. Typing goes in
    // before the stored text.
    QTest::newRow("stored, yes") << QByteArray("Stored") << "New " << L{mrYes} << S{"save?"} << Parent
                                 << "New Stored" << false << QByteArray("New Stored");
    // No loads the stored text again: the typed "New " is gone, the editor shows the line break as
    // a single newline, and the file keeps its CRLF.
    QTest::newRow("stored, no: reverted")
        << QByteArray("Stored\r\n") << "New " << L{mrNo} << S{"save?"} << Parent << "Stored\n" << false
        << QByteArray("Stored\r\n");
    // Going back to the stored text leaves just a line break, which counts as blank, so the move
    // is refused with Save still enabled.
    QTest::newRow("stored blank, no") << QByteArray("\r\n") << "x" << L{mrNo, mrOk} << S{"save?", "blank!"} << ""
                                      << "\n" << true << QByteArray("\r\n");
    // Unlike spaces, tabs and newlines, this character does not make a text blank. It is stored as
    // the single byte A0, its Latin-1 code.
    QTest::newRow("non-breaking space is text") << QByteArray("-") << QString(QChar(0xA0)) << L{mrYes, mrYes}
                                                << S{"save?", "type?"} << Parent << QString(QChar(0xA0)) << false
                                                << QByteArray("\xA0");
}

void TestAuthoringNavigation::next()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QString, keyAfter);
    QFETCH(QString, editorAfter);
    QFETCH(bool, saveAfter);
    QFETCH(QByteArray, fileAfter);

    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo\r\nThree");
    // Without a file the item opens as a new node, which is what brings up the type question on
    // saving.
    if (stored != "-")
        app.put(QStringLiteral("demo/hlp#0#2h"), stored);
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2); // the root is an index: its list
    QVERIFY(listShown(*form));
    openItem(form->ListBox2, 1);
    QCOMPARE(form->CurrentKey, Child);
    // Loading a node must not count as a change, or the row without typing would be asked to save.
    QVERIFY(!form->Button5->isEnabled());
    if (!typed.isEmpty()) {
        if (typed.at(0) == QChar(0xA0)) {
            // Inserting through the editor still changes its document, so the save question
            // follows just as it does after typing.
            form->Memo2->insertPlainText(typed);
        } else {
            type(form->Memo2, typed);
        }
    }
    for (int a : answers)
        dialogs.answer(a);

    click(form->Button2);

    QCOMPARE(asked(dialogs), questions);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(form->editorText(), editorAfter);
    QCOMPARE(form->Button5->isEnabled(), saveAfter);
    if (keyAfter.isEmpty()) {
        QVERIFY(editorShown(*form));
        QCOMPARE(form->CurrentKey, Child);
    } else {
        QVERIFY(listShown(*form));
        QCOMPARE(form->CurrentKey, keyAfter);
        // The parent's list never changes in these rows. The child's comes from its own text, and
        // split keeps empty parts: "a\nb\n\nc" gives four items, the third empty.
        if (keyAfter == Parent)
            QCOMPARE(itemsOf(form->ListBox2), (QStringList{"One", "Two", "Three"}));
        else
            QCOMPARE(itemsOf(form->ListBox2), editorAfter.split(QLatin1Char('\n')));
    }
    // The type chosen in the row decides which file exists. With neither there, the h name is read
    // and gives "<missing>", which is what "-" stands for.
    const QString name = QFileInfo(app.file("demo/hlp#0#2i")).exists() ? QStringLiteral("demo/hlp#0#2i")
                                                                          : QStringLiteral("demo/hlp#0#2h");
    QCOMPARE(app.read(name), fileAfter == "-" ? QByteArray("<missing>") : fileAfter);
}

// A final root has neither a list of its own nor a parent's list to go to, so Next beeps and loads
// the same node again.
void TestAuthoringNavigation::nextFromFinalRootReloadsIt()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "Only a page");
    ScriptedDialogs dialogs;
    auto form = app.start();
    const int beeps = platform::beepCount();
    // The text is the same before and after, so the altered title is what shows that a reload took
    // place: it puts the project's title back.
    form->setWindowTitle(QStringLiteral("changed"));
    click(form->Button2);
    QCOMPARE(asked(dialogs), QStringList());
    QVERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, Parent);
    QCOMPARE(form->editorText(), QStringLiteral("Only a page"));
    QCOMPARE(platform::beepCount(), beeps + 1);
    QCOMPARE(form->windowTitle(), QStringLiteral("FENNICK  [Project: demo]"));
}

void TestAuthoringNavigation::save_data()
{
    QTest::addColumn<QStringList>("files"); // node files of hlp#0#2, each holding "old"
    QTest::addColumn<QString>("typed");     // "\b" erases what was typed before it
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("filesAfter"); // name=bytes

    using S = QStringList;
    // Save goes straight to the type question, as pressing the button already says that the text
    // is to be kept.
    QTest::newRow("new as final") << S{} << "x" << QList<int>{mrYes} << S{"type?"} << S{"hlp#0#2h=x"};
    QTest::newRow("new as index") << S{} << "x" << QList<int>{mrNo} << S{"type?"} << S{"hlp#0#2i=x"};
    QTest::newRow("new, question closed: index") << S{} << "x" << QList<int>{mrCancel} << S{"type?"}
                                                 << S{"hlp#0#2i=x"};
    // Save has no blank check, unlike Next: an empty text gives a file of zero bytes.
    QTest::newRow("new and empty") << S{} << "\b" << QList<int>{mrYes} << S{"type?"} << S{"hlp#0#2h="};
    // The type comes from the file already there, so nothing is asked; "x" typed before "old"
    // gives "xold".
    QTest::newRow("final stays final") << S{"hlp#0#2h"} << "x" << QList<int>{} << S{} << S{"hlp#0#2h=xold"};
    // Where a node has both files the index is the one loaded and written, and the final text's
    // file keeps its bytes.
    QTest::newRow("both files: index written") << S{"hlp#0#2h", "hlp#0#2i"} << "x" << QList<int>{} << S{}
                                               << S{"hlp#0#2h=old", "hlp#0#2i=xold"};
}

void TestAuthoringNavigation::save()
{
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, filesAfter);

    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    for (const QString &f : files)
        app.put(QStringLiteral("demo/") + f, "old");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 1);
    // Marks the title, to show that Save leaves it alone where a reload of the root would reset
    // it.
    form->setWindowTitle(QStringLiteral("kept"));
    if (typed == QLatin1String("\b")) {
        // An empty editor, yet changed: type and take it back.
        QTest::keyClicks(form->Memo2, "x");
        QTest::keyClick(form->Memo2, Qt::Key_Backspace);
    } else {
        type(form->Memo2, typed);
    }
    // The click below needs this, since a disabled button ignores clicks.
    QVERIFY(form->Button5->isEnabled());
    for (int a : answers)
        dialogs.answer(a);

    click(form->Button5);

    QCOMPARE(asked(dialogs), questions);
    QVERIFY(!form->Button5->isEnabled());
    QVERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, Child);
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0#2"));
    QCOMPARE(form->windowTitle(), QStringLiteral("kept"));
    QStringList onDisk;
    // The root's own file is left out, so what is compared is every file that the save left for
    // the child, including one of the wrong type.
    for (const QString &f : app.nodeFiles("demo"))
        if (f != QLatin1String("hlp#0i"))
            onDisk << f + QLatin1Char('=') + QString::fromLatin1(app.read(QStringLiteral("demo/") + f));
    QCOMPARE(onDisk, filesAfter);
}

void TestAuthoringNavigation::backAtStartActsAsNext()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    ScriptedDialogs dialogs;
    auto form = app.start();
    // After the start the root's type is not yet known, and in that state Back does what Next
    // does: it shows the list and thereby sets the type to "i".
    QCOMPARE(form->NodeType, QString());
    click(form->Button6);
    QCOMPARE(asked(dialogs), QStringList());
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"One", "Two"}));
    QCOMPARE(form->NodeType, QStringLiteral("i"));

    // Now known as an index, the root's Back only reloads the root.
    click(form->Button4);
    QVERIFY(editorShown(*form));
    // Taken after the way back to the text, so that only the beep of the next click is counted.
    const int beeps = platform::beepCount();
    click(form->Button6);
    QVERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, Parent);
    QCOMPARE(form->editorText(), QStringLiteral("One\nTwo"));
    QCOMPARE(platform::beepCount(), beeps + 1);
}

// Where Back leads from a text depends on the node's type: a final text goes to the parent's list,
// an index to the parent's text in the editor. From a list, Back goes to the parent's list.
void TestAuthoringNavigation::backFromIndexNodes()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("demo/hlp#0#2i"), "Sub one\r\nSub two");
    app.put(QStringLiteral("demo/hlp#0#2#1h"), "Leaf");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 1);
    // Opening an index shows its text first; its list is one Next further on.
    QCOMPARE(form->editorText(), QStringLiteral("Sub one\nSub two"));
    click(form->Button2); // its own list
    QCOMPARE(form->CurrentKey, Child);
    openItem(form->ListBox2, 0);
    QCOMPARE(form->editorText(), QStringLiteral("Leaf"));
    QCOMPARE(form->NodeType, QStringLiteral("h"));

    click(form->Button6); // from a final text: the parent's list
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, Child);
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Sub one", "Sub two"}));

    click(form->Button4); // from a list: the parent's list
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, Parent);
    openItem(form->ListBox2, 1);
    QCOMPARE(form->NodeType, QStringLiteral("i"));

    click(form->Button6); // from an index text: the parent's text, in the editor
    QVERIFY(editorShown(*form));
    QCOMPARE(form->CurrentKey, Parent);
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0"));
    QCOMPARE(form->editorText(), QStringLiteral("One\nTwo"));
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(asked(dialogs), QStringList());
}

void TestAuthoringNavigation::backFromUnsavedChildShowsParentText()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 0);
    QCOMPARE(form->NodeExists, false);
    // Opening an item without a file leaves the type as it was, so Back treats the new node as an
    // index and shows the parent's text instead of its list.
    QCOMPARE(form->NodeType, QStringLiteral("i")); // the parent's
    click(form->Button6);
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QStringLiteral("One\nTwo"));
    QCOMPARE(form->CurrentKey, Parent);
}

void TestAuthoringNavigation::backWithUnsavedChanges_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("saveAfter");

    using S = QStringList;
    QTest::newRow("ok: changes dropped") << "changed " << QList<int>{mrOk} << S{"lose?"} << true << false;
    QTest::newRow("cancel: nothing changes") << "changed " << QList<int>{mrCancel} << S{"lose?"} << false << true;
    // OK drops the change and disables Save, but the emptied editor is not reloaded. The blank
    // check then holds the author at hlp#0#2, with "Stored" still on disk.
    QTest::newRow("ok on a blank text") << "\b" << QList<int>{mrOk, mrOk} << S{"lose?", "blank!"} << false << false;
}

void TestAuthoringNavigation::backWithUnsavedChanges()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(bool, moved);
    QFETCH(bool, saveAfter);

    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 1);
    if (typed == QLatin1String("\b")) {
        // This node has stored text, so here "\b" stands for deleting all of it, not for taking
        // back one typed letter as in save().
        form->Memo2->selectAll();
        QTest::keyClick(form->Memo2, Qt::Key_Delete);
    } else {
        type(form->Memo2, typed);
    }
    // Taken after the edit: when the move is refused, the editor must still hold exactly this.
    const QString text = form->editorText();
    for (int a : answers)
        dialogs.answer(a);

    click(form->Button6);

    QCOMPARE(asked(dialogs), questions);
    QCOMPARE(form->Button5->isEnabled(), saveAfter);
    if (moved) {
        QVERIFY(listShown(*form));
        QCOMPARE(form->CurrentKey, Parent);
    } else {
        QVERIFY(editorShown(*form));
        QCOMPARE(form->CurrentKey, Child);
        QCOMPARE(form->editorText(), text);
    }
    // Holds for every row: Back never writes, whatever the answer.
    QCOMPARE(app.read("demo/hlp#0#2h"), QByteArray("Stored"));
}

void TestAuthoringNavigation::backToMissingParentFile()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("demo/hlp#0#2i"), "Sub");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 1);
    // Removed only once the child is open, so that the load made by Back is the first to miss it.
    // The child is an index, so Back goes for the parent's text.
    QVERIFY(QFile::remove(app.file("demo/hlp#0i")));
    dialogs.answer(mrOk);

    click(form->Button6);

    // The file error is reported; the steps before the load keep their effect.
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls()[0].type, mtError);
    QVERIFY2(dialogs.lastText().contains(QLatin1String("hlp#0i")), qPrintable(dialogs.lastText()));
    QVERIFY(editorShown(*form));
    QCOMPARE(form->editorText(), QString());
    // The key moves up before the load and the label changes only after it. A failed load
    // therefore leaves the key at the parent and the label at the child.
    QCOMPARE(form->CurrentKey, Parent);
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0#2"));
    // An editor emptied for a load that failed is nothing to save over the node.
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(app.read("demo/hlp#0#2i"), QByteArray("Sub"));
}

void TestAuthoringNavigation::selectAndOpenTwoDigitItems()
{
    QByteArray root;
    // Twelve lines, the second one empty. The line break after the last title does not make a
    // thirteenth item.
    for (int i = 1; i <= 12; ++i)
        root += (i == 2 ? QByteArray() : "Title " + QByteArray::number(i)) + "\r\n";
    QByteArray twelve;
    for (int i = 1; i <= 10; ++i)
        twelve += "Sub " + QByteArray::number(i) + "\r\n";
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), root);
    app.put(QStringLiteral("demo/hlp#0#12i"), twelve);
    app.put(QStringLiteral("demo/hlp#0#1h"), "page");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    QCOMPARE(form->ListBox2->count(), 12);
    // The fallback "none" tells an item with an empty title from an item that is missing.
    QCOMPARE(itemsOf(form->ListBox2).value(1, QStringLiteral("none")), QString());
    QVERIFY(form->Button8->isHidden());

    // One selection to make: the row counted from 0, the key it must give, and whether that node
    // is an index.
    struct Pick {
        int row;
        const char *key;
        bool index;
    };
    // Row 11 gives hlp#0#12, whose number has two digits. Row 1 has no file at all and counts as
    // final, as does row 0 with its h file.
    for (const Pick &p : {Pick{11, "hlp#0#12", true}, Pick{1, "hlp#0#2", false}, Pick{0, "hlp#0#1", false}}) {
        selectItem(form->ListBox2, p.row);
        QCOMPARE(form->SelectedKey, QLatin1String(p.key));
        QCOMPARE(form->SelectedIsIndex, p.index);
        QCOMPARE(form->windowTitle(), p.index ? QStringLiteral("index") : QStringLiteral("final"));
        QVERIFY(form->Button8->isVisible());
        QVERIFY(form->Button9->isVisible());
        // Selecting only looks ahead: SelectedKey changes, while the current node stays the root
        // until an item is opened.
        QCOMPARE(form->CurrentKey, Parent);
    }
    // The keyboard moves the selection too.
    QTest::keyClick(form->ListBox2, Qt::Key_Down);
    // The last pick was row 0, so Down reaches row 1, which is hlp#0#2.
    QCOMPARE(form->SelectedKey, QStringLiteral("hlp#0#2"));

    openItem(form->ListBox2, 11);
    QVERIFY(editorShown(*form));
    QVERIFY(form->Button8->isHidden());
    QVERIFY(form->Button9->isHidden());
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#12"));
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0#12"));
    QCOMPARE(form->windowTitle(), QStringLiteral("index")); // the selection's caption stays
    QCOMPARE(form->editorText(), QString::fromLatin1(twelve).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QVERIFY(!form->Button5->isEnabled());

    click(form->Button2);
    // Row 9 is the tenth item, which puts two-digit numbers at two levels of the key.
    openItem(form->ListBox2, 9);
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#12#10"));
    type(form->Memo2, QStringLiteral("Ten"));
    dialogs.answer(mrYes).answer(mrYes);
    click(form->Button2);
    QCOMPARE(app.read("demo/hlp#0#12#10h"), QByteArray("Ten"));
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#12"));
    QCOMPARE(form->ListBox2->count(), 10);

    click(form->Button4);
    // Going up must drop the whole last part, "#12". Dropping a single digit would leave hlp#0#1,
    // the key of another node.
    QCOMPARE(form->CurrentKey, Parent);
    QCOMPARE(form->ListBox2->count(), 12);
    // The calls were never cleared here, so this covers the whole test: only the new node asked
    // anything.
    QCOMPARE(asked(dialogs), (QStringList{"save?", "type?"}));
}

void TestAuthoringNavigation::doubleClickWithoutSelection()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Second");
    auto form = app.start();
    click(form->Button2);
    QCOMPARE(form->ListBox2->itemIndex(), -1);

    doubleClickEmptySpot(form->ListBox2);
    QVERIFY(editorShown(*form));
    // With nothing selected the row is -1, and position -1 + 1 gives hlp#0#0. No item has that
    // key, so it opens as a new, empty node.
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#0"));
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: hlp#0#0"));
    QCOMPARE(form->editorText(), QString());

    // With an item selected, a double-click beside the items opens that item.
    click(form->Button6); // an unsaved child of an index: back to the root's text
    QCOMPARE(form->CurrentKey, Parent);
    click(form->Button2);
    // The selected row now decides the key, wherever the double-click lands: row 1 gives hlp#0#2.
    selectItem(form->ListBox2, 1);
    doubleClickEmptySpot(form->ListBox2);
    QCOMPARE(form->CurrentKey, Child);
    QCOMPARE(form->editorText(), QStringLiteral("Second"));
}

FENNICK_TEST_MAIN(TestAuthoringNavigation)
#include "tst_authoring_navigation.moc"
