#pragma once

#include "batch/batchcore.h"
#include "batch/treemodel.h"

#include <QDir>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Renumbering lines run one by one on a real folder, each checked first
// against the tree it meets.
namespace itemlines {

// The help folder "my help/" (a blank in its path) below tmp, holding files;
// empty when it cannot be made.
inline QString planted(const QTemporaryDir &tmp, const treemodel::Files &files)
{
    const QString dir = tmp.path() + QStringLiteral("/my help/");
    return QDir().mkpath(dir) && treemodel::plant(dir, files) ? dir : QString();
}

// Runs lines on dir one at a time, each after checking that its pattern
// reaches the files of one item at most: holder names the item of a file
// (empty for a file of none). *reached gets, line by line, the item that the
// line reached (empty for none). The first fault; empty when there was none.
inline QString runEach(const QString &dir, const QStringList &lines,
                       const std::function<QString(const QString &name)> &holder, QStringList *reached = nullptr)
{
    for (const QString &line : lines) {
        const QStringList words = batch::splitWords(line);
        if (words.size() < 2)
            return line + QStringLiteral(": no file name");
        const QString pattern = words[1].mid(words[1].lastIndexOf(QLatin1Char('/')) + 1);
        QSet<QString> items;
        for (const QString &name : treemodel::snapshot(dir).keys())
            if (batch::matches(pattern, name))
                items << holder(name);
        if (items.size() > 1 || items.contains(QString()))
            return line + QStringLiteral(": reaches beyond one item");
        if (reached)
            *reached << (items.isEmpty() ? QString() : *items.cbegin());
        QStringList errors;
        if (!batch::runLine(line, &errors))
            return errors.join(QLatin1Char('\n'));
    }
    return QString();
}

} // namespace itemlines
