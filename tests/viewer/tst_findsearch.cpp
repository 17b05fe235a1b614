// Finding topics, without a window: which topics a search finds, in which
// order and under which path, what it counts as passed over, and where in a
// text the words are.

#include "bytes.h"
#include "readercases.h"
#include "common/codec.h"
#include "common/nodefile.h"
#include "common/readerlimits.h"
#include "viewer/topicsearch.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using topicsearch::Search;

namespace {

constexpr qint64 PageLimit = readerlimits::MaxPageBytes;
constexpr qint64 IndexLimit = readerlimits::MaxIndexBytes;

// size bytes of short blank lines, then last: a page that the viewer shows
// whole when size is within its limit.
QByteArray blankLines(qint64 size, const QByteArray &last)
{
    const QByteArray line = QByteArray(62, ' ') + "\r\n";
    QByteArray out = line.repeated((size - last.size()) / line.size());
    out += QByteArray(size - last.size() - out.size(), ' ');
    return out + last;
}

QStringList keysOf(const QVector<topicsearch::Topic> &found)
{
    QStringList keys;
    for (const topicsearch::Topic &t : found)
        keys << t.key;
    return keys;
}

QStringList pathsOf(const QVector<topicsearch::Topic> &found)
{
    QStringList paths;
    for (const topicsearch::Topic &t : found)
        paths << t.titles.join(" > ");
    return paths;
}

using Place = topicsearch::Place;

QString shown(const QString &text, const Place &p)
{
    return p.found() ? QStringLiteral("%1+%2 %3").arg(p.start).arg(p.length).arg(text.mid(p.start, p.length))
                     : QStringLiteral("none");
}

} // namespace

class TestFindSearch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir; // ending in "/"

    void put(const QString &name, const QByteArray &bytes)
    {
        QVERIFY2(testfiles::write(m_dir + name, bytes), qPrintable(name));
    }

    void link(const QString &name, const QString &target)
    {
        QVERIFY2(QFile::link(target, m_dir + name), qPrintable(name));
    }

    Search search(const QString &typed)
    {
        return Search(m_dir, topicsearch::wordsOf(typed));
    }

    // Three levels below the root; a title without a node; a node with both
    // files; Windows-1252 letters beyond ASCII; a NUL in a page.
    void makeHelp()
    {
        put("hlp#0i", "Projects\r\nWriting\r\nNot written yet\r\nLeaving\r\n");
        put("hlp#0#1i", "Creating a project\r\nOpening a project\r\n");
        put("hlp#0#1#1h", "Type a name for the new project.\r\nThen press OK.");
        put("hlp#0#1#2i", "From the list\r\nBy name\r\n");
        put("hlp#0#1#2#1h", "Double-click the project's name\r\nin the list.");
        put("hlp#0#1#2#2h", "Typed as \xc9t\xe9 or \x8cuvre.");
        put("hlp#0#2h", "Every page is plain text.\nSave it\rwith Next.");
        put("hlp#0#4i", "Exit\r\n");
        put("hlp#0#4h", "Only in the page that the index hides");
        put("hlp#0#4#1h", QByteArray("Exit ends the program.\0hidden behind the end", 44));
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_dir = m_tmp->path() + "/";
    }

    void words_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << " \t " << QStringList{};
        QTest::newRow("one") << "page" << QStringList{"page"};
        QTest::newRow("runs of blanks") << "  plain \t text\n" << QStringList{"plain", "text"};
        QTest::newRow("no-break space") << "a\u00a0b" << QStringList{"a", "b"};
        QTest::newRow("punctuation kept") << "project's" << QStringList{"project's"};
    }

    void words()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, words);
        QCOMPARE(topicsearch::wordsOf(typed), words);
    }

    void finds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("word in titles and a text, tree order")
            << "project" << QStringList{"hlp#0#1", "hlp#0#1#1", "hlp#0#1#2", "hlp#0#1#2#1"};
        QTest::newRow("word in a title") << "creating" << QStringList{"hlp#0#1#1"};
        QTest::newRow("word in a text") << "plain" << QStringList{"hlp#0#2"};
        QTest::newRow("two words in different lines of a text") << "page next" << QStringList{"hlp#0#2"};
        QTest::newRow("lone CR between words") << "save with" << QStringList{"hlp#0#2"};
        QTest::newRow("one word in the title, one in the text") << "name list" << QStringList{"hlp#0#1#2#1"};
        QTest::newRow("letter case ignored") << "PLAIN Text" << QStringList{"hlp#0#2"};
        QTest::newRow("Windows-1252 letters, case ignored") << "\u00e9T\u00c9 \u0153UVRE"
                                                          << QStringList{"hlp#0#1#2#2"};
        QTest::newRow("word in no topic") << "zebra" << QStringList{};
        QTest::newRow("one word missing") << "plain zebra" << QStringList{};
        QTest::newRow("title of a node not written") << "written" << QStringList{"hlp#0#3"};
        QTest::newRow("page hidden by its index") << "hides" << QStringList{};
        QTest::newRow("index topic by its title") << "leaving" << QStringList{"hlp#0#4"};
        QTest::newRow("text after a NUL") << "hidden" << QStringList{};
        QTest::newRow("no words") << " " << QStringList{};
    }

    void finds()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, keys);
        makeHelp();
        const testfiles::Files before = testfiles::snapshot(m_dir);
        Search s = search(typed);
        QVERIFY(!s.finished());
        s.run();
        QVERIFY(s.finished());
        QCOMPARE(keysOf(s.found()), keys);
        QCOMPARE(s.unreadable(), 0);
        QCOMPARE(testfiles::snapshot(m_dir), before);
    }

    // Each topic with the titles on the way down to it; the title hit first.
    void paths()
    {
        makeHelp();
        Search s = search("name");
        s.run();
        QCOMPARE(keysOf(s.found()), QStringList({"hlp#0#1#2#2", "hlp#0#1#1", "hlp#0#1#2#1"}));
        QCOMPARE(s.found()[0].titles, QStringList({"Projects", "Opening a project", "By name"}));
        QCOMPARE(s.found()[1].titles, QStringList({"Projects", "Creating a project"}));
        QCOMPARE(s.found()[2].titles, QStringList({"Projects", "Opening a project", "From the list"}));
    }

    // In steps of one node, every step keeps the topics found before and puts
    // each new one where the whole search has it: the list so far is always
    // the whole list without the topics still to come. The search reads no
    // node after it has ended.
    void steps()
    {
        makeHelp();
        // A title found after two texts: it goes before them.
        Search whole = search("name");
        whole.run();
        QCOMPARE(whole.found().size(), 3);
        QCOMPARE(whole.found()[0].order, 2);

        Search s = search("name");
        int steps = 0;
        QStringList seen;
        while (!s.step(0)) {
            ++steps;
            const QStringList now = keysOf(s.found());
            for (const QString &key : seen)
                QVERIFY(now.contains(key));
            QStringList expected = keysOf(whole.found());
            expected.removeIf([&now](const QString &key) { return !now.contains(key); });
            QCOMPARE(now, expected);
            for (qsizetype i = 0; i < s.found().size(); ++i)
                QCOMPARE(s.found()[i].order, whole.found()[keysOf(whole.found()).indexOf(now[i])].order);
            seen = now;
        }
        // Nine titles below the root, one node each.
        QCOMPARE(steps, 8);
        QCOMPARE(keysOf(s.found()), keysOf(whole.found()));
        QVERIFY(s.step(0));
        QCOMPARE(keysOf(s.found()), keysOf(whole.found()));
    }

    // Titles that hold the words before texts that do; among those, a title
    // that is the words first; otherwise tree order. A help is given as lines:
    // "Title: text" a page, "Title" alone a title without a node, and lines
    // after a title that begin with one more ">" the titles of its index.
    void ranks_data()
    {
        QTest::addColumn<QStringList>("help");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("order"); // paths, " > " between titles
        QTest::newRow("title is the words, title holds them, text holds them")
            << QStringList{"Stacking order: Each window has a place in the stack.", "The window stack: About it.",
                           "Windows: A window stack is kept.", "Window stack: Windows are stacked.",
                           "Stack: Nothing here."}
            << "window stack" << QStringList{"Window stack", "The window stack", "Stacking order", "Windows"};
        QTest::newRow("letter case and blanks between the words aside")
            << QStringList{"Stack of windows", "window-stack", "WINDOW  STACK"} << "Window Stack"
            << QStringList{"WINDOW  STACK", "Stack of windows", "window-stack"};
        QTest::newRow("the words in their order")
            << QStringList{"Stack window", "Window stack"} << "window stack"
            << QStringList{"Window stack", "Stack window"};
        QTest::newRow("one word in the title, one in the text: a text hit")
            << QStringList{"Windows: the stack", "Stack: a window", "Window stack notes"} << "window stack"
            << QStringList{"Window stack notes", "Windows", "Stack"};
        QTest::newRow("tree order among equals, down the levels")
            << QStringList{"Windows", ">Moving: the window stack", ">Window stack", ">>Details: none",
                           "Window stack: x", "Stack: window"}
            << "window stack"
            << QStringList{"Windows > Window stack", "Window stack", "Windows > Moving", "Stack"};
        QTest::newRow("one word")
            << QStringList{"Opening: open a help", "Help: how to", "Helpers", "help"} << "HELP"
            << QStringList{"Help", "help", "Helpers", "Opening"};
    }

    void ranks()
    {
        QFETCH(QStringList, help);
        QFETCH(QString, typed);
        QFETCH(QStringList, order);
        // The index titles of each key, written once all are known.
        QMap<QString, QStringList> indexes;
        QStringList parents{"hlp#0"}; // by depth
        for (const QString &line : help) {
            const qsizetype depth = line.indexOf(QRegularExpression("[^>]"));
            const QString entry = line.mid(depth);
            const qsizetype colon = entry.indexOf(": ");
            const QString title = colon < 0 ? entry : entry.left(colon);
            parents = parents.mid(0, depth + 1);
            QStringList &titles = indexes[parents.last()];
            titles << title;
            const QString key = parents.last() + "#" + QString::number(titles.size());
            if (colon >= 0)
                put(key + "h", entry.mid(colon + 2).toLatin1());
            parents << key;
        }
        for (auto i = indexes.cbegin(); i != indexes.cend(); ++i)
            put(i.key() + "i", nodefile::fromItems(i.value()));
        Search s = search(typed);
        s.run();
        QCOMPARE(pathsOf(s.found()), order);
        for (const topicsearch::Topic &t : s.found())
            QCOMPARE(t.rank, topicsearch::rankOf(topicsearch::wordsOf(typed), t.titles.last()));
    }

    // The line each topic shows: the first line of its page that holds every
    // word the page holds, else the line of the first word.
    void lines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one word, titles and texts")
            << "name" << QStringList{"hlp#0#1#2#2", "hlp#0#1#1", "hlp#0#1#2#1"}
            << QStringList{"", "Type a name for the new project.", "Double-click the project's name"};
        QTest::newRow("two words in different lines: the line of the first")
            << "next page" << QStringList{"hlp#0#2"} << QStringList{"Every page is plain text."};
        QTest::newRow("lone CR between lines") << "with" << QStringList{"hlp#0#2"} << QStringList{"with Next."};
        QTest::newRow("a word in the title, one in the text: the text's line")
            << "list name" << QStringList{"hlp#0#1#2#1"} << QStringList{"Double-click the project's name"};
        QTest::newRow("index topic: no line") << "leaving" << QStringList{"hlp#0#4"} << QStringList{""};
        QTest::newRow("title without a node: no line") << "written" << QStringList{"hlp#0#3"} << QStringList{""};
        QTest::newRow("found by its title, the text holding the word too")
            << "exit" << QStringList{"hlp#0#4#1"} << QStringList{"Exit ends the program."};
    }

    void lines()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, lines);
        makeHelp();
        Search s = search(typed);
        s.run();
        QCOMPARE(keysOf(s.found()), keys);
        QStringList got;
        for (const topicsearch::Topic &t : s.found())
            got << t.line;
        QCOMPARE(got, lines);
    }

    // A page's bytes are searched with letter case folded by a table; that
    // must find exactly what searching its decoded text, as the viewer shows
    // it, finds: every byte against every character a word may hold.
    void foldedBytesMatchTheText()
    {
        const std::array<unsigned char, 256> &table = cp1252::foldTable();
        int sameLetters = 0;
        for (int c = 0; c < 0x10000; ++c) {
            const QChar ch{char16_t(c)};
            const int folded = cp1252::foldedByteOf(ch);
            for (int b = 0; b < 256; ++b) {
                const QChar byteChar = cp1252::toUnicode(uchar(b));
                const bool inText = QStringView(&byteChar, 1).contains(QStringView(&ch, 1), Qt::CaseInsensitive);
                const bool inBytes = folded >= 0 && table[b] == folded;
                if (inText != inBytes)
                    QFAIL(qPrintable(QStringLiteral("byte %1, character U+%2: text %3, bytes %4")
                                         .arg(b)
                                         .arg(c, 4, 16, QLatin1Char('0'))
                                         .arg(inText)
                                         .arg(inBytes)));
                sameLetters += inText && byteChar != ch;
            }
        }
        // Letters of two cases and more: A-Z, the accented ones, S/s caron and
        // the others, and the letters that are only another spelling (long s).
        QVERIFY(sameLetters > 100);
    }

    void letterCase_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("ASCII") << QByteArray("Mixed CASE") << "mIXED case" << true;
        QTest::newRow("long s is s") << QByteArray("Mass") << "ma\u017f\u017f" << true;
        QTest::newRow("Kelvin sign is k") << QByteArray("kilo") << "\u212ailo" << true;
        QTest::newRow("micro sign is Greek mu") << QByteArray("5 \xb5" "m") << "\u039cM" << true;
        QTest::newRow("y diaeresis, capital in the page") << QByteArray("\x9f") << "\u00ff" << true;
        QTest::newRow("Y diaeresis, small in the page") << QByteArray("\xff") << "\u0178" << true;
        QTest::newRow("S caron") << QByteArray("\x8a") << "\u0161" << true;
        QTest::newRow("OE ligature") << QByteArray("\x9c") << "\u0152" << true;
        QTest::newRow("sharp s is not ss") << QByteArray("strasse") << "stra\u00dfe" << false;
        QTest::newRow("no byte for the letter") << QByteArray("Omega") << "\u03a9mega" << false;
        QTest::newRow("euro sign") << QByteArray("5 \x80") << "\u20ac" << true;
        QTest::newRow("unassigned byte") << QByteArray("a\x81" "b") << "a\u0081b" << true;
        QTest::newRow("a letter beyond the code page's plane") << QByteArray("x") << "\U0001d431" << false;
        QTest::newRow("not across a line break") << QByteArray("ab\r\ncd") << "bc" << false;
    }

    void letterCase()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        put("hlp#0i", "#\r\n");
        put("hlp#0#1h", page);
        // What the viewer shows, searched as text, agrees.
        QCOMPARE(topicsearch::holdsAll(topicsearch::wordsOf(typed), QString(), nodefile::toEditorText(page)), found);
        Search s = search(typed);
        s.run();
        QCOMPARE(keysOf(s.found()), found ? QStringList{"hlp#0#1"} : QStringList{});
    }

    // Places of the words in a text: the one shown first, all of them, and
    // the next and previous from a position.
    void places_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("all");
        QTest::newRow("the first line holding both words")
            << "window stack" << "A window.\nThe stack.\nWindow stack here." << "21+6 Window"
            << QStringList{"2+6 window", "14+5 stack", "21+6 Window", "28+5 stack"};
        QTest::newRow("no line holds both: the first word")
            << "window stack" << "The stack.\nA window." << "4+5 stack" << QStringList{"4+5 stack", "13+6 window"};
        QTest::newRow("a word the text lacks is left out")
            << "zebra window" << "Windows\nwindow" << "0+6 Window" << QStringList{"0+6 Window", "8+6 window"};
        QTest::newRow("the longest word at a place")
            << "win window" << "Windows win" << "0+6 Window" << QStringList{"0+6 Window", "8+3 win"};
        QTest::newRow("places do not overlap") << "aa" << "aaaaa" << "0+2 aa" << QStringList{"0+2 aa", "2+2 aa"};
        QTest::newRow("letter case") << "\u00c9T\u00c9" << "en \u00e9t\u00e9" << "3+3 \u00e9t\u00e9"
                                     << QStringList{"3+3 \u00e9t\u00e9"};
        QTest::newRow("none") << "zebra" << "no such word" << "none" << QStringList{};
        QTest::newRow("no words") << "" << "text" << "none" << QStringList{};
    }

    void places()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QStringList, all);
        const QStringList words = topicsearch::wordsOf(typed);
        QCOMPARE(shown(text, topicsearch::firstPlace(words, text)), first);
        const QVector<Place> places = topicsearch::placesIn(words, text);
        QStringList got;
        for (const Place &p : places)
            got << shown(text, p);
        QCOMPARE(got, all);
        // Next and previous go through the same places, one by one, from
        // any position between them.
        for (qsizetype at = -1; at <= text.size(); ++at) {
            Place next, previous;
            for (const Place &p : places) {
                if (!next.found() && p.start > at)
                    next = p;
                if (p.start < at)
                    previous = p;
            }
            QCOMPARE(shown(text, topicsearch::nextPlace(words, text, at)), shown(text, next));
            QCOMPARE(shown(text, topicsearch::previousPlace(words, text, at)), shown(text, previous));
        }
    }

    // The line shown in a list row for a place.
    void lineAround_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("line");
        QTest::newRow("first line") << "a word\nnext" << "word" << "a word";
        QTest::newRow("middle line, leading blanks left out")
            << "first\n \t indented word here\nlast" << "word" << "indented word here";
        QTest::newRow("last line") << "first\nthe word" << "word" << "the word";
        QTest::newRow("a tab within shows as a blank") << "a\tword" << "word" << "a word";
        QTest::newRow("long line: cut before and after")
            << QString(300, 'x') + " word " + QString(300, 'y') << "word"
            << QString("\u2026") + QString(19, 'x') + " word " + QString(135, 'y') + "\u2026";
        QTest::newRow("far in a short line: cut before only")
            << QString(100, 'x') + " word" << "word" << QString("\u2026") + QString(19, 'x') + " word";
    }

    void lineAround()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, line);
        const Place place{text.indexOf(word), word.size()};
        QCOMPARE(topicsearch::lineAround(text, place), line);
        QCOMPARE(topicsearch::lineAround(text, Place()), QString());
    }

    // Node files that cannot be read, or are larger than the viewer shows, are
    // passed over and counted; the titles leading to them are still searched,
    // and the largest page shown is searched whole.
    void unreadableCounted()
    {
        put("hlp#0i", "Locked page\r\nLocked chapter\r\nToo large\r\nJust fits\r\nHuge index\r\n");
        link("hlp#0#1h", "/proc/self/mem");
        link("hlp#0#2i", "/proc/self/mem");
        put("hlp#0#3h", blankLines(PageLimit + 1, "word"));
        put("hlp#0#4h", blankLines(PageLimit, "word"));
        put("hlp#0#5i", QByteArray(IndexLimit + 1, 'w'));

        Search s = search("word");
        s.run();
        QCOMPARE(keysOf(s.found()), QStringList{"hlp#0#4"});
        QCOMPARE(s.unreadable(), 4);

        Search byTitle = search("locked");
        byTitle.run();
        QCOMPARE(keysOf(byTitle.found()), QStringList({"hlp#0#1", "hlp#0#2"}));
        QCOMPARE(byTitle.unreadable(), 4);
    }

    // Find passes over what the viewer refuses, by the viewer's rule: a node
    // just inside every limit is searched (a page's text, an index's titles),
    // one beyond is counted and only its title searched.
    void readerRule_data()
    {
        readercases::addRows();
    }

    void readerRule()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(int, titles);
        put("hlp#0i", "Under test\r\n");
        put("hlp#0#1" + suffix, bytes);
        // The node's last letter, found where the node is read: in a page's
        // text (no page ends in a letter of "Under test"), or in an index's
        // last title.
        const QString letter(QLatin1Char(bytes.back()));
        const QString found = suffix == QLatin1String("h") ? QStringLiteral("hlp#0#1")
                                                          : QStringLiteral("hlp#0#1#%1").arg(titles);
        Search s = search(letter);
        // The root, then the node under test (a walk goes at least a node a step).
        s.step(0);
        QCOMPARE(s.unreadable(), reason.isEmpty() ? 0 : 1);
        // A refused index ends the walk; the titles of one read are walked next.
        QCOMPARE(s.finished(), suffix == QLatin1String("h") || !reason.isEmpty());
        // Half a million titles, each looked up on disk, are left unwalked.
        if (titles <= 10000) {
            s.run();
            QCOMPARE(keysOf(s.found()).contains(found), reason.isEmpty());
        }
    }

    void root_data()
    {
        QTest::addColumn<QString>("index"); // "", "file" or "unreadable"
        QTest::addColumn<bool>("page");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("unreadable");
        QTest::newRow("page only: a help of one page") << "" << true << QStringList{"hlp#0"} << 0;
        QTest::newRow("index wins over the page") << "file" << true << QStringList{"hlp#0#1"} << 0;
        QTest::newRow("index unreadable") << "unreadable" << true << QStringList{} << 1;
        QTest::newRow("no root") << "" << false << QStringList{} << 0;
    }

    void root()
    {
        QFETCH(QString, index);
        QFETCH(bool, page);
        QFETCH(QStringList, keys);
        QFETCH(int, unreadable);
        if (index == "file")
            put("hlp#0i", "Root title\r\n");
        else if (index == "unreadable")
            link("hlp#0i", "/proc/self/mem");
        if (page)
            put("hlp#0h", "Root page text");
        put("hlp#0#1h", "Child");
        Search s = search("root");
        s.run();
        QCOMPARE(keysOf(s.found()), keys);
        QCOMPARE(s.unreadable(), unreadable);
        if (keys == QStringList{"hlp#0"})
            QCOMPARE(s.found()[0].titles, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestFindSearch)
#include "tst_findsearch.moc"
