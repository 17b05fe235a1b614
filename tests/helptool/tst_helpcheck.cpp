/*
 * Runs helpcheck::check on small help trees, each written into the folders of its own AppFixture,
 * and compares the returned lines, status and summary with literal expectations. The functions
 * ending in _data supply rows of node files, batches or arguments, and the test of the same name
 * builds the folder from a row before it calls the check. Files, times, permissions and locks must
 * therefore be in place first, since the check judges what it finds on disk. A few tests start the
 * real batchrun and helptool from the folder named by FENNICK_APP_DIR, and so need that variable
 * and the built programs. Where the folder must stay untouched, snapshots from before and after
 * the check are compared.
 */
#include "fixture.h"
#include "helptool/helpcheck.h"
#include "helptool/helptree.h"
#include "readercases.h"
#include "common/renbatch.h"

#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::Files;

// Qt Test finds the tests through the private slots, and calls the slot with _data once to get the
// rows of its partner. The test function then runs anew for each row with a fixture of its own, so
// no row can lean on what another left on disk.
class TestHelpCheck : public QObject {
    Q_OBJECT
private slots:
    void problems_data();
    void problems();
    void readerRule_data();
    void readerRule();
    void pipeIsNoNodeFile();
    void unreadableFile();
    void viewerCopy_data();
    void viewerCopy();
    void handedOnProjectIsNotCompared();
    void appFolderHasNoViewerCopyCheck();
    void failedBatchIsReported();
    void batchReport_data();
    void batchReport();
    void runningBatch();
    void runningBatchHidesTheHalfRenumberedTree();
    void interruptedBatch_data();
    void interruptedBatch();
    void folderThatCannotBeRead_data();
    void folderThatCannotBeRead();
    void program_data();
    void program();
};

void TestHelpCheck::problems_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("expected");

    const QByteArray page = "Some text";
    // A leads to a page, B to an index whose one title leads to a page a level down. The line end
    // after B opens no third title; if it did, hlp#0#3 would be reported.
    QTest::newRow("clean three levels")
        << Files{{"hlp#0i", "A\r\nB\r\n"}, {"hlp#0#1h", page}, {"hlp#0#2i", "C"}, {"hlp#0#2#1h", page}}
        << QStringList{};
    QTest::newRow("root is a final page") << Files{{"hlp#0h", page}} << QStringList{};
    // A node file of no bytes still exists, so its title is not missing. An empty index has no
    // titles at all, unlike one holding only a tab, which has one blank title.
    QTest::newRow("empty page and empty index are no problem")
        << Files{{"hlp#0i", "A\r\nB"}, {"hlp#0#1h", ""}, {"hlp#0#2i", ""}} << QStringList{};
    // The readme is no node file and gets no line of its own, neither as an orphan nor otherwise.
    QTest::newRow("no root") << Files{{"readme", "x"}}
                             << QStringList{"hlp#0: no root node file (hlp#0i or hlp#0h); the viewer reports \"HELP "
                                            "NOT FOUND\""};
    QTest::newRow("title without node file")
        << Files{{"hlp#0i", "A\r\nB <b>\xe9"}, {"hlp#0#1h", page}}
        << QStringList{"hlp#0#2: the title \"B <b>\u00e9\" has no node file; the reader sees \"Topic not found\""};
    // Compared as text, hlp#0#11 would come before hlp#0#9. The expected order holds only if the
    // parts of a key are compared as numbers.
    QTest::newRow("missing nodes listed in tree order, numbers by value")
        << Files{{"hlp#0i", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11"},
                 {"hlp#0#1i", "x"}, {"hlp#0#1#1h", page}, {"hlp#0#2h", page}, {"hlp#0#3h", page},
                 {"hlp#0#4h", page}, {"hlp#0#5h", page}, {"hlp#0#6h", page}, {"hlp#0#7h", page},
                 {"hlp#0#8h", page}, {"hlp#0#10h", page}}
        << QStringList{"hlp#0#9: the title \"9\" has no node file; the reader sees \"Topic not found\"",
                       "hlp#0#11: the title \"11\" has no node file; the reader sees \"Topic not found\""};
    // The files are gathered under the topmost key that no title reaches. The index hlp#0#2i has
    // one title, so hlp#0#2#2h and the page below it share one line. hlp#0#3i is itself beyond the
    // two titles of the root, so its own title D does not make hlp#0#3#1h reached.
    QTest::newRow("orphans grouped by subtree")
        << Files{{"hlp#0i", "A\r\nB"}, {"hlp#0#1h", page}, {"hlp#0#1#1h", page}, {"hlp#0#2i", "C"},
                 {"hlp#0#2#1h", page}, {"hlp#0#2#2h", page}, {"hlp#0#2#2#1h", page}, {"hlp#0#3i", "D"},
                 {"hlp#0#3#1h", page}, {"hlp#0#10h", page}}
        << QStringList{"hlp#0#1: 1 node file that no title reaches: hlp#0#1#1h",
                       "hlp#0#2#2: 2 node files that no title reaches: hlp#0#2#2h, hlp#0#2#2#1h",
                       "hlp#0#3: 2 node files that no title reaches: hlp#0#3i, hlp#0#3#1h",
                       "hlp#0#10: 1 node file that no title reaches: hlp#0#10h"};
    // Needs a file system that tells letter case apart, as hlp#0#1h and HLP#0#1H must exist side
    // by side. A leading zero or capitals make an orphan; hlp#0#1#h and hlp#0#1x do not have the
    // form of a node file and get no line.
    QTest::newRow("names the programs never form are orphans")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1h", page}, {"HLP#0#1H", page}, {"hlp#0#01h", page},
                 {"hlp#0#1#h", page}, {"hlp#0#1x", page}}
        << QStringList{"hlp#0#01: 1 node file that no title reaches: hlp#0#01h",
                       "hlp#0#1: 1 node file that no title reaches: HLP#0#1H"};
    // As the index wins, its title B is followed and hlp#0#1#1h counts as reached. Only the clash
    // itself is reported.
    QTest::newRow("index and final file of one key")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1i", "B"}, {"hlp#0#1h", page}, {"hlp#0#1#1h", page}}
        << QStringList{"hlp#0#1: both hlp#0#1i and hlp#0#1h exist; the index is shown and hlp#0#1h never is"};
    // A blank title keeps its place in the count: the pages 2 and 3 are reached by the blank
    // lines, and D is still title 4. Without that, the later pages would be taken for orphans.
    QTest::newRow("blank titles, one line per index")
        << Files{{"hlp#0i", "A\r\n \r\n\r\nD\r\n"}, {"hlp#0#1i", "\t"}, {"hlp#0#1#1h", page}, {"hlp#0#2h", page},
                 {"hlp#0#3h", page}, {"hlp#0#4h", page}}
        << QStringList{"hlp#0: blank titles at lines 2, 3 of hlp#0i", "hlp#0#1: a blank title at line 1 of hlp#0#1i"};
    // Within the byte limit, but one line the viewer will not lay out.
    QTest::newRow("page of one line at the viewer's byte limit")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1h", QByteArray(1024 * 1024, 'x')}}
        << QStringList{"hlp#0#1: The file PROJ/hlp#0#1h holds a line of 1048576 characters; the viewer shows lines of up "
                       "to 65536."};
    // One byte more than in the row before, 1048577 against 1048576, and the reason changes from
    // the length of the line to the size of the file.
    QTest::newRow("page beyond the viewer's limit")
        << Files{{"hlp#0i", "A\r\nB"}, {"hlp#0#1h", QByteArray(1024 * 1024 + 1, 'x')}, {"hlp#0#2h", page}}
        << QStringList{"hlp#0#1: The file PROJ/hlp#0#1h holds 1048577 bytes; the viewer shows topics of up to 1048576 "
                       "bytes."};
    // Its titles cannot be read, so the files below it are not called orphans.
    QTest::newRow("index beyond the viewer's limit")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1i", QByteArray(8 * 1024 * 1024 + 1, 'x')}, {"hlp#0#1#1h", page}}
        << QStringList{"hlp#0#1: The file PROJ/hlp#0#1i holds 8388609 bytes; the viewer shows topics of up to 8388608 "
                       "bytes."};
    // The title B alone would be fine, but one title that is too long refuses the whole index. The
    // page below it is then not called an orphan.
    QTest::newRow("index with a title longer than the viewer shows")
        << Files{{"hlp#0i", "A"}, {"hlp#0#1i", "B\r\n" + QByteArray(2000, 'x')}, {"hlp#0#1#1h", page}}
        << QStringList{"hlp#0#1: The file PROJ/hlp#0#1i holds a title of 2000 characters; the viewer shows titles of up "
                       "to 1024."};
    // The kinds of problem are mixed by key, not listed kind after kind: what lies below hlp#0#1
    // comes before hlp#0#3. The blank title 2 has its page, so it gives the line about the blank
    // and no other.
    QTest::newRow("everything at once, in tree order")
        << Files{{"hlp#0i", "A\r\n\r\nC"}, {"hlp#0#1i", "X"}, {"hlp#0#1h", page}, {"hlp#0#1#2h", page},
                 {"hlp#0#2h", page}, {"hlp#0#4h", page}}
        << QStringList{"hlp#0: a blank title at line 2 of hlp#0i",
                       "hlp#0#1: both hlp#0#1i and hlp#0#1h exist; the index is shown and hlp#0#1h never is",
                       "hlp#0#1#1: the title \"X\" has no node file; the reader sees \"Topic not found\"",
                       "hlp#0#1#2: 1 node file that no title reaches: hlp#0#1#2h",
                       "hlp#0#3: the title \"C\" has no node file; the reader sees \"Topic not found\"",
                       "hlp#0#4: 1 node file that no title reaches: hlp#0#4h"};
}

// Holds the check to three things for each tree: the lines in their order, the status that follows
// from them, and a summary that agrees with both.
void TestHelpCheck::problems()
{
    QFETCH(Files, files);
    QFETCH(QStringList, expected);
    AppFixture fx;
    QVERIFY(fx.writeNodes(files, fx.project));
    // Taken after the nodes are written and before the check, over the whole app folder and not
    // just the project, so that a file left beside ren.bat would show too.
    const Files before = testfiles::snapshot(fx.app);

    const helpcheck::Result r = helpcheck::check(fx.project);
    // A file the viewer refuses is named by its path, as the viewer names it.
    for (QString &line : expected)
        line.replace(QLatin1String("PROJ/"), fx.project);
    QCOMPARE(r.lines, expected);
    // One line is enough for Problems; there is no status for lesser findings in these rows.
    QCOMPARE(r.status, expected.isEmpty() ? helpcheck::Clean : helpcheck::Problems);
    // The count in the summary is the number of lines, so a group of orphans counts once. The
    // pattern stops before the plural, so it fits both "1 problem" and "2 problems".
    if (expected.isEmpty())
        QVERIFY2(r.summary.endsWith(QLatin1String("checked: no problems.")), qPrintable(r.summary));
    else
        QVERIFY2(r.summary.contains(QStringLiteral("%1 problem").arg(expected.size())), qPrintable(r.summary));
    QVERIFY(testfiles::snapshot(fx.app) == before);
}

// Every node the viewer refuses is reported with the viewer's reason (the
// file named by its path), and makes the check fail; a node
// just inside every limit is no problem.
void TestHelpCheck::readerRule_data()
{
    // The rows come from readercases.h and must supply the columns suffix, bytes and reason, which
    // the test fetches by name.
    readercases::addRows();
}

// The file under test is the node of the root's only title, hlp#0#1, with the suffix of the row.
void TestHelpCheck::readerRule()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    // Empty means that the viewer shows the file. Otherwise it is the viewer's message, with a
    // place for the path that is filled in below.
    QFETCH(QString, reason);
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0i", "Under test\r\n"}, {"hlp#0#1" + suffix, bytes}}, fx.project));

    const helpcheck::Result r = helpcheck::check(fx.project);
    // Titles of an index that is shown lead to no node files: lines of their own keys.
    QStringList own;
    // The colon and blank after the key matter: hlp#0#1#1: belongs to a title inside the index and
    // must not be counted as a line about the index itself.
    for (const QString &line : r.lines)
        if (line.startsWith(QLatin1String("hlp#0#1: ")))
            own << line;
    // The status is compared for pages only. An index that is accepted may hold titles without
    // node files here, which rightly makes the status Problems.
    if (reason.isEmpty()) {
        QCOMPARE(own, QStringList{});
        if (suffix == QLatin1String("h"))
            QCOMPARE(r.status, helpcheck::Clean);
    } else {
        QCOMPARE(own, QStringList{"hlp#0#1: " + reason.arg(QDir::toNativeSeparators(fx.project + "hlp#0#1" + suffix))});
        QCOMPARE(r.lines, own); // nothing below a refused index is judged
        QCOMPARE(r.status, helpcheck::Problems);
    }
}

// The viewer takes a pipe for no node at all; opening one must not hang.
void TestHelpCheck::pipeIsNoNodeFile()
{
    AppFixture fx;
    // B has a real page, and a pipe with the name of an index is put beside it. If the pipe
    // counted as a node, the check would report that both files exist.
    QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nB"}, {"hlp#0#2h", "x"}}, fx.project));
    QCOMPARE(::mkfifo(QFile::encodeName(fx.project + "hlp#0#1h").constData(), 0644), 0);
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // check that opened one would never return.
    QCOMPARE(::mkfifo(QFile::encodeName(fx.project + "hlp#0#2i").constData(), 0644), 0);
    const helpcheck::Result r = helpcheck::check(fx.project);
    // The pipe at hlp#0#1h leaves its title without a node file. Neither pipe is listed as an
    // orphan.
    QCOMPARE(r.lines,
             QStringList{"hlp#0#1: the title \"A\" has no node file; the reader sees \"Topic not found\""});
}

// A file that opens but cannot be read: /proc/self/mem fails at offset 0,
// even for root, who may open anything.
void TestHelpCheck::unreadableFile()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0i", "A"}}, fx.project));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), fx.project + "hlp#0#1h"));
    const helpcheck::Result r = helpcheck::check(fx.project);
    QCOMPARE(r.status, helpcheck::Problems);
    // The file exists, so it must not be reported a second time as a title without node file.
    QCOMPARE(r.lines.size(), 1);
    // Only the start is compared, since the text after the colon gives the cause of the failed
    // read.
    QVERIFY2(r.lines.first().startsWith("hlp#0#1: Cannot read file " + fx.project + "hlp#0#1h: "),
             qPrintable(r.lines.first()));
}

// ageSeconds says how much older the copy is than the app folder's program, so -60 makes it a
// minute newer. A row that is not present must keep runnable true and extraBytes 0, as the test
// would otherwise set permissions on a file that is gone or write it again.
void TestHelpCheck::viewerCopy_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("runnable");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("as new as the app folder's") << true << true << 0 << 0 << QString();
    QTest::newRow("newer, same size") << true << true << -60 << 0 << QString();
    QTest::newRow("missing") << false << true << 0 << 0
                             << "quorvel2: no viewer copy in the folder; the help cannot be opened on its own";
    QTest::newRow("not runnable") << true << false << 0 << 0
                                  << "quorvel2: the viewer copy may not be run (its run permission is not set)";
    QTest::newRow("older") << true << true << 60 << 0 << "quorvel2: the viewer copy is older than the app folder's";
    // Both have the same time, so the size alone must give the line: 4096 + 10 = 4106 bytes.
    QTest::newRow("other size") << true << true << 0 << 10
                                << "quorvel2: the viewer copy differs from the app folder's (4106 bytes, the app "
                                   "folder's 4096 bytes)";
}

void TestHelpCheck::viewerCopy()
{
    QFETCH(bool, present);
    QFETCH(bool, runnable);
    QFETCH(int, ageSeconds);
    QFETCH(int, extraBytes);
    QFETCH(QString, expected);
    AppFixture fx;
    // A root that is a final page has no titles to follow, so whatever line appears is about the
    // viewer copy.
    QVERIFY(fx.writeNodes({{"hlp#0h", "x"}}, fx.project));
    const QString copy = fx.project + "quorvel2";
    const QDateTime appTime = QFileInfo(fx.app + "quorvel2").lastModified();
    if (!present)
        QVERIFY(QFile::remove(copy));
    // Rewriting the copy is done before its permissions and its time are set, as the later steps
    // must act on the file in its final form.
    if (extraBytes)
        QVERIFY(fx.writeProgram(copy, QByteArray(4096 + extraBytes, 'v')));
    if (!runnable)
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    // Comes last because writing the file gives it a new modification time. With ageSeconds 60 the
    // copy is dated 60 seconds before the app folder's program.
    if (present)
        QVERIFY(fx.setTime(copy, appTime.addSecs(-ageSeconds)));

    const helpcheck::Result r = helpcheck::check(fx.project);
    if (expected.isEmpty()) {
        QCOMPARE(r.lines, QStringList{});
        QCOMPARE(r.status, helpcheck::Clean);
    } else {
        QCOMPARE(r.lines.size(), 1);
        QVERIFY2(r.lines.first().startsWith(expected), qPrintable(r.lines.first()));
        QCOMPARE(r.status, helpcheck::Problems);
    }
}

// A project folder copied elsewhere has no app folder to compare with; it
// still needs its viewer.
void TestHelpCheck::handedOnProjectIsNotCompared()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0h", "x"}}, fx.project));
    // The app folder is known by its ren.pif. Without it the parent folder no longer counts as
    // one, although its quorvel2 is still there.
    QVERIFY(QFile::remove(fx.app + "ren.pif"));
    // A year's age would give the line about an older copy if the two were still compared.
    QVERIFY(fx.setTime(fx.project + "quorvel2", QDateTime::currentDateTime().addYears(-1)));
    QCOMPARE(helpcheck::check(fx.project).lines, QStringList{});
    QVERIFY(QFile::remove(fx.project + "quorvel2"));
    QCOMPARE(helpcheck::check(fx.project).lines,
             QStringList{"quorvel2: no viewer copy in the folder; the help cannot be opened on its own"});
}

// The help lies in the app folder itself, whose quorvel2 is the program that copies are compared
// with, so there is nothing to hold it to.
void TestHelpCheck::appFolderHasNoViewerCopyCheck()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0i", "A"}, {"hlp#0#1h", "x"}}, fx.app));
    const helpcheck::Result r = helpcheck::check(fx.app);
    QCOMPARE(r.lines, QStringList{});
    QCOMPARE(r.status, helpcheck::Clean);
}

// A Delete Item whose batch stopped halfway, run by the real interpreter: the
// second rename finds its target name taken by a folder and fails.
void TestHelpCheck::failedBatchIsReported()
{
    // Stops with the path in the message if the program was not built or the variable is not set,
    // rather than failing later in a less clear way.
    const QString batchrun = qEnvironmentVariable("FENNICK_APP_DIR") + QStringLiteral("/batchrun");
    QVERIFY2(QFileInfo(batchrun).isExecutable(), qPrintable(batchrun));
    AppFixture fx;
    // Titles A B C D; B deleted: the index already says A C D.
    QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nC\r\nD\r\n"}, {"hlp#0#1h", "a"}, {"hlp#0#2h", "b"},
                           {"hlp#0#3i", "C1"}, {"hlp#0#3#1h", "c1"}, {"hlp#0#4h", "d"}},
                          fx.project));
    // The folder has the very name that page 4 is to be given, so the last line of the batch
    // cannot rename hlp#0#4h.
    QVERIFY(QDir().mkdir(fx.project + "hlp#0#3h"));
    const QString p = fx.project;
    // The lines go upwards: 2 is deleted, 3 becomes 2, then 4 becomes 3. Each rename needs the
    // name that the line before it has freed.
    const QByteArray bat = ("del " + p + "hlp#0#2*\r\nren " + p + "hlp#0#3* hlp#0#2*\r\nren " + p +
                            "hlp#0#4* hlp#0#3*\r\n")
                               .toUtf8();
    QVERIFY(testfiles::write(fx.app + "ren.bat", bat));
    QProcess run;
    // The interpreter writes its report to the second path. It must be ren.log beside ren.bat,
    // where the check looks for it.
    run.start(batchrun, {fx.app + "ren.bat", fx.app + "ren.log"});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 1);

    const helpcheck::Result r = helpcheck::check(fx.project);
    // The interpreter's report, kept beside the batch, comes first.
    QCOMPARE(r.lines, (QStringList{"ren.log: the last renumbering batch for this project failed (1 of 3 lines); its "
                                   "node files may not match the titles: see " + fx.app + "ren.log",
                                   "hlp#0#3: the title \"D\" has no node file; the reader sees \"Topic not found\"",
                                   "hlp#0#4: 1 node file that no title reaches: hlp#0#4h"}));
    QCOMPARE(r.status, helpcheck::Problems);
}

// The report of the last batch (ren.log beside ren.bat) counts for the
// project whose folder the batch's lines name.
void TestHelpCheck::batchReport_data()
{
    // An empty expected means that the report gives no line. Otherwise it is the part in brackets,
    // which carries the counts from the first line of the report.
    QTest::addColumn<QString>("project");
    QTest::addColumn<QByteArray>("batch");  // PROJECT: the project's folder, OTHER: another
    QTest::addColumn<QByteArray>("report"); // empty: none
    QTest::addColumn<QString>("expected");

    const QByteArray lines = "del PROJECThlp#0#2*\r\nren PROJECThlp#0#3* hlp#0#2*\r\n";
    const QByteArray failed = "result: 1 of 2 lines failed\nline 2: cannot rename\n";
    QTest::newRow("failed, this project") << "proj" << lines << failed << "(1 of 2 lines)";
    QTest::newRow("failed, blank in the name, quoted")
        << "my proj" << QByteArray("del \"PROJECThlp#0#2*\"\r\nren \"PROJECThlp#0#3*\" hlp#0#2*\r\n") << failed
        << "(1 of 2 lines)";
    // This report has no counts to quote, so the message gives the cause in their place.
    QTest::newRow("batch not read") << "proj" << lines << QByteArray("result: not read\n")
                                    << "(the batch could not be read)";
    // The same failure, but the batch names only the folder of another project, so it says nothing
    // about this one.
    QTest::newRow("failed, another project") << "proj" << QByteArray("del OTHERhlp#0#2*\r\n") << failed << "";
    // A lone CR ends a line as the interpreter reads it: the second line is
    // this project's.
    QTest::newRow("failed, lines ended by a lone CR")
        << "proj" << QByteArray("del OTHERhlp#0#2*\rdel PROJECThlp#0#3*\r") << failed << "(1 of 2 lines)";
    QTest::newRow("succeeded") << "proj" << lines << QByteArray("result: 0 of 2 lines failed\n") << "";
    QTest::newRow("no report") << "proj" << lines << QByteArray() << "";
    // A report that does not have the known form is passed over, not taken for a failure.
    QTest::newRow("something else") << "proj" << lines << QByteArray("hello\n") << "";
}

void TestHelpCheck::batchReport()
{
    QFETCH(QString, project);
    QFETCH(QByteArray, batch);
    QFETCH(QByteArray, report);
    QFETCH(QString, expected);
    AppFixture fx;
    // The project folder is made here instead of using the fixture's, because one row needs a name
    // with a blank. It ends in a slash, as the batch lines put the file name straight after it.
    const QString dir = fx.app + project + "/";
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QDir().mkpath(fx.app + "other"));
    // The copy has the 4096 bytes of the app folder's program and is written later, so no line
    // about the viewer mixes with that of the report.
    QVERIFY(fx.writeProgram(dir + "quorvel2", QByteArray(4096, 'v')));
    QVERIFY(fx.writeNodes({{"hlp#0h", "x"}}, dir));
    batch.replace("PROJECT", dir.toUtf8());
    batch.replace("OTHER", (fx.app + "other/").toUtf8());
    QVERIFY(testfiles::write(fx.app + "ren.bat", batch));
    // An empty report means that there is no ren.log at all, which is not the same as an empty
    // file.
    if (!report.isEmpty())
        QVERIFY(testfiles::write(fx.app + "ren.log", report));
    const Files before = testfiles::snapshot(fx.app);
    const helpcheck::Result r = helpcheck::check(dir);
    QVERIFY(testfiles::snapshot(fx.app) == before);
    if (expected.isEmpty()) {
        QCOMPARE(r.lines, QStringList{});
        return;
    }
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.first(), QStringLiteral("ren.log: the last renumbering batch for this project failed %1; its "
                                             "node files may not match the titles: see %2ren.log")
                                  .arg(expected, fx.app));
}

// These are cases where the check cannot begin, as opposed to a folder that it reads and finds
// problems in.
void TestHelpCheck::folderThatCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "gone" << "There is no folder";
    QTest::newRow("a file") << "file" << "is not a folder";
}

void TestHelpCheck::folderThatCannotBeRead()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    AppFixture fx;
    QVERIFY(testfiles::write(fx.app + "file", "x"));
    const helpcheck::Result r = helpcheck::check(fx.app + name);
    QCOMPARE(r.status, helpcheck::Unreadable);
    // The reason stands in the summary and not among the lines, which hold only problems of a
    // help. The program prints it on standard error and exits with 2.
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.summary.contains(expected), qPrintable(r.summary));
}

// The staged program: its lines on standard output, its exit status.
void TestHelpCheck::program_data()
{
    // The text in out is compared whole if it ends with a line break, and as a beginning if not.
    // Empty means that nothing may be printed. For err, a text that is not empty is always a
    // beginning.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // The three files counted are the index and the two pages. The row with the problem lacks one
    // page, so it counts two.
    QTest::newRow("clean") << QStringList{"check", "PROJECT"} << 0 << "3 node files checked: no problems.\n"
                           << "";
    // The folder is given with a slash at its end here and without one in the row before; both
    // must work.
    QTest::newRow("problem") << QStringList{"check", "PROJECT/"} << 1
                             << "hlp#0#2: the title \"Zwölf – €\" has no node file; the reader sees \"Topic not "
                                "found\"\n2 node files checked: 1 problem.\n"
                             << "";
    QTest::newRow("no folder") << QStringList{"check", "PROJECT/nowhere"} << 2 << "" << "helptool: There is no folder";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage:" << "";
    QTest::newRow("no command") << QStringList{} << 2 << "" << "Usage:";
    QTest::newRow("unknown command") << QStringList{"verify", "PROJECT"} << 2 << "" << "Usage:";
}

void TestHelpCheck::program()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    AppFixture fx;
    // The tree depends on the name of the row, so renaming "clean" in the table changes what is
    // tested.
    const bool clean = QByteArray(QTest::currentDataTag()) == "clean";
    QVERIFY(fx.writeNodes({{"hlp#0i", clean ? "A\r\nB" : "A\r\nZw\xf6lf \x96 \x80"}, {"hlp#0#1h", "x"}}, fx.project));
    if (clean)
        QVERIFY(fx.writeNodes({{"hlp#0#2h", "y"}}, fx.project));
    // The slash at the end is cut off, so that each row decides for itself whether to add one.
    for (QString &a : args)
        a.replace(QLatin1String("PROJECT"), fx.project.chopped(1));

    QProcess p;
    p.start(qEnvironmentVariable("FENNICK_APP_DIR") + QStringLiteral("/helptool"), args);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    else if (out.endsWith(QLatin1Char('\n')))
        QCOMPARE(stdOut, out);
    else
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    else
        QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
}

// While fennick's batch runs (it holds the app folder's lock), the tree may
// be half renumbered; the check says so, and takes no lock itself.
void TestHelpCheck::runningBatch()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0h", "x"}}, fx.project));
    const QString lock = fx.app + ".ren.lock";
    QCOMPARE(helpcheck::check(fx.project).lines, QStringList{});
    QVERIFY(!QFileInfo::exists(lock)); // never made by the check
    QVERIFY(testfiles::write(lock, ""));
    // A lock file that nobody has locked means that no batch runs; its mere presence is no sign of
    // one.
    QCOMPARE(helpcheck::check(fx.project).lines, QStringList{});

    // flock locks belong to the open file and not to the process, so this lock stands in the way
    // of another open of the same file even though the check runs in this process.
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The lines are kept and compared only after the lock is released, since a failing QCOMPARE
    // returns at once and would leave the file open and locked.
    const QStringList held = helpcheck::check(fx.project).lines;
    ::close(fd);
    QCOMPARE(held, QStringList{"ren.bat: a renumbering batch is running in the app folder; node files may be half "
                               "renumbered: check again when it has ended"});
    QCOMPARE(helpcheck::check(fx.project).lines, QStringList{});
}

// What a batch that runs leaves for a moment is no problem of the help: the
// check says that a batch runs, and only that, whenever the lock was held
// while the tree was read.
void TestHelpCheck::runningBatchHidesTheHalfRenumberedTree()
{
    AppFixture fx;
    // Between the index and the batch that brings the pages in step with it.
    QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nB\r\nC"}, {"hlp#0#1h", "a"}, {"hlp#0#4h", "c"}}, fx.project));
    // The lines that the tree gives once nobody holds the lock, together with the orphan hlp#0#4h.
    // They prove that there was something to hold back.
    const QStringList halfDone{
        "hlp#0#2: the title \"B\" has no node file; the reader sees \"Topic not found\"",
        "hlp#0#3: the title \"C\" has no node file; the reader sees \"Topic not found\""};
    const QString lock = fx.app + ".ren.lock";
    QVERIFY(testfiles::write(lock, ""));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const helpcheck::Result held = helpcheck::check(fx.project);
    ::close(fd);
    QCOMPARE(held.lines, QStringList{"ren.bat: a renumbering batch is running in the app folder; node files may be "
                                     "half renumbered: check again when it has ended"});
    // Holding back the findings must not make the help look clean, so a running batch still counts
    // as a problem.
    QCOMPARE(held.status, helpcheck::Problems);
    const helpcheck::Result after = helpcheck::check(fx.project);
    QCOMPARE(after.lines, halfDone + QStringList{"hlp#0#4: 1 node file that no title reaches: hlp#0#4h"});
}

void TestHelpCheck::interruptedBatch_data()
{
    QTest::addColumn<QString>("project"); // the project the batch renumbers
    QTest::addColumn<int>("stopAfter");   // lines the interpreter carries out before it is cut off; 0: not cut
    // Lines recorded by then: each line's record waits until the next one is
    // about to give a name that it looks for (item m + 1's files become m's).
    QTest::addColumn<int>("recorded");
    QTest::newRow("cut after line 3, this project") << "proj" << 3 << 2;
    QTest::newRow("cut after line 2, this project") << "proj" << 2 << 1;
    QTest::newRow("cut after line 1, this project") << "proj" << 1 << 0;
    // This batch was cut off as well, but the checked project is not the one that it renumbers, so
    // the check must not speak of it.
    QTest::newRow("cut, another project") << "other" << 2 << 1;
    // The test returns before it uses recorded in this row, as a finished batch gives no line
    // about an interruption.
    QTest::newRow("finished") << "proj" << 0 << 4;
}

// A Delete Item of item 1 of 4 that the real interpreter stopped after some
// lines, as a kill would: the check names the unfinished batch of the checked
// project first, with its half renumbered tree after it, and exits with 1.
void TestHelpCheck::interruptedBatch()
{
    QFETCH(QString, project);
    QFETCH(int, stopAfter);
    QFETCH(int, recorded);
    const QString batchrun = qEnvironmentVariable("FENNICK_APP_DIR") + QStringLiteral("/batchrun");
    QVERIFY2(QFileInfo(batchrun).isExecutable(), qPrintable(batchrun));
    AppFixture fx;
    const QString renumbered = fx.app + project + "/";
    QVERIFY(QDir().mkpath(renumbered));
    // The index has already lost its first title while the four pages keep their old numbers,
    // which is the state in which fennick's batch starts.
    const testfiles::Files tree{{"hlp#0i", "B\r\nC\r\nD\r\n"}, {"hlp#0#1h", "a"}, {"hlp#0#2h", "b"},
                                {"hlp#0#3h", "c"}, {"hlp#0#4h", "d"}};
    QVERIFY(fx.writeNodes(tree, fx.project));
    // The checked project gets the same tree even when the batch renumbers the other one. Its
    // fourth page is then an orphan, so that row cannot ask for a clean result.
    if (project != "proj")
        QVERIFY(fx.writeNodes(tree, renumbered));
    const QStringList lines = renbatch::deleteLines(renumbered, "hlp#0", 1, 4);
    QCOMPARE(lines.size(), 4);
    renbatch::writeBatch(fx.app + "ren.bat", lines);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the interpreter only and not for helptool. The value 0 lets the batch run to its
    // end.
    env.insert("FENNICK_BATCH_STOP_AFTER", QString::number(stopAfter));
    run.setProcessEnvironment(env);
    run.start(batchrun, {fx.app + "ren.bat", fx.app + "ren.log"});
    QVERIFY(run.waitForFinished(30000));
    // Exit code 3 marks a batch that was cut off, unlike 1 for one with failed lines.
    QCOMPARE(run.exitCode(), stopAfter > 0 ? 3 : 0);

    QProcess check;
    check.start(qEnvironmentVariable("FENNICK_APP_DIR") + QStringLiteral("/helptool"), {"check", fx.project});
    QVERIFY(check.waitForFinished(30000));
    const QStringList out = QString::fromUtf8(check.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString cut = QStringLiteral("ren.bat: a renumbering batch for this project was interrupted after %1 of its "
                                       "4 lines; its node files are half renumbered: start fennick to finish it")
                            .arg(recorded);
    if (project != "proj" || stopAfter == 0) {
        // Only the word is looked for, because other lines about the tree are allowed here.
        QVERIFY2(!out.join('|').contains(QLatin1String("interrupted")), qPrintable(out.join('\n')));
        return;
    }
    // At least the line about the batch, one about the tree and the summary.
    QVERIFY2(out.size() >= 3, qPrintable(out.join('\n')));
    QCOMPARE(out.first(), cut);
    // The tree as it stands is listed too: the titles do not reach their pages yet.
    QVERIFY2(out.join('\n').contains(QLatin1String("no node file")), qPrintable(out.join('\n')));
    QCOMPARE(check.exitCode(), 1);
}

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHelpCheck)
#include "tst_helpcheck.moc"
