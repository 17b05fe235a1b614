/*
 * Checks that the staged help is a complete tree of node files and that their bytes are code page
 * text with CR LF line ends. walkProblems and byteProblems return lists of fault messages, empty
 * for sound input, so one run can report several faults together. Both are tried on small broken
 * fixtures as well as on the folder named by FENNICK_APP_DIR, which initTestCase has to store
 * before the staged tests read it. A last test compares the staged node files with their sources,
 * first by name and then by content.
 */
#include "bytes.h"
#include "common/codec.h"
#include "common/nodefile.h"
#include "common/nodekey.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Node files lying directly in dir. Any letter case counts, so that a name the
// program would never form (it forms lower case only) shows up as unreachable.
QStringList nodeFileNames(const QString &dir)
{
    static const QRegularExpression pattern(QStringLiteral("^hlp#0(#[0-9]+)*[ih]$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // Sorting by name gives two folders with the same names equal lists, which
    // stagedCopiesMatchSources needs when it compares them whole.
    const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : entries)
        if (pattern.match(name).hasMatch())
            names << name;
    return names;
}

// Walks the help in dir from its root the way the viewer opens titles (index
// file first, then final file) and lists everything a reader would trip over:
// titles that lead nowhere, blank titles, empty indexes and pages, and node
// files that no title reaches.
QStringList walkProblems(const QString &dir)
{
    using namespace nodekey;
    const QString folder = dir + QLatin1Char('/');
    QStringList problems;
    // Without a root index nothing can be walked, so this is the only fault returned, even if
    // other node files such as hlp#0h lie there.
    if (!nodefile::isPresent(folder + RootKey + IndexSuffix))
        return {QStringLiteral("no root index %1%2").arg(RootKey, IndexSuffix)};

    QStringList reached;
    // Keys that have an index wait here until their titles are read. A child key is one part
    // longer than its parent (hlp#0, hlp#0#2, hlp#0#2#1), so no key comes up twice and the walk
    // ends.
    QStringList pending{RootKey};
    while (!pending.isEmpty()) {
        const QString key = pending.takeFirst();
        const QString file = key + IndexSuffix;
        // Noted before the read, so an index that cannot be read is reported for its error and not
        // again as unreachable. The nodes below it are then not visited and do show up as
        // unreachable.
        reached << file;
        QStringList titles;
        try {
            titles = nodefile::readItems(folder + file);
        } catch (const StoreError &e) {
            problems << QString::fromLocal8Bit(e.what());
            continue;
        }
        if (titles.isEmpty())
            problems << file + QStringLiteral(": index without titles");
        for (int n = 1; n <= titles.size(); ++n) {
            const QString &title = titles.at(n - 1);
            const QString child = childKey(key, n);
            if (title.trimmed().isEmpty())
                problems << QStringLiteral("%1: title %2 is blank").arg(file).arg(n);
            // The index wins over a final file of the same key. Such a final file is not added to
            // reached, so the check after the walk lists it.
            if (nodefile::isPresent(folder + child + IndexSuffix)) {
                pending << child;
            } else if (nodefile::isPresent(folder + child + FinalSuffix)) {
                reached << child + FinalSuffix;
                try {
                    if (nodefile::readText(folder + child + FinalSuffix).trimmed().isEmpty())
                        problems << child + FinalSuffix + QStringLiteral(": blank page");
                } catch (const StoreError &e) {
                    problems << QString::fromLocal8Bit(e.what());
                }
            } else {
                problems << QStringLiteral("%1: title %2 \"%3\" leads to no node file").arg(file).arg(n).arg(title);
            }
        }
    }
    // The lookup is exact, letter case included, so HLP#0#1H does not pass for the reached
    // hlp#0#1h.
    for (const QString &name : nodeFileNames(dir))
        if (!reached.contains(name))
            problems << name + QStringLiteral(": unreachable from the root");
    return problems;
}

// Faults in a node file's bytes: line breaks other than CR LF, and bytes that
// do not decode to a printable character of the code page (NUL, tabs and other
// controls, and the five unassigned positions, which decode to C1 controls).
QStringList byteProblems(const QByteArray &bytes)
{
    QStringList problems;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r') {
            // The bounds test comes first because a CR may be the last byte. Stepping over the LF
            // keeps it from being reported as lone: in A CR LF B, i goes from 1 to 2 here and on
            // to 3 in the loop.
            if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            else
                problems << QStringLiteral("lone CR at offset %1").arg(i);
        } else if (c == '\n') {
            problems << QStringLiteral("lone LF at offset %1").arg(i);
        } else if (cp1252::toUnicode(static_cast<unsigned char>(c)).category() == QChar::Other_Control) {
            problems << QStringLiteral("control byte 0x%1 at offset %2")
                            .arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'))
                            .arg(i);
        }
    }
    return problems;
}

using Files = QMap<QString, QByteArray>;

bool writeFixture(const QString &dir, const Files &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!testfiles::write(dir + QLatin1Char('/') + it.key(), it.value()))
            return false;
    return true;
}

} // namespace

class TestOwnHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void walkFindsFaults_data();
    void walkFindsFaults();
    void byteCheckFindsFaults_data();
    void byteCheckFindsFaults();
    void stagedHelpIsWholeTree();
    void stagedFilesAreCrLfCodePageText_data();
    void stagedFilesAreCrLfCodePageText();
    void stagedCopiesMatchSources();

private:
    QString appDir;
};

void TestOwnHelp::initTestCase()
{
    // An unset variable gives an empty string, and QDir takes an empty path for the current
    // directory, so the test for emptiness must come before exists(). A failure in this function
    // keeps the other tests from running.
    appDir = qEnvironmentVariable("FENNICK_APP_DIR");
    QVERIFY2(!appDir.isEmpty(), "FENNICK_APP_DIR is not set");
    QVERIFY2(QDir(appDir).exists(), qPrintable(appDir));
    // The Help command opens the root's titles; a help without them is no help.
    QVERIFY2(nodefile::isPresent(appDir + QStringLiteral("/hlp#0i")), "no staged hlp#0i");
}

// The checks below are only worth something if they fail on a broken help.
void TestOwnHelp::walkFindsFaults_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("expected");

    // The line break after B starts no third title; if readItems returned one, the walk would
    // report it.
    QTest::newRow("sound tree") << Files{{"hlp#0i", "A\r\nB\r\n"},
                                         {"hlp#0#1h", "page"},
                                         {"hlp#0#2i", "C"},
                                         {"hlp#0#2#1h", "deep page"}}
                                << QStringList{};
    QTest::newRow("no root index") << Files{{"hlp#0h", "page"}} << QStringList{"no root index hlp#0i"};
    QTest::newRow("title without node")
        << Files{{"hlp#0i", "A\r\nB"}, {"hlp#0#1h", "page"}}
        << QStringList{"hlp#0i: title 2 \"B\" leads to no node file"};
    QTest::newRow("deep title without node")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1i", "X\r\nY\r\n"}, {"hlp#0#1#1h", "page"}}
        << QStringList{"hlp#0#1i: title 2 \"Y\" leads to no node file"};
    QTest::newRow("file beyond the titles")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1h", "page"}, {"hlp#0#2h", "orphan"}, {"hlp#0#2#1h", "orphan"}}
        << QStringList{"hlp#0#2#1h: unreachable from the root", "hlp#0#2h: unreachable from the root"};
    QTest::newRow("final file hidden by index")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1i", "B"}, {"hlp#0#1h", "shadowed"}, {"hlp#0#1#1h", "page"}}
        << QStringList{"hlp#0#1h: unreachable from the root"};
    // hlp#0#1h and HLP#0#1H must be two files here, which takes a file system that tells letter
    // case apart.
    QTest::newRow("name no title forms")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1h", "page"}, {"hlp#0#01h", "zero"}, {"HLP#0#1H", "upper"}}
        << QStringList{"HLP#0#1H: unreachable from the root", "hlp#0#01h: unreachable from the root"};
    QTest::newRow("blank title, empty index, blank page")
        << Files{{"hlp#0i", "A\r\n \r\nC"}, {"hlp#0#1i", ""}, {"hlp#0#2h", "page"}, {"hlp#0#3h", "\r\n  "}}
        << QStringList{"hlp#0#1i: index without titles", "hlp#0i: title 2 is blank", "hlp#0#3h: blank page"};
}

void TestOwnHelp::walkFindsFaults()
{
    // The alias Files is needed here: the comma in QMap<QString, QByteArray> would split the
    // macro's argument in two.
    QFETCH(Files, files);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir.path(), files));

    QStringList problems = walkProblems(dir.path());
    // The walk reports level by level, which need not be the order in the table, so both sides are
    // sorted. In the last row the blank title of hlp#0i is found before the empty hlp#0#1i, though
    // the table lists it second.
    problems.sort();
    expected.sort();
    QCOMPARE(problems, expected);
}

void TestOwnHelp::byteCheckFindsFaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("CR LF text") << QByteArray("A\r\n\r\nB\r\n") << QStringList{};
    // These bytes from 0x80 to 0x96 are printable in the code page, though Latin-1 has controls
    // there.
    QTest::newRow("code page letters") << QByteArray("\xe9 \x80 \x93q\x94 \x96 \x85") << QStringList{};
    QTest::newRow("lone LF") << QByteArray("A\nB") << QStringList{"lone LF at offset 1"};
    QTest::newRow("lone CR") << QByteArray("A\rB") << QStringList{"lone CR at offset 1"};
    QTest::newRow("CR at the end") << QByteArray("A\r") << QStringList{"lone CR at offset 1"};
    QTest::newRow("LF CR") << QByteArray("A\n\rB") << QStringList{"lone LF at offset 1", "lone CR at offset 2"};
    // The length is given because the constructor would otherwise stop at the NUL and hold only
    // the A.
    QTest::newRow("NUL") << QByteArray("A\0B", 3) << QStringList{"control byte 0x00 at offset 1"};
    QTest::newRow("tab") << QByteArray("A\tB") << QStringList{"control byte 0x09 at offset 1"};
    QTest::newRow("unassigned byte") << QByteArray("A\x81") << QStringList{"control byte 0x81 at offset 1"};
}

void TestOwnHelp::byteCheckFindsFaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QCOMPARE(byteProblems(bytes), expected);
}

void TestOwnHelp::stagedHelpIsWholeTree()
{
    const QStringList problems = walkProblems(appDir);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestOwnHelp::stagedFilesAreCrLfCodePageText_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = nodeFileNames(appDir);
    // The rows come from the folder itself, so without node files there would be nothing to check;
    // that has to fail here.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestOwnHelp::stagedFilesAreCrLfCodePageText()
{
    QFETCH(QString, name);
    const QByteArray bytes = nodefile::readBytes(appDir + QLatin1Char('/') + name);
    const QStringList problems = byteProblems(bytes);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestOwnHelp::stagedCopiesMatchSources()
{
    const QString sourceDir = QStringLiteral(FENNICK_HELP_SOURCE_DIR);
    const QStringList names = nodeFileNames(sourceDir);
    QVERIFY(!names.isEmpty());
    // Comparing whole lists catches a staged file that has no source as well as a source that was
    // not staged. The check for an empty list comes first, since two empty lists would compare
    // equal.
    QCOMPARE(nodeFileNames(appDir), names);
    for (const QString &name : names) {
        const QByteArray source = nodefile::readBytes(sourceDir + QLatin1Char('/') + name);
        const QByteArray staged = nodefile::readBytes(appDir + QLatin1Char('/') + name);
        QVERIFY2(staged == source, qPrintable(name));
    }
}

// No window is needed, so the tests run on a QCoreApplication, without a display.
QTEST_GUILESS_MAIN(TestOwnHelp)
#include "tst_ownhelp.moc"
