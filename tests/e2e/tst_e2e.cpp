// The product as a user meets it: the built programs, copied into a fresh app
// folder, run in real windows under an X server of the test's own and are
// driven with real mouse clicks and key presses through xdotool. What they
// write is checked byte for byte; what they show is checked through window
// titles, windows coming and going, and screenshots, which are kept as PNG
// files in build/tests/e2e-artifacts.
//
// The steps depend on one another and run in order. A failed step makes the
// later steps of the same program skip, so the first failure is the one shown.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

#include <sys/prctl.h>

namespace {

// Longest wait for any one thing to happen on screen or on disk.
constexpr int WaitMs = 15000;

// Positions inside the windows, from the forms' layouts (pixels at 96 dpi;
// the authoring window's controls sit below its menu bar, whose height is
// measured from where the Project menu opens).
namespace fennick {
// Memo2 in GroupBox1 at 8,32: 8,32; 313 x 153.
constexpr QPoint Memo2{8 + 8 + 100, 32 + 32 + 40};
// Button2 "Next" in GroupBox1: 8,192; 73 x 25.
constexpr QPoint NextButton{8 + 8 + 36, 32 + 192 + 12};
// ListBox2 in GroupBox2 at 0,8: 8,32; rows 13 high below a frame of about 2.
constexpr int ListLeft = 0 + 8;
constexpr int ListTop = 8 + 32;
// MaskEdit1 in GroupBox3 at 8,8: 8,40; 113 x 21 (near its left end).
constexpr QPoint MaskEdit1{8 + 8 + 10, 8 + 40 + 10};
// Button1 "OK" in GroupBox3: 8,72; 75 x 25.
constexpr QPoint OkButton{8 + 8 + 37, 8 + 72 + 12};
// Project menu: New, Open, Test, Exit.
constexpr int MenuItems = 4;
} // namespace fennick

namespace quorvel {
// Both views at 8,8; 329 x 225. ListBox2 at 8,16 in the list view, Memo1 at
// 8,16; 313 x 177 in the text view.
constexpr int ListLeft = 8 + 8;
constexpr int ListTop = 8 + 16;
const QRect TextArea{8 + 8, 8 + 16, 313, 177};
// The frame's caption line: "Double-click to select topic" over the list,
// the topic's title over its text.
const QRect CaptionLine{8, 8, 329, 12};
// Button2 "Back" in the text view: 56,200; 65 x 17.
constexpr QPoint TextBack{8 + 56 + 32, 8 + 200 + 8};
// Button3 "Exit Help" in the list view: 104,200; 65 x 17.
constexpr QPoint ListExit{8 + 104 + 32, 8 + 200 + 8};
} // namespace quorvel

// Centre of row `row` (from 0) of a list whose frame starts at left, top.
QPoint listRow(int left, int top, int row)
{
    return {left + 60, top + 2 + 13 * row + 6};
}

const QByteArray RootText = QByteArrayLiteral("First topic\r\nSecond topic");
const QByteArray SecondText = QByteArrayLiteral("This is the second page.\r\nIt has two lines.");

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// More than one colour: something is drawn there.
bool hasInk(const QImage &area)
{
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (area.pixel(x, y) != area.pixel(0, 0))
                return true;
    return false;
}

// Children that the test starts end with it, even when it is killed.
void endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// A process has ended when it is gone or waits only to be reaped.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

#define NEEDS(program)                                                                                             \
    do {                                                                                                           \
        if (!runnable(program))                                                                                    \
            QSKIP("an earlier step failed; see above");                                                            \
    } while (false)

class E2eTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // In order.
    void fennickStartsOnFreshAppFolder();
    void rootTitlesSavedAsIndex();
    void secondTitleSavedAsFinal();
    void testOpensProjectInViewer();
    void viewerShowsSecondText();
    void viewerBackThenExitHelp();
    void newProjectGetsViewerCopy();
    void exitEndsFennick();

private:
    enum Program { Fennick, Viewer };
    // Whether a step of program p can run: none of its earlier steps failed.
    bool runnable(Program p);

    // Tools on the test's display.
    QByteArray x11(const QString &program, const QStringList &args, int *exitCode = nullptr);
    // Shown windows whose name (or, with byClass, class) matches.
    QStringList visibleWindows(const QString &regex, bool byClass = false);
    QString waitWindow(const QString &regex, const QStringList &except = {}, bool byClass = false);
    // The menu that has dropped down from the authoring window's menu bar.
    QString waitMenu(const QStringList &before);
    bool waitGone(const QString &id);
    Geometry geometry(const QString &id);
    QString windowName(const QString &id);
    bool waitName(const QString &id, const QString &name);
    void click(const QString &win, QPoint at, int times = 1);
    void keys(const QString &win, const QStringList &keyNames);
    void type(const QString &win, const QString &text);
    QImage grab(const QString &win);
    QImage settledGrab(const QString &win);
    // Keeps a picture as the next numbered PNG in the artifacts folder.
    void keep(const QImage &picture, const QString &name);
    QImage shot(const QString &win, const QString &name);
    // A part of the screen, for a menu that lies over its window.
    void shotOfScreen(const QRect &r, const QString &name);
    QString clipboard();

    QString openProjectMenu(const QString &shotName);
    void chooseProjectMenu(int item, const QString &shotName);
    void answerDialog(const QString &title, const QString &shotName, const QStringList &keyNames);
    void openListRow(int row);
    void typeLines(const QStringList &lines);
    void dumpState();

    QString m_artifacts;
    int m_shots = 0;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_app; // the fresh app folder, ending in "/"
    QString m_built;
    QProcess m_xvfb;
    QProcessEnvironment m_env;
    QString m_display;
    QProcess m_fennick;
    QString m_main; // the authoring window
    int m_menuHeight = 0;
    QString m_viewer; // the viewer's window
    qint64 m_viewerPid = 0;
    QImage m_viewerList;
    QImage m_viewerText;
    Program m_current = Fennick;
    bool m_broken[2] = {false, false};
    bool m_anyFailed = false;
};

// ---------------------------------------------------------------------------
// Set-up

void E2eTest::initTestCase()
{
    for (const char *t : {"Xvfb", "xdotool", "xwininfo", "import"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(t)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing; scripts/setup installs xvfb, xdotool, x11-utils and "
                                           "imagemagick")
                                .arg(QLatin1String(t))));

    m_artifacts = QCoreApplication::applicationDirPath() + QStringLiteral("/e2e-artifacts");
    QDir(m_artifacts).removeRecursively();
    QVERIFY(QDir().mkpath(m_artifacts));

    // A fresh app folder: every file of the staged one, none of its folders.
    m_built = qEnvironmentVariable("FENNICK_APP_DIR");
    QVERIFY2(!m_built.isEmpty(), "FENNICK_APP_DIR is not set");
    for (const char *f : {"fennick", "quorvel2", "batchrun", "ren.pif", "hlp#0i"})
        QVERIFY2(QFileInfo(m_built + QLatin1Char('/') + QLatin1String(f)).isFile(),
                 qPrintable(QStringLiteral("%1 is not staged in %2; build first").arg(QLatin1String(f), m_built)));
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_app = m_tmp->path() + QStringLiteral("/app/");
    QVERIFY(QDir().mkpath(m_app));
    const QFileInfoList files = QDir(m_built).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : files)
        QVERIFY2(QFile::copy(fi.absoluteFilePath(), m_app + fi.fileName()), qPrintable(fi.fileName()));
    QVERIFY(!QFileInfo::exists(m_app + QStringLiteral("demo")));

    // The X server picks a free display and tells its number on its output.
    m_xvfb.setProgram(QStringLiteral("Xvfb"));
    m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
    const QString xvfbLog = m_tmp->path() + QStringLiteral("/xvfb.log");
    m_xvfb.setStandardErrorFile(xvfbLog);
    m_xvfb.setChildProcessModifier(endWithParent);
    m_xvfb.start();
    QVERIFY2(m_xvfb.waitForStarted(WaitMs), "Xvfb did not start");
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (!out.contains('\n') && t.elapsed() < WaitMs && m_xvfb.state() == QProcess::Running) {
        m_xvfb.waitForReadyRead(200);
        out += m_xvfb.readAllStandardOutput();
    }
    QVERIFY2(out.contains('\n'), qPrintable(QStringLiteral("Xvfb gave no display number; it said: ") +
                                            QString::fromLocal8Bit(fileBytes(xvfbLog))));
    m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    qInfo("X server on display %s", qPrintable(m_display));

    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("DISPLAY"), m_display);
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.remove(QStringLiteral("XAUTHORITY"));
    m_env.remove(QStringLiteral("QT_SCALE_FACTOR"));
}

bool E2eTest::runnable(Program p)
{
    m_current = p;
    return !m_broken[Fennick] && !(p == Viewer && m_broken[Viewer]);
}

void E2eTest::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    m_anyFailed = true;
    m_broken[m_current] = true;
    dumpState();
    // A viewer left open would lie over the authoring window and take its clicks.
    if (m_current == Viewer && m_viewerPid > 0 && !processEnded(m_viewerPid))
        ::kill(pid_t(m_viewerPid), SIGTERM);
}

void E2eTest::cleanupTestCase()
{
    if (m_viewerPid > 0 && !processEnded(m_viewerPid)) {
        qWarning("the viewer (pid %lld) is still running; ending it", m_viewerPid);
        ::kill(pid_t(m_viewerPid), SIGTERM);
    }
    if (m_fennick.state() != QProcess::NotRunning) {
        qWarning("fennick is still running; ending it");
        m_fennick.kill();
        m_fennick.waitForFinished(5000);
    }
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }
    if (m_tmp && m_anyFailed) {
        m_tmp->setAutoRemove(false);
        qInfo("app folder kept: %s", qPrintable(m_app));
    }
    qInfo("screenshots in %s", qPrintable(m_artifacts));
}

void E2eTest::dumpState()
{
    if (m_display.isEmpty() || m_xvfb.state() != QProcess::Running)
        return;
    qInfo("windows on the display:\n%s",
          x11(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).constData());
    shot(QStringLiteral("root"), QStringLiteral("failure-") + QLatin1String(QTest::currentTestFunction()));
    const QByteArray said = m_fennick.readAll();
    if (!said.isEmpty())
        qInfo("fennick's output:\n%s", said.constData());
    if (!m_app.isEmpty())
        for (const QString &dir : {QString(), QStringLiteral("demo"), QStringLiteral("tour")})
            if (QFileInfo(m_app + dir).isDir()) {
                QStringList names = filesIn(m_app + dir);
                if (dir.isEmpty()) // the own help's pages are left out
                    names = names.filter(QRegularExpression(QStringLiteral("^(?!hlp#)")));
                qInfo("in app/%s: %s", qPrintable(dir), qPrintable(names.join(u' ')));
            }
}

// ---------------------------------------------------------------------------
// Tools

QByteArray E2eTest::x11(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, args);
    if (!p.waitForFinished(WaitMs)) {
        p.kill();
        p.waitForFinished();
        qWarning("%s %s did not finish", qPrintable(program), qPrintable(args.join(u' ')));
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QStringList E2eTest::visibleWindows(const QString &regex, bool byClass)
{
    const QByteArray out =
        x11(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        byClass ? QStringLiteral("--class") : QStringLiteral("--name"), regex});
    return QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
}

QString E2eTest::waitWindow(const QString &regex, const QStringList &except, bool byClass)
{
    QElapsedTimer t;
    t.start();
    do {
        for (const QString &id : visibleWindows(regex, byClass))
            if (!except.contains(id))
                return id;
        QThread::msleep(50);
    } while (t.elapsed() < WaitMs);
    qWarning("no window %s /%s/ appeared", byClass ? "of class" : "named", qPrintable(regex));
    return {};
}

// A drop-down menu carries no name that xdotool reads, only the program's class.
QString E2eTest::waitMenu(const QStringList &before)
{
    return waitWindow(QStringLiteral("^fennick$"), before + QStringList{m_main}, true);
}

Geometry E2eTest::geometry(const QString &id)
{
    int code = 0;
    const QString out = QString::fromLatin1(x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &code));
    Geometry g;
    if (code != 0)
        return g;
    auto field = [&out](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    g.x = field("Absolute upper-left X");
    g.y = field("Absolute upper-left Y");
    g.w = field("Width");
    g.h = field("Height");
    g.viewable = out.contains(QStringLiteral("IsViewable"));
    return g;
}

bool E2eTest::waitGone(const QString &id)
{
    QElapsedTimer t;
    t.start();
    do {
        if (!geometry(id).viewable)
            return true;
        QThread::msleep(50);
    } while (t.elapsed() < WaitMs);
    return false;
}

QString E2eTest::windowName(const QString &id)
{
    QString name = QString::fromUtf8(x11(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}));
    if (name.endsWith(u'\n'))
        name.chop(1);
    return name;
}

bool E2eTest::waitName(const QString &id, const QString &name)
{
    QElapsedTimer t;
    t.start();
    do {
        if (windowName(id) == name)
            return true;
        QThread::msleep(50);
    } while (t.elapsed() < WaitMs);
    return false;
}

void E2eTest::click(const QString &win, QPoint at, int times)
{
    const Geometry g = geometry(win);
    QVERIFY2(g.viewable, qPrintable(QStringLiteral("window %1 is not shown").arg(win)));
    const QPoint p(g.x + at.x(), g.y + at.y());
    qInfo("click x%d at %d,%d of window %s", times, at.x(), at.y(), qPrintable(win));
    int code = 0;
    x11(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y()),
         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"),
         QStringLiteral("80"), QStringLiteral("1")},
        &code);
    QCOMPARE(code, 0);
}

// Key presses go to the window that has the keyboard; without a window
// manager nobody else gives it to the window, so the test does, as a click on
// a managed window would.
void E2eTest::keys(const QString &win, const QStringList &keyNames)
{
    qInfo("keys %s to window %s", qPrintable(keyNames.join(u' ')), qPrintable(win));
    int code = 0;
    x11(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), win, QStringLiteral("key"),
                    QStringLiteral("--delay"), QStringLiteral("30")} +
            keyNames,
        &code);
    QCOMPARE(code, 0);
}

void E2eTest::type(const QString &win, const QString &text)
{
    qInfo("type \"%s\" into window %s", qPrintable(text), qPrintable(win));
    int code = 0;
    x11(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), win, QStringLiteral("type"),
         QStringLiteral("--delay"), QStringLiteral("15"), text},
        &code);
    QCOMPARE(code, 0);
}

QImage E2eTest::grab(const QString &win)
{
    const QString path = m_tmp->path() + QStringLiteral("/grab.png");
    QFile::remove(path);
    x11(QStringLiteral("import"), {QStringLiteral("-window"), win, path});
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// A picture taken once the window has stopped changing, so that a window just
// shown or just changed is seen painted.
QImage E2eTest::settledGrab(const QString &win)
{
    QImage last = grab(win);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < WaitMs) {
        QThread::msleep(60);
        const QImage next = grab(win);
        if (!next.isNull() && next == last)
            return next;
        last = next;
    }
    return last;
}

void E2eTest::keep(const QImage &picture, const QString &name)
{
    const QString path =
        QStringLiteral("%1/%2-%3.png").arg(m_artifacts).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name);
    if (picture.isNull() || !picture.save(path))
        qWarning("no screenshot %s", qPrintable(path));
}

QImage E2eTest::shot(const QString &win, const QString &name)
{
    const QImage picture = settledGrab(win);
    keep(picture, name);
    return picture;
}

void E2eTest::shotOfScreen(const QRect &r, const QString &name)
{
    keep(settledGrab(QStringLiteral("root")).copy(r), name);
}

QString E2eTest::clipboard()
{
    return QString::fromUtf8(x11(QCoreApplication::applicationDirPath() + QStringLiteral("/e2e_clipboard"), {}));
}

// Opens the Project menu with a click on its title; the first time, learns
// from where it drops down how high the menu bar is.
QString E2eTest::openProjectMenu(const QString &shotName)
{
    const QStringList before = visibleWindows(QStringLiteral("^fennick$"), true);
    // Any menu bar is more than 16 pixels high.
    const QPoint title(25, m_menuHeight > 0 ? m_menuHeight / 2 : 8);
    click(m_main, title);
    if (QTest::currentTestFailed())
        return {};
    const QString popup = waitMenu(before);
    if (popup.isEmpty()) {
        QTest::qFail("the Project menu did not open", __FILE__, __LINE__);
        return {};
    }
    const Geometry main = geometry(m_main);
    if (m_menuHeight == 0) {
        m_menuHeight = geometry(popup).y - main.y;
        qInfo("menu bar height %d", m_menuHeight);
        if (m_menuHeight < title.y() || m_menuHeight > 60)
            QTest::qFail("the menu did not drop down below the menu bar", __FILE__, __LINE__);
    }
    shotOfScreen(QRect(main.x, main.y, main.w, main.h), shotName);
    return popup;
}

// Clicks item `item` (from 0) of the Project menu.
void E2eTest::chooseProjectMenu(int item, const QString &shotName)
{
    const QString popup = openProjectMenu(shotName);
    if (QTest::currentTestFailed())
        return;
    const Geometry menu = geometry(popup);
    click(popup, {menu.w / 2, menu.h * (2 * item + 1) / (2 * fennick::MenuItems)});
    QVERIFY2(waitGone(popup), "the Project menu stayed open");
}

void E2eTest::answerDialog(const QString &title, const QString &shotName, const QStringList &keyNames)
{
    const QString dlg = waitWindow(QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'));
    QVERIFY2(!dlg.isEmpty(), qPrintable(QStringLiteral("no \"%1\" dialog").arg(title)));
    shot(dlg, shotName);
    keys(dlg, keyNames);
    QVERIFY2(waitGone(dlg), qPrintable(QStringLiteral("the \"%1\" dialog stayed open").arg(title)));
}

void E2eTest::openListRow(int row)
{
    click(m_main, listRow(fennick::ListLeft, fennick::ListTop + m_menuHeight, row), 2);
}

void E2eTest::typeLines(const QStringList &lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            keys(m_main, {QStringLiteral("Return")});
        type(m_main, lines[i]);
    }
}

// ---------------------------------------------------------------------------
// The walk

void E2eTest::fennickStartsOnFreshAppFolder()
{
    NEEDS(Fennick);
    m_fennick.setProgram(m_app + QStringLiteral("fennick"));
    m_fennick.setWorkingDirectory(m_app);
    m_fennick.setProcessEnvironment(m_env);
    m_fennick.setProcessChannelMode(QProcess::MergedChannels);
    m_fennick.setChildProcessModifier(endWithParent);
    m_fennick.start();
    QVERIFY2(m_fennick.waitForStarted(WaitMs), qPrintable(m_fennick.errorString()));

    m_main = waitWindow(QStringLiteral("^FENNICK  \\[Project: demo\\]$"));
    QVERIFY2(!m_main.isEmpty(), "the authoring window did not appear with the caption \"FENNICK  [Project: demo]\"");
    const Geometry g = geometry(m_main);
    QCOMPARE(QRect(g.x, g.y, g.w, g.h), QRect(155, 86, 386, 334));
    shot(m_main, QStringLiteral("fennick-start"));

    // Start-up made the default project and put a viewer of its own in it.
    QVERIFY(QFileInfo(m_app + QStringLiteral("demo")).isDir());
    QCOMPARE(fileBytes(m_app + QStringLiteral("demo/quorvel2")), fileBytes(m_built + QStringLiteral("/quorvel2")));
    QVERIFY(QFileInfo(m_app + QStringLiteral("demo/quorvel2")).isExecutable());
    QCOMPARE(filesIn(m_app + QStringLiteral("demo")), QStringList{QStringLiteral("quorvel2")});

    // The menu opened once and closed shows where the menu bar ends.
    const QString popup = openProjectMenu(QStringLiteral("project-menu"));
    if (QTest::currentTestFailed())
        return;
    keys(popup, {QStringLiteral("Escape")});
    QVERIFY2(waitGone(popup), "the Project menu stayed open after Escape");
}

void E2eTest::rootTitlesSavedAsIndex()
{
    NEEDS(Fennick);
    click(m_main, fennick::Memo2 + QPoint(0, m_menuHeight));
    typeLines({QStringLiteral("First topic"), QStringLiteral("Second topic")});
    shot(m_main, QStringLiteral("root-titles-typed"));
    click(m_main, fennick::NextButton + QPoint(0, m_menuHeight));

    // "Save changes?": Enter takes the default button, Yes. Then final or
    // index: No, by its mnemonic, makes the root an index.
    answerDialog(QStringLiteral("Information"), QStringLiteral("save-changes"), {QStringLiteral("Return")});
    answerDialog(QStringLiteral("Information"), QStringLiteral("final-or-index"), {QStringLiteral("alt+n")});

    // The file is written once the question has closed.
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_app + QStringLiteral("demo/hlp#0i")), RootText, WaitMs);
    QCOMPARE(filesIn(m_app + QStringLiteral("demo")), (QStringList{QStringLiteral("hlp#0i"), QStringLiteral("quorvel2")}));
    QCOMPARE(windowName(m_main), QStringLiteral("FENNICK  [Project: demo]"));
    shot(m_main, QStringLiteral("root-item-list"));
}

void E2eTest::secondTitleSavedAsFinal()
{
    NEEDS(Fennick);
    openListRow(1);
    // Selecting a title without a node file names it "final".
    QVERIFY2(waitName(m_main, QStringLiteral("final")), qPrintable(windowName(m_main)));
    shot(m_main, QStringLiteral("second-title-opened"));

    click(m_main, fennick::Memo2 + QPoint(0, m_menuHeight));
    typeLines({QStringLiteral("This is the second page."), QStringLiteral("It has two lines.")});
    shot(m_main, QStringLiteral("second-text-typed"));
    click(m_main, fennick::NextButton + QPoint(0, m_menuHeight));

    // Yes to saving, by its mnemonic; Yes (Enter) makes it a final node.
    answerDialog(QStringLiteral("Information"), QStringLiteral("save-changes"), {QStringLiteral("alt+y")});
    answerDialog(QStringLiteral("Information"), QStringLiteral("final-or-index"), {QStringLiteral("Return")});

    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_app + QStringLiteral("demo/hlp#0#2h")), SecondText, WaitMs);
    QCOMPARE(fileBytes(m_app + QStringLiteral("demo/hlp#0i")), RootText);
    QCOMPARE(filesIn(m_app + QStringLiteral("demo")),
             (QStringList{QStringLiteral("hlp#0#2h"), QStringLiteral("hlp#0i"), QStringLiteral("quorvel2")}));
    shot(m_main, QStringLiteral("back-in-root-list"));
}

void E2eTest::testOpensProjectInViewer()
{
    NEEDS(Fennick);
    chooseProjectMenu(2, QStringLiteral("project-menu-test"));
    if (QTest::currentTestFailed())
        return;
    m_current = Viewer;
    m_viewer = waitWindow(QStringLiteral("^#Testing project: demo/$"));
    QVERIFY2(!m_viewer.isEmpty(), "Project, Test: no viewer window with the caption \"#Testing project: demo/\"");
    m_viewerPid = QByteArray(x11(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), m_viewer}).trimmed())
                      .toLongLong();
    const Geometry g = geometry(m_viewer);
    QCOMPARE(QRect(g.x, g.y, g.w, g.h), QRect(193, 102, 360, 292));
    // The authoring program goes on beside it.
    QCOMPARE(m_fennick.state(), QProcess::Running);
    QCOMPARE(windowName(m_main), QStringLiteral("final"));
}

void E2eTest::viewerShowsSecondText()
{
    NEEDS(Viewer);
    QVERIFY(!m_viewer.isEmpty());
    m_viewerList = shot(m_viewer, QStringLiteral("viewer-list"));
    QVERIFY2(hasInk(m_viewerList.copy(quorvel::CaptionLine)), "the list view's frame shows no caption");
    click(m_viewer, listRow(quorvel::ListLeft, quorvel::ListTop, 1), 2);

    // The text view takes the list's place.
    QTRY_VERIFY_WITH_TIMEOUT(grab(m_viewer).copy(quorvel::TextArea) != m_viewerList.copy(quorvel::TextArea),
                             WaitMs);
    m_viewerText = shot(m_viewer, QStringLiteral("viewer-text"));
    QVERIFY(m_viewerText.copy(quorvel::CaptionLine) != m_viewerList.copy(quorvel::CaptionLine));

    // What the text view holds, copied out of it as a reader would.
    click(m_viewer, quorvel::TextArea.center());
    keys(m_viewer, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    const QString shown = QString::fromLatin1(SecondText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard(), shown, WaitMs);
}

void E2eTest::viewerBackThenExitHelp()
{
    NEEDS(Viewer);
    click(m_viewer, quorvel::TextBack);
    // The list is back: its frame caption again, and no text.
    QTRY_VERIFY_WITH_TIMEOUT(grab(m_viewer).copy(quorvel::CaptionLine) == m_viewerList.copy(quorvel::CaptionLine),
                             WaitMs);
    QVERIFY(grab(m_viewer).copy(quorvel::TextArea) != m_viewerText.copy(quorvel::TextArea));
    shot(m_viewer, QStringLiteral("viewer-back"));

    click(m_viewer, quorvel::ListExit);
    QVERIFY2(waitGone(m_viewer), "the viewer's window stayed after Exit Help");
    if (m_viewerPid > 0) {
        QElapsedTimer t;
        t.start();
        while (!processEnded(m_viewerPid) && t.elapsed() < WaitMs)
            QThread::msleep(50);
        QVERIFY2(processEnded(m_viewerPid), "the viewer is still running after Exit Help");
    }
    QCOMPARE(m_fennick.state(), QProcess::Running);
    shot(m_main, QStringLiteral("fennick-after-viewer"));
}

void E2eTest::newProjectGetsViewerCopy()
{
    NEEDS(Fennick);
    // The viewer must not lie over the window that is clicked next.
    if (!m_viewer.isEmpty())
        QVERIFY2(waitGone(m_viewer), "the viewer's window is still shown");

    chooseProjectMenu(0, QStringLiteral("project-menu-new"));
    if (QTest::currentTestFailed())
        return;
    // Nothing is unsaved, so no question; the new-project panel shows.
    click(m_main, fennick::MaskEdit1 + QPoint(0, m_menuHeight));
    keys(m_main, {QStringLiteral("Home")});
    type(m_main, QStringLiteral("tour"));
    shot(m_main, QStringLiteral("new-project-name"));
    click(m_main, fennick::OkButton + QPoint(0, m_menuHeight));

    QVERIFY2(waitName(m_main, QStringLiteral("FENNICK  [Project: tour]")), qPrintable(windowName(m_main)));
    shot(m_main, QStringLiteral("new-project-root"));
    // The viewer is copied after the caption is set.
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_app + QStringLiteral("tour/quorvel2")),
                              fileBytes(m_built + QStringLiteral("/quorvel2")), WaitMs);
    QCOMPARE(filesIn(m_app + QStringLiteral("tour")), QStringList{QStringLiteral("quorvel2")});
    QVERIFY(QFileInfo(m_app + QStringLiteral("tour/quorvel2")).isExecutable());
    // The first project is as it was left.
    QCOMPARE(filesIn(m_app + QStringLiteral("demo")),
             (QStringList{QStringLiteral("hlp#0#2h"), QStringLiteral("hlp#0i"), QStringLiteral("quorvel2")}));
    QCOMPARE(fileBytes(m_app + QStringLiteral("demo/hlp#0i")), RootText);
    QCOMPARE(fileBytes(m_app + QStringLiteral("demo/hlp#0#2h")), SecondText);
}

void E2eTest::exitEndsFennick()
{
    NEEDS(Fennick);
    chooseProjectMenu(3, QStringLiteral("project-menu-exit"));
    if (QTest::currentTestFailed())
        return;
    // Nothing is unsaved in the new project's empty root, so Exit asks nothing.
    QVERIFY2(m_fennick.waitForFinished(WaitMs), "fennick is still running after Project, Exit");
    QCOMPARE(m_fennick.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_fennick.exitCode(), 0);
    QVERIFY(!geometry(m_main).viewable);
    QVERIFY(visibleWindows(QStringLiteral("^FENNICK")).isEmpty());
    // Exit wrote nothing.
    QCOMPARE(filesIn(m_app + QStringLiteral("tour")), QStringList{QStringLiteral("quorvel2")});
    QCOMPARE(filesIn(m_app + QStringLiteral("demo")),
             (QStringList{QStringLiteral("hlp#0#2h"), QStringLiteral("hlp#0i"), QStringLiteral("quorvel2")}));
}

QTEST_GUILESS_MAIN(E2eTest)
#include "tst_e2e.moc"
