// scripts/install and scripts/uninstall: an installation replaces the product
// and never touches a project; one that cannot finish changes nothing.
#include "installfixture.h"

#include <QProcess>
#include <QRegularExpression>

using testfiles::Files;

namespace {

const QByteArray RootIndex = QByteArrayLiteral("First topic\r\nSecond topic");
const QByteArray FirstPage = QByteArrayLiteral("A page in \x93quotes\x94\r\n\r\nand a last line");

// The author's work as it lies in an app folder: projects with node files, a
// viewer copy and strays, including a subfolder named like an own-help page.
void putProjects(const QString &app)
{
    const auto put = [&app](const QString &rel, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(app + QLatin1Char('/') + rel).absolutePath());
        QVERIFY(testfiles::write(app + QLatin1Char('/') + rel, bytes));
    };
    put(QStringLiteral("demo/hlp#0i"), RootIndex);
    put(QStringLiteral("demo/hlp#0#1h"), FirstPage);
    put(QStringLiteral("demo/quorvel2"), "the viewer copy of an older version");
    put(QStringLiteral("demo/notes for me.txt"), "a stray file");
    put(QStringLiteral("demo/old/hlp#0h"), "a subfolder of a project");
    put(QStringLiteral("Guide 2/hlp#0h"), "another project");
    put(QStringLiteral("hlp#0#9/hlp#0h"), "a project named like an own-help page");
}

// Everything below every subfolder: the projects.
Files projects(const QString &app)
{
    Files all = testfiles::snapshot(app);
    Files kept;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().contains(QLatin1Char('/')))
            kept.insert(it.key(), it.value());
    return kept;
}

// A desktop entry's string value as its reader takes it.
QString desktopString(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        out += next == QLatin1Char('s') ? QChar(' ') : next == QLatin1Char('n') ? QChar('\n') : next;
    }
    return out;
}

// The program of an Exec value that is one double-quoted argument.
QString execArgument(const QString &exec)
{
    if (exec.size() < 2 || !exec.startsWith(QLatin1Char('"')) || !exec.endsWith(QLatin1Char('"')))
        return QStringLiteral("<not one quoted argument: ") + exec + QLatin1Char('>');
    QString out;
    const QString inner = exec.mid(1, exec.size() - 2);
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
            out += inner[++i];
        else if (inner[i] == QLatin1Char('%') && i + 1 < inner.size() && inner[i + 1] == QLatin1Char('%'))
            out += inner[i++];
        else
            out += inner[i];
    }
    return out;
}

// What only an installation's own hidden bookkeeping may add at the top.
QStringList topLevel(const QString &app)
{
    return QDir(app).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installTwiceReplacesProductKeepsProjects_data();
    void installTwiceReplacesProductKeepsProjects();
    void desktopEntryNamesTheAppFolder();
    void installThatCannotFinishChangesNothing_data();
    void installThatCannotFinishChangesNothing();
    void uninstallKeepsProjects();
    void uninstallLeavesAnotherInstallationsLink();
};

void TestInstall::initTestCase()
{
    const QStringList programs = Installation::programs();
    // Everything the app folder runs: what the build group leaves out, the
    // installation would leave out too.
    for (const char *name : {"fennick", "quorvel2", "batchrun", "ren.pif", "helptool"})
        QVERIFY2(programs.contains(QLatin1String(name)), qPrintable(programs.join(QLatin1Char(' '))));
}

void TestInstall::installTwiceReplacesProductKeepsProjects_data()
{
    QTest::addColumn<int>("naming");
    QTest::newRow("FENNICK_HOME") << int(Installation::ByFennickHome);
    QTest::newRow("XDG_DATA_HOME") << int(Installation::ByXdgDataHome);
    QTest::newRow("neither: ~/.local/share") << int(Installation::ByHomeOnly);
}

void TestInstall::installTwiceReplacesProductKeepsProjects()
{
    QFETCH(int, naming);
    Installation inst{Installation::Naming(naming)};
    const QString buildA = inst.copyOfBuild(QStringLiteral("build A"));
    const QString scratch = inst.root + QStringLiteral("stripped");

    auto first = inst.run(QStringLiteral("install"), buildA);
    QVERIFY2(first.exitCode == 0, first.output.constData());
    const QStringList programs = Installation::programs();
    for (const QString &p : programs) {
        const QString installed = inst.app + QLatin1Char('/') + p;
        QVERIFY2(QFileInfo(installed).isExecutable(), qPrintable(installed));
        QCOMPARE(testfiles::read(installed), Installation::stripped(buildA + QStringLiteral("/app/") + p, scratch));
        QVERIFY(QFileInfo(installed).size() < QFileInfo(buildA + QStringLiteral("/app/") + p).size());
    }
    const QStringList helpA = Installation::helpFiles(buildA + QStringLiteral("/app"));
    QCOMPARE(Installation::helpFiles(inst.app), helpA);
    for (const QString &f : helpA)
        QCOMPARE(testfiles::read(inst.app + QLatin1Char('/') + f), testfiles::read(buildA + "/app/" + f));
    QVERIFY(QFileInfo(inst.link).isSymLink());
    QCOMPARE(QFileInfo(inst.link).symLinkTarget(), inst.app + QStringLiteral("/fennick"));
    QVERIFY(QFileInfo(inst.entry).isFile());

    // The author's work, then a changed build: another viewer, a changed page,
    // a page dropped and a page added.
    putProjects(inst.app);
    QVERIFY(testfiles::write(inst.app + QStringLiteral("/my own notes"), "kept"));
    const Files projectsBefore = projects(inst.app);
    const QByteArray viewerA = testfiles::read(inst.app + QStringLiteral("/quorvel2"));

    const QString buildB = inst.copyOfBuild(QStringLiteral("build B"));
    QVERIFY(testfiles::write(inst.root + QStringLiteral("note"), "build B"));
    QVERIFY(QFile::remove(buildB + QStringLiteral("/app/quorvel2")));
    const QStringList objcopy{QStringLiteral("--add-section"),
                              QStringLiteral(".note.fennick=") + inst.root + QStringLiteral("note"),
                              Installation::buildDir() + QStringLiteral("/app/quorvel2"),
                              buildB + QStringLiteral("/app/quorvel2")};
    QCOMPARE(QProcess::execute(QStringLiteral("objcopy"), objcopy), 0);
    QVERIFY(helpA.contains(QStringLiteral("hlp#0#1h")) && helpA.contains(QStringLiteral("hlp#0#9h")));
    QVERIFY(testfiles::write(buildB + QStringLiteral("/app/hlp#0#1h"), "A changed page\r\n\xe9t\xe9"));
    QVERIFY(QFile::remove(buildB + QStringLiteral("/app/hlp#0#9h")));
    QVERIFY(testfiles::write(buildB + QStringLiteral("/app/hlp#0#99h"), "A new page"));

    auto second = inst.run(QStringLiteral("install"), buildB);
    QVERIFY2(second.exitCode == 0, second.output.constData());

    const QByteArray viewerB = testfiles::read(inst.app + QStringLiteral("/quorvel2"));
    QVERIFY(viewerB != viewerA);
    QCOMPARE(viewerB, Installation::stripped(buildB + QStringLiteral("/app/quorvel2"), scratch));
    QVERIFY(QFileInfo(inst.app + QStringLiteral("/quorvel2")).isExecutable());
    QCOMPARE(testfiles::read(inst.app + QStringLiteral("/hlp#0#1h")), QByteArray("A changed page\r\n\xe9t\xe9"));
    QVERIFY(!QFileInfo::exists(inst.app + QStringLiteral("/hlp#0#9h")));
    QCOMPARE(testfiles::read(inst.app + QStringLiteral("/hlp#0#99h")), QByteArray("A new page"));
    QCOMPARE(Installation::helpFiles(inst.app), Installation::helpFiles(buildB + QStringLiteral("/app")));

    // Every project byte for byte as it was, and nothing left of the work.
    QCOMPARE(projects(inst.app), projectsBefore);
    QCOMPARE(testfiles::read(inst.app + QStringLiteral("/my own notes")), QByteArray("kept"));
    for (const QString &name : topLevel(inst.app))
        QVERIFY2(!name.startsWith(QStringLiteral(".fennick-staging.")), qPrintable(name));
    QCOMPARE(QFileInfo(inst.link).symLinkTarget(), inst.app + QStringLiteral("/fennick"));
}

// The entry starts the app folder's program and shows our icon, with the
// path quoted as desktop entries require.
void TestInstall::desktopEntryNamesTheAppFolder()
{
    Installation inst;
    inst.app = inst.root + QStringLiteral("odd $name `and` back\\slash 100%");
    inst.env.insert(QStringLiteral("FENNICK_HOME"), inst.app);
    auto r = inst.run(QStringLiteral("install"), inst.copyOfBuild(QStringLiteral("build")));
    QVERIFY2(r.exitCode == 0, r.output.constData());

    const QStringList lines = QString::fromUtf8(testfiles::read(inst.entry)).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Fennick")));
    QString exec, icon;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("Exec=")))
            exec = desktopString(line.mid(5));
        if (line.startsWith(QStringLiteral("Icon=")))
            icon = desktopString(line.mid(5));
    }
    QCOMPARE(execArgument(exec), inst.app + QStringLiteral("/fennick"));
    QCOMPARE(icon, inst.app + QStringLiteral("/fennick.svg"));
    QVERIFY(QFileInfo(inst.app + QStringLiteral("/fennick.svg")).isFile());
    QVERIFY(testfiles::read(inst.app + QStringLiteral("/fennick.svg")).contains("<svg"));

    // The desktop's own check of the entry, as the menu reads it (scripts/setup installs it).
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {inst.entry});
    QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate could not be run: scripts/setup installs it");
    const QByteArray report = validate.readAll();
    QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0, report.constData());
    QVERIFY2(!report.contains("error"), report.constData());
}

// A full disk (a file size limit, which binds root too), a folder where a
// program goes, or a file of the user's where the link goes: the command
// fails with a message and the app folder, the link and the entry stay as
// they were.
void TestInstall::installThatCannotFinishChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full disk") << "full";
    QTest::newRow("a project named like a program") << "folder";
    QTest::newRow("the user's own file where the link goes") << "link";
}

void TestInstall::installThatCannotFinishChangesNothing()
{
    QFETCH(QString, fault);
    Installation inst;
    const QString buildA = inst.copyOfBuild(QStringLiteral("build A"));
    QString prefix;
    if (fault == "full") {
        auto first = inst.run(QStringLiteral("install"), buildA);
        QVERIFY2(first.exitCode == 0, first.output.constData());
        prefix = QStringLiteral("ulimit -f 200; "); // 200 KiB: less than a program
    } else if (fault == "folder") {
        QVERIFY(QDir().mkpath(inst.app + QStringLiteral("/quorvel2")));
        QVERIFY(testfiles::write(inst.app + QStringLiteral("/quorvel2/hlp#0h"), "a project"));
    } else {
        QVERIFY(QDir().mkpath(inst.home + QStringLiteral("/.local/bin")));
        QVERIFY(testfiles::write(inst.link, "#!/bin/sh\necho my own\n"));
    }
    putProjects(inst.app);
    const QString buildB = inst.copyOfBuild(QStringLiteral("build B"));
    QVERIFY(QFile::remove(buildB + QStringLiteral("/app/hlp#0#9h")));
    const Files appBefore = testfiles::snapshot(inst.app);
    const Files homeBefore = testfiles::snapshot(inst.home);

    auto r = inst.run(QStringLiteral("install"), buildB, prefix);

    QVERIFY2(r.exitCode != 0, r.output.constData());
    QVERIFY2(r.output.contains("nothing was changed"), r.output.constData());
    QCOMPARE(testfiles::snapshot(inst.app), appBefore);
    QCOMPARE(testfiles::snapshot(inst.home), homeBefore);
}

void TestInstall::uninstallKeepsProjects()
{
    Installation inst(Installation::ByXdgDataHome);
    auto r = inst.run(QStringLiteral("install"), inst.copyOfBuild(QStringLiteral("build")));
    QVERIFY2(r.exitCode == 0, r.output.constData());
    putProjects(inst.app);
    const Files projectsBefore = projects(inst.app);
    // What the programs leave beside themselves: the last batch, its report,
    // the batch lock and the open-project marks.
    QVERIFY(testfiles::write(inst.app + QStringLiteral("/ren.bat"), "del x\r\n"));
    QVERIFY(testfiles::write(inst.app + QStringLiteral("/ren.log"), "result: 0 of 1 lines failed\n"));
    QVERIFY(testfiles::write(inst.app + QStringLiteral("/.ren.lock"), ""));
    QVERIFY(QDir().mkpath(inst.app + QStringLiteral("/.open")));
    QVERIFY(testfiles::write(inst.app + QStringLiteral("/.open/64768-1234"), ""));

    r = inst.run(QStringLiteral("uninstall"), inst.root + QStringLiteral("no build"));
    QVERIFY2(r.exitCode == 0, r.output.constData());

    QCOMPARE(projects(inst.app), projectsBefore);
    QCOMPARE(topLevel(inst.app), (QStringList{"Guide 2", "demo", "hlp#0#9"}));
    QVERIFY(!QFileInfo(inst.link).isSymLink() && !QFileInfo::exists(inst.link));
    QVERIFY(!QFileInfo::exists(inst.entry));

    // Nothing left to remove: said so, and still nothing lost.
    r = inst.run(QStringLiteral("uninstall"), inst.root + QStringLiteral("no build"));
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QCOMPARE(projects(inst.app), projectsBefore);
}

// Two app folders: uninstalling the one leaves the link and the entry that
// belong to the other.
void TestInstall::uninstallLeavesAnotherInstallationsLink()
{
    Installation inst;
    const QString build = inst.copyOfBuild(QStringLiteral("build"));
    const QString first = inst.app;
    auto r = inst.run(QStringLiteral("install"), build);
    QVERIFY2(r.exitCode == 0, r.output.constData());
    inst.app = inst.root + QStringLiteral("second");
    inst.env.insert(QStringLiteral("FENNICK_HOME"), inst.app);
    r = inst.run(QStringLiteral("install"), build);
    QVERIFY2(r.exitCode == 0, r.output.constData());
    const QByteArray entry = testfiles::read(inst.entry);

    inst.env.insert(QStringLiteral("FENNICK_HOME"), first);
    r = inst.run(QStringLiteral("uninstall"), build);
    QVERIFY2(r.exitCode == 0, r.output.constData());

    QVERIFY(!QFileInfo::exists(first)); // nothing but the product was in it
    QCOMPARE(QFileInfo(inst.link).symLinkTarget(), inst.app + QStringLiteral("/fennick"));
    QCOMPARE(testfiles::read(inst.entry), entry);
    QVERIFY(QFileInfo(inst.app + QStringLiteral("/fennick")).isExecutable());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
