#pragma once

#include "authoring/undolog.h"

#include <QByteArray>
#include <QString>

// Changing a node's type: a page becomes an index whose titles are its lines,
// an index a page whose lines are its titles. Only the node's own file
// changes (its name's suffix, and the break after the last line); an index
// becomes a page only when none of its titles leads to a node file, since
// those files would be left where no title reaches them.
namespace nodetype {

// What a change would write, formed before anything is written.
struct Change {
    QString refusal;  // why the node cannot change; nothing else is set then
    QString from;     // the node file as it is
    QString to;       // the node file of the other type
    QString toSuffix; // nodekey::IndexSuffix or nodekey::FinalSuffix
    QByteArray bytes; // what to will hold
    QByteArray fromBytes; // what from holds
};

// The change of the node key in helpDir (ending in "/") whose file now has
// suffix; reads at most limit bytes of it. Throws StoreError when the file
// cannot be read.
Change plan(const QString &helpDir, const QString &key, const QString &suffix, qint64 limit);

// Writes change.to, then removes change.from. Throws StoreError when either
// fails; the node file is then as it was.
void apply(const Change &change);

// The menu entry of the change of a node of type suffix: plain, or with
// what it does to bytes, the node's text: "Make this page an index (its 18
// lines become 18 titles, 4 of them blank)".
QString caption(const QString &suffix);
QString caption(const QString &suffix, const QByteArray &bytes);

// What Undo needs to take an applied change back: the node key of the
// project projectDir (ending in "/") of appDir.
undolog::TypeRecord record(const Change &change, const QString &appDir, const QString &projectDir,
                           const QString &key);

// Undo: the node file goes back to what it was before the change, byte for
// byte, and the one the change wrote goes. Refused with nothing written (the
// text says why) when anything of the node changed since; throws StoreError
// as apply does.
QString undo(const undolog::TypeRecord &record, const QString &appDir);

// A page's lines as an index's titles, and back: the same lines, each title
// followed by CR LF, the page's lines with CR LF between them.
QByteArray indexFromPage(const QByteArray &page);
QByteArray pageFromIndex(const QByteArray &index);

} // namespace nodetype
