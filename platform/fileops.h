#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "platform/posixfile.h"

#include <functional>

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
// leaves the old dst. A link at dst is replaced by a real copy. A plain file
// holding src's bytes counts as current and is not written (its run bit and
// modification time are brought to src's).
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
// The same pass, each entry's name handed over in its own bytes (valid only
// during the call), for a caller that keeps few of them or decodes them its way.
void forEachFolderEntry(const QString &dir, const std::function<void(QByteArrayView name, bool isDir)> &take);
// About how many subfolders dir holds, for reserving room: on most Linux file
// systems a folder's link count is 2 plus its subfolders. 0 where not known.
qsizetype subfolderCountHint(const QString &dir);

// Renames a file without ever replacing what is at to, not even an entry that
// appears there at the last moment. On failure *error (when given) says why.
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr);

// Writes bytes as the whole of the file at path, created or emptied, unsynced:
// for the many small files of one command, one open, write and close each.
// On failure *reason says why; what was written may be left.
bool writeWholeFile(const QString &path, QByteArrayView bytes, QString *reason);

// Deletes a file (never a folder) by its exact name; on failure *error says why.
bool removeFile(const QString &path, QString *error = nullptr);

// True when something (a file, folder or link, even a broken one) has this name.
bool entryExists(const QString &path);

// What the name itself holds, a link not followed (see posix::entryType).
// Failed: *error (when given) says why it could not be looked at.
using posix::EntryType;
EntryType entryType(const QString &path, QString *error = nullptr);

// The identity of a folder however its path is spelled (relative, absolute,
// through a link): device and inode. False when path is no folder.
struct FolderId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator<(const FolderId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
    bool operator==(const FolderId &o) const { return device == o.device && inode == o.inode; }
};
bool folderId(const QString &path, FolderId *id);

// What tells one file from another and from itself changed, without reading
// it: a rename keeps all of it, a save (a new file renamed into place) or a
// write changes it. The entry itself, a link not followed.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};
// False when nothing has the name.
bool fileStamp(const QString &path, FileStamp *stamp);
// The stamp of every file of dir (not a folder, nor a link to one) whose name
// wanted accepts, handed to take with its name's bytes (valid only during the
// call): one pass over the listing, each entry looked at through the open
// folder, so that a folder of 20,000 files is stamped without a path formed
// or a name decoded for each.
void forEachFileStamp(const QString &dir, const std::function<bool(QByteArrayView name)> &wanted,
                      const std::function<void(QByteArrayView name, const FileStamp &stamp)> &take);

// What a path names, links followed: a dangling link names nothing.
struct PathInfo {
    bool exists = false;
    bool isFile = false;   // a regular file
    bool isDir = false;
    bool readable = false; // by this user
    bool runnable = false; // a file this user may run, a folder this user may enter
    qint64 size = 0;
    QDateTime modified;    // local time, to the millisecond
};
PathInfo pathInfo(const QString &path);

// The current folder, absolute.
QString currentDir();

// path made absolute against the current folder, without ".", ".." or
// doubled separators; links are kept.
QString absolutePath(const QString &path);

// The absolute path without links, "." or ".."; empty when nothing is there.
QString canonicalPath(const QString &path);

// Makes the folder and every missing one above it; true when it is a folder then.
bool makePath(const QString &path);

// Removes a folder and everything in it; a link is removed, never followed.
// True when all of it is gone.
bool removeTree(const QString &path);

// Renames a file, replacing whatever file has the name to; on failure
// *error (when given) says why.
bool renameReplacing(const QString &from, const QString &to, QString *error = nullptr);

// A new folder with a name of its own, removed with everything in it when this
// object goes. The template's last six characters are "XXXXXX".
class TempFolder {
public:
    explicit TempFolder(const QString &nameTemplate);
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    const QString &errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

// A file written beside path (without a name where the system allows) and put
// in its place, whole, by commit(): until then, and after any failure, the old
// file stays as it was, and nothing is left behind. The file keeps the
// permissions of the one it replaces. When path is a link, its target is
// replaced, unless only a regular file may be (Replaces::RegularOnly): then
// anything else at path is refused and stays untouched. Failures give the
// reason in *error.
class ReplacingFile {
public:
    // Synced: the bytes are on the disk before the file takes its name.
    // Unsynced: the system writes them when it will, which saves several
    // milliseconds a file where thousands of new files are written.
    enum class Sync { Synced, Unsynced };
    using Replaces = posix::Replaces;

    explicit ReplacingFile(const QString &path, Sync sync = Sync::Synced, Replaces replaces = Replaces::Anything);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool open(QString *error);
    // Every byte or false.
    bool write(const char *data, qsizetype size, QString *error);
    bool commit(QString *error);
    // What stood at path when open or commit refused it (RegularOnly); None otherwise.
    EntryType refused() const { return m_file.refused(); }

private:
    posix::ReplacingFile m_file;
};

} // namespace platform
