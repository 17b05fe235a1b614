#pragma once

// The order of the project list: the names as the user's collator orders
// them, ignoring letter case, and names equal but for case by their code
// units, so that the order never depends on the listing's.

#include <QLocale>
#include <QObject>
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

// Tells the event loop that a listing has ended, so that nobody looks for its
// end meanwhile: listed(appDir) is emitted from the listing's own thread as it
// hands its names over (queued to receivers in the event loop; a takeProjects
// after it waits no longer than that handing over). Where no thread could be
// started, the listing is made by takeProjects, which emits it then.
class ProjectListing : public QObject {
    Q_OBJECT
signals:
    void listed(const QString &appDir);
};
// The program's one notifier, made on the first call.
ProjectListing *projectListing();
