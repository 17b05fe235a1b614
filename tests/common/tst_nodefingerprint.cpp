// What a window read of a node file against the file on disk later: the same
// file matches, any change of its bytes does not, nor anything that is no
// regular file; and the look never waits or reads more than it must.
#include "bytes.h"
#include "common/nodefingerprint.h"
#include "platform/readfile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestNodeFingerprint : public QObject {
    Q_OBJECT
private slots:
    void matchesOnlyTheSameFile_data();
    void matchesOnlyTheSameFile();
    void noFileExpected_data();
    void noFileExpected();
    void largeFileWholeAndInPieces();
    void somethingElseMatchesNothing();
};

void TestNodeFingerprint::matchesOnlyTheSameFile_data()
{
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QByteArray>("now"); // "<none>": the file is gone
    QTest::addColumn<bool>("matches");

    const QByteArray page = "First line\r\nSecond line\r\n";
    QTest::newRow("unchanged") << page << page << true;
    QTest::newRow("empty, unchanged") << QByteArray() << QByteArray() << true;
    QTest::newRow("one byte changed, same size") << page << QByteArray("First line\r\nSecond lime\r\n") << false;
    QTest::newRow("grown") << page << page + "x" << false;
    QTest::newRow("shrunk") << page << page.chopped(2) << false;
    QTest::newRow("emptied") << page << QByteArray() << false;
    QTest::newRow("gone") << page << QByteArray("<none>") << false;
    QByteArray big(300 * 1024, 'a');
    QByteArray bigChanged = big;
    bigChanged[250 * 1024] = 'b'; // in the fourth piece
    QTest::newRow("large, unchanged") << big << big << true;
    QTest::newRow("large, changed in a later piece") << big << bigChanged << false;
}

void TestNodeFingerprint::matchesOnlyTheSameFile()
{
    QFETCH(QByteArray, loaded);
    QFETCH(QByteArray, now);
    QFETCH(bool, matches);
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0#1h");
    QVERIFY(testfiles::write(path, loaded));
    const NodeFingerprint read = NodeFingerprint::of(loaded);
    QVERIFY(read.matchesFile(path));
    if (now == "<none>")
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(testfiles::write(path, now));
    QCOMPARE(read.matchesFile(path), matches);
    QCOMPARE(NodeFingerprint::ofFile(path, 1024 * 1024) == read, matches);
}

void TestNodeFingerprint::noFileExpected_data()
{
    QTest::addColumn<QString>("there"); // what lies at the path now
    QTest::addColumn<bool>("matches");
    QTest::newRow("still none") << "none" << true;
    QTest::newRow("a file came") << "file" << false;
    QTest::newRow("an empty file came") << "empty" << false;
    QTest::newRow("a folder came") << "folder" << false;
    QTest::newRow("a dangling link") << "dangling" << true;
}

// A window that found no file expects none: any file that came meanwhile is
// another window's.
void TestNodeFingerprint::noFileExpected()
{
    QFETCH(QString, there);
    QFETCH(bool, matches);
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0#2h");
    if (there == "file")
        QVERIFY(testfiles::write(path, "text"));
    else if (there == "empty")
        QVERIFY(testfiles::write(path, ""));
    else if (there == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (there == "dangling")
        QVERIFY(QFile::link(dir.filePath("nowhere"), path));
    QCOMPARE(NodeFingerprint().matchesFile(path), matches);
    QCOMPARE(NodeFingerprint::ofFile(path, 100) == NodeFingerprint(), matches);
}

// The bytes held whole and the file read in pieces give one fingerprint, at
// and around the piece size.
void TestNodeFingerprint::largeFileWholeAndInPieces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0i");
    for (const qsizetype size : {platform::PieceBytes - 1, platform::PieceBytes, platform::PieceBytes + 1,
                                 3 * platform::PieceBytes + 17}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 251);
        QVERIFY(testfiles::write(path, bytes));
        QVERIFY2(NodeFingerprint::ofFile(path, size) == NodeFingerprint::of(bytes), qPrintable(QString::number(size)));
        QCOMPARE(NodeFingerprint::ofFile(path, size).size(), size);
        // More than the limit is something else, read no further.
        const NodeFingerprint over = NodeFingerprint::ofFile(path, size - 1);
        QVERIFY(!over.isFile());
        QVERIFY(over != NodeFingerprint::of(bytes));
    }
}

// A pipe or a device in a node's place matches nothing, not even itself, and
// is told at once: no wait for a writer, no endless read.
void TestNodeFingerprint::somethingElseMatchesNothing()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("hlp#0i");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("hlp#0#1h");
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));

    for (const QString &path : {fifo, zero}) {
        QElapsedTimer timer;
        timer.start();
        const NodeFingerprint there = NodeFingerprint::ofFile(path, 1024 * 1024 * 1024);
        QVERIFY(!there.isFile());
        QVERIFY(there != there);
        QVERIFY2(there.problem().contains(QLatin1String("not a regular file")), qPrintable(there.problem()));
        QVERIFY(!NodeFingerprint().matchesFile(path));
        QVERIFY(!NodeFingerprint::of("x").matchesFile(path));
        QVERIFY(timer.elapsed() < 1000);
    }
}

QTEST_GUILESS_MAIN(TestNodeFingerprint)
#include "tst_nodefingerprint.moc"
