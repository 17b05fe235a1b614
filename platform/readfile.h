#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

// The outcome of reading one file whole with a size limit.
struct FileRead {
    enum Status {
        Ok,
        NotAFile, // missing, a folder, a pipe or a device: nothing a reader opens
        TooLarge, // larger than the limit; size says how large
        Failed,   // could not be opened or read; error says why
    };
    Status status = Failed;
    qint64 size = 0;
    QByteArray bytes;
    // Failed: the system's reason. NotAFile: why there is no file to read
    // (the system's reason, or "not a regular file").
    QString error;
    // Something was opened: a failure came after the open (from reading), and
    // NotAFile means something other than a regular file is there, not nothing.
    bool opened = false;
};

// Reads a regular file (or a link to one) whole, refusing it unread when it
// holds more than limit bytes. Never blocks on a pipe and never reads more
// than limit + 1 bytes, whatever size the system reports. One open, one
// fstat and the reads: the cheapest way to look at every file of a large help.
FileRead readRegularFile(const QString &path, qint64 limit);

// The same file read in order, a piece at a time, without ever holding it
// whole (bytes stays empty; size is the bytes read). Every piece but the last
// holds exactly PieceBytes, so that what is computed piece by piece does not
// depend on how the system hands the bytes over.
inline constexpr qsizetype PieceBytes = 64 * 1024;
FileRead readRegularFileInPieces(const QString &path, qint64 limit,
                                 const std::function<void(const char *data, qsizetype size)> &piece);

} // namespace platform
