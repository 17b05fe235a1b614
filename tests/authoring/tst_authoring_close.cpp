// The close box: with unsaved changes (Save on) it asks Exit's question before
// the window goes; with Save off it closes at once. Offscreen the window is
// closed as the platform closes it; in a real window (REAL_WINDOW) the window
// manager's request reaches it through the X server.
#include "appfolder.h"
#include "driving.h"

#include "platform/appenv.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QPushButton>
#include <QWindow>

#ifdef REAL_WINDOW
#include "wmclose.h"
#endif

namespace {

// Asks the window to close as the user's click on its close box does.
void askToClose(TForm1 *form)
{
#ifdef REAL_WINDOW
    QVERIFY(sendDeleteWindow(form->winId()));
#else
    QVERIFY(form->windowHandle());
    form->windowHandle()->close();
#endif
}

} // namespace

class TestAuthoringClose : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::clearEndRequestForTesting(); }

    void closeBox_data();
    void closeBox();
};

void TestAuthoringClose::closeBox_data()
{
    QTest::addColumn<QByteArray>("stored");   // the root page on disk; "<none>" for no file
    QTest::addColumn<bool>("typed");          // the author types before closing
    QTest::addColumn<QList<int>>("answers");  // to the questions asked
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("after");    // the root page on disk afterwards

    const QStringList save{"save?"};
    QTest::newRow("Save on, Yes") << QByteArray("Stored") << true << QList<int>{mrYes} << save << true
                                  << QByteArray("unsaved Stored");
    QTest::newRow("Save on, No") << QByteArray("Stored") << true << QList<int>{mrNo} << save << true
                                 << QByteArray("Stored");
    QTest::newRow("Save on, Cancel") << QByteArray("Stored") << true << QList<int>{mrCancel} << save << false
                                     << QByteArray("Stored");
    QTest::newRow("Save off") << QByteArray("Stored") << false << QList<int>{} << QStringList{} << true
                              << QByteArray("Stored");
    // A node without a file gets its type first, as at Save.
    QTest::newRow("new root, Yes, a page") << QByteArray("<none>") << true << QList<int>{mrYes, mrYes}
                                           << QStringList{"save?", "type?"} << true << QByteArray("unsaved ");
}

void TestAuthoringClose::closeBox()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, closed);
    QFETCH(QByteArray, after);

    AppFolder app;
    if (stored != "<none>")
        app.put(QStringLiteral("demo/hlp#0h"), stored);
    else
        app.mkdir(QStringLiteral("demo"));
    ScriptedDialogs dialogs;
    auto form = app.start();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Memo2->setFocus();
    if (typed)
        QTest::keyClicks(form->Memo2, "unsaved ");
    QCOMPARE(form->Button5->isEnabled(), typed);
    for (const int answer : answers)
        dialogs.answer(answer);

    askToClose(form.get());
    if (closed) {
        QTRY_VERIFY(!form->isVisible());
    } else {
        QTRY_COMPARE(dialogs.calls().size(), asked.size());
        // Whatever else is on its way to the window arrives too.
        QTest::qWait(100);
        QVERIFY(form->isVisible());
        QVERIFY(form->Button5->isEnabled());
        QVERIFY(form->editorText().startsWith(QLatin1String("unsaved ")));
    }
    QCOMPARE(drive::asked(dialogs), asked);
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(app.read(QStringLiteral("demo/hlp#0h")), after);
    QVERIFY(!app.exists(QStringLiteral("demo/hlp#0i")));
    // The program is not asked to end by the window: closing the last one ends it.
    QVERIFY(!platform::endRequested());
}

FENNICK_TEST_MAIN(TestAuthoringClose)
#include "tst_authoring_close.moc"
