#pragma once

#include "common/helpreader.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// A help folder read from its root down the way the viewer walks it
// (helpreader): index file before final file, every node file read whole
// once. Both commands of helptool work on this, so they agree on what a reader
// would see.
namespace helptree {

struct Node {
    enum Kind {
        Index,      // its titles were read
        Final,      // its text was read
        Missing,    // neither file: the viewer shows "Topic not found"
        Unreadable, // a file is there but the viewer refuses it; error says why
    };
    QString key;
    Kind kind = Missing;
    int parent = -1;     // position in Tree::nodes; -1 for the root
    QString title;       // the title in the parent's index; empty for the root
    QStringList titles;  // Index: the children's titles, blank ones included
    QString text;        // Final, when text was asked for: lines joined by "\n"
    QString error;       // Unreadable
    QString fileName;    // the file read (key + suffix), empty when Missing
    bool shadowedFinal = false; // an index with a final file beside it
    QList<int> children; // positions in Tree::nodes, in title order
};

// A group of node files that no title reaches, named by the topmost key of
// the group (a title that is not there, or a node below a final page).
struct Orphans {
    QString key;
    QStringList fileNames; // sorted in tree order
};

struct Tree {
    QString folder;       // ends with "/"
    QSet<QString> names;  // every entry of the folder that is not a folder
    QList<Node> nodes;    // in tree order (a node before its children); nodes[0] is the root
    QList<Orphans> orphans;
    int nodeFiles = 0;    // regular files named like a node file
};

// Reads the help in folder. False (with *error set) only when the folder
// itself cannot be listed; any fault in it shows in the tree.
bool read(const QString &folder, Tree *tree, QString *error, bool withText);

// The help read node by node in tree order, each node file read once and
// nothing kept but the titles still to be visited and 4 bytes a node file
// name of the folder's listing: a help of any size is walked in about the
// memory of its largest index. What a node is comes out as
// read() has it (parent, children and shadowedFinal aside).
class Walk {
public:
    using Step = helpreader::Walk::Step;

    // False with *error set, as read(), when the folder cannot be read.
    bool start(const QString &folder, QString *error);
    // The next node, its text read; false at the end.
    bool next(Node *node);
    // The node last returned and those above it, from the root down.
    const QList<Step> &path() const { return m_walk.path(); }
    // The node the walk comes to next.
    Step following() const { return m_walk.following(); }

private:
    static quint32 nameHash(QByteArrayView name);
    bool mayBeThere(const QString &name) const;

    QString m_dir;
    // Hashes of the folder's node file names, sorted: 4 bytes a name keeps
    // memory flat, and a name that shares another's hash costs only the
    // failed open that tells it is not there.
    std::vector<quint32> m_present;
    helpreader::Walk m_walk;
};

// True for the name of a node file in any letter case ("hlp#0#3h", "HLP#0I").
bool looksLikeNodeFile(const QString &name);

// Orders keys as the tree does: by their numbers, parent before children.
bool keyLess(const QString &a, const QString &b);

// A title or text with its control characters (tabs included) shown as "?",
// for one line of terminal output.
QString printable(const QString &s);

} // namespace helptree
