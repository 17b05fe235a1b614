// What a reader can be shown: the lines of a node file as counted on its
// bytes, and the verdict and its reason for every limit (reading from a path
// is tst_helpreader's). The programs that judge by this rule are tested over the same table of
// limits in their own suites (tests/support/readercases.h).

#include "bytes.h"
#include "common/nodefile.h"
#include "common/nodekey.h"
#include "readercases.h"
#include "common/readerlimits.h"

#include <QTest>

#include <algorithm>

using readerlimits::Kind;

class TestReaderLimits : public QObject {
    Q_OBJECT
private slots:
    void countLines_data();
    void countLines();
    void verdict_data();
    void verdict();
    void limitsBelongToTheirKind_data();
    void limitsBelongToTheirKind();
    void nameIsShownAsItIs();
    void kindOfSuffix();
    void alwaysShownWhateverTheLines_data();
    void alwaysShownWhateverTheLines();
    void judgeInPiecesAgrees_data();
    void judgeInPiecesAgrees();
};

void TestReaderLimits::countLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("longest");
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    QTest::newRow("no break") << QByteArray("abc") << 1 << 3;
    QTest::newRow("CR LF is one break") << QByteArray("ab\r\ncde") << 2 << 3;
    QTest::newRow("lone CR and lone LF") << QByteArray("a\rbc\nd") << 3 << 2;
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << 3 << 1;
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << 3 << 1;
    QTest::newRow("a break at the end adds no line") << QByteArray("abc\r\n") << 1 << 3;
    QTest::newRow("only breaks") << QByteArray("\r\n\r\n\n") << 3 << 0;
    QTest::newRow("NUL ends the text") << QByteArray("ab\r\ncdefgh\0ij\r\nkl\r\n", 19) << 2 << 6;
    QTest::newRow("NUL first") << QByteArray("\0abc\r\n", 6) << 0 << 0;
    QTest::newRow("longest last") << QByteArray("a\r\nbb\r\nccc") << 3 << 3;
    QTest::newRow("high bytes are characters") << QByteArray("\x80\xe9\xff") << 1 << 3;
}

// Counted as the titles and the editor's lines are split: one rule.
void TestReaderLimits::countLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    QFETCH(int, longest);
    const readerlimits::LineCount count = readerlimits::countLines(bytes);
    QCOMPARE(count.lines, qsizetype(lines));
    QCOMPARE(count.longest, qsizetype(longest));

    const QStringList titles = nodefile::splitItems(bytes);
    QCOMPARE(titles.size(), qsizetype(lines));
    qsizetype widest = 0;
    for (const QString &t : titles)
        widest = std::max(widest, t.size());
    QCOMPARE(widest, qsizetype(longest));
    const QStringList editorLines = nodefile::toEditorText(bytes).split(QLatin1Char('\n'));
    QCOMPARE(editorLines.mid(0, lines), titles);
}

void TestReaderLimits::verdict_data()
{
    readercases::addRows();
    // Where two limits are passed, the reason is the first of bytes, lines, length.
    QTest::newRow("page beyond bytes and length") << "h" << QByteArray(readerlimits::MaxPageBytes + 1, 'x')
                                                  << "The file %1 holds 1048577 bytes; the viewer shows topics of up "
                                                     "to 1048576 bytes."
                                                  << 0;
    QTest::newRow("page beyond lines and length")
        << "h" << QByteArray("\n").repeated(50001) + QByteArray(70000, 'x')
        << "The file %1 holds 50002 lines; the viewer shows topics of up to 50000 lines." << 0;
    QTest::newRow("index beyond titles and length")
        << "i" << QByteArray("\n").repeated(500001) + QByteArray(2000, 'x')
        << "The file %1 holds 500002 titles; the viewer shows lists of up to 500000 titles." << 500002;
    // What lies after a NUL is never shown, so it is not judged.
    QTest::newRow("long line after a NUL") << "h" << QByteArray("a\0", 2) + QByteArray(70000, 'x') << QString()
                                           << 0;
}

void TestReaderLimits::verdict()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const Kind kind = readerlimits::kindOf(suffix);
    const QString file = QStringLiteral("C:\\help\\hlp#0#1") + suffix;
    const QString expected = reason.isEmpty() ? QString() : reason.arg(file);
    QCOMPARE(readerlimits::refusal(kind, bytes, file), expected);
}

// A page may hold long lines and an index many titles: each kind has its own
// limits.
void TestReaderLimits::limitsBelongToTheirKind_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("page line longer than a title may be") << "h" << QByteArray(2000, 'x');
    QTest::newRow("index of more titles than a page has lines") << "i" << QByteArray("t\r\n").repeated(60000);
    QTest::newRow("index larger than a page may be") << "i" << QByteArray("t\r\n").repeated(400000);
}

void TestReaderLimits::limitsBelongToTheirKind()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QCOMPARE(readerlimits::refusal(readerlimits::kindOf(suffix), bytes, "f"), QString());
    const Kind other = suffix == QLatin1String("h") ? Kind::Index : Kind::Page;
    QVERIFY(!readerlimits::refusal(other, bytes, "f").isEmpty());
}

// A name that holds what looks like a place for a number is shown as it is.
void TestReaderLimits::nameIsShownAsItIs()
{
    QCOMPARE(readerlimits::refusal(Kind::Page, QByteArray(70000, 'x'), "/help %1 %2/hlp#0h"),
             QStringLiteral("The file /help %1 %2/hlp#0h holds a line of 70000 characters; the viewer shows lines "
                            "of up to 65536."));
    QCOMPARE(readerlimits::tooLarge(Kind::Index, 9000000, "%3"),
             QStringLiteral("The file %3 holds 9000000 bytes; the viewer shows topics of up to 8388608 bytes."));
}

void TestReaderLimits::kindOfSuffix()
{
    QCOMPARE(readerlimits::kindOf(nodekey::IndexSuffix), Kind::Index);
    QCOMPARE(readerlimits::kindOf(nodekey::FinalSuffix), Kind::Page);
}

void TestReaderLimits::alwaysShownWhateverTheLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("unit"); // repeated to the size
    QTest::addColumn<bool>("oneMoreRefused"); // a byte beyond the bound can be refused in this shape
    for (const auto &[name, kind] : {std::pair{"page", Kind::Page}, std::pair{"index", Kind::Index}}) {
        QTest::newRow((QByteArray(name) + ", one line").constData()) << int(kind) << QByteArray("w")
                                                                     << (kind == Kind::Index);
        QTest::newRow((QByteArray(name) + ", only breaks").constData()) << int(kind) << QByteArray("\n")
                                                                        << (kind == Kind::Page);
        QTest::newRow((QByteArray(name) + ", CR LF lines").constData()) << int(kind) << QByteArray("a\r\n") << false;
    }
}

// Up to alwaysShownBytes, no shape of the bytes is refused; the bound is
// tight where one shape is refused a byte beyond it.
void TestReaderLimits::alwaysShownWhateverTheLines()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, unit);
    QFETCH(bool, oneMoreRefused);
    const Kind k = Kind(kind);
    const qint64 bound = readerlimits::alwaysShownBytes(k);
    QByteArray bytes = unit.repeated(bound / unit.size() + 1).left(bound);
    QCOMPARE(bytes.size(), bound);
    QCOMPARE(readerlimits::refusal(k, bytes, QStringLiteral("f")), QString());
    bytes += unit.left(1);
    QCOMPARE(!readerlimits::refusal(k, bytes, QStringLiteral("f")).isEmpty(), oneMoreRefused);
}

void TestReaderLimits::judgeInPiecesAgrees_data()
{
    readercases::addRows();
    // Shapes whose lines a cut between pieces could miscount.
    auto row = [](const char *name, const QString &suffix, const QByteArray &bytes) {
        QTest::newRow(name) << suffix << bytes << QString() << 0;
    };
    const QByteArray title(1024, 't');
    row("CR LF breaks", "i", title + "\r\n" + title + "\r\n" + title);
    row("lone CRs", "i", title + "\r\r" + title + "\r");
    row("lone LFs", "i", "\n\n" + title + "\n" + title + "x");
    row("LF CR is two breaks", "i", title + "\n\r" + title + "x");
    row("NUL ends the text", "i", title + QByteArray(1, '\0') + title + "x");
    row("breaks only", "h", QByteArray(50000, '\n'));
    row("breaks only, one more", "h", QByteArray(50001, '\n'));
    row("CR LF pairs only", "h", QByteArray("\r\n").repeated(50001));
    row("empty", "h", QByteArray());
}

// The judge that Save feeds in pieces gives refusal()'s verdict, however
// the bytes are cut.
void TestReaderLimits::judgeInPiecesAgrees()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    const Kind kind = readerlimits::kindOf(suffix);
    const QString whole = readerlimits::refusal(kind, bytes, QStringLiteral("f"));
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(1025), qsizetype(64 * 1024)}) {
        // Pieces of one byte through a megabyte take long: a few megabytes at most.
        if (piece < 1025 && bytes.size() > 4 * 1024 * 1024)
            continue;
        readerlimits::Judge judge(kind);
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            judge.add(bytes.constData() + at, std::min(piece, bytes.size() - at));
        QCOMPARE(judge.refusal(QStringLiteral("f")), whole);
    }
}

QTEST_GUILESS_MAIN(TestReaderLimits)
#include "tst_readerlimits.moc"
