/*
 * Pins down the arithmetic on node keys such as hlp#0#12#3, where a # separates the levels. Two
 * substring searches come first, returning 1-based positions with 0 for no match; then the
 * functions that cut a key to its parent, build a child's key and decide whether a file name
 * belongs under a node. Where a test has a _data function, Qt Test runs that first and repeats the
 * test for its rows.
 */
#include "common/nodekey.h"
#include "common/strpos.h"

#include <QTest>

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void nPos_data();
    void nPos();
    void lastPos_data();
    void lastPos();
    void parentKey_data();
    void parentKey();
    void childKey();
    void inSubtree_data();
    void inSubtree();
};

void TestKeys::nPos_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");

    QTest::newRow("key, 1st #") << "#" << "hlp#0#12#3" << 1 << 4;
    // Positions count from 1: h, l and p are 1 to 3, so the # signs of hlp#0#12#3 stand at 4, 6
    // and 9.
    QTest::newRow("key, 2nd #") << "#" << "hlp#0#12#3" << 2 << 6;
    QTest::newRow("key, 3rd #") << "#" << "hlp#0#12#3" << 3 << 9;
    QTest::newRow("key, 4th # missing") << "#" << "hlp#0#12#3" << 4 << 0;
    QTest::newRow("two-char sub") << "ab" << "xabyab" << 2 << 5;
    // The search resumes after the whole match. In "aaaa" the first match covers 1 and 2, so the
    // second is at 3; in "aaa" just one character is left, and the result is 0.
    QTest::newRow("no overlap, found") << "aa" << "aaaa" << 2 << 3;
    QTest::newRow("no overlap, missed") << "aa" << "aaa" << 2 << 0;
    QTest::newRow("empty sub") << "" << "abc" << 1 << 0;
    QTest::newRow("empty s") << "#" << "" << 1 << 0;
    QTest::newRow("sub longer than s") << "abcd" << "abc" << 1 << 0;
    QTest::newRow("whole string") << "abc" << "abc" << 1 << 1;
    QTest::newRow("count zero") << "#" << "a#b" << 0 << 0;
}

void TestKeys::nPos()
{
    QFETCH(QString, sub);
    QFETCH(QString, s);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(NPos(sub, s, count), expected);
}

void TestKeys::lastPos_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("expected");

    QTest::newRow("deep key") << "#" << "hlp#0#12#3" << 9;
    QTest::newRow("root key") << "#" << "hlp#0" << 4;
    // The last match is the last one a left-to-right count would reach. A search from the right
    // would find "aa" at 2, but that overlaps the match at 1.
    QTest::newRow("follows non-overlapping count") << "aa" << "aaa" << 1;
    QTest::newRow("four a") << "aa" << "aaaa" << 3;
    QTest::newRow("absent") << "#" << "hlp" << 0;
    QTest::newRow("empty sub") << "" << "hlp#0" << 0;
    QTest::newRow("empty s") << "#" << "" << 0;
}

void TestKeys::lastPos()
{
    QFETCH(QString, sub);
    QFETCH(QString, s);
    QFETCH(int, expected);
    QCOMPARE(LastPos(sub, s), expected);
}

void TestKeys::parentKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("siblingPrefix");

    QTest::newRow("root cuts to hlp") << "hlp#0" << "hlp" << "hlp#";
    QTest::newRow("first level") << "hlp#0#2" << "hlp#0" << "hlp#0#";
    QTest::newRow("two-digit parent") << "hlp#0#10#3" << "hlp#0#10" << "hlp#0#10#";
    QTest::newRow("two-digit child") << "hlp#0#2#10" << "hlp#0#2" << "hlp#0#2#";
    QTest::newRow("no # at all") << "hlp" << "" << "";
}

void TestKeys::parentKey()
{
    QFETCH(QString, key);
    QFETCH(QString, parent);
    QFETCH(QString, siblingPrefix);
    QCOMPARE(nodekey::parentKey(key), parent);
    // The sibling prefix keeps the final # that the parent key drops, so a number can be appended
    // to it directly.
    QCOMPARE(nodekey::siblingPrefix(key), siblingPrefix);
    // The length test the commands rely on to tell a move above the root.
    QCOMPARE(nodekey::parentKey(key).size() >= nodekey::MinKeyLength, key.count(QLatin1Char('#')) >= 2);
}

void TestKeys::childKey()
{
    QCOMPARE(nodekey::childKey(nodekey::RootKey, 7), QStringLiteral("hlp#0#7"));
    QCOMPARE(nodekey::childKey(QStringLiteral("hlp#0#2"), 123), QStringLiteral("hlp#0#2#123"));
    // Taking the parent undoes adding a child, also when both numbers have two digits.
    QCOMPARE(nodekey::parentKey(nodekey::childKey(QStringLiteral("hlp#0#12"), 10)), QStringLiteral("hlp#0#12"));
}

void TestKeys::inSubtree_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("inside");

    QTest::newRow("own index") << "hlp#0#1i" << true;
    QTest::newRow("own final") << "hlp#0#1h" << true;
    QTest::newRow("descendant") << "hlp#0#1#4h" << true;
    QTest::newRow("deep descendant") << "hlp#0#1#4#10i" << true;
    // hlp#0#12h begins with the characters of hlp#0#1, so a bare prefix test would accept it. What
    // follows the key has to decide: i, h or # belongs to the node, a further digit to a sibling.
    QTest::newRow("sibling 12") << "hlp#0#12h" << false;
    QTest::newRow("sibling 10 index") << "hlp#0#10i" << false;
    QTest::newRow("sibling 10's child") << "hlp#0#10#1h" << false;
    QTest::newRow("parent") << "hlp#0i" << false;
    QTest::newRow("other file") << "quorvel2" << false;
}

void TestKeys::inSubtree()
{
    QFETCH(QString, file);
    QFETCH(bool, inside);
    QCOMPARE(nodekey::inSubtree(file, QStringLiteral("hlp#0#1")), inside);
}

QTEST_GUILESS_MAIN(TestKeys)
#include "tst_keys.moc"
