#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Which title of an index is which after the author has edited its text: the
// titles the index file held against the titles being saved, so that the
// pages can move with their titles.
namespace titlematch {

struct Match {
    // For each title before (from 1, at index m - 1): its number after, 0 when
    // it was removed.
    QList<int> to;
    // For each title after: the number it had before, 0 for a new title.
    QList<int> from;
    // A title that is still there has another number now.
    bool moved = false;
};

// A title is the same title when its text is the same; equal texts are paired
// in their order. When no title that is still there has changed its number,
// the titles at the other numbers changed their text in place (renamed, or
// replaced all together): each keeps its number, and titles beyond the shorter
// list were added or removed at the end. Nothing moved then.
Match match(const QStringList &before, const QStringList &after);

// What saving the titles with their pages does to the node files, given for
// each title before (at index m - 1) whether it has any node file below it.
struct PageMoves {
    QList<int> moving;  // titles before whose pages get another number
    QList<int> deleted; // titles before that were removed, whose pages go with their subtrees
    // Saving the titles alone would show a page under another title than its
    // own: the author is to be asked.
    bool ask = false;
};

PageMoves pageMoves(const Match &match, const std::vector<bool> &hasFiles);

// The titles before (numbers, ascending) that the author moved: the fewest
// whose moving explains the new order of the titles still there. The others
// only shift as those moved past them. Where several such sets are equally
// few, the titles kept in place are the later ones (two swapped: the first
// moved down).
QList<int> movedByAuthor(const Match &match);

// The question put to the author before such a save, naming the titles
// whose pages move (those the author moved first, then those that shift) and
// those whose pages are deleted.
QString question(const QStringList &before, const Match &match, const PageMoves &moves);

} // namespace titlematch
