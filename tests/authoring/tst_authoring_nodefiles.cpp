// Only regular files are read or written as nodes: a link (to a device, to a
// file outside the project, to nothing), a pipe or a folder in a node file's
// place is told when the node is opened, never shown, and Save writes nothing
// through it or over it.
#include "appfolder.h"
#include "driving.h"
#include "entrystate.h"

#include "platform/appenv.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace drive;

namespace {

using testfiles::entryState;

// Every entry of a folder (not below it) by name, with its state.
QMap<QString, QString> folderState(const QString &dir)
{
    QMap<QString, QString> state;
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        state.insert(name, entryState(dir + QLatin1Char('/') + name));
    return state;
}

// The kinds of entry in a node file's place, each with what the author is told it is.
struct Kind {
    const char *what;
    const char *told;
};
const Kind Kinds[] = {
    {"link to /dev/zero", "a link"}, {"link outside", "a link"}, {"link to a node", "a link"},
    {"dangling link", "a link"},     {"pipe", "a pipe"},         {"folder", "a folder"},
};

// Puts what in the place of the file at node; outside is a folder apart from the project.
bool plant(const QString &what, const QString &node, const QTemporaryDir &outside)
{
    if (!QFile::remove(node))
        return false;
    const QByteArray name = QFile::encodeName(node);
    if (what == QLatin1String("link to /dev/zero"))
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (what == QLatin1String("link outside"))
        return ::symlink(QFile::encodeName(outside.filePath(QStringLiteral("notes.txt"))).constData(),
                         name.constData()) == 0;
    if (what == QLatin1String("link to a node"))
        return ::symlink("hlp#0#2h", name.constData()) == 0;
    if (what == QLatin1String("dangling link"))
        return ::symlink(QFile::encodeName(outside.filePath(QStringLiteral("gone"))).constData(),
                         name.constData()) == 0;
    if (what == QLatin1String("pipe"))
        return ::mkfifo(name.constData(), 0600) == 0;
    return QDir().mkdir(node);
}

QString opened(const QString &node, const QString &told)
{
    return QStringLiteral("The file %1 is %2, not a node file: nothing of it is shown here.")
        .arg(QDir::toNativeSeparators(node), told);
}

} // namespace

class TestAuthoringNodeFiles : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::clearEndRequestForTesting(); }

    void noNodeFileInPlace_data();
    void noNodeFileInPlace();
    void backFromListToNoNodeFile_data();
    void backFromListToNoNodeFile();
};

void TestAuthoringNodeFiles::noNodeFileInPlace_data()
{
    QTest::addColumn<QString>("what");  // what stands in the node file's place
    QTest::addColumn<QString>("where"); // how the node is opened: "root" at start, "item", "back"
    QTest::addColumn<QString>("told");  // what the author is told it is

    for (const Kind &kind : Kinds)
        for (const char *where : {"root", "item", "back"})
            QTest::addRow("%s, %s", kind.what, where) << kind.what << where << kind.told;
}

void TestAuthoringNodeFiles::noNodeFileInPlace()
{
    QFETCH(QString, what);
    QFETCH(QString, where);
    QFETCH(QString, told);

    AppFolder app;
    QTemporaryDir outside;
    const QByteArray outsideBytes("Outside the project\r\n\x80\xff");
    const QString outsideFile = outside.filePath(QStringLiteral("notes.txt"));
    QVERIFY(testfiles::write(outsideFile, outsideBytes));

    // A root index with one item, whose node is an index with one item.
    app.put(QStringLiteral("demo/hlp#0i"), "First\r\n");
    app.put(QStringLiteral("demo/hlp#0#1i"), "Below\r\n");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Another page\r\n");

    const QString rel =
        where == QLatin1String("item") ? QStringLiteral("demo/hlp#0#1i") : QStringLiteral("demo/hlp#0i");
    const QString node = app.file(rel);
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    if (where == QLatin1String("root")) {
        QVERIFY(plant(what, node, outside));
        dialogs.answer(mrOk);
        form = app.start();
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    } else {
        form = app.start();
        QCOMPARE(form->editorText(), QStringLiteral("First\n"));
        click(form->Button2); // Next: the root's list
        QVERIFY(listShown(*form));
        if (where == QLatin1String("item")) {
            QVERIFY(plant(what, node, outside));
            dialogs.answer(mrOk);
            openItem(form->ListBox2, 0);
            QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1"));
        } else {
            openItem(form->ListBox2, 0);
            QCOMPARE(form->editorText(), QStringLiteral("Below\n"));
            QVERIFY(plant(what, node, outside));
            dialogs.answer(mrOk);
            click(form->Button6); // Back to the root index
            QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        }
    }

    // Told, naming the file and what it is; nothing of it shown.
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().type, mtError);
    QCOMPARE(dialogs.calls().first().msg, opened(node, told));
    QVERIFY(editorShown(*form));
    QCOMPARE(form->Label2->text(), QStringLiteral("File Ref: ") + form->CurrentKey);
    QCOMPARE(form->editorText(), QString());
    QVERIFY(!form->Button5->isEnabled());

    const QMap<QString, QString> project = folderState(app.file(QStringLiteral("demo")));
    const QMap<QString, QString> outsideBefore = folderState(outside.path());
    const QString zero = entryState(QStringLiteral("/dev/zero"));

    // Typed text is not saved there, asked no type, and stays.
    type(form->Memo2, QStringLiteral("Typed text"));
    QVERIFY(form->Button5->isEnabled());
    dialogs.clear();
    dialogs.answer(mrOk);
    click(form->Button5);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().type, mtError);
    QCOMPARE(dialogs.calls().first().msg,
             QStringLiteral("The file %1 is %2, not a node file: nothing was written to it.")
                 .arg(QDir::toNativeSeparators(node), told));
    QCOMPARE(form->editorText(), QStringLiteral("Typed text"));
    QVERIFY(form->Button5->isEnabled());

    // Byte for byte as it was: the link where it pointed, its target, the
    // pipe, the folder, and no file beside them.
    QCOMPARE(folderState(app.file(QStringLiteral("demo"))), project);
    QCOMPARE(folderState(outside.path()), outsideBefore);
    QCOMPARE(testfiles::read(outsideFile), outsideBytes);
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0#2h")), QByteArray("Another page\r\n"));
    QCOMPARE(entryState(QStringLiteral("/dev/zero")), zero);
    QCOMPARE(zero, QStringLiteral("character device"));
}

void TestAuthoringNodeFiles::backFromListToNoNodeFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("told");
    for (const Kind &kind : Kinds)
        QTest::newRow(kind.what) << kind.what << kind.told;
}

// Back from a list to an index that is no node file: told, and an empty list
// that offers nothing to delete, insert or open.
void TestAuthoringNodeFiles::backFromListToNoNodeFile()
{
    QFETCH(QString, what);
    QFETCH(QString, told);
    AppFolder app;
    QTemporaryDir outside;
    QVERIFY(testfiles::write(outside.filePath(QStringLiteral("notes.txt")), "Outside\r\n"));
    app.put(QStringLiteral("demo/hlp#0i"), "First\r\n");
    app.put(QStringLiteral("demo/hlp#0#1i"), "Below\r\n");
    app.put(QStringLiteral("demo/hlp#0#2h"), "Another page\r\n");

    ScriptedDialogs dialogs;
    auto form = app.start();
    click(form->Button2);
    openItem(form->ListBox2, 0);
    click(form->Button2); // the list of hlp#0#1
    QVERIFY(listShown(*form));
    QCOMPARE(itemsOf(form->ListBox2), QStringList{QStringLiteral("Below")});
    QCOMPARE(dialogs.calls().size(), 0);

    const QString node = app.file(QStringLiteral("demo/hlp#0i"));
    QVERIFY(plant(what, node, outside));
    const QMap<QString, QString> project = folderState(app.file(QStringLiteral("demo")));
    dialogs.answer(mrOk);
    click(form->Button4);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().type, mtError);
    QCOMPARE(dialogs.calls().first().msg, opened(node, told));
    QVERIFY(listShown(*form));
    QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
    QCOMPARE(itemsOf(form->ListBox2), QStringList());
    QVERIFY(!form->ListBox2->isEnabled());
    QCOMPARE(folderState(app.file(QStringLiteral("demo"))), project);
    QCOMPARE(testfiles::read(outside.filePath(QStringLiteral("notes.txt"))), QByteArray("Outside\r\n"));
}

FENNICK_TEST_MAIN(TestAuthoringNodeFiles)
#include "tst_authoring_nodefiles.moc"
