#pragma once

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
// run bit). dst is replaced atomically: a failed copy leaves the old dst.
bool copyFileReplace(const QString &src, const QString &dst);

} // namespace platform
