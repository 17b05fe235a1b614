#pragma once

#include "bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// An app folder (ren.pif, the viewer) with one project in it, as fennick
// leaves them: the project's viewer copy as new as the app folder's.
struct AppFixture {
    QTemporaryDir tmp;
    QString app;     // ends with "/"
    QString project; // app + "proj/"

    AppFixture()
    {
        app = tmp.path() + QStringLiteral("/app/");
        project = app + QStringLiteral("proj/");
        QDir().mkpath(project);
        writeProgram(app + QStringLiteral("ren.pif"), "#!/bin/sh\n");
        writeProgram(app + QStringLiteral("quorvel2"), QByteArray(4096, 'v'));
        writeProgram(project + QStringLiteral("quorvel2"), QByteArray(4096, 'v'));
        const QDateTime when = QDateTime::currentDateTime().addSecs(-3600);
        setTime(app + QStringLiteral("quorvel2"), when);
        setTime(project + QStringLiteral("quorvel2"), when);
    }

    static bool writeProgram(const QString &path, const QByteArray &bytes)
    {
        return testfiles::write(path, bytes) &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    static bool setTime(const QString &path, const QDateTime &when)
    {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
    }

    bool writeNodes(const testfiles::Files &files, const QString &dir) const
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (!testfiles::write(dir + it.key(), it.value()))
                return false;
        return true;
    }
};

// The help both the export's suites start from: three levels below the root,
// root titles that look like markup and one with no node, and a page of 1,000
// lines; each suite adds the pages it looks at.
namespace samplehelp {

inline const QByteArray RootTitles = "First <&\" title\r\nSecond\r\n<script>alert(1)</script>\r\nMissing one";

inline QByteArray longPage()
{
    QByteArray b;
    for (int n = 1; n <= 1000; ++n)
        b += "Line " + QByteArray::number(n) + " of the long page, with some words to wrap on a phone\r\n";
    return b;
}

inline testfiles::Files tree()
{
    return {{"hlp#0i", RootTitles},
            {"hlp#0#2i", "Level two A\r\nLevel two B\xe9"},
            {"hlp#0#2#1i", "Deep page"},
            {"hlp#0#2#2h", longPage()}};
}

} // namespace samplehelp
