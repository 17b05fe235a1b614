// The built viewer as its reader meets it: a copy in a folder without a help
// says so, waits for the message to be answered with a real key press, and
// then ends by itself. In a help, Ctrl+F finds a topic and Return opens it.

#include "fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

    // Finding: the first shown window whose name matches, waited for.
    static QByteArray waitWindow(const QString &regex)
    {
        bool ok = false;
        const QByteArray ids = xdotool({"search", "--sync", "--onlyvisible", "--name", regex}, 20000, &ok);
        return ok ? ids.split('\n').first() : QByteArray();
    }

    static bool waitGone(const QString &regex)
    {
        QElapsedTimer t;
        t.start();
        bool found = true;
        while (found && t.elapsed() < 15000) {
            bool ok = false;
            found = !xdotool({"search", "--onlyvisible", "--name", regex}, 5000, &ok).isEmpty();
            if (found)
                QThread::msleep(50);
        }
        return !found;
    }

    static QRect geometryOf(const QByteArray &id)
    {
        bool ok = false;
        const QString out = QString::fromLatin1(xdotool({"getwindowgeometry", "--shell", id}, 10000, &ok));
        auto field = [&out](const char *name) {
            return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(out).captured(1).toInt();
        };
        return ok ? QRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT")) : QRect();
    }

    static void clickAt(const QByteArray &id, QPoint at, int times)
    {
        const QRect g = geometryOf(id);
        bool ok = false;
        xdotool({"mousemove", "--sync", QString::number(g.x() + at.x()), QString::number(g.y() + at.y()), "click",
                 "--repeat", QString::number(times), "--delay", "80", "1"},
                10000, &ok);
        QVERIFY(ok);
    }

    static void keysTo(const QByteArray &id, const QStringList &keys)
    {
        bool ok = false;
        xdotool(QStringList{"windowfocus", "--sync", QString::fromLatin1(id), "key", "--delay", "30"} + keys, 10000,
                &ok);
        QVERIFY(ok);
    }

    // The window's picture once it has stopped changing.
    static QImage grab(const QTemporaryDir &tmp, const QByteArray &id)
    {
        const QString path = tmp.filePath("grab.png");
        QImage last;
        for (int i = 0; i < 100; ++i) {
            QFile::remove(path);
            QProcess p;
            p.start(QStringLiteral("import"), {"-window", QString::fromLatin1(id), path});
            p.waitForFinished(10000);
            const QImage now = QImage(path).convertToFormat(QImage::Format_RGB32);
            if (!now.isNull() && now == last)
                return now;
            last = now;
            QThread::msleep(60);
        }
        return last;
    }

    static QString clipboard()
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/e2e_clipboard"), QStringList());
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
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

    // Ctrl+F, a word typed, Return: the topic three levels down is shown with
    // its text under its title, exactly as after walking there by
    // double-clicks, and the folder is unchanged.
    void findOpensTopicInRealWindow()
    {
        for (const char *tool : {"xdotool", "import"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP("xdotool and import (imagemagick) are installed by scripts/setup");
        const QString built = qEnvironmentVariable("FENNICK_APP_DIR") + "/" + platform::ViewerExe;
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString help = tmp.filePath("handed on/");
        QVERIFY(QDir().mkpath(help));
        QVERIFY(platform::copyFileReplace(built, help + platform::ViewerExe));
        const QList<QPair<QString, QByteArray>> nodes = {
            {"hlp#0i", "Chapter\r\nOther\r\n"},
            {"hlp#0#1i", "Section\r\n"},
            {"hlp#0#1#1i", "Deep topic\r\nSecond\r\n"},
            {"hlp#0#1#1#1h", "The rare word quokka lives here.\r\nSecond line."},
            {"hlp#0#2h", "Other page"},
        };
        for (const auto &n : nodes) {
            QFile f(help + n.first);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(n.second) == n.second.size());
        }
        const QStringList before = QDir(help).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        proc.setProcessEnvironment(env);
        proc.start(help + platform::ViewerExe, {"Walk", "help"});
        QVERIFY2(proc.waitForStarted(10000), qPrintable(proc.errorString()));
        auto end = qScopeGuard([&proc] {
            if (proc.state() != QProcess::NotRunning) {
                proc.kill();
                proc.waitForFinished();
            }
        });

        const QByteArray viewer = waitWindow("^Walk help$");
        QVERIFY2(!viewer.isEmpty(), "no viewer window");
        // Both views at 8,8; 329 x 225: the caption line on top, the text
        // (Memo1 at 8,16; 313 x 177) below it.
        const QRect captionLine(8, 8, 329, 12);
        const QRect textArea(16, 24, 313, 177);
        const QImage list = grab(tmp, viewer);

        keysTo(viewer, {"ctrl+f"});
        const QByteArray find = waitWindow("^Find$");
        QVERIFY2(!find.isEmpty(), "Ctrl+F opened no Find window");
        const QRect v = geometryOf(viewer);
        const QRect f = geometryOf(find);
        QVERIFY2((v.center() - f.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("the Find window (%1,%2 %3x%4) is not centred on the viewer (%5,%6 %7x%8)")
                                .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
                                .arg(v.x()).arg(v.y()).arg(v.width()).arg(v.height())));
        bool ok = false;
        xdotool({"windowfocus", "--sync", QString::fromLatin1(find), "type", "--delay", "20", "quokka"}, 10000, &ok);
        QVERIFY(ok);
        keysTo(find, {"Return"});
        QVERIFY2(waitGone("^Find$"), "Return left the Find window open");

        const QImage found = grab(tmp, viewer);
        QVERIFY(found.copy(captionLine) != list.copy(captionLine));

        // The same topic walked to: Back to the list, then a double-click on
        // its first title, which is the topic's.
        clickAt(viewer, {8 + 56 + 32, 8 + 200 + 8}, 1);
        QTRY_VERIFY_WITH_TIMEOUT(grab(tmp, viewer).copy(captionLine) == list.copy(captionLine), 15000);
        clickAt(viewer, {16 + 60, 24 + 2 + 6}, 2);
        QTRY_VERIFY_WITH_TIMEOUT(grab(tmp, viewer).copy(captionLine) != list.copy(captionLine), 15000);
        const QImage walked = grab(tmp, viewer);
        QVERIFY2(walked.copy(captionLine) == found.copy(captionLine), "the frame caption differs from the walk's");
        QVERIFY2(walked.copy(textArea) == found.copy(textArea), "the text view differs from the walk's");

        // The text itself, copied out as a reader would.
        clickAt(viewer, textArea.center(), 1);
        keysTo(viewer, {"ctrl+a", "ctrl+c"});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard(), QStringLiteral("The rare word quokka lives here.\nSecond line."), 15000);

        // Exit Help in the text view.
        clickAt(viewer, {8 + 192 + 32, 8 + 200 + 8}, 1);
        QVERIFY(proc.waitForFinished(15000));
        QCOMPARE(proc.exitCode(), 0);
        QCOMPARE(QDir(help).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
};

QTEST_GUILESS_MAIN(TestViewerProcess)
#include "tst_quorvel2_process.moc"
