// Changing a node's type from the editor's context menu: a page becomes an
// index whose titles are its lines, an index without nodes below it a page;
// nothing else changes, and a refused change writes nothing.
#include "appfolder.h"
#include "driving.h"
#include "titletree.h"

#include "authoring/nodetype.h"
#include "common/nodefile.h"
#include "platform/appenv.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace drive;
using testfiles::Files;
using testfiles::snapshot;

namespace {

using titletree::stageRenumbering;

// Opens the editor's context menu as a right click does; the captions of
// what it offers beyond the editor's own entries, and the type change
// (the menu is closed again).
QStringList offered(TForm1 *form, QAction **typeChange = nullptr)
{
    TMemo *memo = form->Memo2;
    const QPoint point = memo->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, memo->viewport()->mapToGlobal(point));
    QApplication::sendEvent(memo->viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return {QStringLiteral("no menu")};
    QStringList captions;
    for (QAction *a : menu->actions()) {
        if (a == form->MakeIndex1 || a == form->MakePage1 || a == form->UndoType1)
            captions << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        if ((a == form->MakeIndex1 || a == form->MakePage1) && typeChange)
            *typeChange = a;
    }
    menu->close();
    return captions;
}

Files projectFiles(const AppFolder &app)
{
    return snapshot(app.file(QStringLiteral("demo")));
}

} // namespace

class TestAuthoringNodeType : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::clearEndRequestForTesting(); }

    void convertedBytes_data();
    void convertedBytes();
    void newRootSavedAsPageBecomesIndex();
    void indexBecomesPage();
    void indexWithNodesStaysIndex_data();
    void indexWithNodesStaysIndex();
    void unsavedChangesAskFirst_data();
    void unsavedChangesAskFirst();
    void offeredOnlyForAFileEdited();
    void beyondTheReaderAsksFirst();
    void bothFilesRefused();
    void captionTellsWhatHappens_data();
    void captionTellsWhatHappens();
    void undoPutsTheNodeBack_data();
    void undoPutsTheNodeBack();
    void undoRefusedWhenChangedSince_data();
    void undoRefusedWhenChangedSince();
    void undoTakesBackOnlyTheLastCommand();
    void rootUndoneFromTheEditor_data();
    void rootUndoneFromTheEditor();
};

void TestAuthoringNodeType::convertedBytes_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QByteArray>("pageAgain"); // the index made a page again
    QTest::newRow("lines") << QByteArray("One\r\nTwo") << QByteArray("One\r\nTwo\r\n") << QByteArray("One\r\nTwo");
    QTest::newRow("break at the end") << QByteArray("One\r\nTwo\r\n") << QByteArray("One\r\nTwo\r\n")
                                      << QByteArray("One\r\nTwo");
    QTest::newRow("blank lines kept") << QByteArray("One\r\n\r\nTwo") << QByteArray("One\r\n\r\nTwo\r\n")
                                      << QByteArray("One\r\n\r\nTwo");
    QTest::newRow("lone breaks") << QByteArray("a\rb\nc") << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("a\r\nb\r\nc");
    QTest::newRow("high bytes kept") << QByteArray("\x80\x81\xff") << QByteArray("\x80\x81\xff\r\n")
                                     << QByteArray("\x80\x81\xff");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    // As every reader reads it: the text ends at a NUL.
    QTest::newRow("NUL ends") << QByteArray("a\r\nb\0c", 6) << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb");
}

void TestAuthoringNodeType::convertedBytes()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, index);
    QFETCH(QByteArray, pageAgain);
    QCOMPARE(nodetype::indexFromPage(page), index);
    QCOMPARE(nodefile::splitItems(index), nodefile::splitItems(page));
    QCOMPARE(nodetype::pageFromIndex(index), pageAgain);
}

// A new project whose first Save was answered Yes (a page): through the
// context menu its root becomes an index of the page's lines, Next shows them,
// and Insert Item and Delete Item work on it with the real interpreter.
void TestAuthoringNodeType::newRootSavedAsPageBecomesIndex()
{
    AppFolder app;
    stageRenumbering(app);
    app.mkdir(QStringLiteral("demo"));
    ScriptedDialogs dialogs;
    auto form = app.start();
    type(form->Memo2, QStringLiteral("Getting started\nMenus"));
    dialogs.answer(mrYes);
    click(form->Button5);
    QCOMPARE(asked(dialogs), QStringList{"type?"});
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0h")), QByteArray("Getting started\r\nMenus"));

    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this page an index (its 2 lines become 2 titles)"});
    dialogs.clear();
    change->trigger();
    QCOMPARE(asked(dialogs), QStringList());
    QCOMPARE(app.nodeFiles(QStringLiteral("demo")), QStringList{"hlp#0i"});
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), QByteArray("Getting started\r\nMenus\r\n"));
    QCOMPARE(form->NodeType, QStringLiteral("i"));
    QCOMPARE(form->editorText(), QStringLiteral("Getting started\nMenus\n"));
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(offered(form.get()), (QStringList{"Make this index a page (its 2 titles become 2 lines of text)",
                                               "Undo: back to the page it was"}));

    // Next shows the titles; the commands of the list work on them.
    click(form->Button2);
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Getting started", "Menus"}));
    openItem(form->ListBox2, 1);
    type(form->Memo2, QStringLiteral("About menus"));
    dialogs.answer(mrYes);
    click(form->Button5);
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2h")), QByteArray("About menus"));
    click(form->Button2);
    QVERIFY(listShown(*form));
    selectItem(form->ListBox2, 0);
    click(form->Button9);
    form->waitForBatch();
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"New item", "Getting started", "Menus"}));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#3h")), QByteArray("About menus"));
    selectItem(form->ListBox2, 0);
    dialogs.clear();
    dialogs.answer(mrYes);
    click(form->Button8);
    form->waitForBatch();
    QCOMPARE(asked(dialogs), QStringList{"Ok to delete this item?"});
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Getting started", "Menus"}));
    QCOMPARE(app.nodeFiles(QStringLiteral("demo")), (QStringList{"hlp#0#2h", "hlp#0i"}));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2h")), QByteArray("About menus"));
    QCOMPARE(dialogs.unexpected(), 0);
}

// An index none of whose titles has a node becomes a page of its titles.
void TestAuthoringNodeType::indexBecomesPage()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Sub\r\n");
    app.put(QStringLiteral("demo/hlp#0#1i"), "First\r\nSecond\r\n");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 0);
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this index a page (its 2 titles become 2 lines of text)"});
    change->trigger();
    QCOMPARE(asked(dialogs), QStringList());
    QCOMPARE(app.nodeFiles(QStringLiteral("demo")), (QStringList{"hlp#0#1h", "hlp#0i"}));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#1h")), QByteArray("First\r\nSecond"));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), QByteArray("Sub\r\n"));
    QCOMPARE(form->editorText(), QStringLiteral("First\nSecond"));
    QVERIFY(editorShown(*form));
    QVERIFY(!form->Button5->isEnabled());
    // Next, as from any page, goes to the parent's list.
    click(form->Button2);
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
}

void TestAuthoringNodeType::indexWithNodesStaysIndex_data()
{
    QTest::addColumn<QStringList>("nodes"); // below hlp#0#1, besides its index
    QTest::addColumn<QString>("named");
    QTest::newRow("a page") << QStringList{"hlp#0#1#2h"} << "2 (Beta)";
    QTest::newRow("an index") << QStringList{"hlp#0#1#1i"} << "1 (Alpha)";
    QTest::newRow("only deeper down") << QStringList{"hlp#0#1#3#1h"} << "3 (Gamma)";
    QTest::newRow("two") << QStringList{"hlp#0#1#1h", "hlp#0#1#3i"} << "1 (Alpha), 3 (Gamma)";
}

// An index whose titles lead to nodes is not made a page: the message names
// those titles, and not one file changes.
void TestAuthoringNodeType::indexWithNodesStaysIndex()
{
    QFETCH(QStringList, nodes);
    QFETCH(QString, named);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Sub\r\n");
    app.put(QStringLiteral("demo/hlp#0#1i"), "Alpha\r\nBeta\r\nGamma\r\n");
    for (const QString &node : nodes)
        app.put(QStringLiteral("demo/") + node, node.toLatin1());
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 0);
    const Files before = projectFiles(app);
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this index a page (its 3 titles become 3 lines of text)"});
    dialogs.answer(mrOk);
    change->trigger();
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall &refusal = dialogs.calls().first();
    QCOMPARE(refusal.msg, QStringLiteral("The index hlp#0#1 cannot become a page: these of its titles have nodes: "
                                         "%1. Delete those items first. Nothing was changed.")
                              .arg(named));
    QCOMPARE(refusal.type, mtError);
    QCOMPARE(projectFiles(app), before);
    QCOMPARE(form->NodeType, QStringLiteral("i"));
    QCOMPARE(form->editorText(), QStringLiteral("Alpha\nBeta\nGamma\n"));
}

void TestAuthoringNodeType::unsavedChangesAskFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("index"); // afterwards; "<missing>" when the page stays
    QTest::newRow("Yes: saved, then changed") << int(mrYes) << QByteArray("Added\r\nOne\r\nTwo\r\n");
    QTest::newRow("No: the file as saved") << int(mrNo) << QByteArray("One\r\nTwo\r\n");
    QTest::newRow("Cancel: nothing") << int(mrCancel) << QByteArray("<missing>");
}

// The change acts on the node file: changes in the editor are saved first,
// or dropped, as before New or Open; Cancel changes nothing.
void TestAuthoringNodeType::unsavedChangesAskFirst()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, index);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0h"), "One\r\nTwo");
    ScriptedDialogs dialogs;
    auto form = app.start();
    type(form->Memo2, QStringLiteral("Added\n"));
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this page an index (its 3 lines become 3 titles)"});
    dialogs.answer(answer);
    change->trigger();
    QCOMPARE(asked(dialogs), QStringList{"save?"});
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), index);
    if (answer == mrCancel) {
        QCOMPARE(app.read(QStringLiteral("demo/hlp#0h")), QByteArray("One\r\nTwo"));
        QVERIFY(form->Button5->isEnabled());
        QCOMPARE(form->editorText(), QStringLiteral("Added\nOne\nTwo"));
        return;
    }
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0h")));
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(form->editorText(), QString::fromLatin1(index).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

// Nothing is offered for a node that has no file yet (Save asks its type), and
// the entry is off while the editor shows a node it cannot edit.
void TestAuthoringNodeType::offeredOnlyForAFileEdited()
{
    {
        AppFolder app;
        app.mkdir(QStringLiteral("demo"));
        ScriptedDialogs dialogs;
        auto form = app.start();
        QCOMPARE(offered(form.get()), QStringList());
        type(form->Memo2, QStringLiteral("typed"));
        QCOMPARE(offered(form.get()), QStringList());
        QCOMPARE(dialogs.calls().size(), 0);
    }
    {
        AppFolder app;
        app.put(QStringLiteral("demo/hlp#0h"), QByteArray(TForm1::MaxNodeBytes + 1, 'x'));
        ScriptedDialogs dialogs;
        auto form = app.start();
        QVERIFY(form->editorLocked());
        QAction *change = nullptr;
        QCOMPARE(offered(form.get(), &change), QStringList{"Make this page an index (off)"});
        QCOMPARE(dialogs.calls().size(), 0);
    }
}

// A page whose lines no reader would take as titles: asked first, as Save
// asks; No writes nothing.
void TestAuthoringNodeType::beyondTheReaderAsksFirst()
{
    AppFolder app;
    const QByteArray page = "Short\r\n" + QByteArray(1025, 't');
    app.put(QStringLiteral("demo/hlp#0h"), page);
    ScriptedDialogs dialogs;
    auto form = app.start();
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this page an index (its 2 lines become 2 titles)"});
    const Files before = projectFiles(app);
    dialogs.answer(mrNo);
    change->trigger();
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().msg,
             QStringLiteral("A reader cannot open node hlp#0: The file %1 holds a title of 1025 characters; the viewer "
                            "shows titles of up to 1024.\n\nChange its type anyway?")
                 .arg(QDir::toNativeSeparators(app.file(QStringLiteral("demo/hlp#0i")))));
    QVERIFY(dialogs.calls().first().buttons == TMsgDlgButtons({mbYes, mbNo}));
    QCOMPARE(projectFiles(app), before);
    dialogs.clear();
    dialogs.answer(mrYes);
    change->trigger();
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0i")), page + "\r\n");
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0h")));
}

// A node with an index file and a page file (left by hand): the index is
// the node, and it is not made a page over the other file.
void TestAuthoringNodeType::bothFilesRefused()
{
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Title\r\n");
    app.put(QStringLiteral("demo/hlp#0h"), "An old page");
    ScriptedDialogs dialogs;
    auto form = app.start();
    const Files before = projectFiles(app);
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this index a page (its 1 title becomes 1 line of text)"});
    dialogs.answer(mrOk);
    change->trigger();
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().msg,
             QStringLiteral("The node hlp#0 cannot change its type: the file %1 exists already.")
                 .arg(QDir::toNativeSeparators(app.file(QStringLiteral("demo/hlp#0h")))));
    QCOMPARE(projectFiles(app), before);
}

void TestAuthoringNodeType::captionTellsWhatHappens_data()
{
    QTest::addColumn<QString>("suffix"); // of the node as it is
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("caption");
    QTest::newRow("prose, some lines blank")
        << "h" << QByteArray("One\r\n\r\nTwo\r\n  \r\nThree\nFour\rFive\r\n\t\r\n")
        << "Make this page an index (its 8 lines become 8 titles, 3 of them blank)";
    QTest::newRow("one line") << "h" << QByteArray("Only") << "Make this page an index (its 1 line becomes 1 title)";
    QTest::newRow("one blank line") << "h" << QByteArray(" \r\n")
                                    << "Make this page an index (its 1 line becomes 1 title, a blank one)";
    QTest::newRow("empty page") << "h" << QByteArray() << "Make this page an index (it has no lines)";
    QTest::newRow("titles") << "i" << QByteArray("A\r\nB\r\nC\r\n")
                            << "Make this index a page (its 3 titles become 3 lines of text)";
    QTest::newRow("one title") << "i" << QByteArray("A\r\n")
                               << "Make this index a page (its 1 title becomes 1 line of text)";
    QTest::newRow("no titles") << "i" << QByteArray() << "Make this index a page (it has no titles)";
}

void TestAuthoringNodeType::captionTellsWhatHappens()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, caption);
    QCOMPARE(nodetype::caption(suffix, bytes), caption);
}

void TestAuthoringNodeType::undoPutsTheNodeBack_data()
{
    QTest::addColumn<QString>("node"); // its file below index hlp#0, as item 1
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("byKey"); // Ctrl+Z in the list, or the list's Undo
    // Bytes the change back would not form again: lone breaks, blanks, a
    // break at the end of a page, no break at the end of an index.
    QTest::newRow("page to index, Ctrl+Z")
        << "hlp#0#1h" << QByteArray("One\r\n\r\n \nTwo\rthree \xe9\r\n") << true;
    QTest::newRow("index to page, Undo") << "hlp#0#1i" << QByteArray("Alpha\nBeta\r\n\r\nGamma") << false;
}

// Undo after a change of type: every file of the project byte for byte as
// before, and the node shown as it now is.
void TestAuthoringNodeType::undoPutsTheNodeBack()
{
    QFETCH(QString, node);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, byKey);
    const QString key = QStringLiteral("hlp#0#1");
    const QString suffix = node.right(1);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Sub\r\nOther\r\n");
    app.put(QStringLiteral("demo/") + node, bytes);
    app.put(QStringLiteral("demo/hlp#0#2h"), "Another page");
    ScriptedDialogs dialogs;
    auto form = app.start();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    click(form->Button2);
    openItem(form->ListBox2, 0);
    QCOMPARE(form->CurrentKey, key);
    const QString text = form->editorText();
    const Files before = projectFiles(app);
    QVERIFY(!form->Undo1->isEnabled());

    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change).size(), 1);
    change->trigger();
    QVERIFY(projectFiles(app) != before);
    QVERIFY(!app.exists(QStringLiteral("demo/") + node));
    QVERIFY(form->Undo1->isEnabled());
    // Next: the new index's own list, or the list the new page is an item of.
    click(form->Button2);
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, suffix == QLatin1String("h") ? key : QStringLiteral("hlp#0"));

    if (byKey) {
        form->ListBox2->setFocus();
        QVERIFY(form->ListBox2->hasFocus());
        QTest::keyClick(form->ListBox2, Qt::Key_Z, Qt::ControlModifier);
    } else {
        form->Undo1->trigger();
    }
    QCOMPARE(projectFiles(app), before);
    QVERIFY(!form->Undo1->isEnabled());
    QCOMPARE(dialogs.calls().size(), 0);

    if (suffix == QLatin1String("h")) {
        // The list was the node's titles: it is a page again, in the editor.
        QVERIFY(editorShown(*form));
    } else {
        QVERIFY(listShown(*form));
        QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Sub", "Other"}));
        openItem(form->ListBox2, 0);
    }
    QCOMPARE(form->CurrentKey, key);
    QCOMPARE(form->NodeType, suffix);
    QCOMPARE(form->editorText(), text);
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(offered(form.get()), QStringList{nodetype::caption(suffix, bytes)});
    QCOMPARE(projectFiles(app), before);
}

void TestAuthoringNodeType::undoRefusedWhenChangedSince_data()
{
    QTest::addColumn<QString>("node"); // below index hlp#0, as item 1
    QTest::addColumn<QString>("meddled"); // written (or removed, without bytes) after the change
    QTest::addColumn<QByteArray>("meddledBytes");
    QTest::addColumn<QString>("why");
    QTest::newRow("the new index saved since")
        << "hlp#0#1h" << "hlp#0#1i" << QByteArray("One\r\nTwo!\r\n") << "the node file hlp#0#1i was changed since.";
    QTest::newRow("the new page saved since")
        << "hlp#0#1i" << "hlp#0#1h" << QByteArray("One\r\nTwo!") << "the node file hlp#0#1h was changed since.";
    QTest::newRow("a page below the new index")
        << "hlp#0#1h" << "hlp#0#1#2h" << QByteArray("Two's page") << "the node file hlp#0#1#2h was added since.";
    QTest::newRow("the old index back") << "hlp#0#1i" << "hlp#0#1i" << QByteArray("One\r\nTwo\r\n")
                                        << "the node file hlp#0#1i was added since.";
    QTest::newRow("the new index removed") << "hlp#0#1h" << "hlp#0#1i" << QByteArray()
                                           << "the node file hlp#0#1i was removed since.";
}

// Files changed after a change of type (another window, by hand): Undo is
// refused with a message, writes nothing, and is no longer offered.
void TestAuthoringNodeType::undoRefusedWhenChangedSince()
{
    QFETCH(QString, node);
    QFETCH(QString, meddled);
    QFETCH(QByteArray, meddledBytes);
    QFETCH(QString, why);
    AppFolder app;
    app.put(QStringLiteral("demo/hlp#0i"), "Sub\r\n");
    app.put(QStringLiteral("demo/") + node, node.endsWith(QLatin1Char('h')) ? "One\r\nTwo" : "One\r\nTwo\r\n");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 0);
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change).size(), 1);
    change->trigger();
    QVERIFY(!app.exists(QStringLiteral("demo/") + node));
    click(form->Button2);
    QVERIFY(listShown(*form));

    if (meddledBytes.isEmpty())
        QVERIFY(QFile::remove(app.file(QStringLiteral("demo/") + meddled)));
    else
        app.put(QStringLiteral("demo/") + meddled, meddledBytes);
    const Files before = projectFiles(app);
    dialogs.answer(mrOk);
    form->Undo1->trigger();
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().msg,
             QStringLiteral("The last command cannot be undone: %1 Nothing was changed.").arg(why));
    QCOMPARE(dialogs.calls().first().type, mtError);
    QCOMPARE(projectFiles(app), before);
    QVERIFY(!form->Undo1->isEnabled());
}

// A Delete, then a change of type: Undo takes back the change of type, and
// the Delete is no longer undone.
void TestAuthoringNodeType::undoTakesBackOnlyTheLastCommand()
{
    AppFolder app;
    stageRenumbering(app);
    app.put(QStringLiteral("demo/hlp#0i"), "Alpha\r\nBeta\r\nGamma\r\n");
    app.put(QStringLiteral("demo/hlp#0#1h"), "Alpha's page");
    app.put(QStringLiteral("demo/hlp#0#3h"), "Gamma's page\r\n");
    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    selectItem(form->ListBox2, 0);
    dialogs.answer(mrYes);
    click(form->Button8);
    form->waitForBatch();
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"Beta", "Gamma"}));
    QVERIFY(form->Undo1->isEnabled());
    const Files deleted = projectFiles(app);
    QCOMPARE(deleted.value(QStringLiteral("hlp#0#2h")), QByteArray("Gamma's page\r\n"));

    openItem(form->ListBox2, 1);
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this page an index (its 1 line becomes 1 title)"});
    change->trigger();
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2i")), QByteArray("Gamma's page\r\n"));
    click(form->Button2);
    QVERIFY(listShown(*form));
    form->Undo1->trigger();
    QCOMPARE(projectFiles(app), deleted);
    QVERIFY(!form->Undo1->isEnabled());
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.unexpected(), 0);
}

void TestAuthoringNodeType::rootUndoneFromTheEditor_data()
{
    QTest::addColumn<QString>("typed"); // into the page before Undo
    QTest::addColumn<int>("answer");    // to "Save changes?"
    QTest::addColumn<bool>("undone");
    QTest::newRow("nothing typed") << QString() << int(mrNone) << true;
    QTest::newRow("typing dropped") << "More " << int(mrNo) << true;
    QTest::newRow("typing saved: the page changed since") << "More " << int(mrYes) << false;
    QTest::newRow("cancelled") << "More " << int(mrCancel) << false;
}

// A root index made a page has no list to press Ctrl+Z in: the editor's menu
// offers the Undo, after the question Save asks of unsaved changes.
void TestAuthoringNodeType::rootUndoneFromTheEditor()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, undone);
    AppFolder app;
    const QByteArray index("Title one\r\n\r\nTitle two\n");
    app.put(QStringLiteral("demo/hlp#0i"), index);
    ScriptedDialogs dialogs;
    auto form = app.start();
    const Files before = projectFiles(app);
    const QString text = form->editorText();
    QAction *change = nullptr;
    QCOMPARE(offered(form.get(), &change), QStringList{"Make this index a page (its 3 titles become 3 lines of text)"});
    change->trigger();
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0h")), QByteArray("Title one\r\n\r\nTitle two"));
    QCOMPARE(offered(form.get()), (QStringList{"Make this page an index (its 3 lines become 3 titles, 1 of them blank)",
                                               "Undo: back to the index it was"}));
    if (!typed.isEmpty())
        type(form->Memo2, typed);
    const Files changed = projectFiles(app);
    if (answer != mrNone)
        dialogs.answer(answer);
    if (answer == mrYes)
        dialogs.answer(mrOk); // the refusal
    form->UndoType1->trigger();
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(dialogs.pending(), 0);
    if (undone) {
        QCOMPARE(projectFiles(app), before);
        QCOMPARE(form->NodeType, QStringLiteral("i"));
        QCOMPARE(form->editorText(), text);
        QVERIFY(!form->Button5->isEnabled());
        QVERIFY(!form->Undo1->isEnabled());
        QCOMPARE(offered(form.get()), QStringList{"Make this index a page (its 3 titles become 3 lines of text)"});
        return;
    }
    QCOMPARE(form->NodeType, QStringLiteral("h"));
    if (answer == mrCancel) {
        QCOMPARE(projectFiles(app), changed);
        QVERIFY(form->Button5->isEnabled());
        QVERIFY(form->Undo1->isEnabled());
        return;
    }
    QCOMPARE(dialogs.lastText(), QStringLiteral("The last command cannot be undone: the node file hlp#0h was changed "
                                                "since. Nothing was changed."));
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0h")), QByteArray("More Title one\r\n\r\nTitle two"));
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0i")));
    QVERIFY(!form->Undo1->isEnabled());
}

FENNICK_TEST_MAIN(TestAuthoringNodeType)
#include "tst_authoring_nodetype.moc"
