#pragma once

#include <QList>
#include <QString>

// File system operations the programs need, in the form the rest of the code expects.
namespace platform {

// The viewer's executable as a file name ("quorvel2.exe" elsewhere).
inline const QString ViewerExe = QStringLiteral("quorvel2");

// A regular file, or a link to one; never a folder.
bool filePresent(const QString &path);

// Creates one folder; false when it exists already or cannot be made.
bool createDir(const QString &path);

// Copies src over dst (replacing it, keeping src's permission bits such as the
// run bit and its modification time). dst is replaced atomically: a failed copy
// leaves the old dst. A link at dst is replaced by a real copy. A plain file of
// src's size and modification time counts as current and is not written.
bool copyFileReplace(const QString &src, const QString &dst);

// One entry of a folder; a link to a folder counts as a folder.
struct FolderEntry {
    QString name;
    bool isDir = false;
};

} // namespace platform

// Moved as bytes when a list of them grows: fennick lists a folder of
// thousands of projects at start.
Q_DECLARE_TYPEINFO(platform::FolderEntry, Q_RELOCATABLE_TYPE);

namespace platform {

// Every entry of dir but "." and "..", in no particular order; empty when dir
// cannot be read. Looks at an entry's target only where the folder listing
// does not tell its type (links), so a large folder costs one pass.
QList<FolderEntry> listFolder(const QString &dir);

// Renames a file without ever replacing what is at to, not even an entry that
// appears there at the last moment. On failure *error (when given) says why.
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr);

// Deletes a file (never a folder) by its exact name; on failure *error says why.
bool removeFile(const QString &path, QString *error = nullptr);

// True when something (a file, folder or link, even a broken one) has this name.
bool entryExists(const QString &path);

// The identity of a folder however its path is spelled (relative, absolute,
// through a link): device and inode. False when path is no folder.
struct FolderId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator<(const FolderId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
    bool operator==(const FolderId &o) const { return device == o.device && inode == o.inode; }
};
bool folderId(const QString &path, FolderId *id);

} // namespace platform
