/*
 * Finds which node file a key has and reads the titles that lead to it, straight from the folder.
 * RowKinds keeps the answers of kindOf for one list: reset() names the folder and parent key, then
 * kind() looks on disk once per row. pathOf keeps nothing and reads the index files again on each
 * call.
 */
#include "authoring/titlefiles.h"

#include "common/nodefile.h"
#include "common/nodekey.h"

namespace titlefiles {

Kind kindOf(const QString &folder, const QString &key)
{
    if (nodefile::isPresent(folder + key + nodekey::IndexSuffix))
        return Kind::Index;
    if (nodefile::isPresent(folder + key + nodekey::FinalSuffix))
        return Kind::Page;
    return Kind::NotWritten;
}

QString describe(const QString &key, Kind kind)
{
    switch (kind) {
    case Kind::Index: return key + QStringLiteral(": index");
    case Kind::Page: return key + QStringLiteral(": page");
    case Kind::NotWritten:
    case Kind::Unknown: break;
    }
    return key + QStringLiteral(": not written yet");
}

QStringList pathOf(const QString &folder, const QString &key, qint64 limit)
{
    QStringList keys;
    // Climbs from key towards the root and puts each key in front, so root#2#5 gives root#2, then
    // root#2#5. A key outside the root gives an empty path.
    for (QString k = key; k.size() > nodekey::RootKey.size() && k.startsWith(nodekey::RootKey + QLatin1Char('#'));
         k = nodekey::parentKey(k))
        keys.prepend(k);
    QStringList titles;
    for (const QString &k : keys) {
        const QString parent = nodekey::parentKey(k);
        bool ok = false;
        const int n = QStringView(k).mid(parent.size() + 1).toInt(&ok);
        QString title = QStringLiteral("?");
        try {
            const QStringList items =
                nodefile::splitItems(nodefile::readBytes(folder + parent + nodekey::IndexSuffix, limit));
            if (ok && n >= 1 && n <= items.size())
                title = items.at(n - 1);
        } catch (...) {
            // A missing or unreadable index leaves its title unknown; a
            // tooltip is no place for an error.
        }
        titles << title;
    }
    return titles;
}

QString joinPath(const QStringList &titles)
{
    return titles.join(QStringLiteral(" \u203a "));
}

void RowKinds::reset(const QString &folder, const QString &key)
{
    m_folder = folder;
    m_key = key;
    m_kinds.clear();
}

QString RowKinds::childKey(int row) const
{
    return nodekey::childKey(m_key, row + 1);
}

Kind RowKinds::kind(int row)
{
    if (m_key.isEmpty() || row < 0)
        return Kind::Unknown;
    if (size_t(row) >= m_kinds.size())
        m_kinds.resize(size_t(row) + 1, Kind::Unknown);
    Kind &k = m_kinds[size_t(row)];
    // kindOf never returns Unknown, so it can mark a row not looked at yet. NotWritten is kept
    // like the others: a file written later shows only after clear() or reset().
    if (k == Kind::Unknown)
        k = kindOf(m_folder, childKey(row));
    return k;
}

} // namespace titlefiles
