/*
 * Checks how node files are read from and written to disk, and the cp1252 codec beneath them. The
 * pure conversions, from bytes to titles or editor text, run on tables of rows, while the writers
 * run on files in a temporary folder whose raw bytes are then compared. Further tests pin down the
 * failures: what is refused, with which exception and message, and that a failed write leaves the
 * old file as it was. Tests that touch the disk make their own folder, so none depends on what
 * another left behind.
 */
#include "bytes.h"
#include "common/codec.h"
#include "common/nodefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots as tests, except those ending in _data: such a slot fills the
// table for the slot of the same name, which then runs once for each row.
class TestNodeFile : public QObject {
    Q_OBJECT
private slots:
    void splitItems_data();
    void splitItems();
    void editorText_data();
    void editorText();
    void writeEditorText_data();
    void writeEditorText();
    void writeItems_data();
    void writeItems();
    void sameItemsFromBothWriters();
    void allBytesRoundTrip();
    void unencodableCharactersBecomeQuestionMarks();
    void presence();
    void readMissingFileThrows();
    void readUpToLimit();
    void readWithLimit_data();
    void readWithLimit();
    void readRefusesWhatIsNoFile_data();
    void readRefusesWhatIsNoFile();
    void writeIntoReadOnlyFolderKeepsOldFile();
    void writeCutShortKeepsOldFile();
    void writeIntoMissingFolderThrows();
    void writeReplacesAndKeepsNoTempFiles();
};

// A break ends a title rather than separating two, so text with and without a final break gives
// the same list.
void TestNodeFile::splitItems_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("CR LF after each") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
    QTest::newRow("blank title in the middle") << QByteArray("A\r\n\r\nB") << QStringList{"A", "", "B"};
    // The first break ends "A" and the second ends a blank title. Only the empty rest after the
    // last break is no title, so two items remain, not three.
    QTest::newRow("only the final break is dropped") << QByteArray("A\r\n\r\n") << QStringList{"A", ""};
    QTest::newRow("lone LF") << QByteArray("A\nB") << QStringList{"A", "B"};
    QTest::newRow("lone CR") << QByteArray("A\rB\r") << QStringList{"A", "B"};
    QTest::newRow("LF CR is two breaks") << QByteArray("A\n\rB") << QStringList{"A", "", "B"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("single break") << QByteArray("\r\n") << QStringList{""};
    // The length is passed explicitly because QByteArray would otherwise stop at the first NUL
    // itself, and splitItems would never see one.
    QTest::newRow("NUL ends the text") << QByteArray("A\r\nB\0C\r\nD", 10) << QStringList{"A", "B"};
    QTest::newRow("NUL first") << QByteArray("\0A", 2) << QStringList{};
    // Byte 0x80 is the euro sign in this code page. 0x81 has no character there and comes out as
    // the code point of the same value, so that it can be written back.
    QTest::newRow("code page") << QByteArray("\x80 \xe9\r\n\x81") << QStringList{QString::fromUtf8("€ é"), QString(QChar(0x81))};
}

void TestNodeFile::splitItems()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QCOMPARE(nodefile::splitItems(bytes), items);
}

void TestNodeFile::editorText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF") << QByteArray("A\r\nB") << "A\nB";
    // Unlike splitItems, the editor text keeps the final break, so that saving the text unchanged
    // gives the same bytes again.
    QTest::newRow("trailing break kept") << QByteArray("A\r\n") << "A\n";
    QTest::newRow("lone CR and LF") << QByteArray("A\rB\nC") << "A\nB\nC";
    // The first CR stands alone and the second pairs with the LF, which makes two breaks. Treating
    // every CR and LF singly would give three.
    QTest::newRow("CR CR LF") << QByteArray("A\r\r\nB") << "A\n\nB";
    QTest::newRow("NUL ends the text") << QByteArray("AB\0CD", 5) << "AB";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestNodeFile::editorText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(nodefile::toEditorText(bytes), text);
}

void TestNodeFile::writeEditorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines, no final break") << "A\nB" << QByteArray("A\r\nB");
    QTest::newRow("final break kept") << "A\nB\n" << QByteArray("A\r\nB\r\n");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("blank lines") << "\n\n" << QByteArray("\r\n\r\n");
    QTest::newRow("CR LF not doubled") << "A\r\nB" << QByteArray("A\r\nB");
    // Qt's text classes use U+2029 and U+2028 for paragraph and line ends, so the writer has to
    // take both as breaks instead of turning them into question marks.
    QTest::newRow("document separators") << QString("A") + QChar::ParagraphSeparator + "B" + QChar::LineSeparator + "C"
                                         << QByteArray("A\r\nB\r\nC");
    // The literal is in two parts because "b" is a hex digit and would otherwise be read as part
    // of the \xa0 escape.
    QTest::newRow("non-breaking space survives") << QString("a") + QChar(0xA0) + "b" << QByteArray("a\xa0" "b");
    QTest::newRow("lone CR") << "A\rB\r" << QByteArray("A\r\nB\r\n");
    // A CR joins with a following separator just as it does with LF: "A", CR, U+2029 gives one CR
    // LF, not two.
    QTest::newRow("CR before a separator is one break")
        << QString("A\r") + QChar::ParagraphSeparator + "B\r" + QChar::LineSeparator << QByteArray("A\r\nB\r\n");
    QTest::newRow("LF CR is two breaks") << "A\n\rB" << QByteArray("A\r\n\r\nB");
    QTest::newRow("code page beyond ASCII") << QString::fromUtf8("\u20ac caf\u00e9\n\u0178\t")
                                            << QByteArray("\x80 caf\xe9\r\n\x9f\t");
    // The emoji is two UTF-16 units but gives one question mark, and the lone surrogate U+D800
    // gives one of its own.
    QTest::newRow("outside the code page") << QString::fromUtf8("a\u4e00b\U0001F600c") + QChar(0xD800) + "d"
                                           << QByteArray("a?b?c?d");
}

void TestNodeFile::writeEditorText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0h");
    nodefile::writeText(path, text);
    // The bytes are fetched with the test helper, not with nodefile, so a mistake that reader and
    // writer share cannot cancel itself out.
    QCOMPARE(testfiles::read(path), bytes);
}

void TestNodeFile::writeItems_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two") << QStringList{"A", "B"} << QByteArray("A\r\nB\r\n");
    QTest::newRow("blank item") << QStringList{"A", "", "B"} << QByteArray("A\r\n\r\nB\r\n");
    // No items and one empty item must stay distinct on disk: 0 bytes against a single CR LF.
    // readItems could not tell them apart otherwise.
    QTest::newRow("none gives 0 bytes") << QStringList{} << QByteArray();
    QTest::newRow("one empty") << QStringList{""} << QByteArray("\r\n");
}

void TestNodeFile::writeItems()
{
    QFETCH(QStringList, items);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0i");
    nodefile::writeItems(path, items);
    QCOMPARE(testfiles::read(path), bytes);
    QCOMPARE(nodefile::readItems(path), items);
}

void TestNodeFile::sameItemsFromBothWriters()
{
    QTemporaryDir dir;
    nodefile::writeText(dir.filePath("a"), "A\nB");
    nodefile::writeItems(dir.filePath("b"), {"A", "B"});
    // writeText adds no final break, so "A", CR, LF, "B" makes 4 bytes. writeItems ends each item
    // with a break, which makes 6. Both read back as the same two titles.
    QCOMPARE(testfiles::read(dir.filePath("a")).size(), 4);
    QCOMPARE(testfiles::read(dir.filePath("b")).size(), 6);
    QCOMPARE(nodefile::readItems(dir.filePath("a")), nodefile::readItems(dir.filePath("b")));
}

void TestNodeFile::allBytesRoundTrip()
{
    // Every byte but the ones that end or break lines comes back unchanged.
    QByteArray bytes;
    // Starts at 1 because a NUL would end the text and everything after it would be lost on
    // reading.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes += char(b);
    bytes += "\r\nend";
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0h");
    QVERIFY(testfiles::write(path, bytes));

    // Reads the file and writes it back over itself, the way an unchanged page would be saved.
    nodefile::writeText(path, nodefile::readText(path));
    QCOMPARE(testfiles::read(path), bytes);

    const QStringList items = nodefile::readItems(path);
    QCOMPARE(items.size(), 2);
    nodefile::writeItems(path, items);
    // The source had no break after "end". writeItems adds one, and that is the only difference
    // allowed.
    QCOMPARE(testfiles::read(path), bytes + "\r\n");

    // The codec alone has no special bytes, so here NUL, CR and LF are included: each of the 256
    // values must decode to a character that encodes back to that same value.
    for (int b = 0; b < 256; ++b) {
        const QChar ch = cp1252::toUnicode(uchar(b));
        QVERIFY2(cp1252::canEncode(ch), qPrintable(QString::number(b)));
        QCOMPARE(cp1252::encode(QString(ch)), QByteArray(1, char(b)));
    }
}

void TestNodeFile::unencodableCharactersBecomeQuestionMarks()
{
    const QString text = QString::fromUtf8("a\u0416b\U0001F600c\u20ACd");
    // Starts as true so that the check below proves encode cleared it.
    bool lossless = true;
    QCOMPARE(cp1252::encode(text, &lossless), QByteArray("a?b?c\x80" "d"));
    QVERIFY(!lossless);
    QCOMPARE(cp1252::sanitize(text), QString::fromUtf8("a?b?c\u20ACd"));
    QCOMPARE(cp1252::sanitize(QStringLiteral("plain")), QStringLiteral("plain"));
    QVERIFY(!cp1252::canEncode(QChar(0x80))); // a C1 control the code page gives to the euro sign
}

void TestNodeFile::presence()
{
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("hlp#0h"), "x"));
    QVERIFY(QDir(dir.path()).mkdir("hlp#0i"));
    // QFile::link takes the target first and the link's name second. The target need not exist,
    // which the next line uses to make a dangling link.
    QVERIFY(QFile::link(dir.filePath("hlp#0h"), dir.filePath("link")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));

    QVERIFY(nodefile::isPresent(dir.filePath("hlp#0h")));
    QVERIFY(!nodefile::isPresent(dir.filePath("hlp#0i"))); // a folder is no node
    // Links are followed: what counts is whether a file lies at the end, so the link to a file is
    // present and the dangling one is not.
    QVERIFY(nodefile::isPresent(dir.filePath("link")));
    QVERIFY(!nodefile::isPresent(dir.filePath("dangling")));
    QVERIFY(!nodefile::isPresent(dir.filePath("missing")));
    QVERIFY(!nodefile::isPresent(QString()));
}

void TestNodeFile::readMissingFileThrows()
{
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::readText(dir.filePath("hlp#0h")));
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::readItems(dir.path())); // a folder
}

void TestNodeFile::readUpToLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0h");
    QVERIFY(testfiles::write(path, "12345"));
    // The limit is inclusive: 5 bytes pass a limit of 5 and are refused at 4.
    QCOMPARE(nodefile::readBytes(path, 5), QByteArray("12345"));
    try {
        nodefile::readBytes(path, 4);
        QFAIL("a file beyond the limit was read");
    } catch (const NodeTooLarge &e) {
        QCOMPARE(QString::fromUtf8(e.what()), "The file " + QDir::toNativeSeparators(path) +
                                                   " holds 5 bytes, more than the 4 bytes allowed.");
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::readBytes(dir.filePath("missing"), 4));
}

void TestNodeFile::readWithLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("at the limit") << QByteArray(10, 'a') << true;
    QTest::newRow("one byte more") << QByteArray(11, 'a') << false;
}

void TestNodeFile::readWithLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0h");
    QVERIFY(testfiles::write(path, bytes));
    if (read) {
        QCOMPARE(nodefile::readBytes(path, 10), bytes);
        return;
    }
    try {
        nodefile::readBytes(path, 10);
        QFAIL("a file beyond the limit was read");
    } catch (const StoreError &e) {
        // Going over the limit is caught here as a plain StoreError, so a caller that handles only
        // that type still gets the size in the message.
        QVERIFY2(QString::fromLocal8Bit(e.what()).contains("11 bytes"), e.what());
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::readBytes(dir.filePath("missing"), 10));
}

void TestNodeFile::readRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "fifo" << "Cannot open file %1: not a regular file";
    QTest::newRow("link to /dev/zero") << "zero" << "Cannot open file %1: not a regular file";
    QTest::newRow("folder") << "folder" << "Cannot open file %1: not a regular file";
    // The system's own text for ENOENT is looked up at run time, since its wording depends on the
    // platform and locale. For this row the test creates nothing at the path.
    QTest::newRow("missing") << "missing" << "Cannot open file %1: " + QString::fromLocal8Bit(strerror(ENOENT));
}

// A pipe would hold the read until a writer came, /dev/zero would fill the
// memory: both are refused at once, with and without a limit.
void TestNodeFile::readRefusesWhatIsNoFile()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0i");
    if (what == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (what == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (what == "folder")
        QVERIFY(QDir().mkdir(path));
    const QString expected = reason.arg(QDir::toNativeSeparators(path));
    QElapsedTimer timer;
    timer.start();
    for (const bool limited : {true, false}) {
        try {
            // Only the exception matters, so the result is dropped. Reaching the next line means
            // that something other than a file was read.
            limited ? nodefile::readBytes(path, 1024) : nodefile::readBytes(path);
            QFAIL("read");
        } catch (const NodeTooLarge &) {
            QFAIL("taken for a large file");
        } catch (const StoreError &e) {
            QCOMPARE(QString::fromLocal8Bit(e.what()), expected);
        }
    }
    // Covers both reads together. It catches a refusal that came late, for instance after reading
    // a good part of /dev/zero.
    QVERIFY(timer.elapsed() < 1000);
}

void TestNodeFile::writeIntoReadOnlyFolderKeepsOldFile()
{
    if (geteuid() == 0)
        QSKIP("permissions do not stop root; writeCutShortKeepsOldFile covers the failure");
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0h");
    QVERIFY(testfiles::write(path, "old"));
    // Without write permission on the folder no entry can be created or replaced, though the old
    // file itself may still be writable. A writer that overwrote the file in place would therefore
    // succeed and fail this test.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    bool threw = false;
    try {
        nodefile::writeText(path, "new text");
    } catch (const StoreError &e) {
        threw = true;
        QVERIFY(QString(e.what()).contains("hlp#0h"));
    }
    // Write permission comes back before the checks that follow, because a failing check returns
    // at once and QTemporaryDir could then not delete the contents.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(threw);
    QCOMPARE(testfiles::read(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hlp#0h"});
}

void TestNodeFile::writeCutShortKeepsOldFile()
{
    // A file-size limit makes the write fail half way, as a full disk would,
    // and it binds root too.
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0h");
    QVERIFY(testfiles::write(path, "old"));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default. With the signal ignored, the write that passes the
    // limit fails with EFBIG instead, which the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges. The 3
    // bytes of "old" fit into 16, the 1000 bytes of the new text do not.
    tight.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString message;
    try {
        nodefile::writeText(path, QString(1000, QLatin1Char('x')));
    } catch (const StoreError &e) {
        message = QString::fromLocal8Bit(e.what());
    }
    // The limit holds for the whole process, including a test log written to a file, so it is
    // lifted before any check can report or return.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The report names the file and the system's own reason.
    QVERIFY2(message.contains("hlp#0h"), qPrintable(message));
    QVERIFY2(message.endsWith(": " + QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(message));
    QCOMPARE(testfiles::read(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hlp#0h"});
}

void TestNodeFile::writeIntoMissingFolderThrows()
{
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::writeItems(dir.filePath("gone/hlp#0i"), {"A"}));
    // The writer must not create the missing folder on its way to failing.
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
}

void TestNodeFile::writeReplacesAndKeepsNoTempFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hlp#0#3h");
    // The old text is longer than the new one so that a leftover tail would show: overwriting in
    // place without truncating would leave "newuch longer old text".
    QVERIFY(testfiles::write(path, "a much longer old text"));
    nodefile::writeText(path, "new");
    QCOMPARE(testfiles::read(path), QByteArray("new"));
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hlp#0#3h"});
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestNodeFile)
#include "tst_nodefile.moc"
