// Which title is which after the author edited an index's text, what that does
// to the pages, and whether Save asks.
#include "common/titlematch.h"

#include <QTest>

namespace {

// SkipEmptyParts turns "" into an empty list instead of one empty title. The rows with nothing
// before, nothing after or no pages depend on that.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// "T m>n" for each title before that moved, "T m" for each removed one.
QStringList movesOf(const QStringList &before, const titlematch::Match &m)
{
    // Title numbers start at 1 and list indexes at 0, hence the i - 1 throughout. In to and from,
    // 0 means no partner, so a removed title is not reported as a move.
    QStringList out;
    for (int i = 1; i <= before.size(); ++i)
        if (m.to[i - 1] != 0 && m.to[i - 1] != i)
            out << QStringLiteral("%1 %2>%3").arg(before[i - 1]).arg(i).arg(m.to[i - 1]);
    return out;
}

QStringList removedOf(const QStringList &before, const titlematch::Match &m)
{
    QStringList out;
    for (int i = 1; i <= before.size(); ++i)
        if (m.to[i - 1] == 0)
            out << QStringLiteral("%1 %2").arg(before[i - 1]).arg(i);
    return out;
}

QStringList newOf(const QStringList &after, const titlematch::Match &m)
{
    QStringList out;
    for (int j = 1; j <= after.size(); ++j)
        if (m.from[j - 1] == 0)
            out << QStringLiteral("%1 %2").arg(after[j - 1]).arg(j);
    return out;
}

// Keeps the order of numbers, so comparing the result with a row also checks the order in which
// the numbers were returned.
QStringList titlesAt(const QStringList &before, const QList<int> &numbers)
{
    QStringList out;
    for (int i : numbers)
        out << before[i - 1];
    return out;
}

} // namespace

// match() checks the pairing and the page decision row by row, question() checks the full wording
// and the shortened list, and movedByAuthor() checks who is named first.
class TestTitleMatch : public QObject {
    Q_OBJECT
private slots:
    void match_data();
    void match();
    void question();
    void movedByAuthor_data();
    void movedByAuthor();
};

void TestTitleMatch::match_data()
{
    QTest::addColumn<QString>("before");      // titles, one word each
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("withPages");   // titles before that have node files; "*" all
    QTest::addColumn<QStringList>("moves");   // "T m>n"
    QTest::addColumn<QStringList>("removed"); // "T m"
    QTest::addColumn<QStringList>("added");   // "T n": new titles, with no page
    QTest::addColumn<QStringList>("pagesMoving");
    QTest::addColumn<QStringList>("pagesDeleted");
    QTest::addColumn<bool>("ask");

    using L = QStringList;
    // Here to is {2, 1, 3}: C and A trade numbers and B stays. Moves are listed in the order of
    // the titles before the edit, so C comes first.
    QTest::newRow("reorder") << "C A B" << "A C B" << "*" << L{"C 1>2", "A 2>1"} << L{} << L{} << L{"C", "A"} << L{}
                             << true;
    QTest::newRow("rotation") << "A B C D" << "B C D A" << "*" << L{"A 1>4", "B 2>1", "C 3>2", "D 4>3"} << L{}
                              << L{} << L{"A", "B", "C", "D"} << L{} << true;
    // The same text wins over the same number: B is found again at 3, so X at 2 is a new title and
    // not a renamed B.
    QTest::newRow("insert in the middle") << "A B C" << "A X B C" << "*" << L{"B 2>3", "C 3>4"} << L{} << L{"X 2"}
                                          << L{"B", "C"} << L{} << true;
    QTest::newRow("insert at the start") << "A B" << "X A B" << "*" << L{"A 1>2", "B 2>3"} << L{} << L{"X 1"}
                                         << L{"A", "B"} << L{} << true;
    QTest::newRow("remove in the middle") << "A B C D" << "A C D" << "*" << L{"C 3>2", "D 4>3"} << L{"B 2"}
                                          << L{} << L{"C", "D"} << L{"B"} << true;
    // B and Y have no partner by text but share number 2, so they are paired as a rename. Nothing
    // moves, nothing is removed, and the page stays where it is.
    QTest::newRow("rename in place") << "A B C" << "A Y C" << "*" << L{} << L{} << L{} << L{} << L{} << false;
    // Y takes over from B at 2, which leaves D without a partner. D has a page, yet no page is
    // listed as deleted: as long as no title has moved, both page lists stay empty and nothing is
    // asked.
    QTest::newRow("rename in place, remove at the end")
        << "A B C D" << "A Y C" << "*" << L{} << L{"D 4"} << L{} << L{} << L{} << false;
    QTest::newRow("rename in place, append") << "A B" << "A Y Z" << "*" << L{} << L{} << L{"Z 3"} << L{} << L{}
                                             << false;
    QTest::newRow("append") << "A B" << "A B C" << "*" << L{} << L{} << L{"C 3"} << L{} << L{} << false;
    QTest::newRow("remove at the end") << "A B C" << "A B" << "*" << L{} << L{"C 3"} << L{} << L{} << L{} << false;
    QTest::newRow("everything replaced") << "A B C" << "X Y Z" << "*" << L{} << L{} << L{} << L{} << L{} << false;
    // X pairs with A at number 1. B and C have no counterpart at 2 and 3, so they are removed and
    // not renamed.
    QTest::newRow("everything replaced, fewer") << "A B C" << "X" << "*" << L{} << L{"B 2", "C 3"} << L{} << L{}
                                                << L{} << false;
    // Equal titles are paired in order: the first A stays at 1 and the second goes from 3 to 2,
    // while B makes way from 2 to 3.
    QTest::newRow("duplicates swap places") << "A B A" << "A A B" << "*" << L{"B 2>3", "A 3>2"} << L{} << L{}
                                            << L{"B", "A"} << L{} << true;
    // Equal titles cannot be told apart, so the first A before pairs with the only A after. The
    // one counted as removed is therefore number 2, whichever line the author deleted.
    QTest::newRow("duplicates, the first removed") << "A A B" << "A B" << "*" << L{"B 3>2"} << L{"A 2"} << L{}
                                                   << L{"B"} << L{"A"} << true;
    QTest::newRow("duplicates unchanged") << "A A A" << "A A A" << "*" << L{} << L{} << L{} << L{} << L{} << false;
    // "A" and "a" are different texts, and their numbers 1 and 2 differ as well, so they are not
    // taken for a rename in place either.
    QTest::newRow("letter case counts") << "A B" << "B a" << "*" << L{"B 2>1"} << L{"A 1"} << L{"a 2"} << L{"B"}
                                        << L{"A"} << true;
    QTest::newRow("reorder, no title has a page") << "A B C" << "C B A" << "" << L{"A 1>3", "C 3>1"} << L{} << L{}
                                                  << L{} << L{} << false;
    // A and B trade numbers, but only C has a page and C stays, so there is nothing to ask about.
    QTest::newRow("reorder, the pages stay") << "A B C" << "B A C" << "C" << L{"A 1>2", "B 2>1"} << L{} << L{}
                                             << L{} << L{} << false;
    // C has no page to move, but it takes number 2, where the page of the removed B lies. Left
    // alone, that page would become C's, so the question is needed.
    QTest::newRow("removed with a page before one without")
        << "A B C" << "A C" << "A B" << L{"C 3>2"} << L{"B 2"} << L{} << L{} << L{"B"} << true;
    QTest::newRow("removed without a page before one without")
        << "A B C" << "A C" << "A" << L{"C 3>2"} << L{"B 2"} << L{} << L{} << L{} << false;
    // D's page is listed for deletion because titles have moved. Still nothing is asked: no page
    // moves, and the new index has three titles, so nobody takes over number 4.
    QTest::newRow("swap, and a page removed at the end")
        << "A B C D" << "B A C" << "D" << L{"A 1>2", "B 2>1"} << L{"D 4"} << L{} << L{} << L{"D"} << false;
    QTest::newRow("swap with pages, and a page removed at the end")
        << "A B C D" << "B A C" << "*" << L{"A 1>2", "B 2>1"} << L{"D 4"} << L{} << L{"A", "B"} << L{"D"} << true;
    QTest::newRow("nothing before") << "" << "A B" << "*" << L{} << L{} << L{"A 1", "B 2"} << L{} << L{} << false;
    QTest::newRow("nothing after") << "A B" << "" << "*" << L{} << L{"A 1", "B 2"} << L{} << L{} << L{} << false;
}

void TestTitleMatch::match()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, withPages);
    QFETCH(QStringList, moves);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    QFETCH(QStringList, pagesMoving);
    QFETCH(QStringList, pagesDeleted);
    QFETCH(bool, ask);

    const QStringList b = words(before);
    const QStringList a = words(after);
    const titlematch::Match m = titlematch::match(b, a);
    // The sizes come first because the helpers index to by the titles before and from by the
    // titles after. QCOMPARE leaves the function on failure, so a list that is too short is never
    // read past its end.
    QCOMPARE(m.to.size(), b.size());
    QCOMPARE(m.from.size(), a.size());
    QCOMPARE(movesOf(b, m), moves);
    QCOMPARE(removedOf(b, m), removed);
    QCOMPARE(newOf(a, m), added);
    // Only a changed number counts as moved. Removing the last title or appending one leaves it
    // false.
    QCOMPARE(m.moved, !moves.isEmpty());
    // to and from tell the same pairs.
    for (int i = 1; i <= b.size(); ++i)
        if (m.to[i - 1] != 0)
            QCOMPARE(m.from[m.to[i - 1] - 1], i);
    // Both directions are needed: the loop above finds a to without its from, and this one finds a
    // from that no to answers. With to {2, 1, 3}, to[0] is 2 and from[1] must be 1.
    for (int j = 1; j <= a.size(); ++j)
        if (m.from[j - 1] != 0)
            QCOMPARE(m.to[m.from[j - 1] - 1], j);

    // One flag for each title before the edit, in index order. Titles are looked up by text, so
    // duplicates get the same flag.
    std::vector<bool> hasFiles;
    const QStringList paged = words(withPages);
    for (const QString &t : b)
        hasFiles.push_back(withPages == QLatin1String("*") || paged.contains(t));
    const titlematch::PageMoves pages = titlematch::pageMoves(m, hasFiles);
    QCOMPARE(titlesAt(b, pages.moving), pagesMoving);
    QCOMPARE(titlesAt(b, pages.deleted), pagesDeleted);
    QCOMPARE(pages.ask, ask);
}

// The question names the titles whose pages move, with their numbers, and
// the removed ones whose pages are deleted; a long list is cut short.
void TestTitleMatch::question()
{
    // Beta goes from 2 to 4, and Delta is new at 2. The long title at 4 finds no partner, since
    // Beta now holds that number, so it is removed and its page deleted.
    const QStringList before{"Alpha", "Beta", "Gamma", QString(60, QLatin1Char('x'))};
    const QStringList after{"Alpha", "Delta", "Gamma", "Beta"};
    const titlematch::Match m = titlematch::match(before, after);
    const titlematch::PageMoves pages = titlematch::pageMoves(m, {true, true, false, true});
    QVERIFY(pages.ask);
    const QString text = titlematch::question(before, m, pages);
    QCOMPARE(text, QStringLiteral("Titles of this index have moved. Move their pages with them?\n\n"
                                  "Pages that move with their titles: \"Beta\" (2 to 4).\n"
                                  "Titles removed, whose pages are deleted with their subtrees: \"") +
                       QString(37, QLatin1Char('x')) +
                       QStringLiteral("...\".\n\nYes: save and move the pages. No: save the titles only; the pages "
                                      "stay at their numbers. Cancel: save nothing."));

    // Reversing twelve titles sends number i to 13 - i, so every page moves: T1 to 12, T8 to 5.
    // Eight are named and the other 4 only counted.
    QStringList many, reversed;
    for (int i = 1; i <= 12; ++i)
        many << QStringLiteral("T%1").arg(i);
    for (int i = 12; i >= 1; --i)
        reversed << QStringLiteral("T%1").arg(i);
    const titlematch::Match r = titlematch::match(many, reversed);
    const QString listed = titlematch::question(many, r, titlematch::pageMoves(r, std::vector<bool>(12, true)));
    QVERIFY2(listed.contains(QStringLiteral("\"T1\" (1 to 12), \"T2\" (2 to 11)")), qPrintable(listed));
    QVERIFY2(listed.contains(QStringLiteral("\"T8\" (8 to 5) and 4 more.")), qPrintable(listed));
    QVERIFY(!listed.contains(QStringLiteral("\"T9\"")));
    // With no page to delete, the part about removed titles must be left out entirely.
    QVERIFY(!listed.contains(QStringLiteral("deleted")));
}

void TestTitleMatch::movedByAuthor_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("moved"); // the titles the author moved
    QTest::addColumn<QString>("named");     // the question's line of pages that move

    using L = QStringList;
    L twenty, pasted;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("T%1").arg(i);
    pasted = twenty;
    pasted.move(14, 1);
    QTest::newRow("title 15 pasted at line 2")
        << twenty << pasted << L{"T15"}
        << "\"T15\" (15 to 2), \"T2\" (2 to 3), \"T3\" (3 to 4), \"T4\" (4 to 5), \"T5\" (5 to 6), "
           "\"T6\" (6 to 7), \"T7\" (7 to 8), \"T8\" (8 to 9) and 6 more.";
    QTest::newRow("a title moved down") << L{"A", "B", "C", "D", "E"} << L{"A", "C", "D", "B", "E"} << L{"B"}
                                        << "\"B\" (2 to 4), \"C\" (3 to 2), \"D\" (4 to 3).";
    QTest::newRow("a title moved up past many")
        << L{"A", "B", "C", "D", "E", "F"} << L{"A", "F", "B", "C", "D", "E"} << L{"F"}
        << "\"F\" (6 to 2), \"B\" (2 to 3), \"C\" (3 to 4), \"D\" (4 to 5), \"E\" (5 to 6).";
    // Either B or C could be the one that moved; the expected choice is the title that came first
    // before the edit.
    QTest::newRow("two titles swapped") << L{"A", "B", "C", "D"} << L{"A", "C", "B", "D"} << L{"B"}
                                        << "\"B\" (2 to 3), \"C\" (3 to 2).";
    // B, C and D keep their order and their numbers, so only the two outer titles count as moved.
    QTest::newRow("two far apart swapped") << L{"A", "B", "C", "D", "E"} << L{"E", "B", "C", "D", "A"}
                                           << L{"A", "E"} << "\"A\" (1 to 5), \"E\" (5 to 1).";
    QTest::newRow("rotation, the last to the top") << L{"A", "B", "C", "D"} << L{"D", "A", "B", "C"} << L{"D"}
                                                   << "\"D\" (4 to 1), \"A\" (1 to 2), \"B\" (2 to 3), "
                                                      "\"C\" (3 to 4).";
    QTest::newRow("rotation, the top to the end") << L{"A", "B", "C", "D"} << L{"B", "C", "D", "A"} << L{"A"}
                                                  << "\"A\" (1 to 4), \"B\" (2 to 1), \"C\" (3 to 2), "
                                                     "\"D\" (4 to 3).";
    // Any one of the three could be the title that was kept, and C is expected. B counts as moved
    // by the author, yet it is not named, because its number is 2 before and after and its page
    // stays.
    QTest::newRow("reversed, the last kept") << L{"A", "B", "C"} << L{"C", "B", "A"} << L{"A", "B"}
                                             << "\"A\" (1 to 3), \"C\" (3 to 1).";
    // B is removed and X is new, so neither takes part in the order. Of A, C and D, the first two
    // keep theirs and only shift, which leaves D as the title that was moved.
    QTest::newRow("moved among a removed and a new title")
        << L{"A", "B", "C", "D"} << L{"X", "D", "A", "C"} << L{"D"}
        << "\"D\" (4 to 2), \"A\" (1 to 3), \"C\" (3 to 4).";
}

// Of the pages that move, those of the titles the author moved are named
// first, however far down the index they were; then those that shift.
void TestTitleMatch::movedByAuthor()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, moved);
    QFETCH(QString, named);

    const titlematch::Match m = titlematch::match(before, after);
    QCOMPARE(titlesAt(before, titlematch::movedByAuthor(m)), moved);
    // Every title gets a page, so each title whose number changes must turn up in the question.
    const titlematch::PageMoves pages = titlematch::pageMoves(m, std::vector<bool>(size_t(before.size()), true));
    const QString text = titlematch::question(before, m, pages);
    // The leading line break ties the match to the start of a line.
    const QString lead = QStringLiteral("\nPages that move with their titles: ");
    const qsizetype at = text.indexOf(lead);
    QVERIFY2(at >= 0, qPrintable(text));
    // Only the rest of that line is compared. The next line, on removed titles, is there in the
    // row that drops B and must not be taken in.
    const QString line = text.mid(at + lead.size()).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(line, named);
}

// The test works on strings and lists alone, so it runs without an application object.
QTEST_APPLESS_MAIN(TestTitleMatch)
#include "tst_titlematch.moc"
