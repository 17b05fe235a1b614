#include "authoring/projectlist.h"

#include <QCollator>
#include <QTest>

#include <algorithm>

class TestProjectList : public QObject {
    Q_OBJECT
  private slots:
    void knownOrder_data();
    void knownOrder();
    void sameOrderAsCollator_data();
    void sameOrderAsCollator();
};

void TestProjectList::knownOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    const QStringList mixed{"b", "Zeta", "B", "apfel", "a", "\u00C4pfel", "A"};
    // Case folded, code unit by code unit: "_" comes before the letters, "Ä" after them.
    QTest::newRow("C") << QLocale(QLocale::C) << (mixed + QStringList{"_x"})
                       << QStringList{"_x", "A", "a", "apfel", "B", "b", "Zeta", "\u00C4pfel"};
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << mixed
                             << QStringList{"A", "a", "apfel", "\u00C4pfel", "B", "b", "Zeta"};
    QTest::newRow("Swedish: Ä after Z") << QLocale(QLocale::Swedish, QLocale::Sweden) << mixed
                                        << QStringList{"A", "a", "apfel", "B", "b", "Zeta", "\u00C4pfel"};
    QTest::newRow("numbers are not read as numbers")
        << QLocale(QLocale::C) << QStringList{"Project 10", "project 9", "Project 1"}
        << QStringList{"Project 1", "Project 10", "project 9"};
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
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    const QStringList sorted = sortProjectNames(names, locale);
    QStringList same = sorted, given = names;
    same.sort();
    given.sort();
    QCOMPARE(same, given); // every name, once
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const int c = collator.compare(sorted[i - 1], sorted[i]);
        if (c > 0 || (c == 0 && !(sorted[i - 1] < sorted[i])))
            QFAIL(qPrintable(QStringLiteral("\"%1\" before \"%2\"").arg(sorted[i - 1], sorted[i])));
    }
    std::reverse(names.begin(), names.end());
    QCOMPARE(sortProjectNames(names, locale), sorted);
}

QTEST_GUILESS_MAIN(TestProjectList)
#include "tst_projectlist.moc"
