#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Where the author is: which titles of a list already have a node file, and
// the path of titles from the root to a node. Nothing here writes.
namespace titlefiles {

enum class Kind : char { Unknown, NotWritten, Page, Index };

// The node file key has in folder (ending in "/"): its index before its page,
// as the reader looks.
Kind kindOf(const QString &folder, const QString &key);

// "hlp#0#3: page", "hlp#0#3: index", "hlp#0#3: not written yet".
QString describe(const QString &key, Kind kind);

// The titles leading from the root to key, each read from its parent's index
// file (no more than limit bytes each); a title that cannot be read is "?".
// Empty for the root.
QStringList pathOf(const QString &folder, const QString &key, qint64 limit);

// The path as the author reads it: "Commands › Window commands › windowmove".
QString joinPath(const QStringList &titles);

// The kinds of one list's children, looked up row by row as rows are shown
// and kept until cleared: a list of 100,000 titles costs a look only for the
// few rows on the screen.
class RowKinds {
public:
    // The list now holds the children of key in folder; forgets every row.
    void reset(const QString &folder, const QString &key);
    // Forgets every row (rows moved, or files written).
    void clear() { m_kinds.clear(); }
    bool isSet() const { return !m_key.isEmpty(); }
    QString childKey(int row) const;
    Kind kind(int row);

private:
    QString m_folder;
    QString m_key;
    std::vector<Kind> m_kinds;
};

} // namespace titlefiles
