#pragma once

#include "common/nodefingerprint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Write only what was read. A window keeps what it read of the node files it
// may write over (the index its item list came from, the node its editor
// holds), and before it writes it asks whether the file is still that one:
// another window may have saved or renumbered meanwhile. A write is also
// judged by the reader's limits, so that no node is written that no reader
// can open. Nothing here asks the author; the window words the questions.
class WriteGuard {
public:
    // maxBytes: the largest node file the window reads.
    explicit WriteGuard(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // --- The item list

    // The titles of the index file at path, read within maxBytes; its
    // fingerprint is kept for what is later written over it. Throws as
    // nodefile::readNode does (NodeTooLarge beyond maxBytes, NotANodeFile
    // for a link, a folder, a pipe or a device), keeping the fingerprint it had.
    QStringList readList(const QString &path);
    // The list was shown without an index file: none is expected there.
    void listWithoutFile() { m_listFile = NodeFingerprint(); }
    // The index file as a renumbering of this window wrote it.
    void listWritten(const NodeFingerprint &written) { m_listFile = written; }
    // The index file as the list was loaded from it, or last written.
    const NodeFingerprint &listFile() const { return m_listFile; }
    // The file at path is no longer the one the list came from: another
    // window changed it, and a title's number may lead to another node now.
    // Something that is no index file at all (a pipe, say) is no such change:
    // false, and the reading that follows speaks for itself.
    bool listReplaced(const QString &path) const;

    // --- The editor

    // The node file at path, read within maxBytes for the editor; the path
    // and its fingerprint are kept. Throws as nodefile::readNode does, with
    // no file then counted as the editor's.
    QByteArray readEditor(const QString &path);
    // The editor holds no file's text.
    void editorWithoutFile() { m_editorPath.clear(); }
    // The editor's text was written to path, and written is what it holds.
    void editorSaved(const QString &path, const NodeFingerprint &written);
    // The editor's text reached path another way (a renumbering wrote it):
    // the file is fingerprinted as it now is, read in pieces.
    void editorSavedOnDisk(const QString &path);

    // What Save of the editor's text would write over at path.
    enum class Before {
        Read,     // the file the editor read, or none where none was read: no one else's work is lost
        Gone,     // the file read is gone: nothing is replaced
        Replaced, // another file is there: someone else's work would be lost
    };
    Before beforeSave(const QString &path) const;

    // --- What a reader opens

    // Why a reader refuses these bytes as the node file at path of type
    // suffix; empty when it opens them. The reason names the path natively.
    static QString readerRefusal(const QString &suffix, const QByteArray &bytes, const QString &path);
    // The same for text of characters characters (a line break counted as
    // one) written in pieces: pieces(put) calls put for each piece in order.
    // Text this short is not looked at; the rest is judged piece by piece,
    // never copied out whole.
    using Pieces = std::function<void(const std::function<void(const char *, qsizetype)> &put)>;
    static QString readerRefusal(const QString &suffix, qint64 characters, const Pieces &pieces,
                                 const QString &path);

    // --- A renumbering's own look

    // The index file at path as a renumbering finds it before it writes:
    // its bytes (none without a file) and whether it is no longer the one
    // loaded. It is read without waiting and no further than the loaded
    // one's size, since a larger one has changed; without loaded, up to
    // maxBytes, beyond which NodeTooLarge is thrown. A link in its place,
    // even to a node file, throws NotANodeFile: no index is written there.
    struct IndexNow {
        std::optional<QByteArray> bytes;
        bool changed = false;
    };
    static IndexNow indexAsLoaded(const QString &path, const std::optional<NodeFingerprint> &loaded,
                                  qint64 maxBytes);

private:
    qint64 m_maxBytes;
    NodeFingerprint m_listFile;
    // An empty path when the editor holds no file's text.
    QString m_editorPath;
    NodeFingerprint m_editorFile;
};
