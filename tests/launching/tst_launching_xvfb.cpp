// Help from the authoring window with the real viewer on a real X server: the
// viewer's window carries the caption "Fennick HELP" and its list shows the
// root titles of the staged own help. A screenshot is kept as a test artifact.

#include "appfolder.h"
#include "common/nodefile.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <csignal>

namespace {

struct Run {
    bool ok = false;
    QByteArray out;
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = p.readAllStandardOutput();
    return r;
}

// Rows of text in a list drawn dark on a light ground, one band per item row
// of the given height, counted from the first dark pixel row: each with its
// leftmost and rightmost dark column. A descender kept apart from its letters
// by a lighter row stays in its item's band.
struct Band {
    int top, bottom, left, right;
};

QList<Band> textBands(const QImage &image, const QRect &area, int itemHeight = 13)
{
    QList<Band> bands;
    int origin = -1;
    int slotOfLast = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 96) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0)
            continue;
        if (origin < 0)
            origin = y;
        // Ascenders may reach a row or two above the first letters' tops.
        const int slot = (y - origin + 2) / itemHeight;
        if (slot != slotOfLast)
            bands.append({y, y, left, right});
        slotOfLast = slot;
        Band &b = bands.last();
        b.bottom = y;
        b.left = qMin(b.left, left);
        b.right = qMax(b.right, right);
    }
    return bands;
}

QString describe(const QList<Band> &bands)
{
    QStringList parts;
    for (const Band &b : bands)
        parts << QStringLiteral("rows %1..%2 x %3..%4").arg(b.top).arg(b.bottom).arg(b.left).arg(b.right);
    return QStringLiteral("%1 bands: ").arg(bands.size()) + parts.join(QStringLiteral(", "));
}

} // namespace

class TestLaunchingXvfb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void helpShowsOwnHelp();

private:
    QString staged_;
    QString startDir_;
    pid_t viewerPid_ = 0;
    QString viewerWindow_;
};

void TestLaunchingXvfb::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing");
    staged_ = qEnvironmentVariable("FENNICK_APP_DIR") + QLatin1Char('/');
    QVERIFY2(QFileInfo(staged_ + QStringLiteral("quorvel2")).isExecutable(), qPrintable(staged_));
    QVERIFY(QFileInfo::exists(staged_ + QStringLiteral("hlp#0i")));
    // Only the viewer of the temporary app folder may be found.
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel2")));
    startDir_ = QDir::currentPath();
}

void TestLaunchingXvfb::cleanup()
{
    if (viewerPid_ > 0)
        ::kill(viewerPid_, SIGTERM);
    else if (!viewerWindow_.isEmpty())
        run(QStringLiteral("xdotool"), {QStringLiteral("windowkill"), viewerWindow_});
    viewerPid_ = 0;
    viewerWindow_.clear();
    QDir::setCurrent(startDir_);
}

void TestLaunchingXvfb::helpShowsOwnHelp()
{
    // An app folder of its own: the staged viewer and the staged own help.
    AppFolder app(false);
    const QStringList staged = QDir(staged_).entryList(QDir::Files);
    int helpFiles = 0;
    for (const QString &name : staged) {
        if (name == QLatin1String("quorvel2") || name.startsWith(QLatin1String("hlp#"))) {
            QVERIFY(QFile::copy(staged_ + name, app.file(name)));
            QVERIFY(QFile::setPermissions(app.file(name), QFile::permissions(staged_ + name)));
            helpFiles += name != QLatin1String("quorvel2");
        }
    }
    QVERIFY(helpFiles > 1);
    const QStringList titles = nodefile::readItems(app.file(QStringLiteral("hlp#0i")));
    QVERIFY(titles.size() >= 2);

    auto form = app.start();
    // Out of the way of the viewer's window, which the screenshot shows.
    form->move(800, 600);
    ScriptedDialogs dialogs;
    form->Help2->trigger();
    QCOMPARE(dialogs.calls().size(), 0);

    const Run found = run(QStringLiteral("timeout"), {QStringLiteral("30"), QStringLiteral("xdotool"),
                                                      QStringLiteral("search"), QStringLiteral("--sync"),
                                                      QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                      QStringLiteral("^Fennick HELP$")},
                          40000);
    QVERIFY2(found.ok, "no window captioned \"Fennick HELP\" appeared");
    const QList<QByteArray> ids = found.out.trimmed().split('\n');
    QCOMPARE(ids.size(), 1);
    viewerWindow_ = QString::fromLatin1(ids.first().trimmed());
    const Run pid = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), viewerWindow_});
    if (pid.ok)
        viewerPid_ = pid_t(pid.out.trimmed().toLong());
    QVERIFY(viewerPid_ > 0);
    // The viewer that runs is the copy in the temporary app folder.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(viewerPid_)).canonicalFilePath(),
             QFileInfo(app.file(QStringLiteral("quorvel2"))).canonicalFilePath());

    const Run geometry = run(QStringLiteral("xdotool"),
                             {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), viewerWindow_});
    QVERIFY(geometry.ok);
    QVERIFY2(geometry.out.contains("WIDTH=360\n") && geometry.out.contains("HEIGHT=292\n"), geometry.out.constData());

    // The item list lies at 16,24 (the list at 8,16 in its frame at 8,8) and
    // is 305 x 169; its titles are drawn one to a row of 13 pixels. Inside its
    // border each title shows as one band of dark pixels, as wide as the title.
    const QRect list(16 + 3, 24 + 3, 305 - 6 - 20, 169 - 6);
    QScreen *screen = QGuiApplication::primaryScreen();
    QFile::remove(QStringLiteral(ARTIFACT_DIR "/tst_launching_xvfb_help_failed.png"));
    QImage shot;
    QList<Band> bands;
    struct SaveOnFailure {
        const QImage &shot;
        ~SaveOnFailure()
        {
            if (QTest::currentTestFailed() && !shot.isNull() && QDir().mkpath(QStringLiteral(ARTIFACT_DIR)))
                shot.save(QStringLiteral(ARTIFACT_DIR "/tst_launching_xvfb_help_failed.png"));
        }
    } keep{shot};
    // Until the viewer has painted its list.
    QTRY_VERIFY2_WITH_TIMEOUT(
        (shot = screen->grabWindow(WId(viewerWindow_.toULongLong())).toImage(), bands = textBands(shot, list),
         bands.size() == titles.size()),
        qPrintable(describe(bands)), 15000);
    const QString artifacts = QStringLiteral(ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(artifacts));
    QVERIFY(shot.save(artifacts + QStringLiteral("/tst_launching_xvfb_help.png")));

    QVERIFY2(bands.first().top < list.top() + 13, qPrintable(describe(bands)));
    const QFontMetrics metrics(QFont(QStringLiteral("MS Sans Serif"), 8));
    for (int i = 0; i < titles.size(); ++i) {
        const Band &b = bands.at(i);
        const QString what = QStringLiteral("title %1 \"%2\": band %3..%4 x %5..%6")
                                 .arg(i + 1)
                                 .arg(titles.at(i))
                                 .arg(b.top)
                                 .arg(b.bottom)
                                 .arg(b.left)
                                 .arg(b.right);
        // One title in each row, from the first row on, none left out.
        QVERIFY2((b.top - bands.first().top + 2) / 13 == i, qPrintable(what));
        const int width = b.right - b.left + 1;
        QVERIFY2(qAbs(width - metrics.horizontalAdvance(titles.at(i))) <= 4,
                 qPrintable(what + QStringLiteral(", expected width %1").arg(metrics.horizontalAdvance(titles.at(i)))));
    }
}

FENNICK_TEST_MAIN(TestLaunchingXvfb)
#include "tst_launching_xvfb.moc"
