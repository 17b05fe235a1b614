#pragma once

#include "batch/batchcore.h"
#include "treemodel.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace treemodel {

// Where the progress record of a batch cut off after line k stands, found by
// running lines 1 to k in order on a copy of the flat folder helpDir (ending
// in "/"). A line that failed is recorded at once, with every line before it;
// any other waits, and is recorded only when a later line is about to give a
// name that a waiting line looks for (the lines before that one then), or
// with the batch's last line. A waiting line runs again on resuming.
inline int recordedThrough(const QString &helpDir, const QStringList &lines, int k)
{
    if (k >= lines.size())
        return int(lines.size());
    QTemporaryDir copy;
    const QString to = copy.path() + QLatin1Char('/');
    if (!copy.isValid() || !plant(to, snapshot(helpDir)))
        return -1;
    batch::Runner runner;
    int recorded = 0;
    QStringList waiting; // what the waiting lines look for
    for (int j = 0; j < k; ++j) {
        QString line = lines[j];
        line.replace(helpDir, to);
        const batch::Runner::BeforeRename before = [&](const QString &newName) {
            for (const QString &pattern : std::as_const(waiting))
                if (batch::matches(pattern, newName)) {
                    recorded = j;
                    waiting.clear();
                    break;
                }
            return true;
        };
        QStringList errors;
        if (!runner.run(line, j + 1, &errors, before)) {
            recorded = j + 1;
            waiting.clear();
            continue;
        }
        const QString target = batch::splitWords(line).value(1);
        waiting << target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return recorded;
}

} // namespace treemodel
