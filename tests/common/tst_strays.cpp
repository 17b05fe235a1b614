// Files beside the node files whose names only look like a node's: which
// names the key scheme forms, and which look-alikes a batch would reach.
#include "batch/batchcore.h"

#include "common/nodekey.h"
#include "common/renbatch.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The look-alikes planted beside item m's node files.
QStringList lookAlikes(int m)
{
    // For m = 3 the names are hlp#0#3h.bak, HLP#0#3H, hlp#0#3-notes.txt, hlp#0#3h~, Hlp#0#3#1h,
    // hlp#0#3#1h.old and hlp#0#03h. Each differs from a node name by its tail, its letter case or
    // a leading zero.
    const QString k = QStringLiteral("hlp#0#") + QString::number(m);
    return {k + "h.bak", "HLP#0#" + QString::number(m) + "H", k + "-notes.txt", k + "h~", "Hlp#0#" + QString::number(m) + "#1h",
            k + "#1h.old", "hlp#0#0" + QString::number(m) + "h"};
}

} // namespace

// Both tests are table-driven: Qt Test runs the _data slot first, then the slot it belongs to once
// per row.
class TestStrays : public QObject {
    Q_OBJECT
private slots:
    void nodeFileNames_data();
    void nodeFileNames();
    void straysAreWhatTheBatchReaches_data();
    void straysAreWhatTheBatchReaches();
};

void TestStrays::nodeFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("node");
    QTest::newRow("root index") << "hlp#0i" << true;
    QTest::newRow("root page") << "hlp#0h" << true;
    QTest::newRow("deep page") << "hlp#0#3#12#1h" << true;
    QTest::newRow("ten") << "hlp#0#10i" << true;
    QTest::newRow("another letter case") << "HLP#0#3H" << false;
    QTest::newRow("suffix in capitals") << "hlp#0#3H" << false;
    QTest::newRow("backup") << "hlp#0#3h.bak" << false;
    QTest::newRow("tilde") << "hlp#0#3h~" << false;
    QTest::newRow("notes") << "hlp#0#3-notes.txt" << false;
    // With a leading zero item 3 would have two spellings, so only the plain number counts.
    QTest::newRow("leading zero") << "hlp#0#03h" << false;
    QTest::newRow("item zero") << "hlp#0#0h" << false;
    QTest::newRow("empty number") << "hlp#0##1h" << false;
    QTest::newRow("no suffix") << "hlp#0#3" << false;
    QTest::newRow("parked") << "hlp#0~3h" << false;
    QTest::newRow("other root") << "hlp#1#3h" << false;
    QTest::newRow("no number, suffix") << "hlp#0#h" << false;
    // U+0663 is the Arabic-Indic digit three. Unicode classes it as a digit, so a test such as
    // QChar::isDigit would accept it; the key scheme must not.
    QTest::newRow("digit beyond ASCII") << QStringLiteral("hlp#0#\u0663h") << false;
    QTest::newRow("root alone") << "hlp#0" << false;
}

void TestStrays::nodeFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, node);
    QCOMPARE(nodekey::isNodeFileName(name), node);
}

void TestStrays::straysAreWhatTheBatchReaches_data()
{
    // to[m - 1] is the number that item m gets, or 0 when it is removed, and newN is the item
    // count afterwards. {1, 2, 0, 3} with newN 3 drops item 3 and turns item 4 into 3.
    QTest::addColumn<QList<int>>("to"); // as moveLines takes it
    QTest::addColumn<int>("newN");
    QTest::addColumn<QString>("lines"); // "delete", "insert" or "move": who writes them
    QTest::addColumn<int>("p");         // Delete's and Insert's item
    QTest::newRow("delete 3 of 4") << QList<int>{1, 2, 0, 3} << 3 << "delete" << 3;
    QTest::newRow("insert before 2 of 4") << QList<int>{1, 3, 4, 5} << 5 << "insert" << 2;
    QTest::newRow("swap 2 and 3 of 4") << QList<int>{1, 3, 2, 4} << 4 << "move" << 0;
    // Twelve items bring in two-digit numbers, where hlp#0#1 is also the start of hlp#0#10,
    // hlp#0#11 and hlp#0#12.
    QList<int> del12{1, 2, 0}, ins12{1, 2}, swap12;
    for (int m = 4; m <= 12; ++m)
        del12 << m - 1;
    for (int m = 3; m <= 12; ++m)
        ins12 << m + 1;
    for (int m = 1; m <= 12; ++m)
        swap12 << (m == 9 ? 10 : m == 10 ? 9 : m);
    QTest::newRow("delete 3 of 12") << del12 << 11 << "delete" << 3;
    QTest::newRow("insert before 3 of 12") << ins12 << 13 << "insert" << 3;
    QTest::newRow("swap 9 and 10 of 12") << swap12 << 12 << "move" << 0;
    QTest::newRow("rotate 1, 2, 3 of 4") << QList<int>{2, 3, 1, 4} << 4 << "move" << 0;
    // A removal and moves in one list: item 1 goes, and 2, 3 and 4 become 3, 1 and 2, so each
    // target number is held by another item beforehand.
    QTest::newRow("remove 1, the rest move on") << QList<int>{0, 3, 1, 2} << 3 << "move" << 0;
}

// Every look-alike that the real interpreter deletes or renames when it runs
// the command's lines is among strayFiles; the look-alikes of items that stay
// where they are are not.
void TestStrays::straysAreWhatTheBatchReaches()
{
    QFETCH(QList<int>, to);
    QFETCH(int, newN);
    QFETCH(QString, lines);
    QFETCH(int, p);
    const int n = int(to.size());
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    QStringList names;
    // Each item gets a page, a page below it and its look-alikes. The fixture needs a file system
    // that keeps letter case apart, since hlp#0#3h and HLP#0#3H must be two files.
    for (int m = 1; m <= n; ++m) {
        names << QStringLiteral("hlp#0#%1h").arg(m) << QStringLiteral("hlp#0#%1#1h").arg(m);
        names << lookAlikes(m);
    }
    for (const QString &name : names) {
        QFile f(dir + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8()); // each file names itself, wherever it goes
    }

    const QStringList strays = renbatch::strayFiles("hlp#0", to, newN, names);
    // deleteLines and insertLines take p and n, not to. A row's to must therefore describe the
    // same renumbering as its p, or strays would be worked out for a different command than the
    // one that runs.
    QStringList batch = lines == QLatin1String("delete")   ? renbatch::deleteLines(dir, "hlp#0", p, n, names)
                        : lines == QLatin1String("insert") ? renbatch::insertLines(dir, "hlp#0", p, n, names)
                                                           : renbatch::moveLines(dir, "hlp#0", to, newN, names);
    QVERIFY(!batch.isEmpty());
    QStringList errors;
    batch::runLines(batch, &errors);

    QSet<QString> touched;
    for (const QString &name : names) {
        QFile f(dir + name);
        // A file that was deleted or renamed away no longer opens, and one that another file
        // replaced holds the other's name. Either way the old name counts as touched.
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != name.toUtf8())
            touched.insert(name);
    }
    for (int m = 1; m <= n; ++m)
        for (const QString &name : lookAlikes(m)) {
            // This holds in one direction only: a look-alike of a moving item may be named without
            // having been touched.
            if (touched.contains(name))
                QVERIFY2(strays.contains(name), qPrintable(name + " is reached but not named"));
            if (to[m - 1] == m)
                QVERIFY2(!strays.contains(name), qPrintable(name + " is named, though its item stays"));
            QVERIFY(!nodekey::isNodeFileName(name));
        }
    // The fixture shows the fault: some look-alike is reached.
    QVERIFY(!touched.isEmpty());
    for (const QString &name : strays)
        QVERIFY2(!nodekey::isNodeFileName(name), qPrintable(name));
}

// The test needs files but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestStrays)
#include "tst_strays.moc"
