#include "common/nodefile.h"

#include "common/codec.h"
#include "platform/fileops.h"
#include "platform/nativename.h"
#include "platform/posixfile.h"
#include "platform/readfile.h"

#include <QDir>

#include <limits>

namespace nodefile {
namespace {

[[noreturn]] void fail(const char *what, const QString &path, const QString &reason)
{
    const std::string message = platform::posix::storeMessage(
        what, platform::encodeNativeName(QDir::toNativeSeparators(path)).toStdString(),
        platform::encodeNativeName(reason).toStdString());
    throw StoreError(platform::decodeNativeName(QByteArrayView(message.data(), qsizetype(message.size()))).toStdString(),
                     reason);
}

// What stands at a node's name in place of a node file, as the author is told.
QString whatIsThere(platform::EntryType found)
{
    switch (found) {
    case platform::EntryType::Link: return QStringLiteral("a link");
    case platform::EntryType::Folder: return QStringLiteral("a folder");
    case platform::EntryType::Pipe: return QStringLiteral("a pipe");
    case platform::EntryType::Device: return QStringLiteral("a device");
    case platform::EntryType::Socket: return QStringLiteral("a socket");
    default: return QStringLiteral("something other than a file");
    }
}

enum class Use { Read, Write };

[[noreturn]] void refuse(const QString &path, platform::EntryType found, Use use)
{
    const QString what = QStringLiteral("The file %1 is %2, not a node file: ")
                             .arg(QDir::toNativeSeparators(path), whatIsThere(found));
    throw NotANodeFile((what + (use == Use::Read ? QStringLiteral("nothing of it is shown here.")
                                                 : QStringLiteral("nothing was written to it.")))
                           .toStdString());
}

// The entry at path, a failure to look at it thrown.
platform::EntryType lookAt(const QString &path)
{
    QString reason;
    const platform::EntryType found = platform::entryType(path, &reason);
    if (found == platform::EntryType::Failed)
        fail("open", path, reason);
    return found;
}

} // namespace

bool isPresent(const QString &path)
{
    return platform::filePresent(path);
}

Entry entryAt(const QString &path)
{
    switch (lookAt(path)) {
    case platform::EntryType::None: return Entry::Missing;
    case platform::EntryType::File: return Entry::NodeFile;
    default: return Entry::NotANodeFile;
    }
}

void checkWritable(const QString &path)
{
    const platform::EntryType found = lookAt(path);
    if (found != platform::EntryType::None && found != platform::EntryType::File)
        refuse(path, found, Use::Write);
}

QStringList splitItems(const QByteArray &bytes)
{
    QStringList items;
    forEachLine(bytes, [&items](const char *line, qsizetype size, bool) {
        items << cp1252::decode(QByteArray::fromRawData(line, size));
    });
    return items;
}

QString toEditorText(const QByteArray &raw)
{
    return cp1252::decode(editorLines(raw));
}

QByteArray editorLines(const QByteArray &bytes)
{
    QByteArray unified(bytes.size(), Qt::Uninitialized);
    char *d = unified.data();
    forEachLine(bytes, [&d](const char *line, qsizetype size, bool broken) {
        std::memcpy(d, line, size_t(size));
        d += size;
        if (broken)
            *d++ = '\n';
    });
    unified.truncate(d - unified.constData());
    return unified;
}

QByteArray fromEditorText(const QString &text)
{
    // Qt's text documents keep paragraph and line separators of their own;
    // they are line breaks like "\n".
    auto isLineEnd = [](char16_t u) { return u == '\n' || u == 0x2029 || u == 0x2028; };
    // One pass, written through a pointer into room for the worst case (every
    // character a break): saving a large page byte by byte was slow.
    const qsizetype n = text.size();
    const QChar *in = text.constData();
    QByteArray out(2 * n, Qt::Uninitialized);
    char *d = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i].unicode();
        if (u >= 0x20 && u < 0x80) {
            *d++ = char(u);
        } else if (u == '\r' || isLineEnd(u)) {
            *d++ = '\r';
            *d++ = '\n';
            if (u == '\r' && i + 1 < n && isLineEnd(in[i + 1].unicode()))
                ++i;
        } else {
            int b = cp1252::byteOf(in[i]);
            if (b < 0) {
                b = '?'; // one character, one '?', as the editor shows it
                if (in[i].isHighSurrogate() && i + 1 < n && in[i + 1].isLowSurrogate())
                    ++i;
            }
            *d++ = char(b);
        }
    }
    out.truncate(d - out.constData());
    return out;
}

QByteArray fromItems(const QStringList &items)
{
    QByteArray out;
    for (const QString &item : items) {
        out += cp1252::encode(item);
        out += "\r\n";
    }
    return out;
}

QByteArray readBytes(const QString &path)
{
    // Bounded only by what a byte array can hold: these are the program's
    // own files (a batch, its record and report), never a node shown.
    return readBytes(path, std::numeric_limits<qint64>::max() / 2);
}

QByteArray readBytes(const QString &path, qint64 limit)
{
    // Without blocking, and only a regular file: a pipe or a device in a
    // node's place would hang the program or fill its memory.
    platform::FileRead r = platform::readRegularFile(path, limit);
    switch (r.status) {
    case platform::FileRead::Ok:
        return std::move(r.bytes);
    case platform::FileRead::TooLarge:
        throw NodeTooLarge(QStringLiteral("The file %1 holds %2 bytes, more than the %3 bytes allowed.")
                               .arg(QDir::toNativeSeparators(path))
                               .arg(r.size)
                               .arg(limit)
                               .toStdString(),
                           r.size, limit);
    case platform::FileRead::NotAFile:
        fail("open", path, r.error);
    case platform::FileRead::Failed:
        break;
    }
    fail(r.opened ? "read" : "open", path, r.error);
}

QByteArray readNode(const QString &path, qint64 limit)
{
    const platform::EntryType found = lookAt(path);
    if (found != platform::EntryType::File && found != platform::EntryType::None)
        refuse(path, found, Use::Read);
    QByteArray bytes = readBytes(path, limit);
    // The read follows a link: one put there meanwhile is caught here.
    const platform::EntryType after = lookAt(path);
    if (after != platform::EntryType::File && after != platform::EntryType::None)
        refuse(path, after, Use::Read);
    return bytes;
}

QStringList readItems(const QString &path)
{
    return splitItems(readBytes(path));
}

QString readText(const QString &path)
{
    return toEditorText(readBytes(path));
}

FileWriter::FileWriter(const QString &path, Sync sync)
    : m_path(path), m_file(path, sync, platform::ReplacingFile::Replaces::RegularOnly)
{
    QString reason;
    if (!m_file.open(&reason)) {
        if (m_file.refused() != platform::EntryType::None)
            refuse(path, m_file.refused(), Use::Write);
        fail("create", path, reason);
    }
}

void FileWriter::write(const char *data, qsizetype size)
{
    QString reason;
    if (!m_file.write(data, size, &reason))
        fail("write", m_path, reason);
}

void FileWriter::commit()
{
    QString reason;
    if (!m_file.commit(&reason)) {
        if (m_file.refused() != platform::EntryType::None)
            refuse(m_path, m_file.refused(), Use::Write);
        fail("write", m_path, reason);
    }
}

void writeBytes(const QString &path, const QByteArray &bytes, Sync sync)
{
    FileWriter out(path, sync);
    out.write(bytes.constData(), bytes.size());
    out.commit();
}

void writeText(const QString &path, const QString &text)
{
    writeBytes(path, fromEditorText(text));
}

void writeItems(const QString &path, const QStringList &items)
{
    writeBytes(path, fromItems(items));
}

} // namespace nodefile
