// Every call of the platform layer that takes a path, on a folder and files
// whose names hold a byte that is not UTF-8 (0xE9, "é" in Latin-1) and a line
// break. The names are made and looked at here with the system's own calls on
// the raw bytes, so a call that hands the system any other bytes fails.

#include "platform/filelock.h"
#include "platform/fileops.h"
#include "platform/lockprobe.h"
#include "platform/nativename.h"
#include "common/nodefile.h"
#include "platform/process.h"
#include "platform/readfile.h"

#include "../support/rawfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More raw calls beside rawfiles, for setting up and for looking.
QByteArray rawRealPath(const QByteArray &path)
{
    // Called with a null buffer, realpath allocates the result itself, so it is freed here once
    // QByteArray has its own copy. On failure r is null, free does nothing with it, and the caller
    // gets an empty array.
    char *r = ::realpath(path.constData(), nullptr);
    const QByteArray out = r ? QByteArray(r) : QByteArray();
    std::free(r);
    return out;
}

QByteArray rawCwd()
{
    // A current folder whose path, ending zero included, does not fit in 4096 bytes makes getcwd
    // fail, and the result is then empty.
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? QByteArray(buf) : QByteArray();
}

// Not UTF-8, and a line break: what a name may hold that a text rarely does.
const QByteArray Odd = QByteArrayLiteral("caf\xe9\nx");

// A folder named with Odd, holding a file and a subfolder named with it.
struct OddTree {
    QTemporaryDir tmp;
    QByteArray base;   // the temporary folder, plain ASCII
    QByteArray folder; // base/Odd-folder
    QByteArray file;   // folder/Odd-file, holding "text"
    QByteArray sub;    // folder/Odd-sub

    // Works out the names and touches nothing but the temporary folder; make() puts the rest on
    // disk. With a base of /tmp/t, file becomes /tmp/t/, Odd, "-folder/", Odd, "-file".
    OddTree()
    {
        // Resolved first, because the checks compare these names with what getcwd and
        // canonicalPath give back. Were the temporary path to lead through a link, those
        // comparisons would fail on the prefix alone.
        base = rawRealPath(QFile::encodeName(tmp.path()));
        folder = base + '/' + Odd + "-folder";
        file = folder + '/' + Odd + "-file";
        sub = folder + '/' + Odd + "-sub";
    }
    // The folder comes first, since the other two lie in it, and the chain stops at the first
    // failure. The four bytes of "text" are the size that the pathInfo check expects.
    bool make() const
    {
        return ::mkdir(folder.constData(), 0755) == 0 && ::mkdir(sub.constData(), 0755) == 0 && rawfiles::write(file, "text");
    }
    // Turns the raw bytes into the text form that the platform calls take. A check holds when the
    // call turns that text back into the same bytes.
    static QString q(const QByteArray &raw) { return platform::decodeNativeName(raw); }
};

// Puts the current folder back however a check ends.
struct CwdKept {
    // Read when the object is built, so it has to be declared before the check changes the folder.
    QByteArray saved = rawCwd();
    // Runs as well when a failed QVERIFY returns early or an exception passes through, so the next
    // data row starts in the folder this one started in.
    ~CwdKept()
    {
        if (::chdir(saved.constData()) != 0)
            qWarning("could not return to %s", saved.constData());
    }
};

using Check = void (*)(const OddTree &);

} // namespace

// Lets a data column carry the function pointer and QFETCH take it out again. It stands outside
// the unnamed namespace because the macro specialises a template of Qt at global scope.
Q_DECLARE_METATYPE(Check)

class TestNativePaths : public QObject {
    Q_OBJECT
private slots:
    void callsTakeNamesByTheirBytes_data();
    void callsTakeNamesByTheirBytes();
};

// Each row is a lambda without captures, as just such a lambda converts to the plain function
// pointer Check; whatever it needs comes in through the tree. A failed QVERIFY inside returns from
// the lambda and marks the row as failed.
void TestNativePaths::callsTakeNamesByTheirBytes_data()
{
    using T = OddTree;
    QTest::addColumn<Check>("check");

    QTest::newRow("filePresent") << Check([](const T &t) {
        QVERIFY(platform::filePresent(T::q(t.file)));
        QVERIFY(!platform::filePresent(T::q(t.sub)));
    });
    QTest::newRow("listFolder") << Check([](const T &t) {
        QList<QByteArray> names;
        for (const platform::FolderEntry &e : platform::listFolder(T::q(t.folder))) {
            names << platform::encodeNativeName(e.name);
            // The ASCII ending can be tested on the decoded name, and it alone tells the two
            // entries apart: the subfolder ends in "-sub", the file does not.
            QCOMPARE(e.isDir, e.name.endsWith(QLatin1String("-sub")));
        }
        // A folder is listed in no set order, so the names are sorted before the comparison; after
        // the shared Odd part, "-file" sorts before "-sub".
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QList<QByteArray>{Odd + "-file", Odd + "-sub"}));
    });
    QTest::newRow("readRegularFile") << Check([](const T &t) {
        const platform::FileRead r = platform::readRegularFile(T::q(t.file), 100);
        QCOMPARE(r.status, platform::FileRead::Ok);
        QCOMPARE(r.bytes, QByteArray("text"));
    });
    QTest::newRow("openForReading (readBytes)") << Check([](const T &t) {
        QCOMPARE(nodefile::readBytes(T::q(t.file)), QByteArray("text"));
        QCOMPARE(nodefile::readBytes(T::q(t.file), 100), QByteArray("text"));
    });
    QTest::newRow("copyFileReplace") << Check([](const T &t) {
        const QByteArray copy = t.sub + '/' + Odd + "-copy";
        QVERIFY(platform::copyFileReplace(T::q(t.file), T::q(copy)));
        QCOMPARE(rawfiles::read(copy), QByteArray("text"));
        // Changes the source between the two copies, so that the second call meets a copy that is
        // out of date and has to replace it.
        QVERIFY(rawfiles::write(t.file, "newer text"));
        QVERIFY(platform::copyFileReplace(T::q(t.file), T::q(copy)));
        QCOMPARE(rawfiles::read(copy), QByteArray("newer text"));
        // The copy is the single entry left, so neither call leaves a temporary file beside it.
        QCOMPARE(rawfiles::list(t.sub), QList<QByteArray>{Odd + "-copy"});
    });
    QTest::newRow("createDir") << Check([](const T &t) {
        const QByteArray made = t.folder + '/' + Odd + "-made";
        // Passed with a slash at the end, then looked up without it: the slash must not become
        // part of the name or make the call fail.
        QVERIFY(platform::createDir(T::q(made) + QLatin1Char('/')));
        QVERIFY(rawfiles::isDir(made));
        // A folder that is there already counts as a failure here, unlike in makePath below.
        QVERIFY(!platform::createDir(T::q(made)));
    });
    QTest::newRow("makePath") << Check([](const T &t) {
        // Neither of the two levels exists yet, so both have to be made, each under a name with
        // the odd bytes.
        const QByteArray deep = t.folder + '/' + Odd + "-a/" + Odd + "-b";
        QVERIFY(platform::makePath(T::q(deep)));
        QVERIFY(rawfiles::isDir(deep));
        QVERIFY(platform::makePath(T::q(deep))); // there already
        // The parent is a plain file and can hold no folder, so this has to be reported as a
        // failure.
        QVERIFY(!platform::makePath(T::q(t.file + "/below")));
    });
    QTest::newRow("removeFile") << Check([](const T &t) {
        QVERIFY(platform::removeFile(T::q(t.file)));
        QVERIFY(!rawfiles::exists(t.file));
        QString why;
        QVERIFY(!platform::removeFile(T::q(t.sub), &why));
        QVERIFY(rawfiles::isDir(t.sub));
    });
    QTest::newRow("removeTree") << Check([](const T &t) {
        QVERIFY(rawfiles::write(t.sub + '/' + Odd, "inside"));
        // The link lies inside the tree to be removed and points to a file outside it. Removal
        // that followed links would reach t.file.
        QVERIFY(::symlink(t.file.constData(), (t.sub + "/link").constData()) == 0);
        QVERIFY(platform::removeTree(T::q(t.sub)));
        QVERIFY(!rawfiles::exists(t.sub));
        QCOMPARE(rawfiles::read(t.file), QByteArray("text")); // a link's target stays
    });
    QTest::newRow("renameNoReplace") << Check([](const T &t) {
        const QByteArray to = t.folder + '/' + Odd + "-renamed";
        QVERIFY(platform::renameNoReplace(T::q(t.file), T::q(to)));
        QCOMPARE(rawfiles::read(to), QByteArray("text"));
        QVERIFY(!rawfiles::exists(t.file));
        // Puts a source back under the old name, so that the second rename can fail for no reason
        // but the target being there.
        QVERIFY(rawfiles::write(t.file, "other"));
        QVERIFY(!platform::renameNoReplace(T::q(t.file), T::q(to)));
        QCOMPARE(rawfiles::read(to), QByteArray("text"));
    });
    QTest::newRow("renameReplacing") << Check([](const T &t) {
        // The target is in another folder and exists already, so the call has to move the file and
        // replace what it finds.
        const QByteArray to = t.sub + '/' + Odd + "-old";
        QVERIFY(rawfiles::write(to, "old"));
        QVERIFY(platform::renameReplacing(T::q(t.file), T::q(to)));
        QCOMPARE(rawfiles::read(to), QByteArray("text"));
        QVERIFY(!rawfiles::exists(t.file));
    });
    QTest::newRow("entryExists") << Check([](const T &t) {
        // The target "nowhere" does not exist, so a look that follows links would say the entry is
        // missing; the link itself has to count.
        const QByteArray dangling = t.folder + '/' + Odd + "-dangling";
        QVERIFY(::symlink("nowhere", dangling.constData()) == 0);
        QVERIFY(platform::entryExists(T::q(dangling)));
        QVERIFY(platform::entryExists(T::q(t.file)));
        QVERIFY(!platform::entryExists(T::q(t.folder + "/gone")));
    });
    QTest::newRow("folderId") << Check([](const T &t) {
        struct stat st {};
        QCOMPARE(::stat(t.sub.constData(), &st), 0);
        platform::FolderId id;
        QVERIFY(platform::folderId(T::q(t.sub), &id));
        QCOMPARE(id.device, quint64(st.st_dev));
        QCOMPARE(id.inode, quint64(st.st_ino));
        // A file has a device and an inode too, yet folderId has to refuse it.
        QVERIFY(!platform::folderId(T::q(t.file), &id));
    });
    QTest::newRow("pathInfo") << Check([](const T &t) {
        const platform::PathInfo file = platform::pathInfo(T::q(t.file));
        QVERIFY(file.exists && file.isFile && !file.isDir && file.readable);
        QCOMPARE(file.size, qint64(4));
        const platform::PathInfo sub = platform::pathInfo(T::q(t.sub));
        QVERIFY(sub.exists && sub.isDir && sub.runnable);
        QVERIFY(!platform::pathInfo(T::q(t.folder + "/gone")).exists);
    });
    QTest::newRow("canonicalPath") << Check([](const T &t) {
        // The link sits in base and points to folder, so link/Odd-sub/.. goes through the link
        // into the subfolder and back up, which comes to folder itself.
        const QByteArray link = t.base + '/' + Odd + "-link";
        QVERIFY(::symlink(t.folder.constData(), link.constData()) == 0);
        QCOMPARE(platform::encodeNativeName(platform::canonicalPath(T::q(link + '/' + Odd + "-sub/.."))), t.folder);
        // A path whose last part does not exist gives an empty result, not a path tidied as text.
        QVERIFY(platform::canonicalPath(T::q(link + "/gone")).isEmpty());
    });
    QTest::newRow("changeCurrentDir, currentDir, absolutePath") << Check([](const T &t) {
        const CwdKept kept;
        QString why;
        QVERIFY2(platform::changeCurrentDir(T::q(t.folder), &why), qPrintable(why));
        QCOMPARE(rawCwd(), t.folder);
        QCOMPARE(platform::encodeNativeName(platform::currentDir()), t.folder);
        // A relative name is taken from the current folder set above; "/./" at the end drops out,
        // which leaves exactly the path of sub.
        QCOMPARE(platform::encodeNativeName(platform::absolutePath(T::q(Odd + "-sub/./"))), t.sub);
        QVERIFY(!platform::changeCurrentDir(T::q(t.file), &why));
    });
    QTest::newRow("FileLock, exclusivelyLocked") << Check([](const T &t) {
        const QByteArray path = t.folder + '/' + Odd + "-lock";
        platform::FileLock lock(T::q(path));
        // Nothing has made the lock file before, so the check after this shows that taking the
        // lock creates it.
        QCOMPARE(lock.tryLock(true), platform::FileLock::Result::Taken);
        QVERIFY(rawfiles::exists(path));
        // The probe has to see a lock that this same process holds through another object.
        QVERIFY(platform::exclusivelyLocked(T::q(path)));
        lock.release();
        QVERIFY(!platform::exclusivelyLocked(T::q(path)));
    });
    QTest::newRow("TempFolder") << Check([](const T &t) {
        // Declared outside the block so that the name outlives the TempFolder, whose destructor is
        // what the last check looks at.
        QByteArray made;
        {
            platform::TempFolder temp(T::q(t.folder + '/' + Odd + "-XXXXXX"));
            QVERIFY2(temp.isValid(), qPrintable(temp.errorString()));
            made = platform::encodeNativeName(temp.path());
            QVERIFY(made.startsWith(t.folder + '/' + Odd + '-'));
            QVERIFY(rawfiles::isDir(made));
            // Gives the folder some content, so that its removal has to clear the inside as well.
            QVERIFY(rawfiles::write(made + '/' + Odd, "inside"));
        }
        QVERIFY(!rawfiles::exists(made));
    });
    QTest::newRow("ReplacingFile (writeBytes)") << Check([](const T &t) {
        // chmod is not cut by the umask, so the file has exactly 0640, and the replacement has to
        // carry that mode over.
        QVERIFY(::chmod(t.file.constData(), 0640) == 0);
        nodefile::writeBytes(T::q(t.file), "replaced");
        QCOMPARE(rawfiles::read(t.file), QByteArray("replaced"));
        struct stat st {};
        QCOMPARE(::stat(t.file.constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        const QByteArray fresh = t.sub + '/' + Odd + "-new";
        nodefile::writeBytes(T::q(fresh), "new", nodefile::Sync::Unsynced);
        QCOMPARE(rawfiles::read(fresh), QByteArray("new"));
        // Each folder is listed in full, so a temporary file left by either write would show.
        QCOMPARE(rawfiles::list(t.folder), (QList<QByteArray>{Odd + "-file", Odd + "-sub"}));
        QCOMPARE(rawfiles::list(t.sub), QList<QByteArray>{Odd + "-new"});
    });
    QTest::newRow("ReplacingFile through a link") << Check([](const T &t) {
        const QByteArray link = t.sub + '/' + Odd + "-link";
        // A relative target is read from the folder of the link: from sub, "../" leads to folder
        // and so to t.file.
        QVERIFY(::symlink(("../" + Odd + "-file").constData(), link.constData()) == 0);
        // A node writer refuses the link; the writer of other files follows it.
        QVERIFY_THROWS_EXCEPTION(NotANodeFile, nodefile::FileWriter(T::q(link)));
        platform::ReplacingFile out(T::q(link));
        QString why;
        QVERIFY(out.open(&why) && out.write("through", 7, &why) && out.commit(&why));
        QCOMPARE(rawfiles::read(t.file), QByteArray("through"));
        struct stat st {};
        // lstat looks at the link itself. Had the commit replaced the link with a plain file, the
        // text read above might still differ from this check, so both are needed.
        QVERIFY(::lstat(link.constData(), &st) == 0 && S_ISLNK(st.st_mode));
    });
    QTest::newRow("writeBytes into a missing folder") << Check([](const T &t) {
        const QByteArray gone = t.folder + "/gone/" + Odd;
        try {
            nodefile::writeBytes(T::q(gone), "x");
            QFAIL("no error");
        } catch (const StoreError &e) {
            // The reason has to be the system's own text for ENOENT, decoded from the locale's
            // encoding.
            QCOMPARE(e.reason(), QString::fromLocal8Bit(std::strerror(ENOENT)));
        }
        QVERIFY(!rawfiles::exists(t.folder + "/gone"));
    });
    QTest::newRow("resolveProgram, startProcess") << Check([](const T &t) {
        // The recorder is started from a copy, so that the path of the program itself holds the
        // odd bytes.
        const QByteArray program = t.sub + '/' + Odd + "-recorder";
        QVERIFY(platform::copyFileReplace(QStringLiteral(RECORDER_PATH), T::q(program)));
        int err = 0;
        QCOMPARE(platform::encodeNativeName(platform::resolveProgram(T::q(Odd + "-recorder"), T::q(t.sub + '/'),
                                                                     QString(), QString(), &err)),
                 program);
        const QByteArray record = t.base + "/record";
        // The child inherits the environment, so the variable is set before the start. It is taken
        // out again before the first check that could return early, or later rows would inherit
        // it.
        qputenv("FENNICK_RECORD", record);
        const CwdKept kept;
        QVERIFY(::chdir(t.folder.constData()) == 0);
        // Quoted, so that the line break stays inside the word.
        const platform::StartResult started = platform::startProcess(
            T::q('"' + program + "\" \"" + Odd + "-word\""), platform::ProcessPriority::Normal, true);
        qunsetenv("FENNICK_RECORD");
        QCOMPARE(started.error, 0);
        // Waits for the end of the child, so that the record is complete when it is read.
        QCOMPARE(platform::waitForExit(started.pid).exitCode, 0);
        const QByteArray seen = rawfiles::read(record);
        QVERIFY2(seen.startsWith("cwd=" + t.folder + '\n'), seen.constData());
        // The break on each side ties the match to a whole entry. The record can't be split into
        // lines for this, as Odd holds a line break itself.
        QVERIFY2(seen.contains("\nexe=" + program + '\n'), seen.constData());
        QVERIFY2(seen.contains("\narg=" + Odd + "-word\n"), seen.constData());
    });
    QTest::newRow("executableDir") << Check([](const T &t) {
        const QByteArray program = t.sub + "/programfolder";
        QVERIFY(platform::copyFileReplace(QStringLiteral(PROGRAMFOLDER_PATH), T::q(program)));
        const QByteArray out = t.base + "/said";
        // Both words are quoted: the program's path holds a line break, which would otherwise end
        // the word.
        const QByteArray command = '"' + program + "\" \"" + out + '"';
        const platform::StartResult started =
            platform::startProcess(T::q(command), platform::ProcessPriority::Normal, true);
        QCOMPARE(started.error, 0);
        QCOMPARE(platform::waitForExit(started.pid).exitCode, 0);
        QCOMPARE(rawfiles::read(out), t.sub + '/');
    });
}

void TestNativePaths::callsTakeNamesByTheirBytes()
{
    QFETCH(Check, check);
    const OddTree tree;
    // Has to come before make(): without a temporary folder, base would be empty and the names
    // would start at the root of the file system.
    QVERIFY(tree.tmp.isValid());
    QVERIFY(tree.make());
    // An exception thrown by a call fails its row with the message, rather than leaving the test
    // slot.
    try {
        check(tree);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

QTEST_GUILESS_MAIN(TestNativePaths)
#include "tst_nativepaths.moc"
