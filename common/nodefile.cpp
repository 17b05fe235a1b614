#include "nodefile.h"

#include "codec.h"
#include "fileops.h"
#include "nativename.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace nodefile {
namespace {

[[noreturn]] void fail(const char *what, const QString &path, const QString &reason)
{
    throw StoreError(QStringLiteral("Cannot %1 file %2: %3")
                         .arg(QLatin1String(what), QDir::toNativeSeparators(path), reason)
                         .toStdString());
}

// The reason a write failed, in the system's words. Qt has it as the file's
// error text; where it has none, the system's text for the last error.
QString writeFailure(const QFileDevice &f, int err)
{
    if (f.error() != QFileDevice::NoError)
        return f.errorString();
    return QString::fromLocal8Bit(std::strerror(err ? err : EIO));
}

} // namespace

bool isPresent(const QString &path)
{
    return platform::filePresent(path);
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
    QFile f;
    QString reason;
    if (!platform::openForReading(f, path, &reason))
        fail("open", path, reason);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fail("read", path, f.errorString());
    return bytes;
}

QByteArray readBytes(const QString &path, qint64 limit)
{
    QFile f;
    QString reason;
    if (!platform::openForReading(f, path, &reason))
        fail("open", path, reason);
    auto tooLarge = [&](qint64 size) {
        return NodeTooLarge(QStringLiteral("The file %1 holds %2 bytes, more than the %3 bytes allowed.")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(size)
                                .arg(limit)
                                .toStdString(),
                            size, limit);
    };
    if (f.size() > limit)
        throw tooLarge(f.size());
    QByteArray bytes = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError)
        fail("read", path, f.errorString());
    if (bytes.size() > limit)
        throw tooLarge(bytes.size());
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

FileWriter::FileWriter(const QString &path) : m_path(path), m_file(path)
{
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s
    // result: a buffered QSaveFile can commit a truncated file as a success.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail("create", path, m_file.errorString());
}

void FileWriter::write(const char *data, qsizetype size)
{
    // A write that falls short (a full disk, a size limit) sets no error; the
    // next one fails at once and carries the system's reason.
    for (qint64 done = 0; done < size;) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0) {
            const QString reason = writeFailure(m_file, errno);
            m_file.cancelWriting();
            fail("write", m_path, reason);
        }
        done += n;
    }
}

void FileWriter::commit()
{
    if (!m_file.commit())
        fail("write", m_path, writeFailure(m_file, errno));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    FileWriter out(path);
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
