// What the window reads before it writes, where a link stands in a node
// file's place: the editor and the item list never read through it, and a
// renumbering never takes it for the index it writes.
#include "authoring/writeguard.h"
#include "common/nodefile.h"

#include "bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QByteArray Index = QByteArrayLiteral("Title A\r\nTitle B\r\n");
constexpr qint64 Limit = 1024;

} // namespace

class TestWriteGuardLinks : public QObject {
    Q_OBJECT

private slots:
    void linkToTheSameBytes_data();
    void linkToTheSameBytes();
};

void TestWriteGuardLinks::linkToTheSameBytes_data()
{
    QTest::addColumn<QString>("target"); // where the link points: "outside" or "node"
    QTest::newRow("a file outside the project") << "outside";
    QTest::newRow("another node file") << "node";
}

// The index shown, then replaced by a link to a file of the same bytes: as
// read, it is unchanged, yet nothing reads or writes through the link.
void TestWriteGuardLinks::linkToTheSameBytes()
{
    QFETCH(QString, target);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/help/");
    QVERIFY(QDir().mkdir(dir));
    const QString index = dir + QStringLiteral("hlp#0i");
    const QString to = target == QLatin1String("outside") ? tmp.path() + QStringLiteral("/copy")
                                                           : dir + QStringLiteral("hlp#0#9i");
    QVERIFY(testfiles::write(index, Index));
    QVERIFY(testfiles::write(to, Index));

    WriteGuard guard(Limit);
    QCOMPARE(guard.readList(index), (QStringList{"Title A", "Title B"}));
    const NodeFingerprint loaded = guard.listFile();
    QVERIFY(QFile::remove(index));
    QCOMPARE(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(index).constData()), 0);

    const QString told =
        QStringLiteral("The file %1 is a link, not a node file: ").arg(QDir::toNativeSeparators(index));
    try {
        WriteGuard::indexAsLoaded(index, loaded, Limit);
        QFAIL("taken for the index");
    } catch (const NotANodeFile &e) {
        QCOMPARE(QString::fromUtf8(e.what()), told + QStringLiteral("nothing was written to it."));
    }
    try {
        guard.readList(index);
        QFAIL("list read through a link");
    } catch (const NotANodeFile &e) {
        QCOMPARE(QString::fromUtf8(e.what()), told + QStringLiteral("nothing of it is shown here."));
    }
    // What was loaded still stands for the list shown.
    QCOMPARE(guard.listFile(), loaded);
    QVERIFY_THROWS_EXCEPTION(NotANodeFile, guard.readEditor(index));
    QCOMPARE(testfiles::read(to), Index);
    QCOMPARE(QFile::symLinkTarget(index), to);
}

QTEST_GUILESS_MAIN(TestWriteGuardLinks)
#include "tst_writeguard_links.moc"
