// The built viewer as its reader meets it: a copy in a folder without a help
// says so, waits for the message to be answered with a real key press, and
// then ends by itself.

#include "fileops.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestViewerProcess : public QObject {
    Q_OBJECT

private:
    // Runs xdotool with args; its standard output, or a failed check.
    static QByteArray xdotool(const QStringList &args, int timeoutMs, bool *ok)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        *ok = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        return p.readAllStandardOutput().trimmed();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test runs under xvfb-run)");
    }

    void endsAfterHelpNotFound()
    {
        const QString appDir = qEnvironmentVariable("FENNICK_APP_DIR");
        const QString built = appDir + "/" + platform::ViewerExe;
        QVERIFY2(QFileInfo(built).isExecutable(), qPrintable(built));

        // A project folder holding nothing but its copy of the viewer.
        QTemporaryDir project;
        QVERIFY(project.isValid());
        const QString viewer = project.filePath(platform::ViewerExe);
        QVERIFY(platform::copyFileReplace(built, viewer));

        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(QDir::tempPath());
        proc.start(viewer, {});
        QVERIFY2(proc.waitForStarted(10000), qPrintable(proc.errorString()));

        bool ok = false;
        const QByteArray ids = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Information$"}, 30000, &ok);
        if (!ok || ids.isEmpty()) {
            proc.kill();
            proc.waitForFinished();
            QFAIL(qPrintable("no \"Information\" message appeared; viewer said: " + proc.readAllStandardError()));
        }
        const QByteArray id = ids.split('\n').first();

        // The message waits for its answer; the viewer has not ended on its own.
        QVERIFY(!proc.waitForFinished(300));
        QCOMPARE(proc.state(), QProcess::Running);

        xdotool({"windowfocus", "--sync", QString::fromLatin1(id)}, 10000, &ok);
        QVERIFY(ok);
        xdotool({"key", "--clearmodifiers", "Return"}, 10000, &ok);
        QVERIFY(ok);

        const bool ended = proc.waitForFinished(15000);
        if (!ended) {
            proc.kill();
            proc.waitForFinished();
        }
        QVERIFY2(ended, "the viewer did not end after its message was answered");
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);

        // It wrote nothing into the folder.
        QCOMPARE(QDir(project.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{platform::ViewerExe});
    }
};

QTEST_GUILESS_MAIN(TestViewerProcess)
#include "tst_quorvel2_process.moc"
