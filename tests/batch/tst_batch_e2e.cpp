// The staged ren.pif and batchrun, run as processes on a help folder holding a
// twelve-item index, compared with what Delete Item and Insert Item must do.

#include "bytes.h"
#include "common/nodefile.h"
#include "common/renbatch.h"
#include "cutpoint.h"
#include "treemodel.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using treemodel::Files;

namespace {

const QString Key = QStringLiteral("hlp#0#2");

struct Run {
    int exitCode = -1;
    QByteArray err;
};

} // namespace

class TestBatchE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void renumberingSequence();
    void failedLinesAreReported();
    void missingBatch();
    void cutAndResumed_data();
    void cutAndResumed();

private:
    Run runPif(const QStringList &extraArgs = {}, const QByteArray &stopAfter = {});
    void build();
    void check(const Files &expected, const QStringList &titles);

    QString staged_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QString appDir_;
    QString helpDir_;
};

void TestBatchE2E::initTestCase()
{
    staged_ = qEnvironmentVariable("FENNICK_APP_DIR");
    QVERIFY2(!staged_.isEmpty(), "FENNICK_APP_DIR not set");
    staged_ += QLatin1Char('/');
    QVERIFY2(QFileInfo(staged_ + "ren.pif").isExecutable(), qPrintable(staged_ + "ren.pif"));
    QVERIFY2(QFileInfo(staged_ + "batchrun").isExecutable(), qPrintable(staged_ + "batchrun"));
}

// A program folder of its own for every test, with blanks in it, holding copies
// of the staged starter and interpreter, as an installed app folder would.
void TestBatchE2E::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    appDir_ = tmp_->path() + QStringLiteral("/app dir/");
    helpDir_ = appDir_ + QStringLiteral("my help/");
    QVERIFY(QDir().mkpath(helpDir_));
    for (const char *file : {"ren.pif", "batchrun"}) {
        QVERIFY(QFile::copy(staged_ + file, appDir_ + file));
        QVERIFY(QFile::setPermissions(appDir_ + file, QFile::permissions(staged_ + file)));
    }
}

Run TestBatchE2E::runPif(const QStringList &extraArgs, const QByteArray &stopAfter)
{
    QProcess proc;
    proc.setWorkingDirectory(appDir_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FENNICK_BATCH_STOP_AFTER"));
    if (!stopAfter.isNull())
        env.insert(QStringLiteral("FENNICK_BATCH_STOP_AFTER"), QString::fromLatin1(stopAfter));
    proc.setProcessEnvironment(env);
    proc.start(appDir_ + "ren.pif", extraArgs);
    Run run;
    if (!proc.waitForFinished(60000) || proc.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = proc.exitCode();
    run.err = proc.readAllStandardError();
    return run;
}

void TestBatchE2E::check(const Files &expected, const QStringList &titles)
{
    const Files after = treemodel::snapshot(helpDir_);
    QCOMPARE(after.keys(), expected.keys());
    QCOMPARE(after, expected);
    // Every title still leads to the text written for it.
    for (int m = 1; m <= titles.size(); ++m) {
        const QString k = Key + QLatin1Char('#') + QString::number(m);
        const QByteArray text = after.value(k + "i", after.value(k + "h"));
        if (titles[m - 1] == QLatin1String("New item"))
            QVERIFY2(text.isEmpty(), qPrintable(k));
        else if (!text.isEmpty())
            QVERIFY2(text.startsWith(titles[m - 1].toLatin1() + "\r\n"), qPrintable(k));
    }
    // Nothing lands beside the programs but the batch and its report.
    QCOMPARE(QDir(appDir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"batchrun", "my help", "ren.bat", "ren.log", "ren.pif"}));
}

void TestBatchE2E::renumberingSequence()
{
    // Root with twelve items too, so that hlp#0#1x and hlp#0#2x neighbours exist;
    // the index under test is hlp#0#2 with twelve items.
    Files files;
    QStringList titles;
    auto node = [&files](const QString &name, const QByteArray &title) {
        files.insert(name, title + "\r\ntext of " + name.toLatin1() + " \x80\xe9");
    };
    files.insert("hlp#0i", "A\r\nB\r\nC\r\n");
    node("hlp#0#1h", "A");
    node("hlp#0#12h", "L");
    node("hlp#0#20h", "stray");
    node("hlp#0#2#2#1h", "stray child of a final node");
    for (int m = 1; m <= 12; ++m) {
        const QString k = Key + QLatin1Char('#') + QString::number(m);
        const QByteArray title = "Title " + QByteArray::number(m);
        titles << QString::fromLatin1(title);
        if (m == 5 || m == 11)
            continue; // titles whose node was never written
        if (m % 3 == 0 || m == 10 || m == 1) {
            // Index with children, one of them an index with children of its own.
            files.insert(k + "i", "c1\r\nc2\r\n");
            node(k + "#1h", "c1");
            files.insert(k + "#2i", "d1\r\n");
            node(k + "#2#1h", "d1");
            if (m == 10)
                node(k + "#10h", "c10 (unreachable)");
        } else {
            node(k + "h", title);
        }
        // The index file written from the list starts with the title too, for the check.
        if (files.contains(k + "i"))
            files[k + "i"] = title + "\r\n" + files[k + "i"];
    }
    files.insert(Key + "i", nodefile::fromItems(titles));
    files.insert("quorvel2", "viewer");
    QVERIFY(treemodel::plant(helpDir_, files));

    struct Step {
        bool insert;
        int p;
    };
    const Step steps[] = {{false, 3}, {false, 1}, {true, 10}, {true, 1}};
    for (const Step &step : steps) {
        const QString what = QStringLiteral("%1 %2 of %3").arg(step.insert ? "insert before" : "delete").arg(step.p).arg(titles.size());
        const int n = titles.size();
        const QStringList lines = step.insert
                                      ? renbatch::insertLines(helpDir_, Key, step.p, n, renbatch::folderFileNames(helpDir_))
                                      : renbatch::deleteLines(helpDir_, Key, step.p, n, renbatch::folderFileNames(helpDir_));
        // What the form does: the list and its index file, then the batch.
        if (step.insert)
            titles.insert(step.p - 1, QStringLiteral("New item"));
        else
            titles.removeAt(step.p - 1);
        nodefile::writeItems(helpDir_ + Key + "i", titles);
        renbatch::writeBatch(appDir_ + "ren.bat", lines);

        files = step.insert ? treemodel::afterInsert(files, Key, step.p) : treemodel::afterDelete(files, Key, step.p);
        files.insert(Key + "i", nodefile::fromItems(titles));

        // The launcher passes whatever words were set for the viewer; they are ignored.
        const Run run = runPif({"#Testing", "project:", "demo/"});
        QVERIFY2(run.exitCode == 0, qPrintable(what + ": " + run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(what + ": " + run.err));
        check(files, titles);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable("after " + what));
    }
    QCOMPARE(titles.size(), 12);
    QCOMPARE(titles.first(), QStringLiteral("New item"));
}

void TestBatchE2E::failedLinesAreReported()
{
    QVERIFY(treemodel::plant(helpDir_, {{"hlp#0#1h", "one"}, {"hlp#0#2h", "two"}, {"hlp#0#3h", "three"}}));
    const QString dir = QLatin1Char('"') + helpDir_;
    QVERIFY(testfiles::write(appDir_ + "ren.bat", (QStringList{"ren " + dir + "hlp#0#1h\" hlp#0#2h",
                                                                "del " + dir + "hlp#0#7*\"",
                                                                "ren " + dir + "hlp#0#3h\" hlp#0#4h", ""})
                                                      .join("\r\n")
                                                      .toLatin1()));
    const Run run = runPif();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("line 1: ren "), run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
    QCOMPARE(treemodel::snapshot(helpDir_), Files({{"hlp#0#1h", "one"}, {"hlp#0#2h", "two"}, {"hlp#0#4h", "three"}}));
    // The report beside the batch says the same.
    const QByteArray report = testfiles::read(appDir_ + "ren.log");
    QVERIFY2(report.startsWith("result: 1 of 3 lines failed\nline 1: ren "), report.constData());
    QCOMPARE(report.count('\n'), 2);
}

void TestBatchE2E::missingBatch()
{
    QVERIFY(treemodel::plant(helpDir_, {{"hlp#0#1h", "one"}}));
    const Run run = runPif();
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(testfiles::read(appDir_ + "ren.log").startsWith("result: not read\n"));
    QCOMPARE(treemodel::snapshot(helpDir_), Files({{"hlp#0#1h", "one"}}));
}

void TestBatchE2E::cutAndResumed_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("stopAfter");
    QTest::addColumn<int>("cutAt"); // 0: the hook does not cut
    // After line 16 the record stands at 13: lines 14 to 16 found no file.
    for (int k : {1, 4, 10, 16})
        QTest::addRow("delete 1 of 10, cut at %d", k) << false << 1 << 10 << QByteArray::number(k) << k;
    for (int k : {1, 9})
        QTest::addRow("insert before 2 of 9, cut at %d", k) << true << 2 << 9 << QByteArray::number(k) << k;
    // Anything but a count of lines leaves the batch alone.
    for (const char *junk : {"", "0", "-3", "x"})
        QTest::addRow("hook set to \"%s\"", junk) << false << 1 << 10 << QByteArray(junk) << 0;
}

// ren.pif ended as a kill would after line k, then started again as before: the
// second run finishes the batch, and nothing is left but the batch and its report.
void TestBatchE2E::cutAndResumed()
{
    QFETCH(bool, insert);
    QFETCH(int, p);
    QFETCH(int, n);
    QFETCH(QByteArray, stopAfter);
    QFETCH(int, cutAt);
    Files before = treemodel::pagedTree(Key, n);
    before.insert("hlp#0#20h", "neighbour");
    QVERIFY(treemodel::plant(helpDir_, before));
    const QStringList lines = insert
                                  ? renbatch::insertLines(helpDir_, Key, p, n, renbatch::folderFileNames(helpDir_))
                                  : renbatch::deleteLines(helpDir_, Key, p, n, renbatch::folderFileNames(helpDir_));
    QVERIFY(lines.size() > 16);
    renbatch::writeBatch(appDir_ + "ren.bat", lines);
    const QStringList finished = {"batchrun", "my help", "ren.bat", "ren.log", "ren.pif"};
    auto appFiles = [this] {
        return QDir(appDir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };

    // Lines wait to be recorded until a later one is about to give a name
    // that one of them looks for: a cut leaves the record before them, and
    // they run again.
    const int recorded = treemodel::recordedThrough(helpDir_, lines, cutAt);
    QVERIFY(recorded >= 0);
    const Run first = runPif({}, stopAfter);
    if (cutAt > 0) {
        QCOMPARE(first.exitCode, 3);
        // The record, and the marker of the last line recorded, if any.
        QStringList cutOff{"batchrun", "my help", "ren.bat", "ren.pif", "ren.run"};
        if (recorded > 0)
            cutOff << QStringLiteral("ren.run.at");
        QCOMPARE(appFiles(), cutOff);
        QCOMPARE(QFileInfo(appDir_ + "ren.run.at").size(), qint64(recorded));
        const std::optional<renbatch::UnfinishedBatch> unfinished = renbatch::unfinishedBatch(appDir_);
        QVERIFY(unfinished);
        QCOMPARE(unfinished->done, recorded);
        QCOMPARE(unfinished->lines, int(lines.size()));
        QCOMPARE(unfinished->projects, QStringList{"my help/"});
        const Run rest = runPif({"#Testing", "project:", "demo/"});
        QVERIFY2(rest.exitCode == 0, rest.err.constData());
        QVERIFY2(rest.err.isEmpty(), rest.err.constData());
    } else {
        QVERIFY2(first.exitCode == 0, first.err.constData());
    }
    QCOMPARE(treemodel::snapshot(helpDir_),
             insert ? treemodel::afterInsert(before, Key, p) : treemodel::afterDelete(before, Key, p));
    QCOMPARE(testfiles::read(appDir_ + "ren.log"),
             QStringLiteral("result: 0 of %1 lines failed\n").arg(lines.size()).toLatin1());
    QCOMPARE(appFiles(), finished);
    QVERIFY(!renbatch::unfinishedBatch(appDir_));
}

QTEST_GUILESS_MAIN(TestBatchE2E)
#include "tst_batch_e2e.moc"
