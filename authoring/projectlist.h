#pragma once

// The order of the project list: the names as the user's collator orders
// them, ignoring letter case, and names equal but for case by their code
// units, so that the order never depends on the listing's.

#include <QLocale>
#include <QStringList>

QStringList sortProjectNames(QStringList names, const QLocale &locale = QLocale());

// The project folders of appDir (ending in "/"): every subfolder, or link to
// one, whose name does not start with a dot; in one pass over the folder, and
// in list order.
QStringList listProjects(const QString &appDir, const QLocale &locale = QLocale());

// Whether appDir holds so many folders that listing them takes longer than a
// millisecond or so (one look at the folder, not a listing).
bool manyProjects(const QString &appDir);

// Starts listing appDir's projects in a thread of its own, after making the
// default project's folder "demo" so that it is among them; with thousands of
// projects the listing is most of the start, and the window is built
// meanwhile. Nothing happens if that listing is under way already.
void startListingProjects(const QString &appDir);
// appDir's projects in list order: the listing started for it, waited for, or
// else a listing made now.
QStringList takeProjects(const QString &appDir);
// False while the listing started for appDir is still under way; takeProjects
// then waits.
bool projectsListed(const QString &appDir);
