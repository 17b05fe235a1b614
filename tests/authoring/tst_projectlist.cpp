/*
 * Checks how project names are sorted and how an app folder's projects are listed. The sort is
 * held against hand-written orders and then, for five locales, against QCollator itself. The
 * folder test compares a real directory's listing with the sort's own result, so it relies on the
 * sort tests for the order being right. The last test goes through the listing that runs aside,
 * where a start, the end signal and the taking of the names have to follow one another.
 */
#include "authoring/projectlist.h"
#include "platform/nativename.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots in declared order; one whose name ends in _data is not a test but
// fills the rows for the slot it is named after.
class TestProjectList : public QObject {
    Q_OBJECT
  private slots:
    void knownOrder_data();
    void knownOrder();
    void sameOrderAsCollator_data();
    void sameOrderAsCollator();
    void listedFromTheFolder_data();
    void listedFromTheFolder();
    void listingTellsItsEnd();
};

void TestProjectList::knownOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // "b" stands before "B" and "a" before "A" here, while the rows expect the capital first:
    // names equal but for case are ordered by code unit, not by their place in the input.
    const QStringList mixed{"b", "Zeta", "B", "apfel", "a", "\u00C4pfel", "A"};
    // Case folded, code unit by code unit: "_" comes before the letters, "Ä" after them.
    QTest::newRow("C") << QLocale(QLocale::C) << (mixed + QStringList{"_x"})
                       << QStringList{"_x", "A", "a", "apfel", "B", "b", "Zeta", "\u00C4pfel"};
    // The accent counts only once the letters are equal, so "Äpfel" follows "apfel" directly and
    // still precedes "B".
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << mixed
                             << QStringList{"A", "a", "apfel", "\u00C4pfel", "B", "b", "Zeta"};
    QTest::newRow("Swedish: Ä after Z") << QLocale(QLocale::Swedish, QLocale::Sweden) << mixed
                                        << QStringList{"A", "a", "apfel", "B", "b", "Zeta", "\u00C4pfel"};
    // After the shared "project " the digit 1 sorts below 9, so 10 comes before 9; "Project 1"
    // leads because it is a prefix of "Project 10".
    QTest::newRow("numbers are not read as numbers")
        << QLocale(QLocale::C) << QStringList{"Project 10", "project 9", "Project 1"}
        << QStringList{"Project 1", "Project 10", "project 9"};
    // Folded, the two names ending in J and j are equal, and J (0x4A) goes before j (0x6A).
    // "PROJECT ABCDEFGHI" is a prefix of both, so it precedes them; a comparison that stopped
    // after eight letters past the shared start could not tell these apart.
    QTest::newRow("a long shared start, then more than eight letters")
        << QLocale(QLocale::C)
        << QStringList{"Project Zz", "project abcdefghij", "PROJECT ABCDEFGHI", "Project abcdefgh", "Project",
                       "project abcdefghiJ", "Project \u00C4"}
        << QStringList{"Project", "Project abcdefgh", "PROJECT ABCDEFGHI", "project abcdefghiJ", "project abcdefghij",
                       "Project Zz", "Project \u00C4"};
    QTest::newRow("none") << QLocale(QLocale::C) << QStringList{} << QStringList{};
}

void TestProjectList::knownOrder()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(sortProjectNames(names, locale), expected);
}

void TestProjectList::sameOrderAsCollator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale(QLocale::C);
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden);
    QTest::newRow("Turkish") << QLocale(QLocale::Turkish, QLocale::Turkey);
}

// Plain ASCII names and others, mixed, come out as the collator orders them,
// whatever order the folder listed them in.
void TestProjectList::sameOrderAsCollator()
{
    QFETCH(QLocale, locale);
    QStringList names{"beta",
                      "Alpha",
                      "ALPHA",
                      "alpha",
                      "demo",
                      "Linked",
                      "Zeta",
                      "_under",
                      "a-b",
                      "a b",
                      "ab",
                      "1st",
                      "10",
                      "9",
                      "Project 2",
                      "Project 10",
                      "\u00C4pfel",
                      "apfel",
                      "\u00D6kologie",
                      "zebra",
                      "\u00E9mile",
                      "\u00C9mile",
                      "Stra\u00DFe",
                      "STRASSE",
                      "strasse",
                      "\u0131x",
                      "Ix",
                      "ix",
                      "\u0130x",
                      "\u65E5\u672C",
                      "\U0001F600 smile",
                      "\uFF21 wide",
                      "\u03A3\u03BF\u03C6\u03AF\u03B1",
                      "\u03C3\u03BF\u03C6\u03AF\u03B1",
                      "Zz",
                      "zZ",
                      "~tilde",
                      "{brace"};
    QCollator collator(locale);
    // Must match the sort under test: names that differ only in case then compare as 0 and fall to
    // the tie rule below.
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    const QStringList sorted = sortProjectNames(names, locale);
    // Putting both copies in plain code unit order leaves only the question of which names are
    // there, so a lost or doubled name fails before the order is examined.
    QStringList same = sorted, given = names;
    same.sort();
    given.sort();
    QCOMPARE(same, given); // every name, once
    // Neighbours suffice, since the order is transitive. On a tie the smaller code units must come
    // first, as in "ALPHA", "Alpha", "alpha".
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const int c = collator.compare(sorted[i - 1], sorted[i]);
        if (c > 0 || (c == 0 && !(sorted[i - 1] < sorted[i])))
            QFAIL(qPrintable(QStringLiteral("\"%1\" before \"%2\"").arg(sorted[i - 1], sorted[i])));
    }
    // The opposite input order must give the same result, which a stable sort without a tie rule
    // would not.
    std::reverse(names.begin(), names.end());
    QCOMPARE(sortProjectNames(names, locale), sorted);
}

void TestProjectList::listedFromTheFolder_data()
{
    sameOrderAsCollator_data();
}

// The folder's own names, as its bytes spell them: subfolders and links to
// them, never files, dot names or links to files; a name that is not UTF-8
// keeps its bytes; the order that of the names given to the sort.
void TestProjectList::listedFromTheFolder()
{
    QFETCH(QLocale, locale);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    // The split literals end a hex escape: without the break, the "e" after \x9F and the "b" after
    // \xBF would be read as further hex digits. "Alpha" beside "ALPHA" needs a file system that
    // tells case apart.
    const QList<QByteArray> folders{"beta", "Alpha", "ALPHA", "a b", "Project 10", "Project 2", "Project 1",
                                    "project abcdefghijklmnopqrstuvwxyz", "Project abcdefghijklmnopqrstuvwxyZ",
                                    "\xC3\x84pfel", "apfel", "Stra\xC3\x9F" "e", "bad\xFF", "\xEF\xBB\xBF" "bom",
                                    "\xE6\x97\xA5", "~tilde", "_under"};
    // Removed by their bytes: the toolkit cannot name one that is not UTF-8.
    const auto removeRaw = qScopeGuard([&] {
        // The guard is declared after dir, so it runs before dir removes itself, and before the
        // first mkdir, so a check that fails midway still cleans up.
        for (const QByteArray &name : folders)
            ::rmdir((root + name).constData());
    });
    for (const QByteArray &name : folders)
        QCOMPARE(::mkdir((root + name).constData(), 0755), 0);
    QCOMPARE(::mkdir((root + ".hidden").constData(), 0755), 0);
    // Link targets are relative and resolve in the link's own folder, so "beta" is the subfolder
    // made above.
    QCOMPARE(::symlink("beta", (root + "Linked").constData()), 0);
    QFile file(QString::fromLocal8Bit(root + "file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(::symlink("file", (root + "linkToFile").constData()), 0);
    QCOMPARE(::symlink("nowhere", (root + "dangling").constData()), 0);

    // Of the extra entries only "Linked" is expected, 18 names with the 17 folders; listing any of
    // the others makes the comparison fail.
    QStringList expected{QStringLiteral("Linked")};
    for (const QByteArray &name : folders)
        expected << platform::decodeNativeName(name);
    const QStringList listed = listProjects(platform::decodeNativeName(root), locale);
    QCOMPARE(listed, sortProjectNames(expected, locale));
    QVERIFY(listed.contains(platform::decodeNativeName(QByteArray("bad\xFF"))));
}

// A listing started aside tells the event loop of its end, once, naming its
// folder; the names are then there to take, the default project among them.
// Once taken, a new start lists the folder again.
void TestProjectList::listingTellsItsEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString appDir = dir.path() + QLatin1Char('/');
    QVERIFY(QDir().mkdir(appDir + QStringLiteral("Second")));
    // Connected before the first start, so that no signal can be missed; its count runs on over
    // both rounds, 1 and then 2.
    QSignalSpy listed(projectListing(), &ProjectListing::listed);
    for (int round = 1; round <= 2; ++round) {
        startListingProjects(appDir);
        startListingProjects(appDir); // under way already: no second listing
        QTRY_COMPARE(listed.count(), round);
        QCOMPARE(listed.last().first().toString(), appDir);
        // Only "Second" exists on disk, so "demo" is added by the listing. Ignoring case, d
        // precedes s; by plain code units S (0x53) would come before d (0x64).
        QCOMPARE(takeProjects(appDir), (QStringList{"demo", "Second"}));
    }
}

// A core application without a GUI is enough: it gives QTRY_COMPARE the event loop it spins while
// waiting.
QTEST_GUILESS_MAIN(TestProjectList)
#include "tst_projectlist.moc"
