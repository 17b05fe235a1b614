// Test and Help from the authoring window, with a stand-in viewer that writes
// down how it was started.

#include "components/appexec.h"
#include "platform/appenv.h"
#include "appfolder.h"
#include "driving.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDirIterator>
#include <QMap>
#include <QStandardPaths>

namespace {

using testfiles::Files;
using testfiles::snapshot;


QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

struct Record {
    QString exe;
    QString cwd;
    QStringList args;
};

Record readRecord(const QString &path)
{
    Record r;
    const QList<QByteArray> lines = testfiles::read(path).split('\n');
    for (const QByteArray &line : lines) {
        const QString text = QString::fromLocal8Bit(line);
        if (text.startsWith(QLatin1String("exe=")))
            r.exe = text.mid(4);
        else if (text.startsWith(QLatin1String("cwd=")))
            r.cwd = text.mid(4);
        else if (text.startsWith(QLatin1String("arg=")))
            r.args << text.mid(4);
    }
    return r;
}

// What the author sees and the state the commands must leave alone.
struct FormState {
    QString projectDir, currentKey, nodeType, editor, caption;
    bool saveEnabled = false, editorShown = false;

    explicit FormState(const TForm1 &f)
        : projectDir(f.ProjectDir), currentKey(f.CurrentKey), nodeType(f.NodeType), editor(f.editorText()),
          caption(f.windowTitle()), saveEnabled(f.Button5->isEnabled()), editorShown(drive::editorShown(f))
    {
    }
    bool operator==(const FormState &o) const
    {
        return projectDir == o.projectDir && currentKey == o.currentKey && nodeType == o.nodeType &&
               editor == o.editor && caption == o.caption && saveEnabled == o.saveEnabled &&
               editorShown == o.editorShown;
    }
};

} // namespace

class TestLaunching : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void launcherSettings();
    void startsViewer_data();
    void startsViewer();
    void failureIsReported_data();
    void failureIsReported();

private:
    void putStandIn(AppFolder &app, const QString &rel);
    std::unique_ptr<TForm1> startOn(AppFolder &app, const QString &project);

    QByteArray standIn_;
    QString startDir_;
    std::unique_ptr<QTemporaryDir> records_;
    QString record_;
    QString gate_;
};

void TestLaunching::initTestCase()
{
    // The launcher looks in the test's own folder and in PATH too; a viewer
    // there would be started instead of the one under test.
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel2")),
             "a stray quorvel2 lies beside the test executables");
    QVERIFY2(QStandardPaths::findExecutable(QStringLiteral("quorvel2")).isEmpty(), "a quorvel2 is on PATH");
    standIn_ = testfiles::read(QStringLiteral(STANDIN_PATH));
    QVERIFY(standIn_.size() > 1000);
    startDir_ = QDir::currentPath();
}

void TestLaunching::init()
{
    records_ = std::make_unique<QTemporaryDir>();
    QVERIFY(records_->isValid());
    record_ = records_->filePath(QStringLiteral("record"));
    gate_ = records_->filePath(QStringLiteral("gate"));
    qputenv("FENNICK_RECORD", QFile::encodeName(record_));
    qputenv("FENNICK_RECORD_GATE", QFile::encodeName(gate_));
}

void TestLaunching::cleanup()
{
    // A stand-in still held at its gate is let go.
    testfiles::write(gate_, QByteArray());
    // Test and Help leave the launched folder current; the next test starts afresh.
    QDir::setCurrent(startDir_);
    platform::clearEndRequestForTesting();
}

void TestLaunching::putStandIn(AppFolder &app, const QString &rel)
{
    app.put(rel, standIn_);
    QVERIFY(QFile::setPermissions(app.file(rel), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The window on app, with project opened through the open-project panel
// unless it is the default one.
std::unique_ptr<TForm1> TestLaunching::startOn(AppFolder &app, const QString &project)
{
    auto form = app.start();
    if (project != QLatin1String("demo")) {
        form->Open1->trigger();
        const QList<int> found = drive::findRows(form->ListBox1, project);
        if (found.size() != 1)
            return nullptr;
        drive::openItem(form->ListBox1, found.first());
    }
    return form;
}

void TestLaunching::launcherSettings()
{
    AppFolder app(false);
    putStandIn(app, QStringLiteral("quorvel2"));
    auto form = app.start();
    const TAppExec *exec = form->AppExec1;
    QCOMPARE(exec->objectName(), QStringLiteral("AppExec1"));
    QCOMPARE(exec->ExeName(), QStringLiteral("quorvel2"));
    QCOMPARE(exec->LangType(), ltEnglish);
    QCOMPARE(exec->Wait(), false);
    QCOMPARE(exec->WindowState(), wsNormal);
    QCOMPARE(exec->ChangeDir(), true);
    QCOMPARE(exec->PriorityClass(), pcNormal);
    // The texts every launcher reports are the English ones.
    QCOMPARE(TAppExec::ErrorTextFor(2), QStringLiteral("File was not found"));
}

void TestLaunching::startsViewer_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("unsaved");
    for (const char *command : {"Test", "Help"}) {
        for (const char *project : {"demo", "guide", "my guide"}) {
            QTest::addRow("%s in %s", command, project) << command << project << false;
            QTest::addRow("%s in %s, unsaved changes", command, project) << command << project << true;
        }
    }
}

void TestLaunching::startsViewer()
{
    QFETCH(QString, command);
    QFETCH(QString, project);
    QFETCH(bool, unsaved);

    AppFolder app(false);
    putStandIn(app, QStringLiteral("quorvel2"));
    app.put(QStringLiteral("demo/hlp#0i"), "One\r\nTwo");
    app.put(QStringLiteral("guide/hlp#0h"), "Guide text");
    putStandIn(app, QStringLiteral("guide/quorvel2"));
    // Made outside the program: New takes no blank in a name.
    app.put(QStringLiteral("my guide/hlp#0h"), "Guide with a blank");
    putStandIn(app, QStringLiteral("my guide/quorvel2"));
    auto form = startOn(app, project);
    QVERIFY(form);
    QCOMPARE(form->ProjectDir, project + QLatin1Char('/'));
    if (unsaved) {
        form->Memo2->moveCursor(QTextCursor::End);
        drive::type(form->Memo2, QStringLiteral("\nnot saved"));
        QVERIFY(form->Button5->isEnabled());
    }

    const Files filesBefore = snapshot(app.dir);
    const FormState stateBefore(*form);
    ScriptedDialogs dialogs;
    (command == QLatin1String("Test") ? form->Test1 : form->Help2)->trigger();

    // The stand-in waits at its gate, so had the command waited for it, its
    // record would be there by now.
    QVERIFY(!QFileInfo::exists(record_));
    QVERIFY(testfiles::write(gate_, QByteArray()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record_), 20000);

    QCOMPARE(dialogs.calls().size(), 0);
    const Record rec = readRecord(record_);
    QStringList args;
    QString folder;
    QString viewer;
    if (command == QLatin1String("Test")) {
        // Started from the project folder, the viewer found there is its copy.
        args = QStringList{QStringLiteral("quorvel2"), QStringLiteral("#Testing"), QStringLiteral("project:"),
                           project + QLatin1Char('/')};
        folder = app.file(project);
        viewer = app.file(project + QStringLiteral("/quorvel2"));
    } else {
        args = QStringList{QStringLiteral("quorvel2"), QStringLiteral("Fennick"), QStringLiteral("HELP")};
        folder = app.dir;
        viewer = app.file(QStringLiteral("quorvel2"));
    }
    QCOMPARE(rec.args, args);
    QCOMPARE(rec.cwd, canonical(folder));
    QCOMPARE(rec.exe, canonical(viewer));
    // The launched folder stays current in the authoring program.
    QCOMPARE(canonical(QDir::currentPath()), canonical(folder));

    // Nothing asked, nothing saved, nothing else changed.
    QVERIFY(FormState(*form) == stateBefore);
    QCOMPARE(snapshot(app.dir), filesBefore);
}

void TestLaunching::failureIsReported_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("removed"); // what is taken away after start
    QTest::addColumn<QString>("message"); // start of the message shown

    QTest::newRow("Help, no viewer") << "Help" << "quorvel2" << "File was not found";
    // The project folder is current for Test; its viewer copy is the one looked for.
    QTest::newRow("Test, no viewer copy") << "Test" << "demo/quorvel2" << "File was not found";
    QTest::newRow("Test, project folder removed") << "Test" << "demo" << "Cannot make \"%1\" the current folder: ";
}

void TestLaunching::failureIsReported()
{
    QFETCH(QString, command);
    QFETCH(QString, removed);
    QFETCH(QString, message);

    AppFolder app(false);
    putStandIn(app, QStringLiteral("quorvel2"));
    app.put(QStringLiteral("demo/hlp#0h"), "Root text");
    auto form = app.start();
    QVERIFY(app.exists(QStringLiteral("demo/quorvel2")));
    form->Memo2->moveCursor(QTextCursor::End);
    drive::type(form->Memo2, QStringLiteral(" changed"));

    const QString target = app.file(removed);
    if (QFileInfo(target).isDir())
        QVERIFY(QDir(target).removeRecursively());
    else
        QVERIFY(QFile::remove(target));
    QVERIFY(testfiles::write(gate_, QByteArray()));
    const QString cwdBefore = QDir::currentPath();
    const Files filesBefore = snapshot(app.dir);
    const FormState stateBefore(*form);

    ScriptedDialogs dialogs;
    dialogs.answer(mrOk);
    (command == QLatin1String("Test") ? form->Test1 : form->Help2)->trigger();

    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall call = dialogs.calls().first();
    QCOMPARE(call.type, mtError);
    QVERIFY(call.buttons == TMsgDlgButtons({mbOK}));
    const QString expected = message.contains(QLatin1String("%1")) ? message.arg(app.file(QStringLiteral("demo")))
                                                                   : message;
    QVERIFY2(call.msg.startsWith(expected), qPrintable(call.msg));
    if (removed == QLatin1String("demo"))
        QCOMPARE(QDir::currentPath(), cwdBefore);

    // No viewer ran, and nothing else changed.
    QVERIFY(!QFileInfo::exists(record_));
    QVERIFY(FormState(*form) == stateBefore);
    QCOMPARE(snapshot(app.dir), filesBefore);

    // The program goes on: with the file back, the same command starts it.
    putStandIn(app, removed.endsWith(QLatin1String("quorvel2")) ? removed : removed + QStringLiteral("/quorvel2"));
    (command == QLatin1String("Test") ? form->Test1 : form->Help2)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record_), 20000);
    QCOMPARE(readRecord(record_).exe, canonical(target.endsWith(QLatin1String("quorvel2"))
                                                    ? target
                                                    : target + QStringLiteral("/quorvel2")));
    QCOMPARE(dialogs.calls().size(), 1);
}

FENNICK_TEST_MAIN(TestLaunching)
#include "tst_launching.moc"
