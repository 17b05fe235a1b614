#pragma once

#include <QByteArray>
#include <QString>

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
    QString error;
};

// Reads a regular file (or a link to one) whole, refusing it unread when it
// holds more than limit bytes. Never blocks on a pipe and never reads more
// than limit + 1 bytes, whatever size the system reports. One open, one
// fstat and the reads: the cheapest way to look at every file of a large help.
FileRead readRegularFile(const QString &path, qint64 limit);

} // namespace platform
