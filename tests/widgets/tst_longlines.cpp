// How the editor cuts a long line into blocks and joins them again: every
// text comes out as it went in, no block is longer than a piece, and a cut
// falls after a blank where there is one and never between the two halves of
// a character.
#include "widgets/longlines.h"
#include "widgets/memo.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

class TestLongLines : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void selectionJoinsPieces();
};

void TestLongLines::roundTrip_data()
{
    const int n = longlines::ChunkChars;
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("joins");
    QString words;
    while (words.size() < 5 * n)
        words += QStringLiteral("some words ");
    const QString pair = QStringLiteral("\U0001F600");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("short lines") << QStringLiteral("one\ntwo\n\nthree\n") << 0;
    QTest::newRow("exactly one piece") << QString(n, QLatin1Char('x')) << 0;
    QTest::newRow("one more than a piece") << QString(n + 1, QLatin1Char('x')) << 1;
    QTest::newRow("no blank, several pieces") << QString(3 * n + 7, QLatin1Char('x')) << 3;
    QTest::newRow("words") << words << -1;
    QTest::newRow("words between short lines") << QStringLiteral("a\n") + words + QStringLiteral("\n\nb\n") + words << -1;
    // A pair of surrogates where a cut without a blank would fall.
    QTest::newRow("pair at the cut") << QString(n - 1, QLatin1Char('x')) + pair + QString(n, QLatin1Char('y')) << 2;
    QTest::newRow("blanks only") << QString(2 * n + 3, QLatin1Char(' ')) << -1;
    QTest::newRow("line separator inside") << QString(n, QLatin1Char('x')) + QChar::LineSeparator + QStringLiteral("end")
                                          << -1;
}

void TestLongLines::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, joins);
    TMemo memo;
    memo.setLines(text);
    QTextDocument *doc = memo.document();
    QString expected = text;
    expected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QCOMPARE(memo.lines(), expected);
    QCOMPARE(longlines::length(doc), text.size());
    QVERIFY(longlines::consistent(doc));
    QVERIFY(!doc->isUndoAvailable()); // the joins are no step the author could undo
    int joined = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QVERIFY2(b.length() - 1 <= longlines::ChunkChars, qPrintable(QString::number(b.blockNumber())));
        if (!longlines::joinsPrevious(b))
            continue;
        ++joined;
        QVERIFY(!b.text().isEmpty() && !b.text().at(0).isLowSurrogate());
        const QString before = b.previous().text();
        // After a blank when the piece before holds one in its second half.
        if (before.mid(before.size() / 2).contains(QLatin1Char(' ')))
            QVERIFY2(before.endsWith(QLatin1Char(' ')), qPrintable(before.right(20)));
    }
    if (joins >= 0)
        QCOMPARE(joined, joins);
    else
        QVERIFY(joined > 0);
}

void TestLongLines::selectionJoinsPieces()
{
    const QString line = QString(2 * longlines::ChunkChars + 10, QLatin1Char('x'));
    TMemo memo;
    memo.setLines(QStringLiteral("a\n") + line + QStringLiteral("\nb"));
    QTextCursor c(memo.document());
    c.setPosition(1);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QCOMPARE(longlines::selectedText(c), QStringLiteral("\n") + line + QStringLiteral("\nb"));
    c.setPosition(5);
    c.setPosition(memo.document()->characterCount() - 3, QTextCursor::KeepAnchor); // before the last break
    QCOMPARE(longlines::selectedText(c), line.mid(3));
}

QTEST_MAIN(TestLongLines)
#include "tst_longlines.moc"
