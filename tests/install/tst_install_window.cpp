// The installed product as its user starts it: fennick through the
// ~/.local/bin link of a temporary home, in a real window under the X server
// of xvfb-run. It runs from the installed app folder, captions its window for
// that folder's demo project, and replaces a link in demo's viewer place by a
// real copy that runs on its own.
#include "installfixture.h"

#include <QRegularExpression>

#include <csignal>

#include <sys/prctl.h>

namespace {

// Runs xdotool with args; its standard output, or a failed check.
QByteArray xdotool(const QStringList &args, int timeoutMs, bool *ok)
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

// A visible window captioned exactly `caption` whose process is pid.
bool windowOf(qint64 pid, const QString &caption)
{
    bool ok = false;
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$');
    const QByteArray ids =
        xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), pattern},
                20000, &ok);
    return ok && !ids.isEmpty();
}

// Children end with the test, even when it is killed.
void endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
}

} // namespace

class TestInstallWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test runs under xvfb-run)");
    }

    void installedFennickStartsThroughTheLink()
    {
        Installation inst(Installation::ByHomeOnly);
        auto r = inst.run(QStringLiteral("install"), Installation::buildDir());
        QVERIFY2(r.exitCode == 0, r.output.constData());

        // The demo project as an older set-up left it: a root node, and a link
        // where the viewer copy belongs.
        const QString demo = inst.app + QStringLiteral("/demo/");
        QVERIFY(QDir().mkpath(demo));
        QVERIFY(testfiles::write(demo + QStringLiteral("hlp#0i"), "First topic\r\nSecond topic"));
        QVERIFY(QFile::link(inst.app + QStringLiteral("/quorvel2"), demo + QStringLiteral("quorvel2")));

        QProcess fennick;
        fennick.setProcessEnvironment(inst.env);
        fennick.setWorkingDirectory(inst.root);
        fennick.setChildProcessModifier(endWithParent);
        fennick.start(inst.link, {});
        QVERIFY2(fennick.waitForStarted(10000), qPrintable(fennick.errorString()));
        const bool shown = windowOf(fennick.processId(), QStringLiteral("FENNICK  [Project: demo]"));
        if (!shown) {
            stop(fennick);
            QFAIL(qPrintable("no window \"FENNICK  [Project: demo]\"; fennick said: " + fennick.readAll()));
        }
        // The program of the app folder runs, not the build's.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(fennick.processId())).symLinkTarget(),
                 inst.app + QStringLiteral("/fennick"));

        // A copy of its own, which runs with the app folder out of the way.
        const QString copy = demo + QStringLiteral("quorvel2");
        QVERIFY(!QFileInfo(copy).isSymLink());
        QCOMPARE(testfiles::read(copy), testfiles::read(inst.app + QStringLiteral("/quorvel2")));
        stop(fennick);
        QVERIFY(QFile::rename(inst.app + QStringLiteral("/quorvel2"), inst.app + QStringLiteral("/moved away")));

        QProcess viewer;
        viewer.setProcessEnvironment(inst.env);
        viewer.setChildProcessModifier(endWithParent);
        viewer.start(copy, {QStringLiteral("Demo"), QStringLiteral("help")});
        QVERIFY2(viewer.waitForStarted(10000), qPrintable(viewer.errorString()));
        const bool viewerShown = windowOf(viewer.processId(), QStringLiteral("Demo help"));
        stop(viewer);
        QVERIFY2(viewerShown, viewer.readAll().constData());
    }
};

QTEST_GUILESS_MAIN(TestInstallWindow)
#include "tst_install_window.moc"
