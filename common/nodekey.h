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

// True when fileName is a name the key scheme forms for a node file: exactly
// RootKey, then any number of "#" + a number without a leading zero, then
// IndexSuffix or FinalSuffix, in this letter case. "HLP#0#3H", "hlp#0#3h.bak"
// and "hlp#0#03h" are no node files.
bool isNodeFileName(const QString &fileName);

} // namespace nodekey
