// A help folder as its readers take it: which file a key has, what of it is
// shown and why not, and the walk of the tree. The viewer, Find and helptool
// go through this unit; their own suites check that they show what it says.

#include "bytes.h"
#include "common/helpreader.h"
#include "common/nodefile.h"
#include "readercases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using helpreader::File;
using helpreader::Kind;

namespace {

// What stands in a node file's place, as the table names it.
bool make(const QString &how, const QString &path, QString *skip)
{
    if (how.isEmpty())
        return true;
    if (how == "file")
        return testfiles::write(path, path.endsWith(QLatin1Char('i')) ? QByteArray("T\r\n") : QByteArray("Text of h"));
    if (how == "folder")
        return QDir().mkdir(path);
    if (how == "dangling")
        return QFile::link(path + ".gone", path);
    if (how == "pipe")
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    // A regular file that fails on read for every user, root included.
    if (how == "read fails")
        return QFile::link("/proc/self/mem", path);
    if (how == "no access") {
        if (geteuid() == 0) {
            *skip = "root opens a file of mode 0; the read-fails rows cover a refused file";
            return true;
        }
        return testfiles::write(path, "Secret") && ::chmod(QFile::encodeName(path).constData(), 0) == 0;
    }
    if (how == "too large")
        return testfiles::write(path, QByteArray(int(readerlimits::MaxIndexBytes) + 1, 't'));
    return false;
}

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

class TestHelpReader : public QObject {
    Q_OBJECT
private slots:
    void readerRule_data() { readercases::addRows(); }
    void readerRule();
    void node_data();
    void node();
    void loadWithoutLooking();
    void presenceAsksFirst();
    void walk();
    void walkPath();
};

// Every limit, read from a file: the reason names it by its path.
void TestHelpReader::readerRule()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/hlp#0#1" + suffix;
    QVERIFY(testfiles::write(path, bytes));
    const Kind kind = readerlimits::kindOf(suffix);
    const File file = helpreader::readFile(kind, path);
    QCOMPARE(file.kind, kind);
    QCOMPARE(file.path, path);
    if (reason.isEmpty()) {
        QCOMPARE(file.status, File::Read);
        QCOMPARE(file.refused, QString());
        QCOMPARE(file.bytes, bytes);
        if (kind == Kind::Index)
            QCOMPARE(file.titles(), nodefile::splitItems(bytes));
        else
            QCOMPARE(file.text(), nodefile::toEditorText(bytes));
    } else {
        QCOMPARE(file.status, File::Refused);
        QCOMPARE(file.refused, reason.arg(QDir::toNativeSeparators(path)));
        QVERIFY(file.bytes.isEmpty());
        QCOMPARE(file.titles(), QStringList());
        QCOMPARE(file.text(), QString());
    }
}

void TestHelpReader::node_data()
{
    QTest::addColumn<QString>("index"); // what stands at KEY + "i"
    QTest::addColumn<QString>("page");  // and at KEY + "h"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason"); // %1: the file's path

    const int missing = File::Missing, refused = File::Refused, read = File::Read;
    const QString noFile = QString();
    QTest::newRow("page only") << "" << "file" << read << "hlp#0#2h" << noFile;
    QTest::newRow("index only") << "file" << "" << read << "hlp#0#2i" << noFile;
    QTest::newRow("both: the index wins") << "file" << "file" << read << "hlp#0#2i" << noFile;
    QTest::newRow("neither") << "" << "" << missing << noFile << noFile;
    QTest::newRow("read fails, page") << "" << "read fails" << refused << "hlp#0#2h"
                                      << "Cannot read file %1: " + reasonOf(EIO);
    QTest::newRow("read fails, index: the page is not looked at")
        << "read fails" << "file" << refused << "hlp#0#2i" << "Cannot read file %1: " + reasonOf(EIO);
    QTest::newRow("no access, page") << "" << "no access" << refused << "hlp#0#2h"
                                     << "Cannot open file %1: " + reasonOf(EACCES);
    QTest::newRow("no access, index") << "no access" << "file" << refused << "hlp#0#2i"
                                      << "Cannot open file %1: " + reasonOf(EACCES);
    QTest::newRow("index beyond the limits: the page is not looked at")
        << "too large" << "file" << refused << "hlp#0#2i"
        << "The file %1 holds 8388609 bytes; the viewer shows topics of up to 8388608 bytes.";
    QTest::newRow("a folder is no node file") << "folder" << "file" << read << "hlp#0#2h" << noFile;
    QTest::newRow("a dangling link is no node file") << "dangling" << "dangling" << missing << noFile << noFile;
    QTest::newRow("a pipe is no node file, and is not waited on") << "pipe" << "pipe" << missing << noFile << noFile;
}

void TestHelpReader::node()
{
    QFETCH(QString, index);
    QFETCH(QString, page);
    QFETCH(int, status);
    QFETCH(QString, fileName);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/help folder/";
    QVERIFY(QDir().mkpath(dir));
    QString skip;
    QVERIFY(make(index, dir + "hlp#0#2i", &skip));
    QVERIFY(make(page, dir + "hlp#0#2h", &skip));
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));

    const helpreader::Node node = helpreader::readNode(dir, "hlp#0#2");
    QCOMPARE(node.key, QStringLiteral("hlp#0#2"));
    QCOMPARE(int(node.file.status), status);
    QCOMPARE(node.fileName, fileName);
    if (status == File::Missing)
        return;
    QCOMPARE(node.file.path, dir + fileName);
    QCOMPARE(node.file.kind, fileName.endsWith('i') ? Kind::Index : Kind::Page);
    QCOMPARE(node.file.refused, reason.isEmpty() ? QString() : reason.arg(QDir::toNativeSeparators(dir + fileName)));
    if (status == File::Read && node.file.kind == Kind::Index)
        QCOMPARE(node.file.titles(), QStringList{"T"});
    if (status == File::Read && node.file.kind == Kind::Page)
        QCOMPARE(node.file.text(), QStringLiteral("Text of h"));
    // Read on its own, the file found gives the same verdict.
    const File alone = helpreader::readFile(node.file.kind, dir + fileName);
    QCOMPARE(alone.status, node.file.status);
    QCOMPARE(alone.refused, node.file.refused);
}

// The viewer's Back loads the parent's index without looking first: a missing
// file is then refused with the system's reason, where readFile finds none.
void TestHelpReader::loadWithoutLooking()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/hlp#0#1i";
    QCOMPARE(helpreader::readFile(Kind::Index, path).status, File::Missing);
    const File loaded = helpreader::loadFile(Kind::Index, path);
    QCOMPARE(loaded.status, File::Refused);
    QCOMPARE(loaded.refused, "Cannot open file " + QDir::toNativeSeparators(path) + ": " + reasonOf(ENOENT));
    QVERIFY(QDir().mkdir(path));
    QCOMPARE(helpreader::loadFile(Kind::Index, path).refused,
             "Cannot open file " + QDir::toNativeSeparators(path) + ": not a regular file");
    QVERIFY(testfiles::write(tmp.path() + "/hlp#0#2i", "A\r\nB"));
    QCOMPARE(helpreader::loadFile(Kind::Index, tmp.path() + "/hlp#0#2i").titles(), QStringList({"A", "B"}));
}

// A name the presence test rules out is never opened: a listing stands for
// the folder.
void TestHelpReader::presenceAsksFirst()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    QVERIFY(testfiles::write(dir + "hlp#0i", "Index\r\n"));
    QVERIFY(testfiles::write(dir + "hlp#0h", "Page"));
    QStringList asked;
    const helpreader::Node node = helpreader::readNode(dir, "hlp#0", [&asked](const QString &name) {
        asked << name;
        return name.endsWith('h');
    });
    QCOMPARE(asked, QStringList({"hlp#0i", "hlp#0h"}));
    QCOMPARE(node.fileName, QStringLiteral("hlp#0h"));
    QCOMPARE(node.file.text(), QStringLiteral("Page"));
}

// Reading order: a node, then the nodes below it, each index's children in
// the order of its titles; what follows is known before it is reached.
void TestHelpReader::walk()
{
    // key -> titles of the index entered there
    const QMap<QString, QStringList> indexes{
        {"hlp#0", {"A", "B", "C"}},
        {"hlp#0#1", {"A1", "A2"}},
        {"hlp#0#1#2", {"A21"}},
        {"hlp#0#3", {}},
    };
    helpreader::Walk walk;
    QCOMPARE(walk.atEnd(), false);
    QCOMPARE(walk.following().key, QStringLiteral("hlp#0"));
    QStringList keys, titles, following;
    helpreader::Walk::Step step;
    while (walk.next(&step)) {
        keys << step.key;
        titles << step.title;
        walk.enter(indexes.value(step.key));
        following << walk.following().key;
        QCOMPARE(walk.atEnd(), walk.following().key.isEmpty());
    }
    QCOMPARE(keys, QStringList({"hlp#0", "hlp#0#1", "hlp#0#1#1", "hlp#0#1#2", "hlp#0#1#2#1", "hlp#0#2", "hlp#0#3"}));
    QCOMPARE(titles, QStringList({"", "A", "A1", "A2", "A21", "B", "C"}));
    QCOMPARE(following, keys.mid(1) + QStringList{QString()});
    QVERIFY(walk.atEnd());
    QVERIFY(!walk.next(&step));
}

// The path of each node from the root down, as a page's crumbs show it.
void TestHelpReader::walkPath()
{
    helpreader::Walk walk;
    helpreader::Walk::Step step;
    auto pathKeys = [&walk] {
        QStringList keys;
        for (const helpreader::Walk::Step &s : walk.path())
            keys << s.key + "=" + s.title;
        return keys.join(' ');
    };
    QVERIFY(walk.next(&step));
    QCOMPARE(pathKeys(), QStringLiteral("hlp#0="));
    walk.enter({"A", "B"});
    QVERIFY(walk.next(&step));
    walk.enter({"A1"});
    QVERIFY(walk.next(&step));
    QCOMPARE(pathKeys(), QStringLiteral("hlp#0= hlp#0#1=A hlp#0#1#1=A1"));
    walk.enter({"A11"});
    QVERIFY(walk.next(&step));
    QCOMPARE(pathKeys(), QStringLiteral("hlp#0= hlp#0#1=A hlp#0#1#1=A1 hlp#0#1#1#1=A11"));
    // Two levels done at once: back up to the root's second title.
    QVERIFY(walk.next(&step));
    QCOMPARE(pathKeys(), QStringLiteral("hlp#0= hlp#0#2=B"));
    QVERIFY(!walk.next(&step));
}

QTEST_GUILESS_MAIN(TestHelpReader)
#include "tst_helpreader.moc"
