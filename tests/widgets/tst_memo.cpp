// The node editor on its own keeps its text to what a node file holds: what the
// code page lacks becomes "?" within the change's own undo step, long runs are
// wrapped anywhere, a set text equal to the shown one is no change, and a
// locked editor neither changes nor signals.
#include "widgets/longlines.h"
#include "widgets/memo.h"
#include "widgets/nodebytes.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

const QString LockedPrefix = QStringLiteral("This node is too large to be edited here.\n\n");
const QString LockedSuffix = QStringLiteral("\n\nIt is shown read-only and its file is left as it is.");

// A key whose text is sent as a keyboard layout sends it, no key code.
void typeText(TMemo &memo, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&memo, &press);
}

void commitText(TMemo &memo, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&memo, &commit);
}

// Dropped where the cursor at position would be drawn.
void dropText(TMemo &memo, int position, const QString &text)
{
    QTextCursor c(memo.document());
    c.setPosition(position);
    QMimeData data;
    data.setText(text);
    const QPoint at = memo.cursorRect(c).center();
    // A drop comes after the drag has entered.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &drop);
}

void setCursor(TMemo &memo, int position)
{
    QTextCursor c = memo.textCursor();
    c.setPosition(position);
    memo.setTextCursor(c);
}

// The cursor's place in the text as stored, where the blocks of a long line
// count as one line.
int storedPosition(const TMemo &memo)
{
    QTextCursor c = memo.textCursor();
    c.setPosition(0, QTextCursor::KeepAnchor);
    return int(longlines::selectedText(c).size());
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT

private slots:
    void init();

    void foreignCharactersBecomeQuestionMarks_data();
    void foreignCharactersBecomeQuestionMarks();
    void longRunsWrapAnywhere_data();
    void longRunsWrapAnywhere();
    void sameTextIsNoChange_data();
    void sameTextIsNoChange();
    void lockedMemoChangesNothing_data();
    void lockedMemoChangesNothing();

private:
    // Shown, so that positions on the screen (a drop) fall on characters.
    std::unique_ptr<TMemo> m_memo;
};

void TestMemo::init()
{
    m_memo = std::make_unique<TMemo>();
    m_memo->resize(400, 200);
    m_memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo.get()));
}

void TestMemo::foreignCharactersBecomeQuestionMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("how"); // type, paste, drop or commit (an input method)
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor"); // in the text as stored
    QTest::addColumn<QByteArray>("saved");

    const QString pair = QStringLiteral("\U0001F600");
    QTest::newRow("typed inside") << "abc" << 1 << "type" << QStringLiteral("\u0416") << "a?bc" << 2
                                  << QByteArray("a?bc");
    QTest::newRow("typed at the very start") << "abc" << 0 << "type" << QStringLiteral("\u0416") << "?abc" << 1
                                             << QByteArray("?abc");
    QTest::newRow("typed pair at the end") << "abc" << 3 << "type" << pair << "abc?" << 4 << QByteArray("abc?");
    // The code page has these; nothing is replaced.
    QTest::newRow("typed euro sign") << "abc" << 1 << "type" << QStringLiteral("\u20ac") << "a\u20acbc" << 2
                                     << QByteArray("a\x80" "bc");
    QTest::newRow("pasted over lines") << "abc\ndef" << 2 << "paste" << QStringLiteral("x\u03A9\ny") + pair + "z"
                                       << "abx?\ny?zc\ndef" << 8 << QByteArray("abx?\r\ny?zc\r\ndef");
    const QString xs(1500, QLatin1Char('x'));
    const QString ys(1500, QLatin1Char('y'));
    QTest::newRow("pasted long line") << "" << 0 << "paste" << xs + QStringLiteral("\u03A9") + ys << xs + "?" + ys
                                      << 3001 << (xs + "?" + ys).toLatin1();
    QTest::newRow("dropped") << "abc" << 3 << "drop" << QStringLiteral("q\u0416") << "abcq?" << 5
                             << QByteArray("abcq?");
    QTest::newRow("input method") << "abc" << 1 << "commit" << QStringLiteral("\u0416\u0416") << "a??bc" << 3
                                  << QByteArray("a??bc");
    QTest::newRow("input method at the very start") << "abc" << 0 << "commit" << pair << "?abc" << 1
                                                    << QByteArray("?abc");
}

void TestMemo::foreignCharactersBecomeQuestionMarks()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    QFETCH(QByteArray, saved);
    TMemo &memo = *m_memo;
    memo.setNodeText(text);
    setCursor(memo, position);
    // What the text is when the change is signalled: already checked.
    QStringList signalled;
    connect(&memo, &TMemo::changed, &memo, [&] { signalled << memo.lines(); });

    if (how == QLatin1String("type")) {
        typeText(memo, input);
    } else if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(input);
        memo.paste();
    } else if (how == QLatin1String("drop")) {
        dropText(memo, position, input);
    } else {
        commitText(memo, input);
    }

    QCOMPARE(memo.lines(), after);
    QCOMPARE(signalled, QStringList{after});
    QCOMPARE(storedPosition(memo), cursor);
    QCOMPARE(memo.nodeBytes().bytes(), saved);
    QVERIFY(longlines::consistent(memo.document()));

    // One undo step takes the change back whole, and one redo brings it
    // again, checked.
    memo.undo();
    QCOMPARE(memo.lines(), text);
    QVERIFY(!memo.document()->isUndoAvailable());
    memo.redo();
    QCOMPARE(memo.lines(), after);
    QVERIFY(!memo.document()->isRedoAvailable());
}

void TestMemo::longRunsWrapAnywhere_data()
{
    const int longest = TMemo::LongestWord;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("edit"); // none, join (Delete on the first blank), type or paste at the end
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("anywhere");

    const QString run(longest, QLatin1Char('r'));
    QTest::newRow("words") << "short words only" << "none" << "" << false;
    QTest::newRow("run of the longest word") << run << "none" << "" << false;
    QTest::newRow("run one longer") << run + "r" << "none" << "" << true;
    QTest::newRow("a break ends a run") << run + "\n" + run << "none" << "" << false;
    QTest::newRow("a line separator ends a run") << run + QChar::LineSeparator + run << "none" << "" << false;
    QTest::newRow("typed onto the run") << "a " + run << "type" << "r" << true;
    QTest::newRow("two runs joined, within") << QString(longest / 2, QLatin1Char('r')) + " " +
                                                    QString(longest / 2, QLatin1Char('r'))
                                             << "join" << "" << false;
    QTest::newRow("two runs joined, beyond") << QString(longest / 2, QLatin1Char('r')) + " " +
                                                    QString(longest / 2 + 1, QLatin1Char('r'))
                                             << "join" << "" << true;
    QTest::newRow("run pasted") << "short words" << "paste" << run + "r" << true;
}

void TestMemo::longRunsWrapAnywhere()
{
    QFETCH(QString, text);
    QFETCH(QString, edit);
    QFETCH(QString, input);
    QFETCH(bool, anywhere);
    TMemo &memo = *m_memo;
    memo.setNodeText(text);
    QString expected = text;
    if (edit == QLatin1String("join")) {
        setCursor(memo, memo.document()->find(QStringLiteral(" ")).selectionStart());
        QTest::keyClick(&memo, Qt::Key_Delete);
        expected.remove(QLatin1Char(' '));
    } else if (edit != QLatin1String("none")) {
        memo.moveCursor(QTextCursor::End);
        if (edit == QLatin1String("type")) {
            QTest::keyClicks(&memo, input);
        } else {
            QGuiApplication::clipboard()->setText(input);
            memo.paste();
        }
        expected += input;
    }
    QCOMPARE(memo.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    expected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QCOMPARE(memo.lines(), expected);

    // A new text chooses again.
    memo.setNodeText(QStringLiteral("short"));
    QCOMPARE(memo.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestMemo::sameTextIsNoChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("lines") << QStringLiteral("one\ntwo\n\nthree") << QByteArray("one\r\ntwo\r\n\r\nthree");
    // Held as several blocks: compared as stored, not block by block.
    const QString line = QString(3 * longlines::ChunkChars + 10, QLatin1Char('w'));
    QTest::newRow("long line") << QStringLiteral("a\n") + line + QStringLiteral("\nb")
                               << QByteArray("a\r\n") + line.toLatin1() + QByteArray("\r\nb");
}

void TestMemo::sameTextIsNoChange()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    TMemo &memo = *m_memo;
    memo.setNodeText(QStringLiteral("before"));
    memo.setNodeText(text);
    QSignalSpy changes(&memo, &TMemo::changed);
    // A typed character taken back again leaves the same text, with history.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "x");
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(memo.lines(), text);
    QVERIFY(memo.document()->isUndoAvailable());

    changes.clear();
    QSignalSpy edits(memo.document(), &QTextDocument::contentsChange);
    memo.setNodeText(text);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(edits.count(), 0);
    QVERIFY(memo.document()->isUndoAvailable()); // the document was left alone

    // The same from the node file: no change either, and its bytes are Save's.
    QByteArray lines = file;
    lines.replace("\r\n", "\n");
    memo.setNodeText(text, lines, TMemo::shapeOf(text));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(edits.count(), 0);
    QCOMPARE(memo.nodeBytes().bytes(), file);

    // Any other text is a change.
    memo.setNodeText(text + QStringLiteral("!"));
    QVERIFY(changes.count() > 0);
    QCOMPARE(memo.lines(), text + QStringLiteral("!"));
}

void TestMemo::lockedMemoChangesNothing_data()
{
    QTest::addColumn<QString>("attempt");
    for (const char *attempt : {"type", "return", "backspace", "delete", "cut", "paste", "drop", "commit", "undo"})
        QTest::newRow(attempt) << QString::fromLatin1(attempt);
}

void TestMemo::lockedMemoChangesNothing()
{
    QFETCH(QString, attempt);
    TMemo &memo = *m_memo;
    memo.setNodeText(QStringLiteral("Stored text"));
    QTest::keyClicks(&memo, "typed "); // history that an undo could take back
    QSignalSpy changes(&memo, &TMemo::changed);
    memo.lock(QStringLiteral("The reason."));
    const QString shown = LockedPrefix + QStringLiteral("The reason.") + LockedSuffix;
    QVERIFY(memo.isLocked());
    QVERIFY(memo.isReadOnly());
    QCOMPARE(memo.lines(), shown);
    QCOMPARE(changes.count(), 0);

    memo.selectAll();
    if (attempt == QLatin1String("type")) {
        QTest::keyClicks(&memo, "x");
    } else if (attempt == QLatin1String("return")) {
        QTest::keyClick(&memo, Qt::Key_Return);
    } else if (attempt == QLatin1String("backspace")) {
        QTest::keyClick(&memo, Qt::Key_Backspace);
    } else if (attempt == QLatin1String("delete")) {
        QTest::keyClick(&memo, Qt::Key_Delete);
    } else if (attempt == QLatin1String("cut")) {
        QTest::keySequence(&memo, QKeySequence::Cut);
    } else if (attempt == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        memo.paste();
    } else if (attempt == QLatin1String("drop")) {
        dropText(memo, 3, QStringLiteral("dropped"));
    } else if (attempt == QLatin1String("commit")) {
        commitText(memo, QStringLiteral("committed"));
    } else {
        QTest::keySequence(&memo, QKeySequence::Undo);
    }
    QCOMPARE(memo.lines(), shown);
    QCOMPARE(changes.count(), 0);

    // The next text is editable again.
    memo.setNodeText(QStringLiteral("Next"));
    QVERIFY(!memo.isLocked());
    QVERIFY(!memo.isReadOnly());
    memo.moveCursor(QTextCursor::End);
    changes.clear();
    QTest::keyClicks(&memo, "!");
    QCOMPARE(memo.lines(), QStringLiteral("Next!"));
    QCOMPARE(changes.count(), 1);
}

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
