#pragma once

#include "appfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

// An app folder staged for renumbering, and a project whose root titles each
// lead to text that names them, so that after any renumbering every title can
// be checked to open its own page.
namespace titletree {

// Runnable by its owner only.
inline void makeExecutable(const QString &path)
{
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The app folder moved to rel below its temporary folder (a path with blanks,
// say), with a stand-in viewer.
inline void placeAt(AppFolder &app, const QString &rel)
{
    app.dir = app.tmp.path() + QLatin1Char('/') + rel + QLatin1Char('/');
    app.put(QStringLiteral("quorvel2"), AppFolder::ViewerBytes);
    makeExecutable(app.file(QStringLiteral("quorvel2")));
}

// The staged ren.pif and interpreter, copied into the app folder as installed.
inline void stageRenumbering(const AppFolder &app)
{
    const QString staged = qEnvironmentVariable("FENNICK_APP_DIR") + QLatin1Char('/');
    for (const char *name : {"ren.pif", "batchrun"}) {
        QVERIFY2(QFileInfo(staged + name).isExecutable(), qPrintable(staged + name));
        QVERIFY(QFile::copy(staged + name, app.file(QLatin1String(name))));
        QVERIFY(QFile::setPermissions(app.file(QLatin1String(name)), QFile::permissions(staged + name)));
    }
}

// "Title 1".."Title n".
inline QStringList titlesOf(int n)
{
    QStringList titles;
    for (int m = 1; m <= n; ++m)
        titles << QStringLiteral("Title %1").arg(m);
    return titles;
}

// The text planted for title m: its page, or the page below it.
inline QByteArray textOf(const QString &tag, const QString &what, int m)
{
    const QString text = what + QStringLiteral(" title %1").arg(m);
    return (tag.isEmpty() ? text : tag + QLatin1Char(' ') + text).toUtf8();
}

// A project whose root has titles "Title 1".."Title n"; item m's page (for
// every third an index with a page below it) holds text that names the title,
// after tag.
inline void plantProject(const AppFolder &app, const QString &project, int n, const QString &tag = QString())
{
    for (int m = 1; m <= n; ++m) {
        const QString item = project + QStringLiteral("/hlp#0#") + QString::number(m);
        if (m % 3 == 0) {
            app.put(item + QLatin1Char('i'), "Sub\r\n");
            app.put(item + QStringLiteral("#1h"), textOf(tag, QStringLiteral("below"), m));
        } else {
            app.put(item + QLatin1Char('h'), textOf(tag, QStringLiteral("page of"), m));
        }
    }
    app.put(project + QStringLiteral("/hlp#0i"), titlesOf(n).join(QStringLiteral("\r\n")).toLatin1());
}

// The titles of the project's root index as they are on disk.
inline QStringList rootTitles(const AppFolder &app, const QString &project)
{
    return QString::fromLatin1(app.read(project + QStringLiteral("/hlp#0i")))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Every title of the project's root leads to the page planted for it, byte
// for byte; a "New item" to no file; no node file lies beyond the titles.
inline void checkTitlesOpenTheirPages(const AppFolder &app, const QString &project, const QString &tag = QString())
{
    const QString dir = app.file(project) + QLatin1Char('/');
    const QStringList titles = rootTitles(app, project);
    QStringList expectedFiles{QStringLiteral("hlp#0i")};
    for (int row = 0; row < titles.size(); ++row) {
        const QString key = QStringLiteral("hlp#0#") + QString::number(row + 1);
        if (titles[row] == QLatin1String("New item"))
            continue;
        const int m = titles[row].mid(6).toInt();
        if (m % 3 == 0) {
            QCOMPARE(testfiles::read(dir + key + QLatin1Char('i')), QByteArray("Sub\r\n"));
            QCOMPARE(testfiles::read(dir + key + QStringLiteral("#1h")), textOf(tag, QStringLiteral("below"), m));
            expectedFiles << key + QLatin1Char('i') << key + QStringLiteral("#1h");
        } else {
            QCOMPARE(testfiles::read(dir + key + QLatin1Char('h')), textOf(tag, QStringLiteral("page of"), m));
            expectedFiles << key + QLatin1Char('h');
        }
    }
    expectedFiles.sort();
    QCOMPARE(app.nodeFiles(project), expectedFiles);
}

} // namespace titletree
