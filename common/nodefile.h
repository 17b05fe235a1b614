#pragma once

#include "platform/fileops.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>
#include <stdexcept>

// A node file that cannot be read or written. The message names the file and
// the system's reason, ready to be shown to the user.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    StoreError(const std::string &message, const QString &reason) : std::runtime_error(message), m_reason(reason) {}

    // The system's reason alone, without the file's name; empty when the
    // message holds none.
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A node file larger than the program reading it takes; nothing of it was read.
class NodeTooLarge : public StoreError {
public:
    NodeTooLarge(const std::string &message, qint64 size, qint64 limit)
        : StoreError(message), size(size), limit(limit)
    {
    }
    qint64 size;  // bytes found
    qint64 limit; // bytes taken
};

// Something other than a node file has a node's name in the authoring
// program: a link (to anything, a node file too), a folder, a pipe or a
// device. Nothing is read from it or written through it.
class NotANodeFile : public StoreError {
public:
    using StoreError::StoreError;
};

// Node files: one small text file per node, Windows-1252, CR LF between lines.
// Editor text uses "\n" between lines, as Qt's text widgets do.
namespace nodefile {

// A node file counts as present when a regular file (or a link to one) exists:
// what a reader opens. The authoring program asks entryAt instead.
bool isPresent(const QString &path);

// What a node's name holds for the authoring program, which reads and writes
// a regular file there and nothing else; the name itself is looked at, a link
// not followed. Throws StoreError when the name cannot be looked at.
enum class Entry {
    Missing,      // nothing: a new node
    NodeFile,     // a regular file
    NotANodeFile, // a link, a folder, a pipe, a device: refused, never taken for missing
};
Entry entryAt(const QString &path);

// Throws NotANodeFile, naming path and what it holds, unless path holds a
// node file or nothing: before anything is written there.
void checkWritable(const QString &path);

// The one rule for lines in node files, on the bytes: CR LF, a lone CR or a
// lone LF ends a line; a break at the very end adds no empty line; a NUL byte
// ends the text. Calls line(begin, size, broken) for each line in order, with
// broken true when a break follows it. Inline, so that counting the lines of
// a large index costs no call per line.
template <typename Line>
void forEachLine(const QByteArray &bytes, Line &&line)
{
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    if (const void *nul = std::memchr(p, '\0', size_t(bytes.size())))
        end = static_cast<const char *>(nul);
    const char *start = p;
    for (; p < end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        line(start, qsizetype(p - start), true);
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        start = p + 1;
    }
    if (start < end)
        line(start, qsizetype(end - start), false);
}

// Bytes -> titles: a title per line (forEachLine).
QStringList splitItems(const QByteArray &bytes);

// Bytes -> editor text: its lines (forEachLine) with "\n" after each one that
// had a break, so that a break at the very end is kept.
QString toEditorText(const QByteArray &bytes);

// The first step of toEditorText, still in bytes: its lines with "\n" between
// them. toEditorText(b) == cp1252::decode(editorLines(b)), a byte per character.
QByteArray editorLines(const QByteArray &bytes);

// Editor text -> bytes: each line break becomes CR LF, nothing is added after
// the last line.
QByteArray fromEditorText(const QString &text);

// Titles -> bytes: every item followed by CR LF, the last one included.
QByteArray fromItems(const QStringList &items);

// Whole-file reads; throw StoreError when the file cannot be opened or read.
// Only a regular file (or a link to one) is read, and never with a wait: a
// pipe, a device or a folder in its place throws at once.
QByteArray readBytes(const QString &path);

QStringList readItems(const QString &path);
QString readText(const QString &path);

// Like readBytes, but a file of more than limit bytes throws NodeTooLarge
// before anything is read, and no more than limit + 1 bytes are ever read (a
// file may grow meanwhile, or report its size wrongly).
QByteArray readBytes(const QString &path, qint64 limit);

// A node file as the authoring program reads it: readBytes(path, limit) of a
// regular file only; anything else at path (see entryAt) throws NotANodeFile
// unread.
QByteArray readNode(const QString &path, qint64 limit);

// Whether a written file is on the disk before it takes its name (a node
// file), or left to the system (the thousands of new files of an export).
using Sync = platform::ReplacingFile::Sync;

// A node file written in pieces. Nothing of it shows under its name until
// commit(), which syncs it to disk (when Synced) and puts it in the old
// file's place. Only a regular file is replaced: a link, a folder, a pipe or
// a device at the name throws NotANodeFile and stays as it is, at the open
// and again right before the file takes the name. Throws StoreError on
// failure; without a commit the old file stays as it was.
class FileWriter {
public:
    explicit FileWriter(const QString &path, Sync sync = Sync::Synced);
    void write(const char *data, qsizetype size);
    void commit();

private:
    QString m_path;
    platform::ReplacingFile m_file;
};

// Whole-file writes that replace the file atomically (written beside it, then
// renamed over it), as FileWriter does. Throw StoreError on failure; the old
// file then stays.
void writeBytes(const QString &path, const QByteArray &bytes, Sync sync = Sync::Synced);
void writeText(const QString &path, const QString &text);
void writeItems(const QString &path, const QStringList &items);

} // namespace nodefile
