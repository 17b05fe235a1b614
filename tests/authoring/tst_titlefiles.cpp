// Where the author is: the path of titles to a node, and which titles of a
// list have a node file.
#include "authoring/titlefiles.h"

#include "bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using titlefiles::Kind;

// Checks how node keys map to titles and files, against a small help tree written to disk. Each
// number after the root in a key picks a title, counted from one, from the index of the node
// above, and the same key plus "i" or "h" names the node's index or page file. The tests share the
// folder path and add further files through one helper where they need them.
class TestTitleFiles : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row, so files one test adds never
    // reach the next.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // The slash matters: file names are appended to this string as they are.
        m_dir = m_tmp->path() + QLatin1Char('/');
        put("hlp#0i", "Commands\r\nIntro\r\n");
        // Byte 0x96 is the en dash in Windows-1252, and the last title has no line break after it.
        put("hlp#0#1i", QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nWindow \x96 commands\r\nK"));
        put("hlp#0#1#10i", "windowsize\r\nwindowmove");
        put("hlp#0#1#10#2h", "Moves the window.");
        put("hlp#0#2h", "Intro page");
    }

    void pathOf_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("root") << "hlp#0" << QStringList{};
        QTest::newRow("first level") << "hlp#0#2" << QStringList{"Intro"};
        // 1 picks "Commands" from hlp#0i, then 10 picks the tenth line of hlp#0#1i.
        QTest::newRow("two digits, code page") << "hlp#0#1#10"
                                               << QStringList{"Commands", QStringLiteral("Window \u2013 commands")};
        QTest::newRow("page three down") << "hlp#0#1#10#2"
                                         << QStringList{"Commands", QStringLiteral("Window \u2013 commands"),
                                                        "windowmove"};
        QTest::newRow("beyond the titles") << "hlp#0#5" << QStringList{"?"};
        // hlp#0#2 has only a page, so no index can name its child.
        QTest::newRow("below a page, no index") << "hlp#0#2#1" << QStringList{"Intro", "?"};
        QTest::newRow("not a key") << "something" << QStringList{};
    }

    void pathOf()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, titles);
        QCOMPARE(titlefiles::pathOf(m_dir, key, 1 << 20), titles);
    }

    // An index over the limit is not read; its title stays unknown.
    void pathOfLargeIndex()
    {
        // hlp#0i holds 17 bytes, over the limit of 8.
        QCOMPARE(titlefiles::pathOf(m_dir, QStringLiteral("hlp#0#1"), 8), QStringList{"?"});
    }

    void joinPath()
    {
        QCOMPARE(titlefiles::joinPath({"Commands", "Window commands", "windowmove"}),
                 QStringLiteral("Commands \u203a Window commands \u203a windowmove"));
        QCOMPARE(titlefiles::joinPath({}), QString());
    }

    void kinds()
    {
        put("hlp#0#3h", "page");
        put("hlp#0#3i", "index first, as the reader looks");
        QCOMPARE(titlefiles::kindOf(m_dir, "hlp#0#1"), Kind::Index);
        QCOMPARE(titlefiles::kindOf(m_dir, "hlp#0#2"), Kind::Page);
        QCOMPARE(titlefiles::kindOf(m_dir, "hlp#0#3"), Kind::Index);
        QCOMPARE(titlefiles::kindOf(m_dir, "hlp#0#4"), Kind::NotWritten);
        QVERIFY(QDir().mkpath(m_dir + "hlp#0#5h")); // a folder is no node file
        QCOMPARE(titlefiles::kindOf(m_dir, "hlp#0#5"), Kind::NotWritten);
        QCOMPARE(titlefiles::describe("hlp#0#1", Kind::Index), QStringLiteral("hlp#0#1: index"));
        QCOMPARE(titlefiles::describe("hlp#0#2", Kind::Page), QStringLiteral("hlp#0#2: page"));
        QCOMPARE(titlefiles::describe("hlp#0#4", Kind::NotWritten), QStringLiteral("hlp#0#4: not written yet"));
    }

    // Rows are looked up once each, until the list changes.
    void rowKindsKeepWhatTheyFound()
    {
        titlefiles::RowKinds rows;
        QVERIFY(!rows.isSet());
        QCOMPARE(rows.kind(0), Kind::Unknown);
        rows.reset(m_dir, QStringLiteral("hlp#0#1"));
        QVERIFY(rows.isSet());
        // Rows count from zero and keys from one, so row 9 is child 10.
        QCOMPARE(rows.childKey(9), QStringLiteral("hlp#0#1#10"));
        QCOMPARE(rows.kind(9), Kind::Index);
        QCOMPARE(rows.kind(0), Kind::NotWritten);
        QCOMPARE(rows.kind(-1), Kind::Unknown);
        put("hlp#0#1#1h", "written now");
        QCOMPARE(rows.kind(0), Kind::NotWritten); // as found
        // Only the kinds found are dropped; folder and key stay, so row 0 is looked up again
        // without a reset.
        rows.clear();
        QCOMPARE(rows.kind(0), Kind::Page);
        rows.reset(m_dir, QStringLiteral("hlp#0"));
        QCOMPARE(rows.kind(1), Kind::Page);
    }

private:
    // A failed check returns from this helper only: the test is marked failed, but its caller runs
    // on.
    void put(const QString &name, const QByteArray &bytes) { QVERIFY(testfiles::write(m_dir + name, bytes)); }

    // Replacing the object deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
};

QTEST_GUILESS_MAIN(TestTitleFiles)
#include "tst_titlefiles.moc"
