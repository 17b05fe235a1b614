#pragma once

// Shared by the two list-opening benchmarks: a help folder whose node
// hlp#0#1 is an index of many titles, and the floor of reading it.

#include "benchcommon.h"
#include "common/nodefile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QString>

#include <functional>

namespace bench {

constexpr int ListTitles = 100000;
constexpr int ListReps = 7;

// Root index with one title, whose child is the big index.
inline bool makeBigIndex(const QString &helpDir)
{
    return writeFile(helpDir + QStringLiteral("hlp#0i"), "All topics\r\n")
           && writeFile(helpDir + QStringLiteral("hlp#0#1i"), titles(ListTitles));
}

// The floor: reading and splitting the file in this process. The titles of
// the last run are freed outside the timing, as the forms free their old list
// before a load.
inline std::function<void()> readFloor(const QString &path, QStringList *kept)
{
    return [path, kept] { *kept = nodefile::readItems(path); };
}

// Lets the window lay the list out and paint it, as it would before the user
// sees the titles.
inline void settle(QAbstractItemView *view)
{
    QApplication::processEvents();
    QApplication::processEvents();
    view->viewport()->repaint();
}

} // namespace bench
