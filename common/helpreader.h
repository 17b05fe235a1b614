#pragma once

#include "common/readerlimits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A help folder as its readers take it: the viewer, its Find, and helptool's
// check and export. Which file a key has (the index before the page), what a
// reader is shown of it (readerlimits), and why not, in one wording that names
// the file by the path it was read from; and the walk of the tree from its
// root. Reads only.
namespace helpreader {

using readerlimits::Kind;

// One node file as a reader finds it.
struct File {
    enum Status {
        Missing, // no regular file of that name: the reader sees no node
        Refused, // there, but not shown: unreadable, or beyond readerlimits
        Read,    // shown
    };
    Status status = Missing;
    Kind kind = Kind::Page;
    QString path;     // as it was read
    QByteArray bytes; // Read: the file whole
    QString refused;  // Refused: why, naming the path

    // Read: an index's titles (a title per line, blank ones included), a
    // page's text (lines with "\n" between them).
    QStringList titles() const;
    QString text() const;
};

// The file at path, read once and judged as a reader judges it.
File readFile(Kind kind, const QString &path);

// The same for a file loaded without looking first (the viewer's Back to a
// parent): a missing file is refused too, with the system's reason.
File loadFile(Kind kind, const QString &path);

// How a refusal names the file at path.
QString shownPath(const QString &path);

// Why a reader cannot be shown the file at path that a read did not get:
// "Cannot open file PATH: reason" (or read, when the failure came later).
QString cannotRead(const QString &path, const QString &reason, bool opened);

// Tells whether a file name may be in the folder. Any name when empty; a
// folder's listing answers it without a failed open per name.
using Presence = std::function<bool(const QString &fileName)>;

// The node of key in dir (ending in "/") as a reader opens it: the index file
// when there is one, even a refused one, else the page file.
struct Node {
    QString key;
    File file;        // Missing when neither file is there
    QString fileName; // key + suffix of the file found; empty when Missing
};
Node readNode(const QString &dir, const QString &key, const Presence &mayBeThere = {});

// The tree from its root in reading order: a node, then the nodes below it,
// each index's children in the order of its titles. Keeps the titles still to
// be visited, nothing more: a help of any size is walked in about the memory
// of its deepest indexes.
class Walk {
public:
    struct Step {
        QString key;   // empty: none
        QString title; // in the parent's index; empty for the root
    };

    Walk();
    // The next node; false at the end.
    bool next(Step *step);
    // The titles of the node last returned, an index read: its children
    // come next.
    void enter(const QStringList &titles);
    // The node last returned and those above it, from the root down.
    const QList<Step> &path() const { return m_path; }
    // The node the walk comes to next; an empty key at the end.
    Step following() const;
    // No node follows.
    bool atEnd() const;

private:
    struct Level {
        QString key;
        QStringList titles;
        int done = 0; // titles visited
    };
    bool m_started = false;
    std::vector<Level> m_levels;
    QList<Step> m_path;
};

} // namespace helpreader
