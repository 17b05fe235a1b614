#pragma once

#include "bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A home folder of the test's own, with scripts/install and scripts/uninstall
// run on it and on copies of the built product. The real home is never used:
// HOME, XDG_DATA_HOME and FENNICK_HOME all point below a temporary folder.
class Installation {
public:
    // Where the app folder is named: FENNICK_HOME, XDG_DATA_HOME or neither.
    enum Naming { ByFennickHome, ByXdgDataHome, ByHomeOnly };

    explicit Installation(Naming naming = ByFennickHome)
    {
        root = tmp.path() + QLatin1Char('/');
        home = root + QStringLiteral("home");
        QDir().mkpath(home);
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FENNICK_HOME"));
        // Nothing reaches the real home: the other XDG folders fall back to HOME too.
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), home);
        dataHome = home + QStringLiteral("/.local/share");
        switch (naming) {
        case ByFennickHome:
            // Blanks, a quote and non-ASCII: a path a script could easily break on.
            app = root + QStringLiteral("my app's f\u00f6lder");
            env.insert(QStringLiteral("FENNICK_HOME"), app);
            break;
        case ByXdgDataHome:
            dataHome = root + QStringLiteral("data home");
            env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
            app = dataHome + QStringLiteral("/fennick");
            break;
        case ByHomeOnly:
            app = dataHome + QStringLiteral("/fennick");
            break;
        }
        link = home + QStringLiteral("/.local/bin/fennick");
        entry = dataHome + QStringLiteral("/applications/fennick.desktop");
    }

    static QString buildDir() { return QStringLiteral(FENNICK_BUILD_DIR); }
    static QString sourceDir() { return QStringLiteral(FENNICK_SOURCE_DIR); }

    // The programs the build names as the product's.
    static QStringList programs()
    {
        QFile f(buildDir() + QStringLiteral("/product-programs"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The own help's node files of a staged app folder.
    static QStringList helpFiles(const QString &appDir)
    {
        return QDir(appDir).entryList({QStringLiteral("hlp#0*")}, QDir::Files, QDir::Name);
    }

    // A copy of the built product (what scripts/install reads) in a folder of
    // its own, which the test may change without touching the real build.
    QString copyOfBuild(const QString &name) const
    {
        const QString dir = root + name;
        const QString from = buildDir() + QStringLiteral("/app/");
        QDir().mkpath(dir + QStringLiteral("/app"));
        QFile::copy(buildDir() + QStringLiteral("/product-programs"), dir + QStringLiteral("/product-programs"));
        // The programs are only read: a second name for the same file spares
        // copying megabytes. A test that changes one replaces that name.
        for (const QString &f : programs()) {
            const QString to = dir + QStringLiteral("/app/") + f;
            if (::link(QFile::encodeName(from + f).constData(), QFile::encodeName(to).constData()) != 0 &&
                !QFile::copy(from + f, to))
                qWarning("could not copy %s", qPrintable(f));
        }
        for (const QString &f : helpFiles(from)) {
            if (!QFile::copy(from + f, dir + QStringLiteral("/app/") + f))
                qWarning("could not copy %s", qPrintable(f));
        }
        return dir;
    }

    struct Result {
        int exitCode = -1;
        QByteArray output;
    };

    // Runs a script of scripts/ on build, with a shell prefix such as a ulimit.
    Result run(const QString &script, const QString &build, const QString &prefix = QString()) const
    {
        QProcess p;
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("FENNICK_BUILD_DIR"), build);
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(root);
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), prefix + QStringLiteral("exec \"$0\""),
                                         sourceDir() + QStringLiteral("/scripts/") + script});
        Result r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            r.output = "timed out: " + p.readAll();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = p.readAll();
        return r;
    }

    // What strip makes of a program, as the installation should hold it.
    static QByteArray stripped(const QString &program, const QString &scratch)
    {
        if (QProcess::execute(QStringLiteral("strip"), {QStringLiteral("--strip-all"), QStringLiteral("-o"),
                                                         scratch, program}) != 0)
            return QByteArray("<strip failed>");
        return testfiles::read(scratch);
    }

    QTemporaryDir tmp;
    QString root, home, dataHome, app, link, entry;
    QProcessEnvironment env;
};
