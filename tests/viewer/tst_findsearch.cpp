// Finding topics, without a window: which topics a search finds, in which
// order and under which path, and what it counts as passed over.

#include "bytes.h"
#include "readercases.h"
#include "common/readerlimits.h"
#include "viewer/topicsearch.h"

#include <QDir>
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

    // Each topic with the titles on the way down to it.
    void paths()
    {
        makeHelp();
        Search s = search("name");
        s.run();
        QCOMPARE(keysOf(s.found()), QStringList({"hlp#0#1#1", "hlp#0#1#2#1", "hlp#0#1#2#2"}));
        QCOMPARE(s.found()[0].titles, QStringList({"Projects", "Creating a project"}));
        QCOMPARE(s.found()[1].titles, QStringList({"Projects", "Opening a project", "From the list"}));
        QCOMPARE(s.found()[2].titles, QStringList({"Projects", "Opening a project", "By name"}));
    }

    // In steps of one node, the topics come in the same order as at once, and
    // the search reads no node after it has ended.
    void steps()
    {
        makeHelp();
        Search whole = search("a");
        whole.run();
        QVERIFY(whole.found().size() > 3);

        Search s = search("a");
        int steps = 0;
        qsizetype seen = 0;
        while (!s.step(0)) {
            ++steps;
            QVERIFY(s.found().size() >= seen);
            for (qsizetype i = 0; i < seen; ++i)
                QCOMPARE(s.found()[i].key, whole.found()[i].key);
            seen = s.found().size();
        }
        // Nine titles below the root, one node each.
        QCOMPARE(steps, 8);
        QCOMPARE(keysOf(s.found()), keysOf(whole.found()));
        QVERIFY(s.step(0));
        QCOMPARE(keysOf(s.found()), keysOf(whole.found()));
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
