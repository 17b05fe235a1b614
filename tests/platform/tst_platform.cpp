/*
 * Dialog tests queue an answer in ScriptedDialogs, run TQMDlg::Execute and then read back the
 * recorded call, so no real message waits for a user. The error report goes through the same
 * script when platform::guarded catches an exception, while one that escapes is tried out in a
 * child process, which it is meant to end. Copy tests prepare a source and an old target in a
 * temporary folder and tell by inode, time and run bit whether the target was rewritten or left.
 * The end request is shared by the whole process, so cleanup() takes it back after each test.
 */
#include "components/Qmdlg.h"
#include "platform/appenv.h"
#include "platform/beep.h"
#include "bytes.h"
#include "platform/errorreport.h"
#include "platform/fileops.h"
#include "platform/nativename.h"
#include "common/nodefile.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

// The message dialog component, the default error report and the file operations.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after each test function and each data row. Without it, the request made in
    // cancelAfterEndRequest would go on cancelling the dialogs of later tests.
    void cleanup() { platform::clearEndRequestForTesting(); }

    void createDefaults();
    void clearKeepsTextTypeAndAnswer();
    void executeHandsOverFlags_data();
    void executeHandsOverFlags();
    void resultTranslation_data();
    void resultTranslation();
    void presetAnswerSurvivesWithoutExecute();
    void cancelAfterEndRequest();

    void exceptionInHandlerIsReported();
    void exceptionFromClickIsReported();
    void escapedExceptionEndsWhereThrown();

    void copyReplacesAndKeepsRunBit();
    void copyOverExistingFile_data();
    void copyOverExistingFile();
    void failedCopyKeepsOldFile();
    void copyOfMissingSourceFails();
    void createDirFailsWhenPresent();
    void beepIsCounted();
    void nativeNamesKeepTheirBytes_data();
    void nativeNamesKeepTheirBytes();
};

void TestPlatform::createDefaults()
{
    TQMDlg dlg;
    QVERIFY(dlg.QOK);
    QVERIFY(!dlg.QYes && !dlg.QNo && !dlg.QCancel && !dlg.QHelp && !dlg.QAbort && !dlg.QRetry && !dlg.QIgnore &&
            !dlg.QAll);
    QCOMPARE(dlg.Msgtype, mtInformation);
    QCOMPARE(dlg.Msg, QStringLiteral("Quick MessageDialog"));
    QCOMPARE(dlg.HelpCtx, 0);
    // The preset answer is independent of the buttons: it is mbYes although QYes is off.
    QCOMPARE(dlg.Answer, mbYes);

    QObject owner;
    // Not deleted here: as a child of owner, it is destroyed together with it at the end of the
    // function.
    auto *owned = new TQMDlg(&owner);
    QCOMPARE(owned->parent(), &owner);
}

void TestPlatform::clearKeepsTextTypeAndAnswer()
{
    TQMDlg dlg;
    // QOK is missing from this chain because a new dialog has it on already, so all nine flags are
    // set when Clear() runs.
    dlg.QYes = dlg.QNo = dlg.QCancel = dlg.QHelp = dlg.QAbort = dlg.QRetry = dlg.QIgnore = dlg.QAll = true;
    dlg.Msg = "text";
    dlg.Msgtype = mtWarning;
    dlg.Answer = mbIgnore;
    dlg.HelpCtx = 7;
    dlg.Clear();
    // buttons() is empty once each flag is off. The values set above, HelpCtx among them, have to
    // survive.
    QVERIFY(dlg.buttons().isEmpty());
    QCOMPARE(dlg.Msg, QStringLiteral("text"));
    QCOMPARE(dlg.Msgtype, mtWarning);
    QCOMPARE(dlg.Answer, mbIgnore);
    QCOMPARE(dlg.HelpCtx, 7);
}

Q_DECLARE_METATYPE(TMsgDlgButtons)

void TestPlatform::executeHandsOverFlags_data()
{
    // A row spells its flags as field names in one text, and the second column holds the set of
    // buttons that the dialog call should receive for them.
    QTest::addColumn<QString>("flags");
    QTest::addColumn<TMsgDlgButtons>("buttons");

    QTest::newRow("yes no cancel") << "QYes QNo QCancel" << TMsgDlgButtons{mbYes, mbNo, mbCancel};
    QTest::newRow("help is kind 8, not 4") << "QOK QHelp" << TMsgDlgButtons{mbOK, mbHelp};
    QTest::newRow("abort retry ignore all") << "QAbort QRetry QIgnore QAll"
                                            << TMsgDlgButtons{mbAbort, mbRetry, mbIgnore, mbAll};
    QTest::newRow("none") << "" << TMsgDlgButtons{};
}

void TestPlatform::executeHandsOverFlags()
{
    QFETCH(QString, flags);
    QFETCH(TMsgDlgButtons, buttons);
    TQMDlg dlg;
    dlg.Clear();
    const QStringList on = flags.split(' ', Qt::SkipEmptyParts);
    // All nine flags are assigned, named or not, so a row that leaves out QOK does not keep it
    // from the defaults of a new dialog.
    dlg.QYes = on.contains("QYes");
    dlg.QNo = on.contains("QNo");
    dlg.QOK = on.contains("QOK");
    dlg.QCancel = on.contains("QCancel");
    dlg.QHelp = on.contains("QHelp");
    dlg.QAbort = on.contains("QAbort");
    dlg.QRetry = on.contains("QRetry");
    dlg.QIgnore = on.contains("QIgnore");
    dlg.QAll = on.contains("QAll");
    dlg.Msg = "Save changes?";
    dlg.Msgtype = mtConfirmation;
    dlg.HelpCtx = 3;

    ScriptedDialogs dialogs;
    // Queued before Execute(), which asks for its answer while it runs.
    dialogs.answer(mrOk);
    dlg.Execute();
    QCOMPARE(dialogs.calls().size(), 1);
    const MessageDlgCall call = dialogs.calls().first();
    QCOMPARE(call.msg, QStringLiteral("Save changes?"));
    QCOMPARE(call.type, mtConfirmation);
    QVERIFY(call.buttons == buttons);
    QCOMPARE(call.helpCtx, 3);
}

void TestPlatform::resultTranslation_data()
{
    // Results and answers go through int, which QTest can store and print without a declaration of
    // its own.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("answer");

    QTest::newRow("OK") << int(mrOk) << int(mbOK);
    QTest::newRow("Cancel") << int(mrCancel) << int(mbCancel);
    QTest::newRow("Abort") << int(mrAbort) << int(mbAbort);
    QTest::newRow("Retry") << int(mrRetry) << int(mbRetry);
    QTest::newRow("Ignore") << int(mrIgnore) << int(mbIgnore);
    QTest::newRow("Yes") << int(mrYes) << int(mbYes);
    QTest::newRow("No") << int(mrNo) << int(mbNo);
    QTest::newRow("All") << int(mrAll) << int(mbAll);
}

void TestPlatform::resultTranslation()
{
    QFETCH(int, result);
    QFETCH(int, answer);
    TQMDlg dlg;
    ScriptedDialogs dialogs;
    dialogs.answer(result);
    // The translated answer comes back in two ways, as the return value and in the field, and both
    // have to agree.
    QCOMPARE(int(dlg.Execute()), answer);
    QCOMPARE(int(dlg.Answer), answer);
}

void TestPlatform::presetAnswerSurvivesWithoutExecute()
{
    TQMDlg dlg;
    dlg.Answer = mbIgnore;
    // Clear() comes after the preset on purpose: the answer has to outlast it and change when
    // Execute() brings a result.
    dlg.Clear();
    dlg.QYes = dlg.QNo = true;
    QCOMPARE(dlg.Answer, mbIgnore);
    ScriptedDialogs dialogs;
    dialogs.answer(mrNo);
    dlg.Execute();
    QCOMPARE(dlg.Answer, mbNo);
}

void TestPlatform::cancelAfterEndRequest()
{
    ScriptedDialogs dialogs;
    // Were the dialog asked in spite of the end request, this answer would come out as mbYes, so
    // mbCancel below can't have come from the script.
    dialogs.answer(mrYes);
    TQMDlg dlg;
    dlg.Clear();
    dlg.QYes = dlg.QNo = true;
    platform::requestEnd();
    QCOMPARE(dlg.Execute(), mbCancel);
    QCOMPARE(dlg.Answer, mbCancel);
    QCOMPARE(dialogs.calls().size(), 0); // never shown
    // Execute() leaves the request standing; cleanup() is what clears it.
    QVERIFY(platform::endRequested());
}

void TestPlatform::exceptionInHandlerIsReported()
{
    ScriptedDialogs dialogs;
    dialogs.answer(mrOk);
    bool after = false;
    // Reading the missing file throws inside the handler, and guarded turns that into one error
    // message with an OK button, naming the file.
    platform::guarded([] { nodefile::readText("/nonexistent/hlp#0h"); });
    platform::guarded([&] { after = true; });
    QVERIFY(after); // the program goes on
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().type, mtError);
    QVERIFY(dialogs.calls().first().buttons == TMsgDlgButtons{mbOK});
    QVERIFY2(dialogs.lastText().contains("hlp#0h"), qPrintable(dialogs.lastText()));
}

void TestPlatform::exceptionFromClickIsReported()
{
    // Caught at the handler's edge, as the forms connect every handler: the
    // click that ran it is delivered whole, and the program goes on.
    QTest::failOnWarning(QRegularExpression("not accepted|exception"));
    ScriptedDialogs dialogs;
    dialogs.answer(mrOk);
    QPushButton button("Throw");
    QObject::connect(&button, &QPushButton::clicked,
                     [] { platform::guarded([] { throw StoreError("disk on fire"); }); });
    button.show();
    // The click is sent to a real window, so the test waits until the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.lastText(), QStringLiteral("disk on fire"));
    // The first exception must not have broken the connection or the button: a second click gives
    // a second report.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(dialogs.calls().size(), 2);
}

void TestPlatform::escapedExceptionEndsWhereThrown()
{
    // One that escapes a handler all the same is never carried through Qt's
    // event code (Qt would say it caught one): the program ends at once,
    // naming it, and does not wait at a message nobody can answer.
    QProcess p;
    // Run as a separate process, as the end it tests would take the whole test program with it.
    p.start(QStringLiteral(ESCAPED_PROGRAM), {});
    QVERIFY(p.waitForStarted());
    // Kept before the kill below, since a killed process also counts as CrashExit and would pass
    // for the expected end.
    const bool ended = p.waitForFinished(20000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY2(ended, "the program did not end");
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // CrashExit means that the process was ended by a signal rather than by returning from main or
    // calling exit.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QVERIFY2(err.contains("left unguarded"), qPrintable(err));
    QVERIFY2(!err.contains("caught an exception"), qPrintable(err));
}

void TestPlatform::copyReplacesAndKeepsRunBit()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("quorvel2");
    const QString dst = dir.filePath("demo/quorvel2");
    QVERIFY(QDir(dir.path()).mkdir("demo"));
    QVERIFY(testfiles::write(src, QByteArray("#!/bin/sh\nexit 0\n")));
    // The file was written as plain data, so the run bit is added here for the copy to carry over.
    QVERIFY(QFile::setPermissions(src, QFile::permissions(src) | QFile::ExeOwner | QFile::ExeUser));
    // The old copy has 28 bytes and the new source 17, so writing over it without cutting it short
    // would leave 11 old bytes at the end.
    QVERIFY(testfiles::write(dst, QByteArray("an older, longer viewer copy")));

    QVERIFY(platform::copyFileReplace(src, dst));
    QCOMPARE(testfiles::read(dst), testfiles::read(src));
    QVERIFY(QFileInfo(dst).isExecutable());
    // Hidden files are listed too, so that a temporary file with a leading dot would show.
    QCOMPARE(QDir(dir.filePath("demo")).entryList(QDir::Files | QDir::Hidden), QStringList{"quorvel2"});
}

namespace {

// lstat gives a link's own time, not that of its target. A failed call gives -1 seconds, which
// does not match the time of a file just written.
struct timespec mtimeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(path.toUtf8().constData(), &st) != 0)
        return {-1, 0};
    return st.st_mtim;
}

// Tells a file that was left alone from one that was replaced: a new file made while the old one
// still exists gets a different number. Zero stands for a failed look.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(path.toUtf8().constData(), &st) == 0 ? st.st_ino : 0;
}

// Sets access and modification time to the same value, and on a link to the link itself.
bool setMtime(const QString &path, struct timespec t)
{
    const struct timespec times[2] = {t, t};
    return ::utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Compares down to the nanosecond, so a copy that carries over whole seconds alone does not pass.
bool sameTime(struct timespec a, struct timespec b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A file size limit makes writes fail half way, as a full disk would (root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // SIGXFSZ ends the process by default when a write goes past the limit. Ignored, it lets
        // the write fail with an error instead, so it has to be set before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved_;
        // Lowers the soft limit and keeps the hard one, so that the destructor may raise it again
        // without special rights.
        tight.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old handler returns, so no write can meet the tight limit
        // with the default action in force.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

// A copy is current when it is a plain file of the source's bytes; then it is
// left as it is (only the run bit and the time follow the source). Anything
// else ends as a plain file with the source's bytes, time and run bit, and
// nothing else is left in the folder. The source spans several read chunks,
// so a difference at its very end must still be copied, even where size and
// time match.
void TestPlatform::copyOverExistingFile_data()
{
    // The first column picks how the old target is prepared, the second says whether the bytes
    // have to be written anew or the file is to stay the same inode.
    QTest::addColumn<QString>("old");
    QTest::addColumn<bool>("copied");
    QTest::newRow("shorter, same time") << "shorter" << true;
    QTest::newRow("same size, other time, last byte differs") << "last" << true;
    QTest::newRow("same bytes, other time, no run bit") << "same" << false;
    QTest::newRow("link to the source") << "link" << true;
    QTest::newRow("dangling link") << "dangling" << true;
    QTest::newRow("same size and time, last byte differs") << "current" << true;
    QTest::newRow("same size and time, first byte differs") << "first" << true;
    QTest::newRow("same bytes and time, no run bit") << "unchanged" << false;
}

void TestPlatform::copyOverExistingFile()
{
    QFETCH(QString, old);
    QFETCH(bool, copied);
    QTemporaryDir dir;
    const QString src = dir.filePath("quorvel2");
    const QString dst = dir.filePath("demo/quorvel2");
    QVERIFY(QDir(dir.path()).mkdir("demo"));
    QByteArray bytes;
    // Numbered lines differ from one another, so a chunk left out, repeated or misplaced changes
    // the content. The loop stops at the first size of at least 716800 bytes.
    for (int i = 0; bytes.size() < 700 * 1024; ++i)
        bytes += QByteArray::number(i) + '\n';
    QVERIFY(testfiles::write(src, bytes));
    QVERIFY(QFile::setPermissions(src, QFile::permissions(src) | QFile::ExeOwner | QFile::ExeUser));
    const struct timespec srcTime = mtimeOf(src);
    // The old content starts out equal to the source and stays so for "same" and "unchanged"; the
    // two link rows never write it.
    QByteArray before = bytes;
    struct timespec dstTime = srcTime;
    if (old == "shorter") {
        before.chop(1);
    } else if (old == "last" || old == "current") {
        // The source ends in a line break, so 'x' is a real change at the same size.
        before[before.size() - 1] = 'x';
    } else if (old == "first") {
        before[0] = 'x';
    }
    // Leaves "last", "same" and the two link rows ten seconds older. The time is set on plain
    // files alone, so it matters for the first two.
    if (old != "shorter" && old != "current" && old != "first" && old != "unchanged")
        dstTime.tv_sec -= 10;
    if (old == "link") {
        // The link at dst leads to the source itself. A copy written through it would hit the file
        // being read, which is why the source's bytes, time and run bit are checked afterwards.
        QVERIFY(QFile::link(src, dst));
    } else if (old == "dangling") {
        QVERIFY(QFile::link(dir.filePath("gone"), dst));
    } else {
        QVERIFY(testfiles::write(dst, before));
        // Takes the run bit away, so that it has to come from the source even in the rows where
        // the bytes are left alone.
        QVERIFY(QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner));
        // Comes last, as writing the file would set a new modification time.
        QVERIFY(setMtime(dst, dstTime));
    }

    // Taken before the copy. The link rows get 0, which is never compared, since they are rows
    // that must be copied.
    const ino_t oldInode = old == "link" || old == "dangling" ? 0 : inodeOf(dst);
    QVERIFY(platform::copyFileReplace(src, dst));
    QCOMPARE(testfiles::read(dst), copied ? bytes : before);
    if (!copied)
        QCOMPARE(inodeOf(dst), oldInode); // left, not written again
    QVERIFY(!QFileInfo(dst).isSymLink());
    QVERIFY(QFileInfo(dst).isExecutable());
    QVERIFY(sameTime(mtimeOf(dst), srcTime));
    QCOMPARE(testfiles::read(src), bytes);
    QVERIFY(QFileInfo(src).isExecutable());
    QVERIFY(sameTime(mtimeOf(src), srcTime));
    QCOMPARE(QDir(dir.filePath("demo")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"quorvel2"});

    // A second copy finds it current and leaves it alone.
    const ino_t inode = inodeOf(dst);
    QVERIFY(platform::copyFileReplace(src, dst));
    QCOMPARE(inodeOf(dst), inode);
}

// A copy that cannot be written completely leaves the old file and no stray
// (the file size limit stands for a full disk).
void TestPlatform::failedCopyKeepsOldFile()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("quorvel2");
    const QString dst = dir.filePath("demo/quorvel2");
    QVERIFY(QDir(dir.path()).mkdir("demo"));
    QVERIFY(testfiles::write(src, QByteArray(300 * 1024, 'v')));
    QVERIFY(testfiles::write(dst, "old viewer"));
    {
        // The source has 300 KB and the limit is 100 KB, so the write breaks off about a third of
        // the way. The block ends the limit before the checks, which then run under the normal
        // one.
        FileSizeLimit limit(100 * 1024);
        QVERIFY(!platform::copyFileReplace(src, dst));
    }
    QCOMPARE(testfiles::read(dst), QByteArray("old viewer"));
    QCOMPARE(QDir(dir.filePath("demo")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"quorvel2"});
}

void TestPlatform::copyOfMissingSourceFails()
{
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("old"), "keep"));
    // The failure has to come before the old target is touched, as its content is compared at the
    // end.
    QVERIFY(!platform::copyFileReplace(dir.filePath("missing"), dir.filePath("old")));
    QVERIFY(!platform::copyFileReplace(dir.path(), dir.filePath("old"))); // a folder is not a file
    QCOMPARE(testfiles::read(dir.filePath("old")), QByteArray("keep"));
}

void TestPlatform::createDirFailsWhenPresent()
{
    QTemporaryDir dir;
    QVERIFY(platform::createDir(dir.filePath("demo")));
    QVERIFY(!platform::createDir(dir.filePath("demo")));
    // Missing parents are not made along the way, as they are in makePath.
    QVERIFY(!platform::createDir(dir.filePath("no/such/parent")));
}

void TestPlatform::beepIsCounted()
{
    // The counter belongs to the process, so the test compares the difference, not a fixed count.
    const int before = platform::beepCount();
    platform::beep();
    QCOMPARE(platform::beepCount(), before + 1);
}

// Any bytes the system hands over as a name come back unchanged, and valid
// UTF-8 reads as the text it spells.
void TestPlatform::nativeNamesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // as decoded; null: not checked
    QTest::newRow("ASCII") << QByteArray("demo/") << QStringLiteral("demo/");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                           << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
    // A byte that is no valid UTF-8 becomes the single unit 0xDC00 plus the byte: 0xE9 turns into
    // U+DCE9. The slash after it stays a slash.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9/") << QStringView(u"caf\xdce9/").toString();
    // 0xE2 opens a sequence of three bytes, but two are there, so each of them is kept by itself
    // as U+DCE2 and U+DC82.
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QStringView(u"a\xdce2\xdc82").toString();
    // Both sequences are too long spellings of "/". Read as that character, they would come back
    // as the single byte 0x2F.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf\xe0\x80\xaf") << QString();
    // Taken at face value, these three bytes spell U+DCE9, the unit that stands for a lone 0xE9.
    // Accepting them would give back one byte instead of three.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9") << QString();
    // The first four bytes come to 0x110000, one past the last code point, which no UTF-16 pair
    // can hold; 0xF5 never starts a sequence.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80\xf5") << QString();
    // The lone 0x80 decodes to U+DC80, and the valid U+10080 after it to the pair D800 DC80. The
    // encoder has to take the pair as a whole, or its second half would pass for another lone
    // byte.
    QTest::newRow("lone continuation, then a pair") << QByteArray("\x80\xf0\x90\x82\x80") << QString();
    // Rising order puts no continuation byte after a byte that could start a sequence, so all 128
    // bytes are invalid and have to be kept one by one.
    QTest::newRow("every high byte") << [] {
        QByteArray all;
        for (int b = 0x80; b <= 0xff; ++b)
            all += char(b);
        return all;
    }() << QString();
}

void TestPlatform::nativeNamesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = platform::decodeNativeName(bytes);
    // Rows with a null text check the round trip alone, not how the name reads in between.
    if (!text.isNull())
        QCOMPARE(decoded, text);
    QCOMPARE(platform::encodeNativeName(decoded), bytes);
}

FENNICK_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
