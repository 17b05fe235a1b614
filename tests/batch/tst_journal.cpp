// A batch cut off at any line and run again leaves the tree exactly as an uncut
// run does, with the same report; meanwhile its progress record tells of the
// unfinished batch.

#include "batch/batchcore.h"
#include "bytes.h"
#include "platform/fileops.h"
#include "common/nodefile.h"
#include "common/renbatch.h"
#include "cutpoint.h"
#include "treemodel.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <sys/resource.h>

using treemodel::Files;
using End = batch::RecordedRun::End;

Q_DECLARE_METATYPE(End)

namespace {

const QString Key = QStringLiteral("hlp#0#2");

// How a run was cut off at line k.
enum class Cut {
    Recorded,  // after line k and its entry
    EntryLost, // inside the write that records lines up to k, cut short
    NextBegun, // inside line k + 1, which had carried out its first file
};

const char *nameOf(Cut cut)
{
    switch (cut) {
    case Cut::Recorded:
        return "recorded";
    case Cut::EntryLost:
        return "entry lost";
    case Cut::NextBegun:
        return "next line begun";
    }
    return "";
}

// An app folder of its own, with a blank in its path, holding one project.
struct AppFolder {
    AppFolder()
    {
        app = tmp.path() + QStringLiteral("/app dir/");
        help = app + QStringLiteral("my help/");
        QDir().mkpath(help);
    }
    ~AppFolder() { treemodel::removeFiles(tmp.path() + QLatin1Char('/')); }

    QString batch() const { return app + renbatch::BatchName; }
    QString report() const { return app + renbatch::ReportName; }
    QString journal() const { return app + QStringLiteral("ren.run"); }

    // The project's files as given, and nothing else; no report.
    bool reset(const Files &files) const
    {
        treemodel::removeFiles(help);
        platform::removeFile(report());
        return treemodel::plant(help, files);
    }

    QTemporaryDir tmp;
    QString app;
    QString help;
};

// Says where a check inside the loops failed.
struct SayWhere {
    QString where;
    ~SayWhere()
    {
        if (QTest::currentTestFailed())
            qWarning("at %s", qPrintable(where));
    }
};

// The file-name pattern that a del or ren line looks for.
QString patternOf(const QString &line)
{
    const QString target = batch::splitWords(line).value(1);
    return target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
}

// Carries out the first file that line reaches, as a run cut inside the line;
// returns the name a ren line gave it.
QString runInPart(const QString &line)
{
    const QStringList words = batch::splitWords(line);
    const QString dir = words[1].left(words[1].lastIndexOf(QLatin1Char('/')) + 1);
    const QString pattern = patternOf(line);
    for (const QString &name : treemodel::snapshot(dir).keys()) {
        if (!batch::matches(pattern, name))
            continue;
        if (words[0] == QLatin1String("del")) {
            if (!platform::removeFile(dir + name))
                qWarning("cannot delete %s", qPrintable(name));
            return QString();
        }
        const QString newName = batch::applyMask(name, words[2]).value();
        if (!platform::renameNoReplace(dir + name, dir + newName))
            qWarning("cannot rename %s", qPrintable(name));
        return newName;
    }
    return QString();
}

// Lines from + 1 to k recorded, their entries empty, as a run records the lines
// that changed nothing before a line gives a name that one of them looks for.
// The marker set to line k, as the run sets it (its size); none for 0.
bool setMarker(const QString &batch, int k)
{
    QFile marker(batch::markerPathFor(batch));
    if (k == 0)
        return !marker.exists() || marker.remove();
    return marker.open(QIODevice::ReadWrite) && marker.resize(k);
}

bool recordUpTo(const QString &batch, int from, int k)
{
    const QString journal = renbatch::journalPathFor(batch);
    QByteArray bytes = testfiles::read(journal);
    for (int n = from + 1; n <= k; ++n)
        bytes += batch::journalEntry(n, {});
    return testfiles::write(journal, bytes) && setMarker(batch, k);
}

// The record's last entry (of line k) cut short, as a write that the kill
// interrupted: the marker, moved on after the entry, still names line k - 1.
bool loseLastEntry(const QString &batch, int k)
{
    const QString journal = renbatch::journalPathFor(batch);
    QByteArray bytes = testfiles::read(journal);
    if (!bytes.endsWith('\n') || QFileInfo(batch::markerPathFor(batch)).size() != k)
        return false;
    bytes.chop(1);
    return testfiles::write(journal, bytes) && setMarker(batch, k - 1);
}

// Whether a kill can cut off a run inside the write that records lines up
// to k, whose record stood at recorded before (see recordedThrough): such a
// write comes right after line k where k failed or is the last, and before
// line k + 1 gives a name that a waiting line looks for.
bool writeThroughComes(const QString &help, const QStringList &lines, int k, int recorded)
{
    return recorded == k || (k < lines.size() && treemodel::recordedThrough(help, lines, k + 1) == k);
}

// A run cut after line k, whose record stands at recorded, turned into one
// that a kill cut off inside the write that records lines up to k: the
// entries after recorded written, the last of them cut short, the marker not
// yet moved on (see writeThroughComes).
bool cutInsideTheWriteThrough(const QString &batch, int k, int recorded)
{
    if (recorded == k)
        return loseLastEntry(batch, k);
    const QString journal = renbatch::journalPathFor(batch);
    QByteArray bytes = testfiles::read(journal);
    for (int n = recorded + 1; n <= k; ++n)
        bytes += batch::journalEntry(n, {});
    bytes.chop(1);
    return testfiles::write(journal, bytes);
}

// The batch run with no file allowed to grow beyond bytes (as on a full disk);
// nothing when the limit cannot be set.
std::optional<batch::RecordedRun> runWithFilesUpTo(const AppFolder &f, qsizetype bytes)
{
    rlimit old {};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return std::nullopt;
    rlimit small = old;
    small.rlim_cur = rlim_t(bytes);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, oldHandler);
        return std::nullopt;
    }
    const batch::RecordedRun run = batch::runRecorded(f.batch(), f.report());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return run;
}

// The progress markers beside the batch's record, by file name; the one the
// run keeps with the line its size names ("ren.run.at 5").
QStringList markersOf(const AppFolder &f)
{
    QStringList found;
    for (const QFileInfo &marker : QDir(f.app).entryInfoList({QStringLiteral("ren.run.*")},
                                                             QDir::Files | QDir::Hidden, QDir::Name))
        found << (marker.filePath() == batch::markerPathFor(f.batch())
                      ? QStringLiteral("%1 %2").arg(marker.fileName()).arg(marker.size())
                      : marker.fileName());
    return found;
}

// The marker the run keeps, set to line k.
QStringList markedAt(int k)
{
    return k > 0 ? QStringList{QStringLiteral("ren.run.at %1").arg(k)} : QStringList();
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

private slots:
    void cutAndResumed_data();
    void cutAndResumed();
    void failuresSurviveTheCut();
    void powerCut_data();
    void powerCut();
    void markerBeyondTheBatch();
    void numberedMarkerOfAnEarlierVersion();
    void staleRecordIsIgnored();
    void recordOfAnotherSpelling();
    void recordThatDoesNotFit();
    void entryThatCannotBeWrittenStops();
    void unrecordedLinesNeverMeetNewNames();
};

void TestJournal::cutAndResumed_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");
    // Across nine and ten items: one-digit patterns, narrow patterns, and moves
    // across a change in the number of digits, one file per line.
    QTest::newRow("delete 3 of 9") << false << 3 << 9;
    QTest::newRow("delete 1 of 10") << false << 1 << 10;
    QTest::newRow("delete 9 of 10") << false << 9 << 10;
    QTest::newRow("insert before 2 of 8") << true << 2 << 8;
    QTest::newRow("insert before 1 of 9") << true << 1 << 9;
    QTest::newRow("insert before 9 of 10") << true << 9 << 10;
}

// The batch cut at every line k in each of the ways a run can be cut off, then
// run again.
void TestJournal::cutAndResumed()
{
    QFETCH(bool, insert);
    QFETCH(int, p);
    QFETCH(int, n);
    AppFolder f;
    Files before = treemodel::pagedTree(Key, n);
    // Neighbours that share a prefix with the index's items.
    for (const char *other : {"hlp#0i", "hlp#0#1h", "hlp#0#20h", "hlp#0#2#10x", "quorvel2"})
        before.insert(QString::fromLatin1(other), "neighbour " + QByteArray(other));
    QVERIFY(f.reset(before));
    const QStringList lines = insert ? renbatch::insertLines(f.help, Key, p, n, renbatch::folderFileNames(f.help))
                                     : renbatch::deleteLines(f.help, Key, p, n, renbatch::folderFileNames(f.help));
    renbatch::writeBatch(f.batch(), lines);

    const batch::RecordedRun whole = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(whole.end, End::Finished);
    QCOMPARE(whole.report.failed, 0);
    const Files uncut = treemodel::snapshot(f.help);
    QCOMPARE(uncut, insert ? treemodel::afterInsert(before, Key, p) : treemodel::afterDelete(before, Key, p));
    const QByteArray report = testfiles::read(f.report());
    QCOMPARE(report, QStringLiteral("result: 0 of %1 lines failed\n").arg(lines.size()).toLatin1());
    QVERIFY(!platform::entryExists(f.journal()));

    int writesCut = 0;
    for (int k = 1; k <= lines.size(); ++k) {
        for (const Cut cut : {Cut::Recorded, Cut::EntryLost, Cut::NextBegun}) {
            if (cut == Cut::NextBegun && k == lines.size())
                continue;
            SayWhere at{QStringLiteral("cut at line %1 of %2, %3").arg(k).arg(lines.size()).arg(nameOf(cut))};
            QVERIFY(f.reset(before));
            // Lines wait to be recorded until a later one fails or is about
            // to give a name that one of them looks for.
            int done = treemodel::recordedThrough(f.help, lines, k);
            if (cut == Cut::EntryLost && !writeThroughComes(f.help, lines, k, done))
                continue;
            QCOMPARE(batch::runRecorded(f.batch(), f.report(), k).end, End::Cut);
            QVERIFY(!platform::entryExists(f.report()));
            QCOMPARE(markersOf(f), markedAt(done));
            if (cut == Cut::EntryLost) {
                QVERIFY(cutInsideTheWriteThrough(f.batch(), k, done));
                ++writesCut;
                done = k - 1;
            } else if (cut == Cut::NextBegun) {
                const QString given = runInPart(lines[k]);
                bool lookedFor = false;
                for (int j = done; j < k; ++j)
                    lookedFor = lookedFor || (!given.isEmpty() && batch::matches(patternOf(lines[j]), given));
                if (lookedFor) {
                    QVERIFY(recordUpTo(f.batch(), done, k));
                    done = k;
                }
            }

            const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
            QVERIFY(unfinished);
            QCOMPARE(unfinished->done, done);
            QCOMPARE(unfinished->lines, int(lines.size()));
            QCOMPARE(unfinished->failed, 0);
            QCOMPARE(unfinished->projects, QStringList{QStringLiteral("my help/")});
            QCOMPARE(unfinished->otherFolders, QStringList());

            const batch::RecordedRun rest = batch::runRecorded(f.batch(), f.report());
            QCOMPARE(rest.end, End::Finished);
            QCOMPARE(rest.resumedAfter, done);
            QCOMPARE(rest.messages, QStringList());
            QCOMPARE(treemodel::snapshot(f.help), uncut);
            QCOMPARE(testfiles::read(f.report()), report);
            QVERIFY(!platform::entryExists(f.journal()));
            QCOMPARE(markersOf(f), QStringList());
            QVERIFY(!renbatch::unfinishedBatch(f.app));
        }
    }
    // A subtree's lines are recorded in one write, which a kill may cut.
    QVERIFY(writesCut > 0);
}

void TestJournal::powerCut_data()
{
    cutAndResumed_data();
}

// A power cut after line k: the renames of lines 1 to k and the marker's
// rename reached the disk, the record's last entries did not. The batch goes
// on after line k, never running a line again that ran; the lines whose
// entries were lost are reported as not known.
void TestJournal::powerCut()
{
    QFETCH(bool, insert);
    QFETCH(int, p);
    QFETCH(int, n);
    AppFolder f;
    const Files before = treemodel::pagedTree(Key, n);
    QVERIFY(f.reset(before));
    const QStringList lines = insert ? renbatch::insertLines(f.help, Key, p, n, renbatch::folderFileNames(f.help))
                                     : renbatch::deleteLines(f.help, Key, p, n, renbatch::folderFileNames(f.help));
    renbatch::writeBatch(f.batch(), lines);
    const Files uncut = insert ? treemodel::afterInsert(before, Key, p) : treemodel::afterDelete(before, Key, p);

    for (int cutAt = 2; cutAt <= lines.size(); ++cutAt) {
        QVERIFY(f.reset(before));
        // The marker stands at the last line recorded.
        const int k = treemodel::recordedThrough(f.help, lines, cutAt);
        if (k == 0)
            continue;
        for (const int kept : {0, k / 2, k - 1}) {
            SayWhere at{QStringLiteral("cut at line %1 of %2, %3 entries kept").arg(cutAt).arg(lines.size()).arg(kept)};
            QVERIFY(f.reset(before));
            QCOMPARE(batch::runRecorded(f.batch(), f.report(), cutAt).end, End::Cut);
            // The head's three lines and the first entries.
            const QList<QByteArray> record = testfiles::read(f.journal()).split('\n');
            QVERIFY(testfiles::write(f.journal(), record.mid(0, 3 + kept).join('\n') + '\n'));

            QStringList unknown;
            for (int line = kept + 1; line <= k; ++line)
                unknown << batch::unrecordedLineMessage(line);
            const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
            QVERIFY(unfinished);
            QCOMPARE(unfinished->done, k);
            QCOMPARE(unfinished->failed, k - kept);

            const batch::RecordedRun rest = batch::runRecorded(f.batch(), f.report());
            QCOMPARE(rest.end, End::Finished);
            QCOMPARE(rest.resumedAfter, k);
            QCOMPARE(rest.report.messages, unknown);
            QCOMPARE(treemodel::snapshot(f.help), uncut);
            QCOMPARE(testfiles::read(f.report()),
                     QStringLiteral("result: %1 of %2 lines failed\n%3\n")
                         .arg(k - kept)
                         .arg(lines.size())
                         .arg(unknown.join(QLatin1Char('\n')))
                         .toUtf8());
            QCOMPARE(markersOf(f), QStringList());
            QVERIFY(!platform::entryExists(f.journal()));
        }
    }
}

// A marker that names a line beyond the batch's last fits no run of it: no
// line runs, and the record and marker stay for a look.
void TestJournal::markerBeyondTheBatch()
{
    AppFolder f;
    QVERIFY(f.reset({{"a", "1"}, {"b", "2"}}));
    renbatch::writeBatch(f.batch(), {"ren \"" + f.help + "a\" c", "ren \"" + f.help + "b\" d"});
    const QByteArray record = batch::journalHead(nodefile::readBytes(f.batch()), 2);
    QVERIFY(testfiles::write(f.journal(), record));
    QVERIFY(setMarker(f.batch(), 3));
    const batch::RecordedRun run = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(run.end, End::Stopped);
    QVERIFY2(run.problem.contains(QLatin1String("does not fit")), qPrintable(run.problem));
    QCOMPARE(treemodel::snapshot(f.help), Files({{"a", "1"}, {"b", "2"}}));
    QCOMPARE(testfiles::read(f.journal()), record);
    QCOMPARE(markersOf(f), markedAt(3));
    // The record alone still tells of the unfinished batch.
    const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
    QVERIFY(unfinished);
    QCOMPARE(unfinished->done, 0);
}

// Lines that failed before the cut are in the report of the run that finishes
// the batch, word for word; a line that fails again when it runs a second time
// is reported once.
void TestJournal::failuresSurviveTheCut()
{
    AppFolder f;
    // Names with a line break and a backslash reach the messages.
    const Files before = {{"a", "1"},    {"b", "2"},    {"c", "3"},     {"d", "4"},
                          {"n\nx", "5"}, {"m\nx", "6"}, {"p\\x", "7"}, {"q\\x", "8"}};
    const QString dir = f.help;
    const QStringList lines = {"ren \"" + dir + "a\" b", "del \"" + dir + "c\"", "frobnicate",
                               "ren \"" + dir + "n*\" m*", "ren \"" + dir + "d\" e", "ren \"" + dir + "p*\" q*",
                               "ren \"" + dir + "b\" c"};
    QVERIFY(f.reset(before));
    renbatch::writeBatch(f.batch(), lines);
    const batch::RecordedRun whole = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(whole.end, End::Finished);
    const QList<int> failing = {1, 3, 4, 6};
    QCOMPARE(whole.report.failed, int(failing.size()));
    QVERIFY(whole.report.messages.join('|').contains(QLatin1String("n\nx")));
    QVERIFY(whole.report.messages.join('|').contains(QLatin1String("p\\x")));
    const Files uncut = treemodel::snapshot(f.help);
    const QByteArray report = testfiles::read(f.report());

    for (int k = 1; k <= lines.size(); ++k) {
        for (const Cut cut : {Cut::Recorded, Cut::EntryLost}) {
            SayWhere at{QStringLiteral("cut at line %1, %2").arg(k).arg(nameOf(cut))};
            QVERIFY(f.reset(before));
            int done = treemodel::recordedThrough(dir, lines, k);
            if (cut == Cut::EntryLost && !writeThroughComes(dir, lines, k, done))
                continue;
            const batch::RecordedRun first = batch::runRecorded(f.batch(), f.report(), k);
            QCOMPARE(first.end, End::Cut);
            if (cut == Cut::EntryLost) {
                QVERIFY(cutInsideTheWriteThrough(f.batch(), k, done));
                done = k - 1;
            }
            const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
            QVERIFY(unfinished);
            QCOMPARE(unfinished->done, done);
            const auto failedSoFar = std::count_if(failing.cbegin(), failing.cend(), [done](int n) { return n <= done; });
            QCOMPARE(unfinished->failed, int(failedSoFar));
            const batch::RecordedRun rest = batch::runRecorded(f.batch(), f.report());
            QCOMPARE(rest.end, End::Finished);
            QCOMPARE(rest.report.messages, whole.report.messages);
            QCOMPARE(testfiles::read(f.report()), report);
            QCOMPARE(treemodel::snapshot(f.help), uncut);
        }
    }
}

// A batch cut off under an earlier version, whose marker is an empty file
// named after its line, and whose record lost its entries to a power cut: it
// is carried on after that line, the lines before reported as not known, and
// the marker goes at the end.
void TestJournal::numberedMarkerOfAnEarlierVersion()
{
    AppFolder f;
    const Files before = treemodel::pagedTree(Key, 10);
    QVERIFY(f.reset(before));
    const QStringList lines = renbatch::deleteLines(f.help, Key, 1, 10, renbatch::folderFileNames(f.help));
    renbatch::writeBatch(f.batch(), lines);
    const int k = treemodel::recordedThrough(f.help, lines, 12);
    QVERIFY(k > 1);
    QCOMPARE(batch::runRecorded(f.batch(), f.report(), 12).end, End::Cut);
    QVERIFY(setMarker(f.batch(), 0));
    QVERIFY(testfiles::write(batch::numberedMarkerPathFor(f.batch(), k), QByteArray()));
    const QList<QByteArray> record = testfiles::read(f.journal()).split('\n');
    QVERIFY(testfiles::write(f.journal(), record.mid(0, 3).join('\n') + '\n'));

    const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
    QVERIFY(unfinished);
    QCOMPARE(unfinished->done, k);
    QCOMPARE(unfinished->failed, k);
    const batch::RecordedRun rest = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(rest.end, End::Finished);
    QCOMPARE(rest.resumedAfter, k);
    QCOMPARE(rest.report.messages.size(), k);
    QCOMPARE(rest.report.messages.first(), batch::unrecordedLineMessage(1));
    QCOMPARE(treemodel::snapshot(f.help), treemodel::afterDelete(before, Key, 1));
    QCOMPARE(markersOf(f), QStringList());
    QVERIFY(!platform::entryExists(f.journal()));
}

// A record left by another batch (ren.bat has been replaced since) is no
// progress of the current one: the new batch runs from its first line.
void TestJournal::staleRecordIsIgnored()
{
    AppFolder f;
    const QString one = f.app + QStringLiteral("one/");
    const QString two = f.app + QStringLiteral("two/");
    const Files tree = treemodel::pagedTree(Key, 10);
    QVERIFY(QDir().mkpath(one) && QDir().mkpath(two));
    QVERIFY(treemodel::plant(one, tree) && treemodel::plant(two, tree));

    const QStringList first = renbatch::deleteLines(one, Key, 1, 10, renbatch::folderFileNames(one));
    renbatch::writeBatch(f.batch(), first);
    const int recorded = treemodel::recordedThrough(one, first, 6);
    QVERIFY(recorded > 0);
    QCOMPARE(batch::runRecorded(f.batch(), f.report(), 6).end, End::Cut);
    const std::optional<renbatch::UnfinishedBatch> cut = renbatch::unfinishedBatch(f.app);
    QVERIFY(cut);
    QCOMPARE(cut->projects, QStringList{QStringLiteral("one/")});
    QCOMPARE(cut->done, recorded);
    const Files oneAfterCut = treemodel::snapshot(one);

    const QStringList lines = renbatch::insertLines(two, Key, 2, 10, renbatch::folderFileNames(two));
    renbatch::writeBatch(f.batch(), lines);
    QVERIFY(platform::entryExists(f.journal()));
    QVERIFY(!renbatch::unfinishedBatch(f.app));

    const batch::RecordedRun run = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(run.end, End::Finished);
    QCOMPARE(run.resumedAfter, 0);
    QCOMPARE(run.report.lines, int(lines.size()));
    QCOMPARE(treemodel::snapshot(two), treemodel::afterInsert(tree, Key, 2));
    QCOMPARE(treemodel::snapshot(one), oneAfterCut);
    QVERIFY(!platform::entryExists(f.journal()));
    QCOMPARE(markersOf(f), QStringList()); // the cut batch's marker went with its record

    // A record whose batch is gone tells of nothing.
    renbatch::writeBatch(f.batch(), lines);
    QCOMPARE(batch::runRecorded(f.batch(), f.report(), 1).end, End::Cut);
    QVERIFY(renbatch::unfinishedBatch(f.app));
    QVERIFY(platform::removeFile(f.batch()));
    QVERIFY(!renbatch::unfinishedBatch(f.app));
}

// Lines may name the project through another spelling of the app folder (a
// link); folders that are no project are told apart.
void TestJournal::recordOfAnotherSpelling()
{
    AppFolder f;
    const QString link = f.tmp.path() + QStringLiteral("/link");
    QVERIFY(QFile::link(f.tmp.path() + QStringLiteral("/app dir"), link));
    QVERIFY(QDir().mkpath(f.app + QStringLiteral("two")));
    const QStringList lines = {"del \"" + f.help + "hlp#0#1*\"", "ren " + link + "/two/hlp#0#2* hlp#0#1*",
                               "del \"" + f.help + "hlp#0#3*\"", "del /nowhere/at/all/x*", "del \"" + f.app + "x\"",
                               "", "frobnicate"};
    renbatch::writeBatch(f.batch(), lines);
    QCOMPARE(batch::runRecorded(f.batch(), f.report(), 5).end, End::Cut);
    const std::optional<renbatch::UnfinishedBatch> found = renbatch::unfinishedBatch(f.app.chopped(1));
    QVERIFY(found);
    QCOMPARE(found->done, 4); // line 5 found nothing: it is recorded with the next line
    QCOMPARE(found->lines, 7);
    QCOMPARE(found->failed, 1); // the folder /nowhere/at/all/ is not there
    QCOMPARE(found->projects, QStringList({QStringLiteral("my help/"), QStringLiteral("two/")}));
    QCOMPARE(found->otherFolders, QStringList({QStringLiteral("/nowhere/at/all/"), f.app}));
}

// A record of these very bytes that counts another number of lines (lines
// read otherwise than when it began) cannot say which lines ran: none runs.
void TestJournal::recordThatDoesNotFit()
{
    AppFolder f;
    QVERIFY(f.reset({{"a", "1"}, {"b", "2"}}));
    renbatch::writeBatch(f.batch(), {"ren \"" + f.help + "a\" c", "ren \"" + f.help + "b\" d"});
    const QByteArray record = batch::journalHead(nodefile::readBytes(f.batch()), 3) + "1\n";
    QVERIFY(testfiles::write(f.journal(), record));
    const batch::RecordedRun run = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(run.end, End::Stopped);
    QVERIFY2(run.problem.contains(QLatin1String("does not fit")), qPrintable(run.problem));
    QCOMPARE(treemodel::snapshot(f.help), Files({{"a", "1"}, {"b", "2"}}));
    QCOMPARE(testfiles::read(f.journal()), record);
    QVERIFY(!platform::entryExists(f.report()));
}

// An entry that cannot be written (a full disk; here a limit on the size of
// files) ends the run right after its line: the lines after it wait for the
// next run, which runs that line again.
void TestJournal::entryThatCannotBeWrittenStops()
{
    AppFolder f;
    const Files before = treemodel::pagedTree(Key, 4);
    QVERIFY(f.reset(before));
    const QStringList lines = renbatch::deleteLines(f.help, Key, 1, 4);
    QCOMPARE(lines.size(), 4);
    renbatch::writeBatch(f.batch(), lines);
    const qsizetype head = batch::journalHead(nodefile::readBytes(f.batch()), 4).size();

    // Room for the entries of lines 1 and 2.
    std::optional<batch::RecordedRun> cut = runWithFilesUpTo(f, head + 4);
    QVERIFY(cut);
    const batch::RecordedRun first = *cut;

    QCOMPARE(first.end, End::Stopped);
    QVERIFY2(first.problem.contains(QLatin1String("after line 3 of 4")), qPrintable(first.problem));
    QVERIFY(!platform::entryExists(f.report()));
    const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
    QVERIFY(unfinished);
    QCOMPARE(unfinished->done, 2);
    // Line 3 ran; line 4 did not.
    QVERIFY(platform::entryExists(f.help + Key + "#2i"));
    QVERIFY(platform::entryExists(f.help + Key + "#4h"));

    const batch::RecordedRun rest = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(rest.end, End::Finished);
    QCOMPARE(rest.resumedAfter, 2);
    QCOMPARE(treemodel::snapshot(f.help), treemodel::afterDelete(before, Key, 1));
    QCOMPARE(testfiles::read(f.report()), QByteArray("result: 0 of 4 lines failed\n"));
    QVERIFY(!platform::entryExists(f.journal()));
}

// Lines that changed nothing wait to be recorded, and run again should the
// batch be cut off. Before a later line gives a name that one of them looks
// for, they are recorded: otherwise, that line cut off inside, running them
// again would move its files on. Here item 3 has no files and item 2 only
// pages below it, so "ren K#3* K#4*" finds nothing and "ren K#2* K#3*" gives
// K#3#1h; the record has no room for an entry, so the run stops before that
// rename, not after it.
void TestJournal::unrecordedLinesNeverMeetNewNames()
{
    AppFolder f;
    const Files before = {{Key + "i", "index"},
                          {Key + "#1h", "one"},
                          {Key + "#2#1h", "two below"},
                          {Key + "#2#2h", "two below too"}};
    QVERIFY(f.reset(before));
    const QStringList lines = renbatch::insertLines(f.help, Key, 1, 3);
    QCOMPARE(lines.size(), 3);
    renbatch::writeBatch(f.batch(), lines);
    const qsizetype head = batch::journalHead(nodefile::readBytes(f.batch()), 3).size();

    std::optional<batch::RecordedRun> cut = runWithFilesUpTo(f, head);
    QVERIFY(cut);
    const batch::RecordedRun first = *cut;

    QCOMPARE(first.end, End::Stopped);
    QVERIFY2(first.problem.contains(QLatin1String("after line 1 of 3")), qPrintable(first.problem));
    QCOMPARE(treemodel::snapshot(f.help), before);
    const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(f.app);
    QVERIFY(unfinished);
    QCOMPARE(unfinished->done, 0);

    const batch::RecordedRun rest = batch::runRecorded(f.batch(), f.report());
    QCOMPARE(rest.end, End::Finished);
    QCOMPARE(rest.messages, QStringList());
    QCOMPARE(treemodel::snapshot(f.help), treemodel::afterInsert(before, Key, 1));
    QCOMPARE(testfiles::read(f.report()), QByteArray("result: 0 of 3 lines failed\n"));
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
