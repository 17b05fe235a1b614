// What Save writes for an editor's text must be exactly what the store makes of
// the whole text, after any edit: checked against nodefile::fromEditorText of
// the document's raw text after every step, and against known bytes.

#include "common/codec.h"
#include "widgets/nodebytes.h"
#include "common/nodefile.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <csignal>
#include <sys/resource.h>

// Runs NodeBytes on the document of a real QPlainTextEdit and compares the bytes it returns with
// hand-written ones and with the store's conversion of the whole text. A node file goes through
// editorLines into the document and into adopt; edits then reach the document as keys, pastes or
// cursor operations, and bytes() reads the result back with CR LF breaks. Later tests add blocks
// that continue a line, and saving to disk. Each test makes its own editor, so none depends on
// another; only the file size limit and signal handler of the last one are process-wide, and it
// puts them back.
class TestNodeBytes : public QObject {
    Q_OBJECT
private slots:
    void loadedTextIsTheFile_data();
    void loadedTextIsTheFile();
    void edits_data();
    void edits();
    void randomEdits_data();
    void randomEdits();
    void foreignLinesAreEncoded();
    void continuedLinesHaveNoBreak();
    void continuedLinesByFormats();
    void saveWritesTheBytes();
    void saveCutShortKeepsTheOldFile();

private:
    // An editor loaded the way a node is. The order of the members matters: bytes is built from
    // edit's document, so edit has to be constructed first and destroyed last.
    struct Editor {
        QPlainTextEdit edit;
        NodeBytes bytes{edit.document()};
        explicit Editor(const QByteArray &file)
        {
            const QByteArray lines = nodefile::editorLines(file);
            edit.setPlainText(cp1252::decode(lines));
            // Adopting comes after setPlainText because the lines belong to the blocks that call
            // has just made; a later setPlainText would replace those blocks.
            bytes.adopt(lines);
        }
        // The reference answer, converted afresh from the raw text on each call, so it carries
        // nothing over from earlier edits.
        QByteArray wholeText() const { return nodefile::fromEditorText(edit.document()->toRawText()); }
    };
    static void apply(Editor &e, const QString &step);
};

void TestNodeBytes::loadedTextIsTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("CR LF lines") << QByteArray("one\r\ntwo\r\n\r\nthree") << QByteArray("one\r\ntwo\r\n\r\nthree");
    QTest::newRow("ends in a break") << QByteArray("one\r\n") << QByteArray("one\r\n");
    QTest::newRow("lone CR and LF become CR LF") << QByteArray("a\rb\nc\r\n\n") << QByteArray("a\r\nb\r\nc\r\n\r\n");
    // 0x81, 0x8d, 0x8f, 0x90 and 0x9d have no character assigned in Windows-1252, yet they have to
    // come through decoding and saving unchanged, as do the control byte 0x01 and the tab.
    QTest::newRow("every high byte kept") << QByteArray("\x80\x81\x8d\x8f\x90\x9d\xa0\xff\x01\t") << QByteArray("\x80\x81\x8d\x8f\x90\x9d\xa0\xff\x01\t");
    // The length 9 is given because the constructor would otherwise stop at the NUL itself and the
    // row would test nothing.
    QTest::newRow("NUL ends the text") << QByteArray("ab\r\ncd\0ef", 9) << QByteArray("ab\r\ncd");
}

void TestNodeBytes::loadedTextIsTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    Editor e(file);
    QCOMPARE(e.bytes.bytes(), saved);
    QCOMPARE(e.bytes.bytes(), e.wholeText());
}

// Steps: "at N", "sel A B", "type T", "paste T", "enter", "shiftenter", "bs",
// "del", "undo", "redo", "overwrite", "cr" (a lone CR character typed in).
void TestNodeBytes::apply(Editor &e, const QString &step)
{
    const QString cmd = step.section(QLatin1Char(' '), 0, 0);
    // Everything after the first blank, so a pasted text may hold blanks and breaks of its own:
    // "paste \n" pastes a single break.
    const QString arg = step.section(QLatin1Char(' '), 1);
    QTextCursor c = e.edit.textCursor();
    // characterCount() includes the document's final separator, so the last place a cursor can
    // stand is one less. Positions beyond it are cut back to it: "sel 0 18" on a text of 16
    // characters selects 0 to 16.
    const int end = e.edit.document()->characterCount() - 1;
    if (cmd == QLatin1String("at")) {
        c.setPosition(std::min(arg.toInt(), end));
        e.edit.setTextCursor(c);
    } else if (cmd == QLatin1String("sel")) {
        c.setPosition(std::min(arg.section(QLatin1Char(' '), 0, 0).toInt(), end));
        c.setPosition(std::min(arg.section(QLatin1Char(' '), 1, 1).toInt(), end), QTextCursor::KeepAnchor);
        e.edit.setTextCursor(c);
    } else if (cmd == QLatin1String("type")) {
        QTest::keyClicks(&e.edit, arg);
    } else if (cmd == QLatin1String("paste")) {
        e.edit.insertPlainText(arg);
    } else if (cmd == QLatin1String("enter")) {
        QTest::keyClick(&e.edit, Qt::Key_Return);
    } else if (cmd == QLatin1String("shiftenter")) {
        QTest::keyClick(&e.edit, Qt::Key_Return, Qt::ShiftModifier);
    } else if (cmd == QLatin1String("bs")) {
        QTest::keyClick(&e.edit, Qt::Key_Backspace);
    } else if (cmd == QLatin1String("del")) {
        QTest::keyClick(&e.edit, Qt::Key_Delete);
    } else if (cmd == QLatin1String("undo")) {
        e.edit.undo();
    } else if (cmd == QLatin1String("redo")) {
        e.edit.redo();
    } else if (cmd == QLatin1String("overwrite")) {
        // A toggle that stays on for the following steps, until the next "overwrite".
        e.edit.setOverwriteMode(!e.edit.overwriteMode());
    } else if (cmd == QLatin1String("cr")) {
        c.insertText(QString(QLatin1Char('\r')));
    } else {
        // QFAIL returns from apply() only; the failure is recorded, but the caller's loop is not
        // ended by it.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void TestNodeBytes::edits_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("saved");

    // Positions count each break as one character: alpha starts at 0, beta at 6, gamma at 11, and
    // the end is 16. So "sel 3 13" leaves "alp" and "mma".
    const QByteArray three("alpha\r\nbeta\r\ngamma");
    QTest::newRow("type in the first line") << three << QStringList{"at 0", "type x"} << QByteArray("xalpha\r\nbeta\r\ngamma");
    QTest::newRow("Enter splits a line") << three << QStringList{"at 2", "enter"} << QByteArray("al\r\npha\r\nbeta\r\ngamma");
    QTest::newRow("Enter at a line's end") << three << QStringList{"at 5", "enter"} << QByteArray("alpha\r\n\r\nbeta\r\ngamma");
    QTest::newRow("Backspace joins two lines") << three << QStringList{"at 6", "bs"} << QByteArray("alphabeta\r\ngamma");
    QTest::newRow("Delete joins two lines") << three << QStringList{"at 10", "del"} << QByteArray("alpha\r\nbetagamma");
    QTest::newRow("join, then undo") << three << QStringList{"at 6", "bs", "undo"} << three;
    QTest::newRow("join, undo, redo") << three << QStringList{"at 6", "bs", "undo", "redo"} << QByteArray("alphabeta\r\ngamma");
    QTest::newRow("split, then undo") << three << QStringList{"at 2", "enter", "undo"} << three;
    QTest::newRow("selection over three lines deleted") << three << QStringList{"sel 3 13", "del"} << QByteArray("alpmma");
    QTest::newRow("selection replaced by typing") << three << QStringList{"sel 3 13", "type Z"} << QByteArray("alpZmma");
    QTest::newRow("selection deleted, undone") << three << QStringList{"sel 3 13", "del", "undo"} << three;
    QTest::newRow("paste of lines into a line") << three << QStringList{"at 8", "paste 1\n2\n3"} << QByteArray("alpha\r\nbe1\r\n2\r\n3ta\r\ngamma");
    QTest::newRow("paste undone and redone") << three << QStringList{"at 8", "paste 1\n2\n3", "undo", "redo", "undo"} << three;
    QTest::newRow("overwrite keeps the length") << three << QStringList{"overwrite", "at 7", "type BE"} << QByteArray("alpha\r\nbBEa\r\ngamma");
    // Shift+Enter puts a line separator inside the block instead of starting a new one, so a
    // single block has to yield two lines in the file.
    QTest::newRow("line separator is a break") << three << QStringList{"at 2", "shiftenter"} << QByteArray("al\r\npha\r\nbeta\r\ngamma");
    // The document makes a CR a break of its own.
    QTest::newRow("CR at a line's end") << three << QStringList{"at 5", "cr"} << QByteArray("alpha\r\n\r\nbeta\r\ngamma");
    QTest::newRow("CR inside a line") << three << QStringList{"at 2", "cr"} << QByteArray("al\r\npha\r\nbeta\r\ngamma");
    QTest::newRow("character without a byte") << three << QStringList{"at 0", QStringLiteral("paste \u0416")} << QByteArray("?alpha\r\nbeta\r\ngamma");
    QTest::newRow("last line emptied") << three << QStringList{"sel 11 16", "del"} << QByteArray("alpha\r\nbeta\r\n");
    QTest::newRow("everything deleted") << three << QStringList{"sel 0 18", "del"} << QByteArray();
    QTest::newRow("empty file, lines typed") << QByteArray() << QStringList{"type ab", "enter", "type c"} << QByteArray("ab\r\nc");
    QTest::newRow("mixed breaks, edit in the middle") << QByteArray("a\rb\nc\r\nd") << QStringList{"at 2", "type X"}
                                                    << QByteArray("a\r\nXb\r\nc\r\nd");
}

void TestNodeBytes::edits()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, saved);
    Editor e(file);
    e.edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.edit));
    for (const QString &step : steps) {
        apply(e, step);
        // Compared after each step and not just at the end, since a later undo could hide a wrong
        // result in between. It also makes every bytes() call follow on from the one before.
        QCOMPARE(e.bytes.bytes(), e.wholeText());
    }
    QCOMPARE(e.bytes.bytes(), saved);
}

void TestNodeBytes::randomEdits_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestNodeBytes::randomEdits()
{
    QFETCH(quint32, seed);
    // A fixed seed gives the same file and steps on every run, so a failing row can be repeated.
    QRandomGenerator rng(seed);
    QByteArray file;
    for (int i = 0; i < 40; ++i)
        file += QByteArray(rng.bounded(12), char('a' + i % 26)) + (i % 7 == 3 ? "\n" : "\r\n");
    Editor e(file);
    e.edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.edit));
    static const QStringList fixed = {"enter", "shiftenter", "bs", "del", "undo", "redo", "overwrite", "cr", "type q",
                                      "paste x\ny", "paste \n"};
    for (int i = 0; i < 300; ++i) {
        const int end = e.edit.document()->characterCount() - 1;
        QString step;
        // About a quarter of the steps move the cursor, a quarter select, and the remaining half
        // come from the fixed list. A selection may run backwards, as its two ends are drawn
        // independently.
        switch (rng.bounded(4)) {
        case 0: step = QStringLiteral("at %1").arg(rng.bounded(end + 1)); break;
        case 1: step = QStringLiteral("sel %1 %2").arg(rng.bounded(end + 1)).arg(rng.bounded(end + 1)); break;
        default: step = fixed.at(rng.bounded(fixed.size()));
        }
        apply(e, step);
        QVERIFY2(e.bytes.bytes() == e.wholeText(), qPrintable(QStringLiteral("after step %1: %2").arg(i).arg(step)));
    }
}

void TestNodeBytes::foreignLinesAreEncoded()
{
    // Lines that do not belong to the document are never written.
    QPlainTextEdit edit;
    NodeBytes bytes(edit.document());
    edit.setPlainText(QStringLiteral("short\nlines"));
    bytes.adopt("longer line\nand more");
    QCOMPARE(bytes.bytes(), QByteArray("short\r\nlines"));
    edit.setPlainText(QStringLiteral("abcde\nxy"));
    bytes.adopt("vwxyz\nab"); // same lengths, other text: the blocks are new
    // These lines are again 5 and 2 characters long, like the adopted ones, so matching lengths
    // cannot tell them apart. The adopted bytes have to go with the blocks they were given for.
    edit.setPlainText(QStringLiteral("other\ntx"));
    QCOMPARE(bytes.bytes(), QByteArray("other\r\ntx"));
}

void TestNodeBytes::continuedLinesHaveNoBreak()
{
    Editor e("one\r\ntwo\r\nthree\r\nfour");
    // Blocks 1 and 2 continue the line before them.
    e.bytes.setContinuesLine([](const QTextBlock &b) { return b.blockNumber() == 1 || b.blockNumber() == 2; });
    // The breaks before "two" and "three" are left out; "four" is block 3 and keeps its own.
    QCOMPARE(e.bytes.bytes(), QByteArray("onetwothree\r\nfour"));
    QTextCursor c(e.edit.document());
    c.setPosition(5); // in "two"
    c.insertText(QStringLiteral("\u00e9\u0416"));
    QCOMPARE(e.bytes.bytes(), QByteArray("onet\xe9?wothree\r\nfour"));
    c.insertText(QString(QChar::LineSeparator));
    // A line separator is text inside the block and still becomes a break, even though the block
    // itself continues the line before it.
    QCOMPARE(e.bytes.bytes(), QByteArray("onet\xe9?\r\nwothree\r\nfour"));
}

void TestNodeBytes::continuedLinesByFormats()
{
    // Block i continues the line before it when its format's mark is that of
    // the block before: more such pairs than the pass keeps answers for, and
    // many blocks of the plain format between them.
    constexpr int Mark = QTextFormat::UserProperty + 1;
    constexpr int Next = QTextFormat::UserProperty + 2;
    QByteArray file, expected;
    // Blocks 1, 4, 7 up to 118 are joined to the one before, 40 pairs in all, so the expected text
    // begins with the lines "01", "2", "34", "5".
    for (int i = 0; i < 120; ++i) {
        const bool joined = i % 3 == 1;
        if (i > 0)
            expected += joined ? "" : "\r\n";
        file += (i ? "\r\n" : "") + QByteArray::number(i);
        expected += QByteArray::number(i);
    }
    Editor e(file);
    QTextCursor c(e.edit.document());
    for (int i = 1; i < 120; i += 3) {
        const QTextBlock b = e.edit.document()->findBlockByNumber(i);
        // The block number serves as the mark, so each pair has its own value and two formats of
        // its own. Block i carries it as Mark, block i - 1 as Next.
        QTextBlockFormat f;
        f.setProperty(Mark, i);
        c.setPosition(b.position());
        c.setBlockFormat(f);
        QTextBlockFormat before;
        before.setProperty(Next, i);
        c.setPosition(b.previous().position());
        c.setBlockFormat(before);
    }
    const auto joins = [](const QTextBlock &b) {
        // A missing property reads as 0, so without the test for 0 two plain neighbours would
        // count as joined. It also settles block 0, which has no block before it, before
        // previous() is asked for.
        const int mark = b.blockFormat().intProperty(Mark);
        return mark != 0 && b.previous().blockFormat().intProperty(Next) == mark;
    };
    // The predicate reads nothing but the formats of a block and its predecessor, unlike the one
    // in continuedLinesHaveNoBreak, which goes by block number and is passed without the second
    // argument.
    e.bytes.setContinuesLine(joins, true);
    QCOMPARE(e.bytes.bytes(), expected);
    // A change of formats between passes is seen by the next one.
    c.setPosition(e.edit.document()->findBlockByNumber(4).position());
    // Only the format changes here, no text. Block 4 loses its mark, so it no longer matches the
    // Next that block 3 still carries.
    c.setBlockFormat(QTextBlockFormat());
    // The breaks around "34" are part of the search because block 34 also appears, joined to block
    // 33 as "3334", and must stay as it is.
    expected.replace("\r\n34\r\n", "\r\n3\r\n4\r\n");
    QCOMPARE(e.bytes.bytes(), expected);
}

namespace {
// The placeholder for a file that cannot be opened keeps a missing file from passing as an empty
// one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

void TestNodeBytes::saveWritesTheBytes()
{
    // Several pieces, with lines across their seams, one of them changed.
    QByteArray file;
    // Every fortieth line, starting with the first, is empty because the number is repeated 0
    // times. The run of 200000 letters after the loop is one long last line without a break.
    for (int i = 0; i < 5000; ++i)
        file += QByteArray::number(i).repeated(i % 40) + "\r\n";
    file += QByteArray(200000, 'L');
    Editor e(file);
    QTextCursor c(e.edit.document());
    c.setPosition(70000);
    c.insertText(QStringLiteral("changed\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hlp#0h"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    const NodeFingerprint written = e.bytes.save(path);
    const QByteArray saved = readFile(path);
    // What Save keeps of the file is what reading it back would give.
    QVERIFY(written == NodeFingerprint::ofFile(path, saved.size()));
    QVERIFY(written == NodeFingerprint::of(saved));
    // The sizes are compared first, as a mismatch there prints two numbers; the contents are too
    // long to be useful in a message.
    QCOMPARE(saved.size(), e.wholeText().size());
    QVERIFY(saved == e.wholeText());
    QVERIFY(saved.contains("changed\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hlp#0h"});
}

void TestNodeBytes::saveCutShortKeepsTheOldFile()
{
    Editor e(QByteArray(300000, 'x'));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hlp#0h"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. A process may raise that again up to the hard limit without
    // privileges, which the restoring call below relies on.
    rlimit tight = saved;
    tight.rlim_cur = 100000; // past the first piece
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString message;
    // No check macro stands inside the block: a failing one would return from the test with the
    // limit still in force. If nothing is thrown, message stays empty and the check for the file
    // name fails.
    try {
        e.bytes.save(path);
    } catch (const StoreError &err) {
        message = QString::fromLocal8Bit(err.what());
    }
    // The limit holds for every file the process writes, so it is lifted before the checks, whose
    // output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(message.contains(QStringLiteral("hlp#0h")), qPrintable(message));
    // The old contents are whole, so the 300000 bytes that did not fit under the limit must not
    // have been written over them.
    QCOMPARE(readFile(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hlp#0h"});
}

QTEST_MAIN(TestNodeBytes)
#include "tst_nodebytes.moc"
