#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

// Small file helpers for tests that check what lands on disk.
namespace testfiles {

inline QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

using Files = QMap<QString, QByteArray>;

// Every entry below dir by relative path, with its bytes; folders end in "/".
inline Files snapshot(const QString &dir)
{
    Files files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(dir).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir())
            files.insert(rel + QLatin1Char('/'), QByteArray());
        else
            files.insert(rel, read(it.filePath()));
    }
    return files;
}

} // namespace testfiles
