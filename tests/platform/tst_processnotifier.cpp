// The end of a program started without waiting, told by a signal from the
// event loop: once, whether the program ends later or has ended already.
#include "platform/process.h"
#include "platform/processnotifier.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Starts a shell that ends once the gate file exists.
std::unique_ptr<platform::ProcessWatch> startHeld(const QString &gate)
{
    const platform::StartResult started = platform::startProcess(
        QStringLiteral("/bin/sh -c \"while [ ! -e %1 ]; do sleep 0.01; done\"").arg(gate),
        platform::ProcessPriority::Normal, false);
    if (started.error != 0 || started.pidfd < 0)
        return nullptr;
    return std::make_unique<platform::ProcessWatch>(started.pidfd);
}

} // namespace

class TestProcessNotifier : public QObject {
    Q_OBJECT

private slots:
    void endedOnceWhenTheProgramEnds();
    void endedAlready();
    void withoutAWatch();
};

void TestProcessNotifier::endedOnceWhenTheProgramEnds()
{
    QTemporaryDir tmp;
    const QString gate = tmp.filePath(QStringLiteral("gate"));
    auto watch = startHeld(gate);
    QVERIFY(watch);
    platform::ProcessNotifier notifier(std::move(watch));
    QSignalSpy ended(&notifier, &platform::ProcessNotifier::ended);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 0);
    QVERIFY(!notifier.finished());

    QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(notifier.finished());
    // The end stays readable; it is told once all the same.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
}

void TestProcessNotifier::endedAlready()
{
    QTemporaryDir tmp;
    const QString gate = tmp.filePath(QStringLiteral("gate"));
    QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
    auto watch = startHeld(gate);
    QVERIFY(watch);
    QTRY_VERIFY(watch->finished());
    platform::ProcessNotifier notifier(std::move(watch));
    QSignalSpy ended(&notifier, &platform::ProcessNotifier::ended);
    QVERIFY(notifier.finished());
    QCOMPARE(ended.count(), 0); // told from the event loop, not during construction
    QTRY_COMPARE(ended.count(), 1);
}

// A system that cannot tell a program's end: it counts as ended, told from the event loop.
void TestProcessNotifier::withoutAWatch()
{
    platform::ProcessNotifier notifier(nullptr);
    QSignalSpy ended(&notifier, &platform::ProcessNotifier::ended);
    QVERIFY(notifier.finished());
    QCOMPARE(ended.count(), 0);
    QTRY_COMPARE(ended.count(), 1);
}

QTEST_GUILESS_MAIN(TestProcessNotifier)
#include "tst_processnotifier.moc"
