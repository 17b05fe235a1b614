// helptool run as a program on an app folder, a project and an output folder
// whose names hold a byte that is not UTF-8 (0xE9) and a line break, handed
// over as bytes the way a shell hands them (QProcess would hand over UTF-8).
// What it writes and prints must name them by the same bytes.

#include "../support/rawfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. run() passes it on, so helptool gets the same
// environment as the test.
extern char **environ;

namespace {

// An exitCode of -1 means that there was no normal exit: the program did not start or was ended by
// a signal.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The program with its arguments as bytes; its output and exit status.
Run run(const QByteArray &program, QList<QByteArray> args)
{
    Run r;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the program. The copies made by dup2
    // below, as its stdout and stderr, do not inherit that flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The program's path goes in before the pointers are taken, since a later change to the list
    // could move the bytes they point to. The list is a copy, so data() may hand out the writable
    // pointers that argv asks for.
    args.prepend(program);
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn() returns the error number itself, with 0 for success.
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends had to be closed here first, or end of file would not arrive when the program
    // exits. Both pipes are watched together: reading one to its end could leave the program stuck
    // on the other once that is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray *into[2] = {&r.out, &r.err};
    for (int open = 2; spawned == 0 && open > 0;) {
        // The 30 seconds are for one wait without output, not for the whole run.
        if (::poll(fds, 2, 30000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, n);
            } else {
                // End of file or an error. poll() skips a negative descriptor, so this pipe is
                // left alone while the other is read out.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

// Sets access and modification time alike, in whole seconds; false when the file cannot be
// changed.
bool setTime(const QByteArray &path, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

// 0xE9 opens a three-byte sequence in UTF-8, and a line break cannot continue one, so a name
// holding these two bytes is not valid UTF-8.
const QByteArray Odd = QByteArrayLiteral("\xe9\n");

// Three node files, which is the 3 in the expected messages of both check and export.
const QList<QPair<QByteArray, QByteArray>> Nodes{
    {"hlp#0i", "First\r\nSecond caf\xe9\r\n"}, {"hlp#0#1h", "The first page"}, {"hlp#0#2h", "The second page"}};

// Compared as a list with what the folder holds, so the order counts as well as the names.
const QList<QByteArray> Site{"helptool-export.txt", "hlp-0-1.html", "hlp-0-2.html",
                             "index.html",          "search.html",  "search.js",    "toc.js"};

// An app folder (the starter, the viewer) with one project in it, its viewer
// copy as new as the app folder's; both names odd.
struct OddApp {
    QTemporaryDir tmp;
    QByteArray base; // plain ASCII
    QByteArray app;  // ends with "/"
    QByteArray proj; // ends with "/"

    OddApp()
    {
        // Resolves symbolic links in the path. realpath() allocates the result itself, so it is
        // released with free().
        char *real = ::realpath(QFile::encodeName(tmp.path()).constData(), nullptr);
        base = real ? QByteArray(real) + '/' : QByteArray();
        std::free(real);
        app = base + "app" + Odd + "folder/";
        proj = app + "caf" + Odd + "proj/";
    }

    bool make() const
    {
        // Both viewer copies get the same time, an hour ago, and the same bytes. The "older copy"
        // setup then needs to change nothing but the project's time.
        const time_t when = ::time(nullptr) - 3600;
        bool ok = ::mkdir(app.constData(), 0755) == 0 && ::mkdir(proj.constData(), 0755) == 0 &&
                  rawfiles::write(app + "ren.pif", "#!/bin/sh\n", 0755) &&
                  rawfiles::write(app + "quorvel2", QByteArray(4096, 'v'), 0755) &&
                  rawfiles::write(proj + "quorvel2", QByteArray(4096, 'v'), 0755) && setTime(app + "quorvel2", when) &&
                  setTime(proj + "quorvel2", when);
        for (const auto &node : Nodes)
            ok = ok && rawfiles::write(proj + node.first, node.second);
        return ok;
    }

    // Fills in the real paths. The rows are written before any OddApp exists, so they use
    // placeholders; text without them comes back unchanged.
    QByteArray expand(QByteArray s) const
    {
        return s.replace("{base}", base).replace("{app}", app).replace("{proj}", proj);
    }
};

QByteArray helptool()
{
    return qgetenv("FENNICK_APP_DIR") + "/helptool";
}

} // namespace

class TestHelptoolNames : public QObject {
    Q_OBJECT
private slots:
    void oddNames_data();
    void oddNames();
};

void TestHelptoolNames::oddNames_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");      // the whole of stdout
    QTest::addColumn<QByteArray>("err");      // stderr holds this
    QTest::addColumn<QList<QByteArray>>("site"); // what {base}site{Odd}out holds then

    // The odd bytes are put in directly; just the temporary folder is left to expand().
    const QByteArray site = "{base}site" + Odd + "out";
    QTest::newRow("check a project")
        << QByteArray() << QList<QByteArray>{"check", "{proj}"} << 0
        << QByteArray("3 node files checked: no problems.\n") << QByteArray() << QList<QByteArray>{};
    // The expected output is empty here because the test fills in its beginning itself.
    QTest::newRow("check a project whose viewer copy is older")
        << QByteArray("older copy") << QList<QByteArray>{"check", "{proj}"} << 1
        << QByteArray() << QByteArray() << QList<QByteArray>{};
    QTest::newRow("check a folder that is not there")
        << QByteArray() << QList<QByteArray>{"check", "{app}gone" + Odd} << 2 << QByteArray()
        << QByteArray("helptool: There is no folder {app}gone" + Odd + "\n") << QList<QByteArray>{};
    QTest::newRow("export into a new folder")
        << QByteArray() << QList<QByteArray>{"export", "{proj}", site} << 0
        << "3 pages written to " + site + "; open " + site + "/index.html in a browser.\n" << QByteArray()
        << Site;
    QTest::newRow("export over an earlier export")
        << QByteArray("earlier export") << QList<QByteArray>{"export", "{proj}", site} << 0
        << "3 pages written to " + site + "; open " + site + "/index.html in a browser.\n" << QByteArray()
        << Site;
    // The target lies inside {proj}. The message names the help folder without its closing slash,
    // so {proj} cannot be used for it and the name is spelled out.
    QTest::newRow("export into the help folder")
        << QByteArray() << QList<QByteArray>{"export", "{proj}", "{proj}html"} << 1 << QByteArray()
        << "helptool: {proj}html lies in the help folder {app}caf" + Odd + "proj; " << QList<QByteArray>{};
    QTest::newRow("export a folder that is not there")
        << QByteArray() << QList<QByteArray>{"export", "{app}gone" + Odd, site} << 2 << QByteArray()
        << QByteArray("helptool: There is no folder {app}gone" + Odd + "\n") << QList<QByteArray>{};
}

void TestHelptoolNames::oddNames()
{
    QFETCH(QByteArray, setup);
    QFETCH(QList<QByteArray>, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QList<QByteArray>, site);
    const OddApp fx;
    QVERIFY(fx.tmp.isValid());
    QVERIFY(fx.make());
    const QByteArray siteDir = fx.base + "site" + Odd + "out";
    if (setup == "older copy") {
        // Two hours ago, against one hour for the app folder's copy.
        QVERIFY(setTime(fx.proj + "quorvel2", ::time(nullptr) - 7200));
        // Just the start is compared for this row; what follows the bracket is left open.
        out = "quorvel2: the viewer copy is older than the app folder's (";
    } else if (setup == "earlier export") {
        const Run earlier = run(helptool(), {"export", fx.proj, siteDir});
        QCOMPARE(earlier.exitCode, 0);
        // Different text in one page, so the comparison at the end fails unless the second export
        // writes it anew.
        QVERIFY(rawfiles::write(siteDir + "/hlp-0-1.html", "an earlier page"));
    }
    const QList<QByteArray> project = rawfiles::list(fx.proj);

    for (QByteArray &a : args)
        a = fx.expand(a);
    const Run r = run(helptool(), args);
    // A row with an empty err passes here whatever stderr holds.
    QVERIFY2(r.err.contains(fx.expand(err)), r.err.constData());
    QCOMPARE(r.exitCode, exitCode);
    if (setup == "older copy")
        QVERIFY2(r.out.startsWith(out), r.out.constData());
    else
        QCOMPARE(r.out, fx.expand(out));
    QCOMPARE(rawfiles::list(fx.proj), project); // helptool never writes into a help folder
    // Rows that export nothing expect an empty list, so a refused run must not leave files there.
    QCOMPARE(rawfiles::list(siteDir), site);
    if (site.isEmpty())
        return;

    // The same site as from a help under a plain name given the odd name's
    // shown form (a stray byte as U+FFFD, a line break as a blank), byte for byte.
    const QByteArray plain = fx.base + "plain/";
    QVERIFY(::mkdir(plain.constData(), 0755) == 0);
    for (const auto &node : Nodes)
        QVERIFY(rawfiles::write(plain + node.first, node.second));
    // The name is "caf", 0xE9, a line break and "proj". The stray byte becomes U+FFFD, written
    // here as its UTF-8 bytes EF BF BD, and the line break a blank.
    QCOMPARE(run(helptool(), {"export", "--title", "caf\xef\xbf\xbd proj", plain, fx.base + "plainsite"}).exitCode,
             0);
    // This takes in helptool-export.txt, so that file too must not differ with the folder names.
    for (const QByteArray &name : site)
        QCOMPARE(rawfiles::read(siteDir + '/' + name), rawfiles::read(fx.base + "plainsite/" + name));
}

QTEST_GUILESS_MAIN(TestHelptoolNames)
#include "tst_helptool_names.moc"
