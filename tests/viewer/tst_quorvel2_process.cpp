// The built viewer as its reader meets it: a copy in a folder without a help
// says so, waits for the message to be answered with a real key press, and
// then ends by itself. Its caption and layout as the X server has them, and
// real mouse clicks on its list. In a help, Ctrl+F finds a topic and Return
// opens it.

#include "platform/fileops.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A copy of the built viewer started with parameters given as bytes, as a
// shell would pass them; it is ended when the test is done with it.
class Viewer {
public:
    Viewer(const QString &program, QList<QByteArray> params)
    {
        params.prepend(QFile::encodeName(program));
        std::vector<char *> argv;
        for (QByteArray &p : params)
            argv.push_back(p.data());
        argv.push_back(nullptr);
        std::vector<char *> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0)
            m_pid = 0;
    }
    ~Viewer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
};

// Dark pixels (text) inside area of a window's image, as runs of pixel rows
// that hold some: one run per line of text.
struct TextRows {
    int lines = 0;
    int left = -1; // leftmost dark column
};

TextRows textRows(const QImage &image, const QRect &area)
{
    TextRows r;
    bool inLine = false;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        bool dark = false;
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 96) {
                dark = true;
                if (r.left < 0 || x < r.left)
                    r.left = x;
            }
        }
        if (dark && !inLine)
            ++r.lines;
        inLine = dark;
    }
    return r;
}

// Where the item list and the page lie in the viewer's window: the list at
// 8,16 and the page at 8,16 in their frames at 8,8; inside the borders and
// clear of the scroll bars. The list's rows are 13 pixels high.
const QRect ListArea(16 + 3, 24 + 3, 305 - 6 - 20, 169 - 6);
const QRect PageArea(16 + 4, 24 + 4, 313 - 8 - 20, 177 - 8 - 20);
QPoint rowCentre(int row)
{
    return {16 + 30, 24 + 2 + 13 * row + 6};
}

} // namespace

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

    // A copy of the built viewer in folder, with node files named by their
    // bytes (relative to folder; a name may hold one subfolder).
    static bool stage(const QString &folder, const QList<QPair<QByteArray, QByteArray>> &files)
    {
        const QString built = qEnvironmentVariable("FENNICK_APP_DIR") + "/" + platform::ViewerExe;
        if (!platform::copyFileReplace(built, folder + "/" + platform::ViewerExe))
            return false;
        for (const auto &[name, bytes] : files) {
            const QByteArray path = QFile::encodeName(folder) + "/" + name;
            const qsizetype slash = name.lastIndexOf('/');
            if (slash > 0)
                ::mkdir((QFile::encodeName(folder) + "/" + name.left(slash)).constData(), 0755);
            FILE *f = std::fopen(path.constData(), "wb");
            if (!f)
                return false;
            const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
            if (std::fclose(f) != 0 || !written)
                return false;
        }
        return true;
    }

    // The viewer with a root of two titles, Alpha and Beta, whose pages are
    // told apart on screen by their number of lines: three and eight.
    static bool stageAlphaBeta(const QString &folder)
    {
        const QByteArray line("MMMMMMMMMMMMMMMMMMMM\r\n");
        return stage(folder,
                     {{"hlp#0i", "Alpha\r\nBeta\r\n"}, {"hlp#0#1h", line.repeated(3)}, {"hlp#0#2h", line.repeated(8)}});
    }

    // A staged viewer started on the titles Alpha and Beta, its list shown.
    struct OnAlphaBeta {
        QTemporaryDir app;
        std::unique_ptr<Viewer> viewer;
        QString window;
    };
    static void startOnAlphaBeta(OnAlphaBeta *on)
    {
        QVERIFY(on->app.isValid());
        QVERIFY(stageAlphaBeta(on->app.path()));
        on->viewer = std::make_unique<Viewer>(on->app.filePath(platform::ViewerExe), QList<QByteArray>{});
        QVERIFY(on->viewer->pid() > 0);
        on->window = shownWindowOf(on->viewer->pid());
        QVERIFY(!on->window.isEmpty());
        TextRows rows;
        QTRY_VERIFY_WITH_TIMEOUT((rows = textRows(grab(on->window), ListArea), rows.lines == 2), 15000);
    }

    // The one shown window of a process, once it has appeared.
    static QString shownWindowOf(pid_t pid)
    {
        bool ok = false;
        const QByteArray ids = xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(pid)}, 30000, &ok);
        const QList<QByteArray> list = ids.split('\n');
        return ok && list.size() == 1 ? QString::fromLatin1(list.first()) : QString();
    }

    // A text property of a window as the X server holds it; *present tells
    // whether the window has it at all.
    static QString textProperty(const QString &window, const char *name, bool *present)
    {
        QProcess p;
        p.start(QStringLiteral("xprop"), {"-notype", "-id", window, QString::fromLatin1(name)});
        p.waitForFinished(10000);
        const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        const QString lead = QString::fromLatin1(name) + " = ";
        *present = line.startsWith(lead) || line == QString::fromLatin1(name) + " =";
        QString value = line.mid(lead.size());
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return *present ? value : QString();
    }

    static QImage grab(const QString &window)
    {
        return QGuiApplication::primaryScreen()->grabWindow(WId(window.toULongLong())).toImage();
    }

    static void clickAt(const QString &window, QPoint at, int button, int times)
    {
        bool ok = false;
        xdotool({"mousemove", "--sync", "--window", window, QString::number(at.x()), QString::number(at.y())}, 10000,
                &ok);
        QVERIFY(ok);
        xdotool({"click", "--repeat", QString::number(times), "--delay", "80", QString::number(button)}, 10000, &ok);
        QVERIFY(ok);
    }

    // Finding: the first shown window whose name matches, once it is there.
    static QString namedWindow(const QString &regex)
    {
        bool ok = false;
        const QByteArray ids = xdotool({"search", "--sync", "--onlyvisible", "--name", regex}, 20000, &ok);
        return ok ? QString::fromLatin1(ids.split('\n').first()) : QString();
    }

    static bool namedWindowGone(const QString &regex)
    {
        QElapsedTimer t;
        t.start();
        bool shown = true;
        while (shown && t.elapsed() < 15000) {
            bool ok = false;
            shown = !xdotool({"search", "--onlyvisible", "--name", regex}, 5000, &ok).isEmpty();
            if (shown)
                QThread::msleep(50);
        }
        return !shown;
    }

    static QRect windowRect(const QString &window)
    {
        bool ok = false;
        const QString out = QString::fromLatin1(xdotool({"getwindowgeometry", "--shell", window}, 10000, &ok));
        auto field = [&out](const char *name) {
            for (const QString &line : out.split('\n'))
                if (line.startsWith(QLatin1String(name) + '='))
                    return line.mid(int(std::strlen(name)) + 1).toInt();
            return -1;
        };
        return ok ? QRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT")) : QRect();
    }

    static void keysTo(const QString &window, const QStringList &keys)
    {
        bool ok = false;
        xdotool(QStringList{"windowfocus", "--sync", window, "key", "--delay", "30"} + keys, 10000, &ok);
        QVERIFY(ok);
    }

    // The window's picture once it has stopped changing.
    static QImage settledGrab(const QString &window)
    {
        QImage last = grab(window);
        for (int i = 0; i < 100; ++i) {
            QThread::msleep(60);
            const QImage now = grab(window);
            if (now == last)
                return now;
            last = now;
        }
        return last;
    }

    // The X clipboard's text, read by a program of its own as the
    // end-to-end test reads it.
    static QString clipboardText()
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/e2e_clipboard"), QStringList());
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (the test runs under xvfb-run)");
    }

    // Every parameter is the reader's: the caption and test mode are made
    // from all of them as given, none of them reaches Qt, and an empty caption
    // is empty on the screen too.
    void parameters_data()
    {
        QTest::addColumn<QList<QByteArray>>("params");
        QTest::addColumn<QByteArray>("helpIn"); // folder of the help, relative to the viewer's
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("whole"); // false: the caption only starts so

        using P = QList<QByteArray>;
        QTest::newRow("none") << P{} << QByteArray() << "" << true;
        QTest::newRow("blanks only") << P{" ", "\t"} << QByteArray() << "" << true;
        QTest::newRow("-reverse") << P{"-reverse"} << QByteArray() << "-reverse" << true;
        QTest::newRow("-qwindowtitle") << P{"Help", "-qwindowtitle", "Foo"} << QByteArray()
                                       << "Help -qwindowtitle Foo" << true;
        QTest::newRow("-style in test mode") << P{"#Testing", "-style", "sub/"} << QByteArray("sub/")
                                             << "#Testing -style sub/" << true;
        QTest::newRow("-platform, -session, -name") << P{"-platform", "offscreen", "-session", "x", "-name", "y"}
                                                     << QByteArray() << "-platform offscreen -session x -name y" << true;
        QTest::newRow("test mode, Latin-1 folder") << P{"#Testing", "x", "caf\xe9/"} << QByteArray("caf\xe9/")
                                                   << "#Testing x caf" << false;
    }

    void parameters()
    {
        QFETCH(QList<QByteArray>, params);
        QFETCH(QByteArray, helpIn);
        QFETCH(QString, caption);
        QFETCH(bool, whole);

        QTemporaryDir app;
        QVERIFY(app.isValid());
        // Only the folder the parameters name holds a help: anywhere else the
        // viewer would say "HELP NOT FOUND" and show no window of its own.
        QVERIFY(stage(app.path(), {{helpIn + "hlp#0i", "Root title\r\nSecond\r\n"}}));
        Viewer viewer(app.filePath(platform::ViewerExe), params);
        QVERIFY(viewer.pid() > 0);

        const QString window = shownWindowOf(viewer.pid());
        QVERIFY2(!window.isEmpty(), "the viewer showed no window, or more than one");
        bool ok = false;
        const QByteArray geometry = xdotool({"getwindowgeometry", "--shell", window}, 10000, &ok);
        QVERIFY2(geometry.contains("WIDTH=360\n") && geometry.contains("HEIGHT=292"), geometry.constData());

        for (const char *name : {"_NET_WM_NAME", "WM_NAME"}) {
            bool present = false;
            const QString title = textProperty(window, name, &present);
            QVERIFY2(present, name);
            if (whole)
                QCOMPARE(title, caption);
            else
                QVERIFY2(title.startsWith(caption), qPrintable(title));
        }

        // Not mirrored: the first title starts at the list's left edge.
        QImage shot;
        TextRows rows;
        QTRY_VERIFY_WITH_TIMEOUT((shot = grab(window), rows = textRows(shot, ListArea), rows.lines == 2), 15000);
        QVERIFY2(rows.left < ListArea.left() + 8, qPrintable(QString::number(rows.left)));
    }

    // Real clicks: a click beside the titles keeps the selection, so a left
    // double-click there opens the selected title; a right double-click on a
    // title opens nothing.
    void mouseOnList()
    {
        OnAlphaBeta on;
        startOnAlphaBeta(&on);
        if (QTest::currentTestFailed())
            return;
        const QString &window = on.window;
        TextRows rows;

        const QPoint below = rowCentre(8);
        const QPoint further = rowCentre(10); // far enough not to make one double-click with a click at below
        clickAt(window, rowCentre(1), 1, 1);
        clickAt(window, below, 1, 1);
        clickAt(window, further, 1, 2);
        QTRY_VERIFY2_WITH_TIMEOUT((rows = textRows(grab(window), PageArea), rows.lines == 8),
                                  qPrintable(QString("%1 lines shown").arg(rows.lines)), 15000);

        // Back (at 56,200 in the page's frame), then a right double-click on
        // Alpha and a left one on Beta: had the right one opened Alpha, the
        // left one would land on its page and leave three lines shown.
        clickAt(window, QPoint(8 + 56 + 30, 8 + 200 + 8), 1, 1);
        QTRY_VERIFY_WITH_TIMEOUT((rows = textRows(grab(window), PageArea), rows.lines < 3), 15000);
        clickAt(window, rowCentre(0), 3, 2);
        clickAt(window, rowCentre(1), 1, 2);
        QTRY_VERIFY2_WITH_TIMEOUT((rows = textRows(grab(window), PageArea), rows.lines == 8),
                                  qPrintable(QString("%1 lines shown").arg(rows.lines)), 15000);
    }

    // Real keys and clicks: Return opens the selected title, and a right
    // click selects nothing, so that Return after a right click on another
    // title still opens the one selected by the left button.
    void keyboardOnList()
    {
        OnAlphaBeta on;
        startOnAlphaBeta(&on);
        if (QTest::currentTestFailed())
            return;
        const QString &window = on.window;
        TextRows rows;

        // Each click at a spot of its own: mousemove --sync waits for a move.
        clickAt(window, rowCentre(0) + QPoint(6, 0), 3, 1);
        clickAt(window, rowCentre(1) + QPoint(6, 0), 1, 1);
        clickAt(window, rowCentre(0) + QPoint(12, 0), 3, 1);
        clickAt(window, rowCentre(0) + QPoint(18, 0), 2, 1);
        keysTo(window, {"Return"});
        QTRY_VERIFY2_WITH_TIMEOUT((rows = textRows(grab(window), PageArea), rows.lines == 8),
                                  qPrintable(QString("%1 lines shown").arg(rows.lines)), 15000);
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
    void findOpensTopic()
    {
        for (const char *tool : {"xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP("xdotool and x11-utils are installed by scripts/setup");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString help = tmp.filePath("handed on");
        QVERIFY(QDir().mkpath(help));
        QVERIFY(stage(help, {{"hlp#0i", "Chapter\r\nOther\r\n"},
                             {"hlp#0#1i", "Section\r\n"},
                             {"hlp#0#1#1i", "Deep topic\r\nSecond\r\n"},
                             {"hlp#0#1#1#1h", "The rare word quokka lives here.\r\nSecond line."},
                             {"hlp#0#2h", "Other page"}}));
        const QStringList before = QDir(help).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        proc.setProcessEnvironment(env);
        proc.start(help + "/" + platform::ViewerExe, {"Walk", "help"});
        QVERIFY2(proc.waitForStarted(10000), qPrintable(proc.errorString()));
        auto end = qScopeGuard([&proc] {
            if (proc.state() != QProcess::NotRunning) {
                proc.kill();
                proc.waitForFinished();
            }
        });

        const QString viewer = namedWindow("^Walk help$");
        QVERIFY2(!viewer.isEmpty(), "no viewer window");
        // Both views at 8,8; 329 x 225: the caption line on top, the text
        // (Memo1 at 8,16; 313 x 177) below it.
        const QRect captionLine(8, 8, 329, 12);
        const QRect textArea(16, 24, 313, 177);
        const QImage list = settledGrab(viewer);

        keysTo(viewer, {"ctrl+f"});
        const QString find = namedWindow("^Find$");
        QVERIFY2(!find.isEmpty(), "Ctrl+F opened no Find window");
        const QRect v = windowRect(viewer);
        const QRect f = windowRect(find);
        QVERIFY2((v.center() - f.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("the Find window (%1,%2 %3x%4) is not centred on the viewer (%5,%6 %7x%8)")
                                .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
                                .arg(v.x()).arg(v.y()).arg(v.width()).arg(v.height())));
        bool ok = false;
        xdotool({"windowfocus", "--sync", find, "type", "--delay", "20", "quokka"}, 10000, &ok);
        QVERIFY(ok);
        keysTo(find, {"Return"});
        QVERIFY2(namedWindowGone("^Find$"), "Return left the Find window open");

        const QImage found = settledGrab(viewer);
        QVERIFY(found.copy(captionLine) != list.copy(captionLine));

        // The same topic walked to: Back to the list, then a double-click on
        // its first title, which is the topic's.
        clickAt(viewer, {8 + 56 + 30, 8 + 200 + 8}, 1, 1);
        QTRY_VERIFY_WITH_TIMEOUT(settledGrab(viewer).copy(captionLine) == list.copy(captionLine), 15000);
        clickAt(viewer, rowCentre(0), 1, 2);
        QTRY_VERIFY_WITH_TIMEOUT(settledGrab(viewer).copy(captionLine) != list.copy(captionLine), 15000);
        const QImage walked = settledGrab(viewer);
        QVERIFY2(walked.copy(captionLine) == found.copy(captionLine), "the frame caption differs from the walk's");
        // Find showed the word selected; in the walked page F3 goes to it.
        QVERIFY2(walked.copy(textArea) != found.copy(textArea), "Find did not select the word");
        keysTo(viewer, {"F3"});
        QTRY_VERIFY_WITH_TIMEOUT(settledGrab(viewer).copy(textArea) != walked.copy(textArea), 15000);
        QVERIFY2(settledGrab(viewer).copy(textArea) == found.copy(textArea), "the text view differs from the walk's");

        // The text itself, copied out as a reader would.
        clickAt(viewer, textArea.center(), 1, 1);
        keysTo(viewer, {"ctrl+a", "ctrl+c"});
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QStringLiteral("The rare word quokka lives here.\nSecond line."),
                                  15000);

        // Exit Help in the text view.
        clickAt(viewer, {8 + 192 + 30, 8 + 200 + 8}, 1, 1);
        QVERIFY(proc.waitForFinished(15000));
        QCOMPARE(proc.exitCode(), 0);
        QCOMPARE(QDir(help).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
};

QTEST_MAIN(TestViewerProcess)
#include "tst_quorvel2_process.moc"
