#pragma once

#include "common/nodefingerprint.h"
#include "platform/fileops.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

// What the last renumbering command of a window did, so that Undo can put
// the index file and every node file below it back as they were: the index's
// bytes before, the moves of its items, the files of removed items (kept in a
// holding folder of the app folder, never in a project folder) with their
// state, and the state of every file below the index once the command's batch
// had ended, so that Undo can tell whether anything changed since.
namespace undolog {

// The app folder's holding folder for the files of deleted items: below it,
// one folder per project, and one per command in that, named by its time.
inline const QString TrashName = QStringLiteral(".trash");

// The files below key in a folder (names starting with key + "#"), by name,
// each with its stamp; files that cannot be looked at are left out.
using Tree = std::map<QString, platform::FileStamp>;
Tree treeBelow(const QString &helpDir, const QString &key, const QStringList &fileNames);

// Every file below key in helpDir, by its name's bytes, in their order: one
// listing of the folder, no name decoded unless it may fold to key's.
struct NamedStamp {
    QByteArray name;
    platform::FileStamp stamp;
    bool operator==(const NamedStamp &o) const { return name == o.name && stamp == o.stamp; }
};
using Stamps = std::vector<NamedStamp>;
Stamps stampsBelow(const QString &helpDir, const QString &key);

// The moves of a command: to[m - 1] is the number that item m (of to.size())
// has afterwards, 0 when it was removed; newN the items afterwards.
// inverse: the moves that take them back (an item added by the command is
// removed); nothing is removed there that was not added.
QList<int> inverse(const QList<int> &to, int newN);

struct Record {
    QString projectDir; // ending in "/"
    QString key;
    QByteArray indexBefore;   // the index file's bytes before the command
    NodeFingerprint indexAfter; // the index file as the command wrote it
    QList<int> to;
    int newN = 0;
    // Where the removed items' files were put (ending in "/"), and their
    // names as they were in the project folder; empty when none.
    QString trashDir;
    Tree parked;
    Stamps after; // below key once its batch had ended
};

// The files of the items that to removes, among fileNames.
QStringList removedFiles(const QString &key, const QList<int> &to, const QStringList &fileNames);

// A new folder for this command's removed files below appDir's holding
// folder; throws StoreError when it cannot be made.
QString makeTrashDir(const QString &appDir, const QString &projectDir);

// Moves names from one folder to another (renamed as rename says), never
// over a file; all or none: on failure those moved go back and StoreError
// is thrown. rename: nullptr keeps the names.
void moveFiles(const QString &fromDir, const QString &toDir, const QStringList &names,
               const std::function<QString(const QString &)> &rename = nullptr);

// Removes a command's holding folder once empty, and its project's too.
void removeTrashDir(const QString &trashDir);

// Why Undo cannot go on: what differs between the record and the folder now
// (files below key, the kept files); empty when nothing changed since.
QString changedSince(const Record &record, const QString &helpDir);

// What a change of a node's type did (see nodetype): the node file it
// removed, with its bytes, the one it wrote in its place, and the files below
// the node's key then, so that Undo can tell whether anything changed since.
struct TypeRecord {
    QString projectDir; // ending in "/"
    QString key;
    QString before; // the node file's path before the change
    QByteArray beforeBytes;
    QString after; // the node file's path the change wrote
    NodeFingerprint afterFile;
    Stamps below;
};

// Why Undo of a type change cannot go on: the file written is no longer as
// written, the file removed is back, or files below the key came, went or
// changed; empty when nothing changed since.
QString changedSince(const TypeRecord &record, const QString &appDir);

} // namespace undolog
