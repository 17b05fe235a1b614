#pragma once

#include <QString>

// Node keys name a node by its path: "hlp#0" for the root, parent + "#" + n below.
namespace nodekey {

inline const QString RootKey = QStringLiteral("hlp#0");
inline const QString IndexSuffix = QStringLiteral("i");
inline const QString FinalSuffix = QStringLiteral("h");

// Shortest length a real key can have; a cut above the root gives "hlp".
constexpr int MinKeyLength = 5;

QString childKey(const QString &key, int n);

// The key cut just before its last "#" ("hlp" for the root).
QString parentKey(const QString &key);

// The key cut just after its last "#": the prefix shared with its siblings.
QString siblingPrefix(const QString &key);

// True when fileName is one of the node files of key's subtree:
// key + "i", key + "h", or any name starting with key + "#".
bool inSubtree(const QString &fileName, const QString &key);

} // namespace nodekey
