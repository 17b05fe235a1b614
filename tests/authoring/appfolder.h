/*
 * Gives a test a throwaway folder to run the authoring window in, with helpers that plant files
 * there and read them back. Relative paths resolve through file() against dir. A test usually
 * plants its project, calls start(), then compares the disk and itemsOf() with what it expects.
 * The folder is deleted with the AppFolder, so the window should go first.
 */
#pragma once

#include "bytes.h"
#include "authoring/fennick1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using fennick::TForm1;
using fennick::TListBox;

// A program folder of its own for each test, with a stand-in viewer.
class AppFolder {
public:
    explicit AppFolder(bool withViewer = true)
    {
        dir = tmp.path() + QLatin1Char('/');
        if (withViewer) {
            put(QStringLiteral("quorvel2"), ViewerBytes);
            QFile::setPermissions(file(QStringLiteral("quorvel2")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup);
        }
    }

    QString file(const QString &rel) const { return dir + rel; }

    // Writes a file, making its folder first.
    void put(const QString &rel, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(file(rel)).absolutePath());
        // A failed check returns from put() only: the test is marked failed, but its caller runs
        // on.
        QVERIFY(testfiles::write(file(rel), bytes));
    }
    void mkdir(const QString &rel) const { QVERIFY(QDir().mkpath(file(rel))); }
    QByteArray read(const QString &rel) const { return testfiles::read(file(rel)); }
    bool exists(const QString &rel) const { return QFileInfo::exists(file(rel)); }

    // Every file of a project folder but the viewer copy, sorted.
    QStringList nodeFiles(const QString &project) const
    {
        // Sorted as text, not by number: "hlp#0#10h" comes before "hlp#0#2h". Hidden files are
        // left out.
        QStringList names = QDir(file(project)).entryList(QDir::Files, QDir::Name);
        names.removeAll(QStringLiteral("quorvel2"));
        return names;
    }

    // Starts the window on this folder, shown.
    std::unique_ptr<TForm1> start() const
    {
        auto form = std::make_unique<TForm1>(dir);
        form->show();
        return form;
    }

    static inline const QByteArray ViewerBytes = QByteArrayLiteral("#!/bin/sh\n# stand-in viewer\n");

    QTemporaryDir tmp;
    // Must end in a slash, as file() adds none; titletree::placeAt() points it at a subfolder of
    // tmp.
    QString dir;
};

inline QStringList itemsOf(const QAbstractItemView *list)
{
    QStringList items;
    // Reads the model, so rows scrolled out of view count too.
    for (int i = 0; i < list->model()->rowCount(); ++i)
        items << list->model()->index(i, 0).data().toString();
    return items;
}
