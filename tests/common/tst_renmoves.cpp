// The lines of "ren.bat" for titles that moved (Move Up, Move Down, a Save of
// an index whose titles moved), and their effect when the interpreter runs
// them on a real folder.

#include "batch/batchcore.h"
#include "common/nodefile.h"
#include "common/renbatch.h"
#include "batch/itemlines.h"
#include "batch/treemodel.h"

#include <QTemporaryDir>
#include <QTest>

using treemodel::Files;

namespace {

// "#" at home, or the mark of a parked subtree.
const QString Marks = QLatin1Char('#') + renbatch::nameOf(batchformat::ParkMarks);

// The item whose subtree holds name below key, at home ("#") or parked under
// another mark: "m" or "~m"; empty for none.
QString holderOf(const QString &name, const QString &key)
{
    // The length is checked first because the character right behind the key is read next. That
    // character must be "#" or a park mark, otherwise the name belongs to no item here.
    if (name.size() <= key.size() || !name.startsWith(key) || !Marks.contains(name[key.size()]))
        return QString();
    // itemOf() is given the name in its home form, so the mark is put back to "#" first. With key
    // "hlp#0#1", the name "hlp#0#1~3h" is looked up as "hlp#0#1#3h" and gives item 3.
    QString asHome = name;
    asHome[key.size()] = QLatin1Char('#');
    const int m = treemodel::itemOf(asHome, key);
    if (m == 0)
        return QString();
    // The mark stays in the answer, so "3" and "~3" count as two holders. A pattern that reached
    // both an item at home and a parked one would then be noticed.
    return (name[key.size()] == QLatin1Char('#') ? QString() : QString(name[key.size()])) + QString::number(m);
}

// A word that is not a number turns into 0, which the tables use for a removed item, so a typing
// error in a row changes its meaning without a message.
QList<int> numbers(const QString &text)
{
    QList<int> out;
    for (const QString &w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << w.toInt();
    return out;
}

} // namespace

// In the lists of moves, the entry at index i is the new number of item i + 1, and 0 removes the
// item. newN is the count afterwards, so numbers up to newN that no entry names are left for new
// titles. text() checks the planned lines without running them, and effect() runs them on a
// planted tree.
class TestRenMoves : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void effect_data();
    void effect();
    void notAPermutation();
    void needsFileNames();
    void itemsWithFiles();
};

void TestRenMoves::text_data()
{
    QTest::addColumn<QString>("to");  // new number of each item, 0 removed
    QTest::addColumn<int>("newN");
    QTest::addColumn<QStringList>("stray"); // files planted beside the items
    QTest::addColumn<QStringList>("lines"); // "%1" stands for the folder

    // A swap has no free number to start with. Item 2 is parked under another mark, 3 moves to 2,
    // and the parked files then go to 3.
    QTest::newRow("swap 2 and 3 of 3, parked under ~")
        << "1 3 2" << 3 << QStringList{}
        << QStringList{"ren %1hlp#0#2* hlp#0~2*", "ren %1hlp#0#3* hlp#0#2*", "ren %1hlp#0~2* hlp#0#3*"};
    // The stray file has number 7, not 2, so it would not collide with the parked item. One name
    // with this mark behind the key is still enough to pass on to the next mark.
    QTest::newRow("the mark ~ taken, even in other letter case")
        << "1 3 2" << 3 << QStringList{"HLP#0~7h"}
        << QStringList{"ren %1hlp#0#2* hlp#0=2*", "ren %1hlp#0#3* hlp#0#2*", "ren %1hlp#0=2* hlp#0#3*"};
    QTest::newRow("remove 1, move 3 up, a new title at 3")
        << "0 1 2" << 3 << QStringList{}
        << QStringList{"del %1hlp#0#1*", "ren %1hlp#0#2* hlp#0#1*", "ren %1hlp#0#3* hlp#0#2*"};
    // Number 3 is free, so nothing is parked: 2 goes to 3 first, and 1 then takes the freed 2.
    QTest::newRow("chain down, highest first") << "2 3" << 3 << QStringList{}
                                               << QStringList{"ren %1hlp#0#2* hlp#0#3*", "ren %1hlp#0#1* hlp#0#2*"};
    QTest::newRow("nothing moves") << "1 2 3" << 4 << QStringList{} << QStringList{};
    // From ten items on, "hlp#0#1*" would also reach item 10. Each subtree therefore takes three
    // lines: the "h" file, the "i" file and what lies below "#".
    QTest::newRow("swap 2 and 3 of 10, a subtree a line")
        << "1 3 2 4 5 6 7 8 9 10" << 10 << QStringList{}
        << QStringList{"ren %1hlp#0#2h hlp#0~2h", "ren %1hlp#0#2i hlp#0~2i", "ren %1hlp#0#2#* hlp#0~2#*",
                       "ren %1hlp#0#3h hlp#0#2h", "ren %1hlp#0#3i hlp#0#2i", "ren %1hlp#0#3#* hlp#0#2#*",
                       "ren %1hlp#0~2h hlp#0#3h", "ren %1hlp#0~2i hlp#0#3i", "ren %1hlp#0~2#* hlp#0#3#*"};
    // 9 and 10 differ in length, so each file gets its own line. The last source, "hlp#0~9h", is
    // in no listing: it exists only once the first line has run and must be worked out from
    // "hlp#0#9h".
    QTest::newRow("swap 9 and 10, a file a line")
        << "1 2 3 4 5 6 7 8 10 9" << 10 << QStringList{}
        << QStringList{"ren %1hlp#0#9h hlp#0~9h", "ren %1hlp#0#10#1h hlp#0#9#1h", "ren %1hlp#0#10h hlp#0#9h",
                       "ren %1hlp#0~9h hlp#0#10h"};
}

// What lands in the batch, on a small folder.
void TestRenMoves::text()
{
    QFETCH(QString, to);
    QFETCH(int, newN);
    QFETCH(QStringList, stray);
    QFETCH(QStringList, lines);

    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/help/");
    QVERIFY(QDir().mkpath(dir));
    Files files;
    // "hlp#0i" belongs to the key itself and not to an item, so it must not appear in the lines.
    // Items 4 to 8 have no files, yet pattern lines do not depend on that.
    for (const char *name : {"hlp#0i", "hlp#0#1h", "hlp#0#2h", "hlp#0#3h", "hlp#0#9h", "hlp#0#10h", "hlp#0#10#1h"})
        files.insert(QLatin1String(name), QByteArray(name));
    for (const QString &name : stray)
        files.insert(name, "stray");
    QVERIFY(treemodel::plant(dir, files));

    QStringList expected;
    for (const QString &line : lines)
        expected << line.arg(dir);
    const QList<int> moves = numbers(to);
    QCOMPARE(renbatch::moveLines(dir, QStringLiteral("hlp#0"), moves, newN, renbatch::folderFileNames(dir)),
             expected);
}

void TestRenMoves::effect_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("newN");

    QTest::newRow("swap 1 and 2 of 3") << "2 1 3" << 3;
    QTest::newRow("swap 8 and 9 of 9") << "1 2 3 4 5 6 7 9 8" << 9;
    QTest::newRow("swap 9 and 10 of 10") << "1 2 3 4 5 6 7 8 10 9" << 10;
    QTest::newRow("swap 9 and 10 of 12") << "1 2 3 4 5 6 7 8 10 9 11 12" << 12;
    QTest::newRow("swap 10 and 11 of 12") << "1 2 3 4 5 6 7 8 9 11 10 12" << 12;
    QTest::newRow("first to last of 12") << "12 1 2 3 4 5 6 7 8 9 10 11" << 12;
    QTest::newRow("last to first of 12") << "2 3 4 5 6 7 8 9 10 11 12 1" << 12;
    QTest::newRow("reverse 9") << "9 8 7 6 5 4 3 2 1" << 9;
    QTest::newRow("reverse 15") << "15 14 13 12 11 10 9 8 7 6 5 4 3 2 1" << 15;
    // Items 1 and 2 swap, and 3 to 5, 5 to 4 and 4 to 3 form the second cycle. Removing 6 opens
    // the chain 7 to 6, 9 to 7 and 11 to 9, whose last step also changes the length. Items 8 and
    // 10 stay.
    QTest::newRow("two cycles and a chain") << "2 1 5 3 4 0 6 8 7 10 9" << 10;
    QTest::newRow("remove 2, reorder the rest, new titles at 1 and 12")
        << "3 0 2 4 5 6 7 8 9 11 10" << 12;
    QTest::newRow("from 9 to 11: inserted at 1 and 5, reordered") << "2 3 4 6 7 8 9 11 10" << 11;
    QTest::newRow("from 11 to 9: removed at 1 and 10, reordered") << "0 2 1 3 4 5 6 7 8 0 9" << 9;
    QTest::newRow("remove all") << "0 0 0 0 0 0 0 0 0 0 0" << 0;
    QTest::newRow("remove at the end, nothing moves") << "1 2 3 0" << 3;
}

// Runs the batch line by line on a real folder. Before each line, everything
// its pattern reaches belongs to one item, at home or parked; afterwards the
// folder holds exactly the renumbered tree, byte for byte, nothing parked.
void TestRenMoves::effect()
{
    QFETCH(QString, to);
    QFETCH(int, newN);
    const QList<int> moves = numbers(to);
    QTemporaryDir tmp;
    const QString key = QStringLiteral("hlp#0#1");
    const Files before = treemodel::sampleTree(key, int(moves.size()));
    const QString dir = itemlines::planted(tmp, before);
    QVERIFY(!dir.isEmpty());

    // The folder is listed only if movesNeedFileNames() asks for it. If that answer were wrongly
    // false, moveLines() would work with an empty list, and the comparison at the end would show
    // the files left behind.
    const QStringList lines = renbatch::moveLines(dir, key, moves, newN,
                                                  renbatch::movesNeedFileNames(moves, newN)
                                                      ? renbatch::folderFileNames(dir)
                                                      : QStringList());
    const QString fault = itemlines::runEach(dir, lines, [&key](const QString &name) { return holderOf(name, key); });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Items count from 1 and the list from 0. value() also gives 0, meaning removed, for an index
    // outside the list.
    const Files expected = treemodel::renumber(before, key, [&](int m) { return moves.value(m - 1); });
    const Files after = treemodel::snapshot(dir);
    QCOMPARE(after.keys(), expected.keys());
    QCOMPARE(after, expected);
}

void TestRenMoves::notAPermutation()
{
    const QString dir = QStringLiteral("/h/");
    const QString key = QStringLiteral("hlp#0");
    // Two items may not share a new number, and a new number must lie between 0 and newN. Only 0
    // may repeat, as when all items are removed. The empty result looks the same as that of a list
    // in which nothing moves.
    QCOMPARE(renbatch::moveLines(dir, key, {2, 2}, 2), QStringList());
    QCOMPARE(renbatch::moveLines(dir, key, {3, 1}, 2), QStringList());
    QCOMPARE(renbatch::moveLines(dir, key, {-1, 1}, 2), QStringList());
    QVERIFY(!renbatch::movesNeedFileNames({2, 2}, 2));
}

void TestRenMoves::needsFileNames()
{
    QVERIFY(!renbatch::movesNeedFileNames({1, 2, 3}, 3));
    QVERIFY(!renbatch::movesNeedFileNames({0, 1, 2}, 2));                       // a chain
    // A cycle needs a park mark that no file in the folder uses, and only the listing can tell
    // which one is free. The chain above always moves into a freed number and needs none.
    QVERIFY(renbatch::movesNeedFileNames({2, 1}, 2));                           // a cycle
    QVERIFY(renbatch::movesNeedFileNames({1, 2, 3, 4, 5, 6, 7, 8, 10}, 10));    // 9 to 10
    QVERIFY(!renbatch::movesNeedFileNames({1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 11)); // 10 to 11
}

void TestRenMoves::itemsWithFiles()
{
    // Item 3 counts through a file further down its subtree, and item 4 in spite of its upper
    // case. Not counted are a leading zero, an unknown tail, a parked name, a number beyond 8 and
    // a name without a tail. Item m stands at index m - 1.
    const QStringList names{"hlp#0i", "hlp#0#1h", "hlp#0#3#2h", "HLP#0#4I", "hlp#0#05h", "hlp#0#6x", "hlp#0~7h",
                            "hlp#0#12i", "hlp#0#2"};
    QCOMPARE(renbatch::itemsWithFiles(QStringLiteral("hlp#0"), 8, names),
             (std::vector<bool>{true, false, true, true, false, false, false, false}));
}

// No application object is created here, so the tests must not use anything that depends on one.
QTEST_APPLESS_MAIN(TestRenMoves)
#include "tst_renmoves.moc"
