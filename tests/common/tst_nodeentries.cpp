// What a node's name holds for the authoring program: a regular file is a node
// file, nothing is a new node, anything else (a link to whatever, a pipe, a
// folder, a device) is neither, is never read, and is never written through
// or over.
#include "common/nodefile.h"
#include "platform/fileops.h"
#include "platform/posixfile.h"

#include "bytes.h"
#include "entrystate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testfiles::entryState;

// A folder with a node file, a file outside it, and one of the entries below
// at "hlp#0#1h".
struct Fixture {
    Fixture()
    {
        dir = tmp.path() + QStringLiteral("/help/");
        QVERIFY(QDir().mkdir(dir));
        outsideFile = tmp.path() + QStringLiteral("/outside.txt");
        QVERIFY(testfiles::write(outsideFile, OutsideBytes));
        QVERIFY(testfiles::write(dir + QStringLiteral("hlp#0i"), "Title\r\n"));
        node = dir + QStringLiteral("hlp#0#1h");
    }

    bool plant(const QString &what) const
    {
        const QByteArray name = QFile::encodeName(node);
        if (what == QLatin1String("file"))
            return testfiles::write(node, "Page\r\n");
        if (what == QLatin1String("nothing"))
            return true;
        if (what == QLatin1String("link to /dev/zero"))
            return ::symlink("/dev/zero", name.constData()) == 0;
        if (what == QLatin1String("link outside"))
            return ::symlink(QFile::encodeName(outsideFile).constData(), name.constData()) == 0;
        if (what == QLatin1String("link to a node"))
            return ::symlink("hlp#0i", name.constData()) == 0;
        if (what == QLatin1String("dangling link"))
            return ::symlink("gone", name.constData()) == 0;
        if (what == QLatin1String("pipe"))
            return ::mkfifo(name.constData(), 0600) == 0;
        if (what == QLatin1String("folder"))
            return QDir().mkdir(node);
        return false;
    }

    // Every entry of the folder and around it, and the device.
    QStringList state() const
    {
        QStringList s;
        for (const QString &name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot))
            s << name + QStringLiteral(": ") + entryState(dir + name);
        s << QStringLiteral("outside: ") + entryState(outsideFile);
        s << QStringLiteral("gone: ") + entryState(dir + QStringLiteral("gone"));
        s << QStringLiteral("/dev/zero: ") + entryState(QStringLiteral("/dev/zero"));
        return s;
    }

    QString message(const QString &told, const char *end) const
    {
        return QStringLiteral("The file %1 is %2, not a node file: %3")
            .arg(QDir::toNativeSeparators(node), told, QLatin1String(end));
    }

    static inline const QByteArray OutsideBytes = QByteArrayLiteral("Outside\r\n\x80\xff");
    QTemporaryDir tmp;
    QString dir;
    QString outsideFile;
    QString node;
};

void addRefusedRows()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("told");
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << "a link";
    QTest::newRow("link outside") << "link outside" << "a link";
    QTest::newRow("link to a node file") << "link to a node" << "a link";
    QTest::newRow("dangling link") << "dangling link" << "a link";
    QTest::newRow("pipe") << "pipe" << "a pipe";
    QTest::newRow("folder") << "folder" << "a folder";
}

// What a writer that never got to commit may leave: nothing, checked apart.
QStringList withoutTemporary(QStringList state)
{
    state.removeIf([](const QString &line) { return line.startsWith(QLatin1String("hlp#0#1h.")); });
    return state;
}

} // namespace

Q_DECLARE_METATYPE(nodefile::Entry)
Q_DECLARE_METATYPE(platform::EntryType)

class TestNodeEntries : public QObject {
    Q_OBJECT

private slots:
    void entryAt_data();
    void entryAt();
    void readRefused_data() { addRefusedRows(); }
    void readRefused();
    void writeRefused_data() { addRefusedRows(); }
    void writeRefused();
    void writerRefused();
    void nodeFilesWritten();
    void linkPutInPlaceBeforeCommit_data();
    void linkPutInPlaceBeforeCommit();
    void nameThatCannotBeLookedAt();
    void otherWritersStillFollowLinks();
};

void TestNodeEntries::entryAt_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<nodefile::Entry>("entry");
    QTest::addColumn<platform::EntryType>("type");

    using E = nodefile::Entry;
    using T = platform::EntryType;
    QTest::newRow("regular file") << "file" << E::NodeFile << T::File;
    QTest::newRow("nothing") << "nothing" << E::Missing << T::None;
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << E::NotANodeFile << T::Link;
    QTest::newRow("link outside") << "link outside" << E::NotANodeFile << T::Link;
    QTest::newRow("link to a node file") << "link to a node" << E::NotANodeFile << T::Link;
    QTest::newRow("dangling link") << "dangling link" << E::NotANodeFile << T::Link;
    QTest::newRow("pipe") << "pipe" << E::NotANodeFile << T::Pipe;
    QTest::newRow("folder") << "folder" << E::NotANodeFile << T::Folder;
}

// The name itself is looked at: a link is never taken for what it points to,
// and a dangling one is not taken for nothing.
void TestNodeEntries::entryAt()
{
    QFETCH(QString, what);
    QFETCH(nodefile::Entry, entry);
    QFETCH(platform::EntryType, type);
    Fixture f;
    QVERIFY(f.plant(what));
    QCOMPARE(nodefile::entryAt(f.node), entry);
    QCOMPARE(platform::entryType(f.node), type);
    // A path through a file names nothing.
    QCOMPARE(nodefile::entryAt(f.dir + QStringLiteral("hlp#0i/below")), nodefile::Entry::Missing);
    QCOMPARE(platform::entryType(QStringLiteral("/dev/zero")), platform::EntryType::Device);
}

// Refused at once, unread, naming the file and what it is.
void TestNodeEntries::readRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, told);
    Fixture f;
    QVERIFY(f.plant(what));
    const QStringList before = f.state();
    QElapsedTimer timer;
    timer.start();
    try {
        nodefile::readNode(f.node, 1024);
        QFAIL("read");
    } catch (const NotANodeFile &e) {
        QCOMPARE(QString::fromUtf8(e.what()), f.message(told, "nothing of it is shown here."));
    }
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(f.state(), before);
}

// Nothing written through it or over it, nothing left beside it.
void TestNodeEntries::writeRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, told);
    Fixture f;
    QVERIFY(f.plant(what));
    const QStringList before = f.state();
    try {
        nodefile::checkWritable(f.node);
        QFAIL("taken as writable");
    } catch (const NotANodeFile &e) {
        QCOMPARE(QString::fromUtf8(e.what()), f.message(told, "nothing was written to it."));
    }
    try {
        nodefile::writeBytes(f.node, "Saved\r\n");
        QFAIL("written");
    } catch (const NotANodeFile &e) {
        QCOMPARE(QString::fromUtf8(e.what()), f.message(told, "nothing was written to it."));
    }
    QCOMPARE(f.state(), before);
    QCOMPARE(testfiles::read(f.outsideFile), Fixture::OutsideBytes);
}

// The same through the writer Save uses, refused before a byte is taken.
void TestNodeEntries::writerRefused()
{
    for (const char *what : {"link to /dev/zero", "link outside", "dangling link", "pipe", "folder"}) {
        Fixture f;
        QVERIFY(f.plant(QLatin1String(what)));
        const QStringList before = f.state();
        QVERIFY_THROWS_EXCEPTION(NotANodeFile, nodefile::FileWriter writer(f.node));
        QCOMPARE(f.state(), before);
    }
}

// A node file or nothing there: read and written as ever.
void TestNodeEntries::nodeFilesWritten()
{
    Fixture f;
    nodefile::checkWritable(f.node);
    nodefile::writeBytes(f.node, "New\r\n");
    QCOMPARE(testfiles::read(f.node), QByteArray("New\r\n"));
    nodefile::checkWritable(f.node);
    nodefile::writeBytes(f.node, "Again\r\n");
    QCOMPARE(nodefile::readNode(f.node, 1024), QByteArray("Again\r\n"));
    QCOMPARE(QDir(f.dir).entryList(QDir::Files), (QStringList{"hlp#0#1h", "hlp#0i"}));
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::readNode(f.dir + QStringLiteral("missing"), 1024));
    QVERIFY_THROWS_EXCEPTION(NodeTooLarge, nodefile::readNode(f.node, 3));
}

void TestNodeEntries::linkPutInPlaceBeforeCommit_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("fileBefore"); // a node file there when the writer opened
    QTest::newRow("link outside, over a file") << "link outside" << true;
    QTest::newRow("link outside, new node") << "link outside" << false;
    QTest::newRow("link to /dev/zero, new node") << "link to /dev/zero" << false;
    QTest::newRow("pipe, over a file") << "pipe" << true;
    QTest::newRow("folder, new node") << "folder" << false;
}

// Looked at again right before the file takes the name.
void TestNodeEntries::linkPutInPlaceBeforeCommit()
{
    QFETCH(QString, what);
    QFETCH(bool, fileBefore);
    Fixture f;
    if (fileBefore)
        QVERIFY(f.plant(QStringLiteral("file")));
    nodefile::FileWriter writer(f.node);
    writer.write("Saved\r\n", 7);
    QFile::remove(f.node);
    QVERIFY(f.plant(what));
    const QStringList before = withoutTemporary(f.state());
    QVERIFY_THROWS_EXCEPTION(NotANodeFile, writer.commit());
    QCOMPARE(f.state(), before);
    QCOMPARE(testfiles::read(f.outsideFile), Fixture::OutsideBytes);
}

// A failed look is an error, never a missing file.
void TestNodeEntries::nameThatCannotBeLookedAt()
{
    Fixture f;
    const QString tooLong = f.dir + QString(5000, QLatin1Char('x'));
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::entryAt(tooLong));
    QVERIFY_THROWS_EXCEPTION(StoreError, nodefile::checkWritable(tooLong));
    QString why;
    QCOMPARE(platform::entryType(tooLong, &why), platform::EntryType::Failed);
    QCOMPARE(why, QString::fromLocal8Bit(strerror(ENAMETOOLONG)));
}

// The file writer that is no node writer (the batch's files, the export)
// keeps replacing what a link points to.
void TestNodeEntries::otherWritersStillFollowLinks()
{
    Fixture f;
    QVERIFY(f.plant(QStringLiteral("link outside")));
    std::string message;
    QVERIFY(platform::posix::writeReplacing(QFile::encodeName(f.node).toStdString(), "new", 3, true, &message));
    QCOMPARE(entryState(f.node), QStringLiteral("link to ") + f.outsideFile);
    QCOMPARE(testfiles::read(f.outsideFile), QByteArray("new"));
}

QTEST_GUILESS_MAIN(TestNodeEntries)
#include "tst_nodeentries.moc"
