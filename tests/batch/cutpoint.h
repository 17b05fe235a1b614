#pragma once

#include "batch/batchcore.h"
#include "treemodel.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace treemodel {

// Where the progress record of a batch cut off after line k stands: the last
// of lines 1 to k that deleted or renamed a file (0 for none), found by
// running the lines in order on a copy of the flat folder helpDir (ending in
// "/") and looking at the copy after each. Lines that changed nothing are
// recorded only with the next one that does, and run again on resuming; the
// batch's last line is recorded at once.
inline int recordedThrough(const QString &helpDir, const QStringList &lines, int k)
{
    if (k >= lines.size())
        return int(lines.size());
    QTemporaryDir copy;
    const QString to = copy.path() + QLatin1Char('/');
    if (!copy.isValid() || !plant(to, snapshot(helpDir)))
        return -1;
    batch::Runner runner;
    int last = 0;
    Files before = snapshot(to);
    for (int j = 0; j < k && j < lines.size(); ++j) {
        QString line = lines[j];
        line.replace(helpDir, to);
        runner.run(line, j + 1, nullptr);
        Files after = snapshot(to);
        if (after != before)
            last = j + 1;
        before = std::move(after);
    }
    return last;
}

} // namespace treemodel
