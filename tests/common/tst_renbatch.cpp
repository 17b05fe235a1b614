// The lines of "ren.bat" for Delete Item and Insert Item, and their effect when
// the interpreter runs them on a real folder.

#include "batch/batchcore.h"
#include "common/nodefile.h"
#include "platform/nativename.h"
#include "common/renbatch.h"
#include "batch/itemlines.h"
#include "batch/treemodel.h"

#include <QTemporaryDir>
#include <QTest>

using treemodel::Files;

namespace {

// The text must use bare LF. A "\r\n" already in it would come out as "\r\r\n", because each LF is
// replaced without regard to what stands before it.
QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

} // namespace

// Qt Test finds the private slots by name and calls a "_data" slot before the test of the same
// name, then runs that test once per row. Renaming one slot of a pair therefore cuts the test off
// from its table. The text tests compare the planned lines with fixed bytes and touch no disk.
// effect() runs such lines on planted files, and the journal and report tests feed bytes to the
// parsers. No state is shared between tests: each one that needs a folder makes its own temporary
// one.
class TestRenBatch : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void invalidSelectionGivesNoLines();
    void hundredItems();
    void effect_data();
    void effect();
    void bytes();
    void writeBatch();
    void pathFits_data();
    void pathFits();
    void report_data();
    void report();
    void folderFileNamesSkipsFolders();
    void folderEntriesKeepEveryName();
    void batchLines_data();
    void batchLines();
    void journalPath_data();
    void journalPath();
    void readJournal_data();
    void readJournal();
};

void TestRenBatch::text_data()
{
    // The column types and names must match the QFETCH lines in text(), and the values of each row
    // follow the column order. Here p is the selected item and n the number of items before the
    // command.
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("expected");

    const QString dir = QStringLiteral("/opt/fk/demo/");
    // Files that the classic lines never need; they must not change them.
    const QStringList some = {QStringLiteral("hlp#0#1h"), QStringLiteral("hlp#0#2i")};

    // With at most nine items before and after the command, the star may follow the number
    // directly. "hlp#0#1*" can then mean only item 1, since there is no item 10 for it to reach.
    QTest::newRow("only item") << false << dir << "hlp#0" << 1 << 1 << some
                               << crlf("del /opt/fk/demo/hlp#0#1*\n");
    // Deletion renames upwards from the gap: item 2 goes first, then 3 takes number 2, then 4
    // takes number 3. In the opposite order, 4 would be renamed onto a 3 that is still in place.
    QTest::newRow("item 2 of 4") << false << dir << "hlp#0#3" << 2 << 4 << some
                                 << crlf("del /opt/fk/demo/hlp#0#3#2*\n"
                                         "ren /opt/fk/demo/hlp#0#3#3* hlp#0#3#2*\n"
                                         "ren /opt/fk/demo/hlp#0#3#4* hlp#0#3#3*\n");
    // Nothing stands above the last item, so the deletion is the whole batch.
    QTest::newRow("last of 9") << false << dir << "hlp#0" << 9 << 9 << some << crlf("del /opt/fk/demo/hlp#0#9*\n");
    // Insertion works from the highest item down: 3 moves to the free number 4, then 2 to the
    // freed 3. Number 2 is left empty for the new item, which gets no line of its own.
    QTest::newRow("insert before 2 of 3") << true << dir << "hlp#0" << 2 << 3 << some
                                          << crlf("ren /opt/fk/demo/hlp#0#3* hlp#0#4*\n"
                                                  "ren /opt/fk/demo/hlp#0#2* hlp#0#3*\n");
    QTest::newRow("insert before 1") << true << dir << "hlp#0" << 1 << 3 << some
                                     << crlf("ren /opt/fk/demo/hlp#0#3* hlp#0#4*\n"
                                             "ren /opt/fk/demo/hlp#0#2* hlp#0#3*\n"
                                             "ren /opt/fk/demo/hlp#0#1* hlp#0#2*\n");
    // Eight items grow to nine, so the numbers stay at one digit and the short form still holds.
    // The next larger case, nine growing to ten, takes the longer form below.
    QTest::newRow("insert before 8 of 8") << true << dir << "hlp#0" << 8 << 8 << some
                                          << crlf("ren /opt/fk/demo/hlp#0#8* hlp#0#9*\n");
    // Only the source carries the folder, so only the source needs quotes here. The target of a
    // ren line is a bare name and stays unquoted unless it holds a blank itself.
    QTest::newRow("blanks quoted") << false << "/opt/my app/my help/" << "hlp#0" << 1 << 2 << some
                                   << crlf("del \"/opt/my app/my help/hlp#0#1*\"\n"
                                           "ren \"/opt/my app/my help/hlp#0#2*\" hlp#0#1*\n");

    // Nine items growing to ten: the move from 9 to 10 goes one file per line,
    // and only the files of item 9 (not 90h, not a folder name) are named.
    QTest::newRow("insert before 9 of 9")
        << true << "/h/" << "hlp#0" << 9 << 9
        << QStringList{"hlp#0#9h", "hlp#0#9#1i", "hlp#0#9#1#3h", "hlp#0#90h", "hlp#0#8h", "hlp#0#9x"}
        << crlf("ren /h/hlp#0#9#1#3h hlp#0#10#1#3h\n"
                "ren /h/hlp#0#9#1i hlp#0#10#1i\n"
                "ren /h/hlp#0#9h hlp#0#10h\n");

    // The folder's names come in any order; the lines name item 9's files sorted,
    // found without regard to case, and never a file that only looks alike
    // (a leading zero, a longer tail).
    QTest::newRow("insert before 9 of 9, names unsorted")
        << true << "/h/" << "hlp#0" << 9 << 9
        << QStringList{"hlp#0#9h", "hlp#0#09h", "hlp#0#9#1i", "hlp#0#9hx", "HLP#0#9I", "hlp#0#99h", "hlp#0#9#"}
        << crlf("ren /h/HLP#0#9I hlp#0#10I\n"
                "ren /h/hlp#0#9# hlp#0#10#\n"
                "ren /h/hlp#0#9#1i hlp#0#10#1i\n"
                "ren /h/hlp#0#9h hlp#0#10h\n");

    // Deleting item 1 of twelve: nothing may reach items 10 to 12 but their own moves.
    QTest::newRow("delete 1 of 12")
        << false << "/h/" << "hlp#0" << 1 << 12
        << QStringList{"hlp#0#1h", "hlp#0#10h", "hlp#0#10#1i", "hlp#0#100h", "hlp#0#11i", "hlp#0#12#2h"}
        << crlf("del /h/hlp#0#1h\n"
                "del /h/hlp#0#1i\n"
                "del /h/hlp#0#1#*\n"
                "ren /h/hlp#0#2h hlp#0#1h\n"
                "ren /h/hlp#0#2i hlp#0#1i\n"
                "ren /h/hlp#0#2#* hlp#0#1#*\n"
                "ren /h/hlp#0#3h hlp#0#2h\n"
                "ren /h/hlp#0#3i hlp#0#2i\n"
                "ren /h/hlp#0#3#* hlp#0#2#*\n"
                "ren /h/hlp#0#4h hlp#0#3h\n"
                "ren /h/hlp#0#4i hlp#0#3i\n"
                "ren /h/hlp#0#4#* hlp#0#3#*\n"
                "ren /h/hlp#0#5h hlp#0#4h\n"
                "ren /h/hlp#0#5i hlp#0#4i\n"
                "ren /h/hlp#0#5#* hlp#0#4#*\n"
                "ren /h/hlp#0#6h hlp#0#5h\n"
                "ren /h/hlp#0#6i hlp#0#5i\n"
                "ren /h/hlp#0#6#* hlp#0#5#*\n"
                "ren /h/hlp#0#7h hlp#0#6h\n"
                "ren /h/hlp#0#7i hlp#0#6i\n"
                "ren /h/hlp#0#7#* hlp#0#6#*\n"
                "ren /h/hlp#0#8h hlp#0#7h\n"
                "ren /h/hlp#0#8i hlp#0#7i\n"
                "ren /h/hlp#0#8#* hlp#0#7#*\n"
                "ren /h/hlp#0#9h hlp#0#8h\n"
                "ren /h/hlp#0#9i hlp#0#8i\n"
                "ren /h/hlp#0#9#* hlp#0#8#*\n"
                "ren /h/hlp#0#10#1i hlp#0#9#1i\n"
                "ren /h/hlp#0#10h hlp#0#9h\n"
                "ren /h/hlp#0#11h hlp#0#10h\n"
                "ren /h/hlp#0#11i hlp#0#10i\n"
                "ren /h/hlp#0#11#* hlp#0#10#*\n"
                "ren /h/hlp#0#12h hlp#0#11h\n"
                "ren /h/hlp#0#12i hlp#0#11i\n"
                "ren /h/hlp#0#12#* hlp#0#11#*\n");

    // Ten items, the last deleted: no renames; the case of a name found on disk is kept.
    QTest::newRow("delete 10 of 10") << false << "/h/" << "hlp#0#2" << 10 << 10 << QStringList{"HLP#0#2#10H"}
                                     << crlf("del /h/hlp#0#2#10h\n"
                                             "del /h/hlp#0#2#10i\n"
                                             "del /h/hlp#0#2#10#*\n");
    // Item 9 is deleted by three patterns that do not depend on the names found. The move from 10
    // to 9 does depend on them: "HLP#0#10#1H" becomes "hlp#0#9#1H", with the key as the caller
    // wrote it and the tail as it is on disk. Upper case sorts before lower case, so that file
    // comes first.
    QTest::newRow("delete 9 of 10, case kept")
        << false << "/h/" << "hlp#0" << 9 << 10 << QStringList{"HLP#0#10#1H", "hlp#0#10i", "hlp#0#9h"}
        << crlf("del /h/hlp#0#9h\n"
                "del /h/hlp#0#9i\n"
                "del /h/hlp#0#9#*\n"
                "ren /h/HLP#0#10#1H hlp#0#9#1H\n"
                "ren /h/hlp#0#10i hlp#0#9i\n");
    // 10 and 11 have the same length, so three patterns move the whole item and the names are not
    // consulted. "hlp#0#10#2 x" gets no line of its own because "hlp#0#10#*" already covers it.
    QTest::newRow("insert before 10 of 10, blanks")
        << true << "/a b/" << "hlp#0" << 10 << 10 << QStringList{"hlp#0#10h", "hlp#0#10#2 x"}
        << crlf("ren \"/a b/hlp#0#10h\" hlp#0#11h\n"
                "ren \"/a b/hlp#0#10i\" hlp#0#11i\n"
                "ren \"/a b/hlp#0#10#*\" hlp#0#11#*\n");
    // Item 10 must leave its number before item 9 arrives there. The 9 to 10 move names single
    // files, so a blank in the tail puts quotes around both source and target. The names holding
    // "*" or "?" get no line, since in a ren line those characters would act as wildcards and
    // could reach other files.
    QTest::newRow("insert before 9 of 10, blank in a name")
        << true << "/h/" << "hlp#0" << 9 << 10 << QStringList{"hlp#0#9#2 x", "hlp#0#9#*x", "hlp#0#9#?"}
        << crlf("ren /h/hlp#0#10h hlp#0#11h\n"
                "ren /h/hlp#0#10i hlp#0#11i\n"
                "ren /h/hlp#0#10#* hlp#0#11#*\n"
                "ren \"/h/hlp#0#9#2 x\" \"hlp#0#10#2 x\"\n");
}

void TestRenBatch::text()
{
    // QFETCH looks a column up by the variable's name and checks its type, so these declarations
    // have to agree with text_data().
    QFETCH(bool, insert);
    QFETCH(QString, dir);
    QFETCH(QString, key);
    QFETCH(int, p);
    QFETCH(int, n);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, expected);
    // Both functions take the same arguments, but p means the item to remove in one and the item
    // that the new one goes before in the other.
    const QStringList lines =
        insert ? renbatch::insertLines(dir, key, p, n, names) : renbatch::deleteLines(dir, key, p, n, names);
    // Comparing after toBytes() also checks the line ends: every line, the last one included, must
    // end in CR LF.
    QCOMPARE(renbatch::toBytes(lines), expected);
}

// A selection is valid for 1 <= p <= n. Zero, a number past the end and an empty list each give no
// lines instead of a partial batch. Insertion has the same upper limit, so p = 4 with n = 3 is
// refused too and is no way to ask for an append.
void TestRenBatch::invalidSelectionGivesNoLines()
{
    const QStringList names = {QStringLiteral("hlp#0#1h")};
    QVERIFY(renbatch::deleteLines("/h/", "hlp#0", 0, 3, names).isEmpty());
    QVERIFY(renbatch::deleteLines("/h/", "hlp#0", 4, 3, names).isEmpty());
    QVERIFY(renbatch::deleteLines("/h/", "hlp#0", 1, 0, names).isEmpty());
    QVERIFY(renbatch::insertLines("/h/", "hlp#0", 0, 3, names).isEmpty());
    QVERIFY(renbatch::insertLines("/h/", "hlp#0", 4, 3, names).isEmpty());
    QVERIFY(renbatch::insertLines("/h/", "hlp#0", 1, 0, names).isEmpty());
}

void TestRenBatch::hundredItems()
{
    // Only items 9, 10, 99 and 100 have names here, because only their moves cross a change of
    // length: 10 to 9 and 100 to 99 on deletion, 9 to 10 and 99 to 100 on insertion. The other
    // moves are written as patterns whether or not files exist.
    QStringList names;
    for (int m : {9, 10, 99, 100})
        names << QStringLiteral("hlp#0#%1h").arg(m) << QStringLiteral("hlp#0#%1#1i").arg(m);

    const QStringList del = renbatch::deleteLines("/h/", "hlp#0", 1, 100, names);
    // 3 deletions; 97 moves within one length at 3 lines each; two moves across a
    // length change (10 -> 9, 100 -> 99) at one line per file.
    QCOMPARE(del.size(), 3 + 97 * 3 + 2 + 2);
    QCOMPARE(del.mid(0, 3), QStringList({"del /h/hlp#0#1h", "del /h/hlp#0#1i", "del /h/hlp#0#1#*"}));
    // Index 27 follows the 3 deletions and the 8 moves from 2 to 1 up to 9 to 8, at 3 lines each:
    // 3 + 24 = 27. The two files of item 10 fill 27 and 28, so item 11 starts at 29.
    QCOMPARE(del.mid(27, 2), QStringList({"ren /h/hlp#0#10#1i hlp#0#9#1i", "ren /h/hlp#0#10h hlp#0#9h"}));
    QCOMPARE(del.mid(29, 3),
             QStringList({"ren /h/hlp#0#11h hlp#0#10h", "ren /h/hlp#0#11i hlp#0#10i", "ren /h/hlp#0#11#* hlp#0#10#*"}));
    QCOMPARE(del.mid(del.size() - 2),
             QStringList({"ren /h/hlp#0#100#1i hlp#0#99#1i", "ren /h/hlp#0#100h hlp#0#99h"}));

    const QStringList ins = renbatch::insertLines("/h/", "hlp#0", 1, 100, names);
    // 98 moves within one length; 99 -> 100 and 9 -> 10 one file per line.
    QCOMPARE(ins.size(), 98 * 3 + 2 + 2);
    // The highest item goes first, and 100 to 101 keeps three digits, so it takes three patterns
    // although files of item 100 are listed.
    QCOMPARE(ins.mid(0, 3), QStringList({"ren /h/hlp#0#100h hlp#0#101h", "ren /h/hlp#0#100i hlp#0#101i",
                                         "ren /h/hlp#0#100#* hlp#0#101#*"}));
    QCOMPARE(ins.mid(3, 2), QStringList({"ren /h/hlp#0#99#1i hlp#0#100#1i", "ren /h/hlp#0#99h hlp#0#100h"}));
    // Before the 9 to 10 move come 3 lines for item 100, 2 for item 99 and 89 moves from 98 down
    // to 10 at 3 lines each: 3 + 2 + 267 = 272.
    QCOMPARE(ins.mid(272, 2), QStringList({"ren /h/hlp#0#9#1i hlp#0#10#1i", "ren /h/hlp#0#9h hlp#0#10h"}));
    QCOMPARE(ins.last(), QStringLiteral("ren /h/hlp#0#1#* hlp#0#2#*"));
}

void TestRenBatch::effect_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");

    // The pairs gather around the places where a number changes length. Deleting from 9 items
    // never meets a two-digit number, deleting 1 of 10 moves 10 to 9, and deleting 1 of 100
    // crosses both 10 to 9 and 100 to 99.
    const QList<std::pair<int, int>> deletions = {{1, 1},  {2, 4},   {1, 9},  {9, 9},   {1, 10},   {9, 10},
                                                  {10, 10}, {1, 12}, {3, 12}, {10, 20}, {1, 100}, {99, 100},
                                                  {100, 100}};
    for (const auto &[p, n] : deletions)
        QTest::addRow("delete %d of %d", p, n) << false << p << n;
    // For insertion the count after the command matters: 8 items grow to 9 and stay at one digit,
    // while 9 grow to 10 and 99 grow to 100.
    const QList<std::pair<int, int>> insertions = {{2, 3},  {1, 3},  {1, 8},  {1, 9},   {9, 9},   {1, 10},
                                                   {10, 10}, {1, 12}, {1, 99}, {50, 100}, {100, 100}};
    for (const auto &[p, n] : insertions)
        QTest::addRow("insert before %d of %d", p, n) << true << p << n;
}

// Runs the batch line by line on a real folder. Before each line, everything its
// pattern reaches must belong to one item; afterwards the folder must hold
// exactly what the renumbering demands, byte for byte.
void TestRenBatch::effect()
{
    QFETCH(bool, insert);
    QFETCH(int, p);
    QFETCH(int, n);
    QTemporaryDir tmp;
    const QString key = QStringLiteral("hlp#0#1");
    const Files before = treemodel::sampleTree(key, n);
    // planted() reports failure through an empty path, so the check below must come before the
    // path is used to list or change files.
    const QString dir = itemlines::planted(tmp, before);
    QVERIFY(!dir.isEmpty());

    // The folder is listed once, before the first line runs. A line that names a single file
    // therefore relies on that file still having its old name when its turn comes, which the order
    // of the moves must ensure.
    const QStringList names = renbatch::folderFileNames(dir);
    const QStringList lines =
        insert ? renbatch::insertLines(dir, key, p, n, names) : renbatch::deleteLines(dir, key, p, n, names);
    QVERIFY(!lines.isEmpty());
    QStringList reached;
    // The callback tells runEach() which item owns a name. itemOf() gives 0 for a name outside the
    // items, and that is passed on as an empty string. The check on reached below uses the same
    // index as lines, so runEach() has to add one entry per line.
    const QString fault = itemlines::runEach(dir, lines, [&key](const QString &name) {
        const int m = treemodel::itemOf(name, key);
        return m == 0 ? QString() : QString::number(m);
    }, &reached);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // A del line reaches nothing but the deleted item.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("del ")))
            QVERIFY2(reached[i].isEmpty() || reached[i] == QString::number(p), qPrintable(lines[i]));
    // The expected tree is worked out from the planted one by the model alone, without the batch
    // lines, so a mistake in the lines cannot carry over into the expectation.
    const Files expected = insert ? treemodel::afterInsert(before, key, p) : treemodel::afterDelete(before, key, p);
    const Files after = treemodel::snapshot(dir);
    // The names are compared before the contents, so a file that is missing, left over or misnamed
    // fails here on the key lists alone.
    QCOMPARE(after.keys(), expected.keys());
    QCOMPARE(after, expected);
}

void TestRenBatch::bytes()
{
    // No lines give no bytes, not a lone line end. An empty line within a batch is different: it
    // is kept and written as a bare CR LF, as the next check shows.
    QCOMPARE(renbatch::toBytes({}), QByteArray());
    // ASCII lines as they are; any other name in UTF-8, a name that is not
    // UTF-8 as its own bytes.
    QCOMPARE(renbatch::toBytes({QStringLiteral("del /a/hlp#0#1*"), QString()}), QByteArray("del /a/hlp#0#1*\r\n\r\n"));
    // Here U+00E9 is a real character and becomes the two bytes C3 A9. In the check after this one
    // the same value E9 is a raw byte of a file name that is not UTF-8, and it must come out as
    // that single byte. The two must not be confused, or the line would name a different file.
    QCOMPARE(renbatch::toBytes({QStringLiteral("del /caf\u00e9/\u0414\u043e\u043a/x*")}),
             QByteArray("del /caf\xc3\xa9/\xd0\x94\xd0\xbe\xd0\xba/x*\r\n"));
    QCOMPARE(renbatch::toBytes({QStringLiteral("ren /a/") + platform::decodeNativeName("hlp#0#10#\xe9h") +
                                QStringLiteral(" hlp#0#9#") + platform::decodeNativeName("\xe9h")}),
             QByteArray("ren /a/hlp#0#10#\xe9h hlp#0#9#\xe9h\r\n"));
}

void TestRenBatch::writeBatch()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("ren.bat"));
    // This first batch is 43 bytes long and the second only 18. Anything left of the first after
    // the second write would show up as extra bytes in the comparison.
    renbatch::writeBatch(path, {QStringLiteral("del /a/hlp#0#1*"), QStringLiteral("ren /a/hlp#0#2* hlp#0#1*")});
    QCOMPARE(nodefile::readBytes(path), QByteArray("del /a/hlp#0#1*\r\nren /a/hlp#0#2* hlp#0#1*\r\n"));
    // A later command replaces the whole batch.
    renbatch::writeBatch(path, {QStringLiteral("del /\u0416/hlp#0#3*")});
    QCOMPARE(nodefile::readBytes(path), QByteArray("del /\xd0\x96/hlp#0#3*\r\n"));
    // The folder "gone" does not exist. writeBatch() does not create it but reports the failure by
    // throwing StoreError.
    QVERIFY_THROWS_EXCEPTION(StoreError, renbatch::writeBatch(tmp.filePath("gone/ren.bat"), {QStringLiteral("x")}));
}

void TestRenBatch::pathFits_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fits");
    QTest::newRow("plain") << "/opt/fk/demo/" << true;
    QTest::newRow("blanks") << "/my app/my help/" << true;
    QTest::newRow("beyond the code page") << "/home/\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/a/" << true;
    QTest::newRow("accent and blank") << "/caf\u00e9 x/demo/" << true;
    QTest::newRow("wildcards are literal in a folder") << "/a*b?/demo/" << true;
    // Paths with blanks are wrapped in double quotes in the batch, and a quote inside the path
    // would end that wrapping early.
    QTest::newRow("double quote") << "/a\"b/demo/" << false;
    // A batch is split at line breaks, so this one path would spread over three lines, and the
    // middle one would read as a command of its own: "del *".
    QTest::newRow("line break") << "/evil\ndel *\nrem /" << false;
    QTest::newRow("carriage return") << "/a\rb/" << false;
    QTest::newRow("tab") << "/a\tb/" << false;
    QTest::newRow("escape") << "/a\x1b" "b/" << false;
    QTest::newRow("delete") << "/a\x7f" "b/" << false;
    QTest::newRow("C1 control") << "/a\u0085b/" << false;
    // The string is joined from parts because a plain C string would end at the NUL, leaving only
    // "/a" to be tested.
    QTest::newRow("NUL") << QString(QStringLiteral("/a")) + QChar(0) + QStringLiteral("b/") << false;
}

void TestRenBatch::pathFits()
{
    QFETCH(QString, path);
    QFETCH(bool, fits);
    QCOMPARE(renbatch::pathFits(path), fits);
}

void TestRenBatch::report_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("bytes");
    // The first line of a report holds the result, and the messages follow, one per line.
    QTest::newRow("all done") << true << 0 << 3 << QStringList{} << QByteArray("result: 0 of 3 lines failed\n");
    QTest::newRow("failed lines")
        << true << 2 << 5 << QStringList{"line 2: ren /a/x y: no", "line 4: del /\u0414/z: no"}
        << QByteArray("result: 2 of 5 lines failed\nline 2: ren /a/x y: no\nline 4: del /\xd0\x94/z: no\n");
    // When the batch was not read, the counts are left out of the bytes. They have to be 0 in the
    // row, because that is what parsing gives back.
    QTest::newRow("not read") << false << 0 << 0 << QStringList{"Cannot open /a/ren.bat"}
                              << QByteArray("result: not read\nCannot open /a/ren.bat\n");
}

// The report round trip, and that only a whole report counts as one.
void TestRenBatch::report()
{
    QFETCH(bool, read);
    QFETCH(int, failed);
    QFETCH(int, lines);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, bytes);
    renbatch::Report r;
    r.read = read;
    r.failed = failed;
    r.lines = lines;
    r.messages = messages;
    // The bytes are checked against fixed text before they are parsed. A writer and a parser that
    // changed the format in the same way would otherwise still agree with each other.
    QCOMPARE(batch::reportBytes(r), bytes);
    const std::optional<renbatch::Report> back = renbatch::parseReport(bytes);
    QVERIFY(back);
    QCOMPARE(back->read, read);
    QCOMPARE(back->failed, failed);
    QCOMPARE(back->lines, lines);
    QCOMPARE(back->messages, messages);
    // A batch that could not be read is not ok even though its count of failed lines is 0.
    QCOMPARE(back->ok(), read && failed == 0);
    // Without its last LF a report counts as cut short, even if the text is otherwise complete.
    // The next check drops the first letter, so the opening word no longer fits.
    QVERIFY(!renbatch::parseReport(bytes.chopped(1)));
    QVERIFY(!renbatch::parseReport(bytes.mid(1)));
}

void TestRenBatch::folderFileNamesSkipsFolders()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    // A planted name that ends in "/" becomes a folder. It looks like part of item 1 but must not
    // be listed, while the hidden file must be.
    QVERIFY(treemodel::plant(dir, {{"hlp#0#1h", "a"}, {"hlp#0#1#2/", {}}, {".hidden", "b"}}));
    // The link points to nothing. It still has to be listed, since it is an entry that has a name
    // and would be in the way of a rename.
    QVERIFY(QFile::link(dir + "nowhere", dir + "hlp#0#1#3h"));
    QStringList names = renbatch::folderFileNames(dir);
    names.sort();
    QCOMPARE(names, QStringList({".hidden", "hlp#0#1#3h", "hlp#0#1h"}));
    // A missing folder gives an empty list, so a caller cannot tell it from an empty folder by the
    // result.
    QVERIFY(renbatch::folderFileNames(dir + "missing/").isEmpty());
}

// Every name comes back as itself, so that a line can name it and fennick's
// lists show it: a leading byte order mark, a character beyond U+FFFF, bytes
// that are not UTF-8.
void TestRenBatch::folderEntriesKeepEveryName()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    // The first two names differ only in the leading mark, so dropping it would turn two files
    // into one. The last two are built from bytes: one ends in the middle of a byte order mark,
    // the other has a whole mark followed by a byte that UTF-8 does not allow.
    const QStringList names = {QStringLiteral("\uFEFFhlp#0#1h"), QStringLiteral("hlp#0#1h"),
                               QStringLiteral("\uFEFF\uFEFFx"), QStringLiteral("hlp#0#\U0001F600h"),
                               platform::decodeNativeName("hlp#0#\xef\xbb"),
                               platform::decodeNativeName("\xef\xbb\xbf\xff")};
    Files files;
    // Each file holds its own name as bytes. The snapshot below then shows not only that the names
    // are there but also that each still belongs to its own file.
    for (const QString &name : names)
        files.insert(name, platform::encodeNativeName(name));
    QVERIFY(treemodel::plant(dir, files));
    QStringList listed = renbatch::folderFileNames(dir);
    listed.sort();
    QStringList expected = names;
    expected.sort();
    QCOMPARE(listed, expected);
    QCOMPARE(treemodel::snapshot(dir), files);
    treemodel::removeFiles(dir);
}

void TestRenBatch::batchLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // The line end after the last command closes that line and does not open an empty one.
    QTest::newRow("CR LF") << QByteArray("del /a/x*\r\nren /a/y* z*\r\n") << QStringList{"del /a/x*", "ren /a/y* z*"};
    // CR alone, LF alone and CR LF each end a line. The empty line between the two LFs is kept, so
    // line numbers in messages still fit the file, and the last line counts without an end.
    QTest::newRow("lone CR and LF, no end") << QByteArray("a\rb\n\nc") << QStringList{"a", "b", "", "c"};
    // A byte order mark before the first line is no part of it; one in a name is.
    QTest::newRow("byte order mark at the start")
        << QByteArray("\xef\xbb\xbf" "del /a/x\r\n") << QStringList{"del /a/x"};
    // Only the mark at the very start is dropped. The others are part of file names, and without
    // them the lines would name different files.
    QTest::newRow("byte order mark in a name")
        << QByteArray("\xef\xbb\xbf" "del /a/\xef\xbb\xbfx\r\nren /a/\xef\xbb\xbfy z\r\n")
        << QStringList{QStringLiteral("del /a/\uFEFFx"), QStringLiteral("ren /a/\uFEFFy z")};
    QTest::newRow("not UTF-8") << QByteArray("del /a/\xe9\r\n")
                               << QStringList{"del /a/" + platform::decodeNativeName("\xe9")};
}

void TestRenBatch::batchLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(batch::batchLines(bytes), lines);
}

void TestRenBatch::journalPath_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("journal");
    // The suffix is replaced where there is one. The dot in the folder "/a.b" of the next row is
    // no suffix of the file, so ".run" is appended there.
    QTest::newRow("ren.bat") << "/opt/fk/ren.bat" << "/opt/fk/ren.run";
    QTest::newRow("no suffix") << "/a.b/ren" << "/a.b/ren.run";
    QTest::newRow("hidden") << "/a/.bat" << "/a/.bat.run";
    // Replacing the suffix would give the batch's own path, and the journal would then be written
    // over the batch. Appending keeps the two apart.
    QTest::newRow("its own name") << "/a/x.run" << "/a/x.run.run";
    QTest::newRow("relative") << "ren.bat" << "ren.run";
}

void TestRenBatch::journalPath()
{
    QFETCH(QString, batch);
    QFETCH(QString, journal);
    QCOMPARE(renbatch::journalPathFor(batch), journal);
}

void TestRenBatch::readJournal_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("done");      // -1: no record of this batch
    QTest::addColumn<int>("failed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("wholeSize"); // -1: the whole record

    // Three lines, so valid entries run from 1 to 3. The head is made from the bytes of the batch
    // and its line count, which ties the journal to exactly this batch.
    const QByteArray batch = renbatch::toBytes({"del /a/x*", "ren /a/y* x*", "ren /a/z* y*"});
    const QByteArray head = batch::journalHead(batch, 3);
    // The message holds a line feed, a carriage return, a backslash, a byte order mark and a byte
    // that is not UTF-8. Entries end at a line feed, so such characters must be escaped on writing
    // and restored on reading.
    const QString odd = QStringLiteral("line 2: ren /a/y\nq x: \\ \r\uFEFF") + platform::decodeNativeName("\xff");

    QTest::newRow("just begun") << batch << head << 0 << 0 << QStringList{} << -1;
    QTest::newRow("two lines") << batch << head + "1\n2\n" << 2 << 0 << QStringList{} << -1;
    QTest::newRow("every line") << batch << head + "1\n2\n3\n" << 3 << 0 << QStringList{} << -1;
    // The "2" has no line feed behind it, so that entry does not count. The whole part ends after
    // "1\n", two bytes past the head.
    QTest::newRow("entry cut short") << batch << head + "1\n2" << 1 << 0 << QStringList{} << int(head.size() + 2);
    QTest::newRow("message cut short") << batch << head + "1\n2 line 2: x" << 1 << 0 << QStringList{}
                                       << int(head.size() + 2);
    QTest::newRow("failures") << batch
                              << head + batch::journalEntry(1, {"line 1: a", "line 1: b"}) +
                                     batch::journalEntry(2, {}) + batch::journalEntry(3, {"line 3: c"})
                              << 3 << 2 << QStringList{"line 1: a", "line 1: b", "line 3: c"} << -1;
    QTest::newRow("message kept as it was") << batch << head + "1\n" + batch::journalEntry(2, {odd}) << 2 << 1
                                            << QStringList{odd} << -1;
    // Entries must follow the batch in order without gaps. Reading stops at the first one that
    // does not fit, and nothing behind it counts, as with the "2" after the repeated "1" in the
    // next row.
    QTest::newRow("line left out") << batch << head + "1\n3\n" << 1 << 0 << QStringList{} << int(head.size() + 2);
    QTest::newRow("line twice") << batch << head + "1\n1\n2\n" << 1 << 0 << QStringList{} << int(head.size() + 2);
    QTest::newRow("message after a line that ran") << batch << head + "1\n1 line 1: x\n" << 1 << 0 << QStringList{}
                                                   << int(head.size() + 2);
    QTest::newRow("leading zero") << batch << head + "01\n" << 0 << 0 << QStringList{} << int(head.size());
    QTest::newRow("bad escape") << batch << head + "1 line 1: \\q\n" << 0 << 0 << QStringList{} << int(head.size());
    // The batch has only three lines, so the fourth entry is refused and the whole part ends after
    // three entries of two bytes each.
    QTest::newRow("more entries than lines") << batch << head + "1\n2\n3\n4\n" << 3 << 0 << QStringList{}
                                             << int(head.size() + 6);
    const QByteArray empty;
    QTest::newRow("empty batch") << empty << batch::journalHead(empty, 0) + "1\n" << 0 << 0 << QStringList{}
                                 << int(batch::journalHead(empty, 0).size());
    // The record of another batch, even one of the same size, is none of this one's.
    QByteArray other = batch;
    // Index 5 is the "a" in "del /a/x*". The batch keeps its length and line count, so only a head
    // that depends on the content can tell the two apart.
    other[5] = 'b';
    QTest::newRow("another batch") << other << head + "1\n" << -1 << 0 << QStringList{} << 0;
    QTest::newRow("no record") << batch << QByteArray("result: 0 of 3 lines failed\n") << -1 << 0 << QStringList{} << 0;
    QTest::newRow("head cut short") << batch << head.chopped(1) << -1 << 0 << QStringList{} << 0;
}

void TestRenBatch::readJournal()
{
    QFETCH(QByteArray, batch);
    QFETCH(QByteArray, journal);
    QFETCH(int, done);
    QFETCH(int, failed);
    QFETCH(QStringList, messages);
    QFETCH(int, wholeSize);
    const std::optional<batch::Journal> j = batch::readJournal(journal, batch);
    // A missing journal and one with nothing done are different results: the first gives no value,
    // the second a value with done = 0. The table writes the first as -1.
    QCOMPARE(bool(j), done >= 0);
    if (!j)
        return;
    QCOMPARE(j->lines, int(batch::batchLines(batch).size()));
    QCOMPARE(j->done, done);
    QCOMPARE(j->failed, failed);
    QCOMPARE(j->messages, messages);
    // wholeSize is the length of the accepted part in bytes, counted from the start of the journal
    // and including the head.
    QCOMPARE(j->wholeSize, wholeSize < 0 ? journal.size() : wholeSize);
}

// This main creates a QCoreApplication but needs no display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRenBatch)
#include "tst_renbatch.moc"
