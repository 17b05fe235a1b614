// Write only what was read: a window's Save, item list and renumbering each
// learn whether the node file is still the one read, whatever happened to it
// meanwhile; and a write is judged by what a reader opens.
#include "authoring/writeguard.h"

#include "bytes.h"
#include "common/nodefile.h"
#include "common/readerlimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(WriteGuard::Before)

namespace {

constexpr qint64 Limit = 64;

// What happens to the file at the path once it has been read.
enum class Then {
    Nothing,
    SameBytesWritten, // saved again, byte for byte
    Changed,          // other bytes, the same size
    Grown,            // more bytes
    Removed,
    Folder,       // a folder in its place
    Pipe,         // a pipe in its place
    OtherNode,    // another node's file renamed onto it (a renumbering)
    TooLarge,     // more than Limit bytes
    FileAppeared, // where there was none
};

const QByteArray Read = QByteArrayLiteral("Title A\r\nTitle B\r\n");

class Folder {
public:
    Folder() { dir = tmp.path() + QLatin1Char('/'); }
    QString path(const char *name) const { return dir + QLatin1String(name); }

    // The file at the path, then what happens to it.
    void apply(Then then, const QString &node) const
    {
        switch (then) {
        case Then::Nothing:
            break;
        case Then::SameBytesWritten:
            QVERIFY(QFile::remove(node));
            QVERIFY(testfiles::write(node, Read));
            break;
        case Then::Changed: {
            QByteArray other = Read;
            other[0] = 'X';
            QVERIFY(testfiles::write(node, other));
            break;
        }
        case Then::Grown:
            QVERIFY(testfiles::write(node, Read + "Title C\r\n"));
            break;
        case Then::Removed:
            QVERIFY(QFile::remove(node));
            break;
        case Then::Folder:
            QFile::remove(node);
            QVERIFY(QDir().mkdir(node));
            break;
        case Then::Pipe:
            QFile::remove(node);
            QCOMPARE(::mkfifo(QFile::encodeName(node).constData(), 0600), 0);
            break;
        case Then::OtherNode:
            QVERIFY(testfiles::write(dir + QStringLiteral("hlp#0#2h"), "Page of title B"));
            QFile::remove(node);
            QVERIFY(QFile::rename(dir + QStringLiteral("hlp#0#2h"), node));
            break;
        case Then::TooLarge:
            QVERIFY(testfiles::write(node, QByteArray(Limit + 1, 'x')));
            break;
        case Then::FileAppeared:
            QVERIFY(testfiles::write(node, "Saved in another window"));
            break;
        }
    }

    QTemporaryDir tmp;
    QString dir;
};

} // namespace

Q_DECLARE_METATYPE(Then)

class TestWriteGuard : public QObject {
    Q_OBJECT

private slots:
    void beforeSave_data();
    void beforeSave();
    void listReplaced_data();
    void listReplaced();
    void failedReadsKeepWhatWasRead();
    void readerRefusal_data();
    void readerRefusal();
    void indexAsLoaded_data();
    void indexAsLoaded();
};

void TestWriteGuard::beforeSave_data()
{
    QTest::addColumn<QString>("editor"); // "read": loaded from the file, "saved": saved there, "none", "other"
    QTest::addColumn<Then>("then");
    QTest::addColumn<WriteGuard::Before>("expected");

    using B = WriteGuard::Before;
    QTest::newRow("unchanged") << "read" << Then::Nothing << B::Read;
    QTest::newRow("saved again alike") << "read" << Then::SameBytesWritten << B::Read;
    QTest::newRow("changed, same size") << "read" << Then::Changed << B::Replaced;
    QTest::newRow("grown") << "read" << Then::Grown << B::Replaced;
    QTest::newRow("gone") << "read" << Then::Removed << B::Gone;
    QTest::newRow("a folder in its place") << "read" << Then::Folder << B::Replaced;
    QTest::newRow("a pipe in its place, unreadable") << "read" << Then::Pipe << B::Replaced;
    QTest::newRow("replaced by another node") << "read" << Then::OtherNode << B::Replaced;
    QTest::newRow("larger than any read") << "read" << Then::TooLarge << B::Replaced;
    QTest::newRow("saved here, unchanged") << "saved" << Then::Nothing << B::Read;
    QTest::newRow("saved here, changed since") << "saved" << Then::Changed << B::Replaced;
    QTest::newRow("new node, still no file") << "none" << Then::Removed << B::Read;
    QTest::newRow("new node, saved meanwhile") << "none" << Then::Nothing << B::Replaced;
    QTest::newRow("editor read another node") << "other" << Then::Nothing << B::Replaced;
    QTest::newRow("editor read another node, no file here") << "other" << Then::Removed << B::Read;
}

// Save writes over the file only where no one else's work is there.
void TestWriteGuard::beforeSave()
{
    QFETCH(QString, editor);
    QFETCH(Then, then);
    QFETCH(WriteGuard::Before, expected);

    Folder folder;
    const QString node = folder.path("hlp#0#1h");
    const QString other = folder.path("hlp#0#3h");
    QVERIFY(testfiles::write(node, Read));
    QVERIFY(testfiles::write(other, "Page of title C"));
    WriteGuard guard(Limit);
    if (editor == QLatin1String("read")) {
        QCOMPARE(guard.readEditor(node), Read);
    } else if (editor == QLatin1String("saved")) {
        // What the editor wrote, the file as it is now.
        guard.editorSaved(node, NodeFingerprint::of(Read));
    } else if (editor == QLatin1String("other")) {
        guard.readEditor(other);
    } else {
        guard.readEditor(node);
        guard.editorWithoutFile();
    }
    folder.apply(then, node);
    QCOMPARE(guard.beforeSave(node), expected);
}

void TestWriteGuard::listReplaced_data()
{
    QTest::addColumn<bool>("listFromFile"); // false: the list was shown without an index file
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("unchanged") << true << Then::Nothing << false;
    QTest::newRow("saved again alike") << true << Then::SameBytesWritten << false;
    QTest::newRow("changed, same size") << true << Then::Changed << true;
    QTest::newRow("grown") << true << Then::Grown << true;
    QTest::newRow("gone") << true << Then::Removed << true;
    QTest::newRow("replaced by another node") << true << Then::OtherNode << true;
    // No index at all: opening the item speaks for itself.
    QTest::newRow("a folder in its place") << true << Then::Folder << false;
    QTest::newRow("a pipe in its place") << true << Then::Pipe << false;
    QTest::newRow("larger than a list is read") << true << Then::TooLarge << false;
    QTest::newRow("no index, still none") << false << Then::Nothing << false;
    QTest::newRow("no index, one saved meanwhile") << false << Then::FileAppeared << true;
}

// An item is opened only while its number still leads where the list says.
void TestWriteGuard::listReplaced()
{
    QFETCH(bool, listFromFile);
    QFETCH(Then, then);
    QFETCH(bool, replaced);

    Folder folder;
    const QString index = folder.path("hlp#0i");
    WriteGuard guard(Limit);
    if (listFromFile) {
        QVERIFY(testfiles::write(index, Read));
        QCOMPARE(guard.readList(index), (QStringList{"Title A", "Title B"}));
    } else {
        guard.listWithoutFile();
    }
    folder.apply(then, index);
    QCOMPARE(guard.listReplaced(index), replaced);
}

// A read that fails leaves nothing behind that a later write could take for
// what was read: the list keeps the file it had, the editor none.
void TestWriteGuard::failedReadsKeepWhatWasRead()
{
    Folder folder;
    const QString index = folder.path("hlp#0i");
    const QString large = folder.path("hlp#0#1i");
    QVERIFY(testfiles::write(index, Read));
    QVERIFY(testfiles::write(large, QByteArray(Limit + 1, 'x')));
    WriteGuard guard(Limit);
    guard.readList(index);
    QVERIFY_THROWS_EXCEPTION(NodeTooLarge, guard.readList(large));
    QCOMPARE(guard.listFile(), NodeFingerprint::of(Read));
    QVERIFY(!guard.listReplaced(index));

    // The editor read the index, then failed on the large node: Save over the
    // index is no longer Save of what the editor holds.
    QCOMPARE(guard.readEditor(index), Read);
    QVERIFY_THROWS_EXCEPTION(NodeTooLarge, guard.readEditor(large));
    QCOMPARE(guard.beforeSave(index), WriteGuard::Before::Replaced);
    QCOMPARE(guard.beforeSave(large), WriteGuard::Before::Replaced);

    // A renumbering wrote the list: what it wrote is what was read.
    const QByteArray written = "Title B\r\nTitle A\r\n";
    QVERIFY(testfiles::write(index, written));
    QVERIFY(guard.listReplaced(index));
    guard.listWritten(NodeFingerprint::of(written));
    QVERIFY(!guard.listReplaced(index));
}

void TestWriteGuard::readerRefusal_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mentions"); // in the refusal; empty: none

    using namespace readerlimits;
    const QByteArray longTitle(MaxTitleChars + 1, 't');
    const QByteArray longLine(MaxLineChars + 1, 'w');
    QTest::newRow("small page") << "h" << QByteArray("A page\r\nof two lines") << QString();
    QTest::newRow("empty index") << "i" << QByteArray() << QString();
    const QByteArray pageLine = QByteArray(38, 'x') + "\r\n";
    QTest::newRow("page near its limit") << "h" << pageLine.repeated(MaxPageBytes / pageLine.size()) << QString();
    QTest::newRow("page beyond its limit") << "h" << QByteArray(MaxPageBytes + 1, 'x') << "bytes";
    const QByteArray title = "Title 0123456789012\r\n";
    QTest::newRow("index larger than a page") << "i" << title.repeated(MaxPageBytes / title.size() + 1) << QString();
    QTest::newRow("title too long") << "i" << QByteArray("Short\r\n" + longTitle + "\r\n") << "characters";
    QTest::newRow("the same line as a page") << "h" << QByteArray("Short\r\n" + longTitle + "\r\n") << QString();
    QTest::newRow("page line too long") << "h" << QByteArray("Short\n" + longLine) << "characters";
    QTest::newRow("too many titles") << "i" << QByteArray(MaxTitles + 1, '\n') << "titles";
    QTest::newRow("a NUL ends the text") << "h" << (QByteArray("Text") + '\0' + longLine)
                                         << QString();
}

// The verdict names the file, is the same for bytes whole or handed over in
// pieces, and is the reader's own.
void TestWriteGuard::readerRefusal()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mentions);

    const QString path = QStringLiteral("/help/demo/hlp#0#1") + suffix;
    const QString whole = WriteGuard::readerRefusal(suffix, bytes, path);
    QCOMPARE(whole, readerlimits::refusal(readerlimits::kindOf(suffix), bytes, path));
    if (mentions.isEmpty()) {
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
    } else {
        QVERIFY2(whole.contains(mentions), qPrintable(whole));
        QVERIFY2(whole.contains(QDir::toNativeSeparators(path)), qPrintable(whole));
    }
    // Pieces of odd sizes, a CR LF split between two of them; the characters
    // as the editor counts them, a break one each.
    for (const qsizetype piece : {qsizetype(1), qsizetype(4093), bytes.size() + 1}) {
        if (piece == 1 && bytes.size() > 100000)
            continue;
        const WriteGuard::Pieces pieces = [&](const auto &put) {
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                put(bytes.constData() + at, qMin(piece, bytes.size() - at));
        };
        const qint64 characters = bytes.size() - bytes.count("\r\n");
        QCOMPARE(WriteGuard::readerRefusal(suffix, characters, pieces, path), whole);
    }
}

void TestWriteGuard::indexAsLoaded_data()
{
    QTest::addColumn<bool>("loadedFile");   // the window loaded the index from its file
    QTest::addColumn<bool>("withLoaded");   // the command names what was loaded
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QByteArray>("bytes"); // the index as found; "<none>" for no file

    QTest::newRow("unchanged") << true << true << Then::Nothing << false << Read;
    QTest::newRow("changed, same size")
        << true << true << Then::Changed << true << QByteArray("Xitle A\r\nTitle B\r\n");
    // Read no further than the one loaded.
    QTest::newRow("grown") << true << true << Then::Grown << true << QByteArray("<none>");
    QTest::newRow("gone") << true << true << Then::Removed << true << QByteArray("<none>");
    QTest::newRow("replaced by another node") << true << true << Then::OtherNode << true
                                              << QByteArray("Page of title B");
    QTest::newRow("no index loaded, still none") << false << true << Then::Nothing << false << QByteArray("<none>");
    QTest::newRow("no index loaded, one appeared")
        << false << true << Then::FileAppeared << true << QByteArray("<none>");
    QTest::newRow("taken as it stands") << true << false << Then::Changed << false
                                        << QByteArray("Xitle A\r\nTitle B\r\n");
    QTest::newRow("taken as it stands, none") << true << false << Then::Removed << false << QByteArray("<none>");
}

// A renumbering writes over the index only when it is the one the window showed.
void TestWriteGuard::indexAsLoaded()
{
    QFETCH(bool, loadedFile);
    QFETCH(bool, withLoaded);
    QFETCH(Then, then);
    QFETCH(bool, changed);
    QFETCH(QByteArray, bytes);

    Folder folder;
    const QString index = folder.path("hlp#0i");
    std::optional<NodeFingerprint> loaded;
    if (withLoaded)
        loaded = NodeFingerprint();
    if (loadedFile) {
        QVERIFY(testfiles::write(index, Read));
        if (withLoaded)
            loaded = NodeFingerprint::of(Read);
    }
    folder.apply(then, index);
    const WriteGuard::IndexNow now = WriteGuard::indexAsLoaded(index, loaded, Limit);
    QCOMPARE(now.changed, changed);
    QCOMPARE(now.bytes.value_or("<none>"), bytes);

    // Taken as it stands, an index is read no further than a window reads one.
    if (!withLoaded && then == Then::Removed) {
        QVERIFY(testfiles::write(index, QByteArray(Limit + 1, 'x')));
        QVERIFY_THROWS_EXCEPTION(NodeTooLarge, WriteGuard::indexAsLoaded(index, loaded, Limit));
    }
}

QTEST_GUILESS_MAIN(TestWriteGuard)
#include "tst_writeguard.moc"
