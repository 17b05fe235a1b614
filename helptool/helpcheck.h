#pragma once

#include <QString>
#include <QStringList>

// helptool check: what a reader of a help folder would trip over, and what a
// failed renumbering left out of step. Reads only; never writes.
namespace helpcheck {

enum Status {
    Clean = 0,      // nothing to report
    Problems = 1,   // at least one line
    Unreadable = 2, // the folder itself cannot be read
};

struct Result {
    Status status = Unreadable;
    QStringList lines; // "KEY: what is wrong": folder-level lines first, then in tree order
    QString summary;   // one line; when Unreadable, why
};

Result check(const QString &folder);

// The folder holds the programs (the app folder, whose own help this is),
// rather than being a project beside them.
bool isAppFolder(const QString &folder);

} // namespace helpcheck
