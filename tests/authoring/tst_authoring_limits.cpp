// The editor's limits and its handling of large text: a node beyond the limits
// is shown read-only and never written; checks of typed text look at the change
// only; long runs without a blank are wrapped anywhere.
#include "appfolder.h"
#include "driving.h"

#include "platform/appenv.h"
#include "common/nodefile.h"
#include "readercases.h"
#include "common/readerlimits.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {

// Lines of 70 characters and a break, up to at least size bytes.
QByteArray lines(qint64 size)
{
    const QByteArray line = QByteArray(70, 'w') + "\r\n";
    QByteArray out;
    out.reserve(size + line.size());
    while (out.size() < size)
        out += line;
    return out;
}

} // namespace

class TestAuthoringLimits : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::clearEndRequestForTesting(); }

    void beyondLimitsOpensReadOnly_data();
    void beyondLimitsOpensReadOnly();
    void largeIndexListOffersNothingToChange();
    void nextNodeIsEditableAgain();
    void pasteInsideIsCheckedWhereItLands();
    void longRunsWrapAnywhere();
    void saveKeepsWhatWasNotChanged_data();
    void saveKeepsWhatWasNotChanged();
    void saveWarnsWhatReadersRefuse_data();
    void saveWarnsWhatReadersRefuse();
};

void TestAuthoringLimits::beyondLimitsOpensReadOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("final node beyond the size")
        << "hlp#0h" << lines(TForm1::MaxNodeBytes + 1) << QString::number(TForm1::MaxNodeBytes) + " bytes allowed";
    QTest::newRow("index beyond the size")
        << "hlp#0i" << lines(TForm1::MaxNodeBytes + 1) << QString::number(TForm1::MaxNodeBytes) + " bytes allowed";
    QTest::newRow("one line too long")
        << "hlp#0h" << QByteArray("first\r\n") + QByteArray(TForm1::MaxLineChars + 1, 'x') + "\r\nlast"
        << "a line of " + QString::number(TForm1::MaxLineChars + 1) + " characters";
}

void TestAuthoringLimits::beyondLimitsOpensReadOnly()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    AppFolder app;
    app.put("demo/" + file, bytes);
    ScriptedDialogs dialogs;
    auto form = app.start();

    QVERIFY(form->editorLocked());
    QVERIFY(form->Memo2->isReadOnly());
    const QString shown = form->Memo2->toPlainText();
    QVERIFY2(shown.startsWith("This node is too large to be edited here."), qPrintable(shown));
    QVERIFY2(shown.contains(reason), qPrintable(shown));
    QVERIFY(!form->Button5->isEnabled());

    // Typing and pasting change nothing, and Save stays off.
    form->Memo2->setFocus();
    QTest::keyClicks(form->Memo2, "typed");
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    form->Memo2->paste();
    QCOMPARE(form->Memo2->toPlainText(), shown);
    QVERIFY(!form->Button5->isEnabled());

    // Nothing writes the message over the node, not even the write routine called directly.
    form->Getsub1Click();
    QVERIFY_THROWS_EXCEPTION(StoreError, form->Createfile1Click());
    QVERIFY(!form->Button5->isEnabled());
    QCOMPARE(app.read("demo/" + file), bytes);
    QCOMPARE(app.nodeFiles("demo"), QStringList{file});
    QCOMPARE(dialogs.calls().size(), 0);
}

void TestAuthoringLimits::largeIndexListOffersNothingToChange()
{
    AppFolder app;
    const QByteArray big = lines(TForm1::MaxNodeBytes + 1);
    app.put("demo/hlp#0i", big);
    ScriptedDialogs dialogs;
    auto form = app.start();
    QVERIFY(form->editorLocked());

    // Next from the locked index asks nothing and shows a list that only says why.
    drive::click(form->Button2);
    QCOMPARE(dialogs.calls().size(), 0);
    QVERIFY(form->GroupBox2->isVisible());
    QVERIFY(form->listLocked());
    QVERIFY(!form->ListBox2->isEnabled());
    const QStringList shown = itemsOf(form->ListBox2);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("This index is too large to be edited here."));
    QVERIFY(shown[1].contains(QString::number(TForm1::MaxNodeBytes) + " bytes allowed"));

    // Nothing can be chosen, so Delete Item and Insert Item never appear.
    QTest::mouseClick(form->ListBox2->viewport(), Qt::LeftButton, {}, drive::itemCentre(form->ListBox2, 0));
    QCOMPARE(form->ListBox2->itemIndex(), -1);
    QVERIFY(!form->Button8->isVisible());
    QVERIFY(!form->Button9->isVisible());
    QCOMPARE(app.read("demo/hlp#0i"), big);

    // A list that fits is usable again.
    app.put("demo/hlp#0i", "A\r\nB\r\n");
    form->Showindex1Click();
    QVERIFY(!form->listLocked());
    QVERIFY(form->ListBox2->isEnabled());
    QCOMPARE(itemsOf(form->ListBox2), (QStringList{"A", "B"}));
}

void TestAuthoringLimits::nextNodeIsEditableAgain()
{
    AppFolder app;
    app.put("demo/hlp#0i", "Big\r\nSmall\r\n");
    app.put("demo/hlp#0#1h", lines(TForm1::MaxNodeBytes + 1));
    app.put("demo/hlp#0#2h", "Stored");
    ScriptedDialogs dialogs;
    auto form = app.start();
    drive::click(form->Button2);
    drive::openItem(form->ListBox2, 0);
    QVERIFY(form->editorLocked());

    // Next from the locked node goes to its parent's list, as from any final node.
    drive::click(form->Button2);
    QVERIFY(form->GroupBox2->isVisible());
    drive::openItem(form->ListBox2, 1);
    QVERIFY(!form->editorLocked());
    QVERIFY(!form->Memo2->isReadOnly());
    QCOMPARE(form->editorText(), QStringLiteral("Stored"));
    QTest::keyClick(form->Memo2, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->Memo2, " more");
    QVERIFY(form->Button5->isEnabled());
    drive::click(form->Button5);
    QCOMPARE(app.read("demo/hlp#0#2h"), QByteArray("Stored more"));
    QCOMPARE(dialogs.calls().size(), 0);
}

void TestAuthoringLimits::pasteInsideIsCheckedWhereItLands()
{
    AppFolder app;
    app.put("demo/hlp#0h", "abc\r\ndef");
    auto form = app.start();
    QTextCursor c = form->Memo2->textCursor();
    c.setPosition(2);
    form->Memo2->setTextCursor(c);
    QGuiApplication::clipboard()->setText(QStringLiteral("x\u03A9\ny\U0001F600z"));
    form->Memo2->paste();
    QCOMPARE(form->editorText(), QStringLiteral("abx?\ny?zc\ndef"));
    // The cursor stays behind the pasted text.
    QCOMPARE(form->Memo2->textCursor().position(), 8);

    // A character typed at the very start is checked too.
    c.setPosition(0);
    form->Memo2->setTextCursor(c);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u0416"));
    QApplication::sendEvent(form->Memo2, &press);
    QCOMPARE(form->editorText(), QStringLiteral("?abx?\ny?zc\ndef"));

    form->Getsub1Click();
    form->Createfile1Click();
    QCOMPARE(app.read("demo/hlp#0h"), QByteArray("?abx?\r\ny?zc\r\ndef"));
}

void TestAuthoringLimits::longRunsWrapAnywhere()
{
    AppFolder app;
    const QByteArray run(TForm1::LongestWord + 1, 'r');
    app.put("demo/hlp#0h", "words " + run + " words");
    app.put("demo/hlp#0i", "short words\r\nonly");
    auto form = app.start();
    // The index wins; its words wrap at their ends.
    QCOMPARE(form->Memo2->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // A long run pasted in switches to wrapping anywhere; the text itself is unchanged.
    QTest::keyClick(form->Memo2, Qt::Key_End, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QString::fromLatin1(run));
    form->Memo2->paste();
    QCOMPARE(form->Memo2->wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(form->editorText(), QStringLiteral("short words\nonly") + QString::fromLatin1(run));

    // Loading a node chooses again.
    QFile::remove(app.file("demo/hlp#0i"));
    form->ResetToRoot();
    QCOMPARE(form->Memo2->wordWrapMode(), QTextOption::WrapAnywhere);
    app.put("demo/hlp#0h", "short");
    form->ResetToRoot();
    QCOMPARE(form->Memo2->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(form->Memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

FENNICK_TEST_MAIN(TestAuthoringLimits)
#include "tst_authoring_limits.moc"

void TestAuthoringLimits::saveKeepsWhatWasNotChanged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed"); // "\b" Backspace, "\n" Return
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("typed into the second line") << QByteArray("one\r\ntwo\r\nthree") << 4 << "X"
                                                << QByteArray("one\r\nXtwo\r\nthree");
    QTest::newRow("lines joined") << QByteArray("one\r\ntwo\r\nthree") << 4 << "\b" << QByteArray("onetwo\r\nthree");
    QTest::newRow("line split") << QByteArray("one\r\ntwo\r\nthree") << 5 << "\n"
                                << QByteArray("one\r\nt\r\nwo\r\nthree");
    QTest::newRow("high bytes and lone breaks") << QByteArray("\x80\x81 a\rb\n\x9d\r\n") << 0 << "Z"
                                                << QByteArray("Z\x80\x81 a\r\nb\r\n\x9d\r\n");
    QTest::newRow("large node, one line changed")
        << lines(2000000) << 71 * 1000 + 3 << QStringLiteral("\u00e9") << QByteArray(lines(2000000)).insert(72 * 1000 + 3, "\xe9");
}

void TestAuthoringLimits::saveKeepsWhatWasNotChanged()
{
    QFETCH(QByteArray, file);
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    AppFolder app;
    ScriptedDialogs dialogs;
    // Another node first, so that the one saved is the second loaded.
    app.put("demo/hlp#0i", "Other\r\nThis\r\n");
    app.put("demo/hlp#0#1h", "other lines\r\nthat must not be written");
    app.put("demo/hlp#0#2h", file);
    auto form = app.start();
    drive::click(form->Button2);
    drive::openItem(form->ListBox2, 0);
    drive::click(form->Button2);
    drive::openItem(form->ListBox2, 1);
    QTextCursor c = form->Memo2->textCursor();
    c.setPosition(position);
    form->Memo2->setTextCursor(c);
    if (typed == QLatin1String("\b"))
        QTest::keyClick(form->Memo2, Qt::Key_Backspace);
    else if (typed == QLatin1String("\n"))
        QTest::keyClick(form->Memo2, Qt::Key_Return);
    for (const QChar ch : typed) {
        if (ch == QLatin1Char('\b') || ch == QLatin1Char('\n'))
            break;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(form->Memo2, &press);
    }
    // A page larger than a reader is shown is saved whole once the author agrees.
    const bool beyond = saved.size() > readerlimits::MaxPageBytes;
    if (beyond)
        dialogs.answer(mrYes);
    drive::click(form->Button5);
    QVERIFY(app.read("demo/hlp#0#2h") == saved);
    QCOMPARE(app.read("demo/hlp#0#1h"), QByteArray("other lines\r\nthat must not be written"));
    QStringList told;
    for (const MessageDlgCall &call : dialogs.calls())
        told << call.msg.left(call.msg.indexOf(QLatin1String(": ")));
    QCOMPARE(told, beyond ? QStringList{"A reader cannot open node hlp#0#2"} : QStringList{});
}

void TestAuthoringLimits::saveWarnsWhatReadersRefuse_data()
{
    QTest::addColumn<int>("answer"); // to the question, when one is asked
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QList<readercases::Case> cases = readercases::all();
    for (const readercases::Case &c : cases) {
        for (const int answer : {int(mrYes), int(mrNo)}) {
            // A node within every limit is asked nothing: one row is enough.
            if (c.reason.isEmpty() && answer == mrNo)
                continue;
            const QByteArray name = c.name + (c.reason.isEmpty() ? "" : answer == mrYes ? ", Yes" : ", No");
            QTest::newRow(name.constData()) << answer << c.suffix << c.bytes << c.reason;
        }
    }
}

// The editor takes nodes that no reader can open. Before Save writes one, it
// asks, naming the limit in the viewer's words: Yes writes it all the same,
// No writes nothing and leaves the text in the editor, Save still on. A node
// within every limit is saved without a word.
void TestAuthoringLimits::saveWarnsWhatReadersRefuse()
{
    QFETCH(int, answer);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    AppFolder app;
    const QString file = "demo/hlp#0" + suffix;
    // The author types the node's last letter.
    const QByteArray before = bytes.chopped(1);
    app.put(file, before);
    ScriptedDialogs dialogs;
    if (!reason.isEmpty())
        dialogs.answer(answer);
    auto form = app.start();
    QVERIFY(!form->editorLocked());
    QTest::keyClick(form->Memo2, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->Memo2, QString(QLatin1Char(bytes.back())));
    drive::click(form->Button5);

    const bool saved = reason.isEmpty() || answer == mrYes;
    QVERIFY(app.read(file) == (saved ? bytes : before));
    QCOMPARE(form->Button5->isEnabled(), !saved);
    if (reason.isEmpty()) {
        QCOMPARE(dialogs.calls().size(), 0);
        return;
    }
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall &call = dialogs.calls().first();
    QCOMPARE(call.msg, "A reader cannot open node hlp#0: " + reason.arg(QDir::toNativeSeparators(app.file(file))) +
                           "\n\nSave it anyway?");
    QCOMPARE(call.type, mtWarning);
    QVERIFY(call.buttons == TMsgDlgButtons({mbYes, mbNo}));
    QCOMPARE(dialogs.unexpected(), 0);
    if (saved)
        return;
    // The text stays in the editor; Next stops there as after a Cancel, and
    // writes nothing either.
    dialogs.clear();
    dialogs.answer(mrYes).answer(mrNo);
    drive::click(form->Button2);
    QCOMPARE(drive::asked(dialogs).size(), 2);
    QVERIFY(app.read(file) == before);
    QVERIFY(drive::editorShown(*form));
    QVERIFY(form->Button5->isEnabled());
}
