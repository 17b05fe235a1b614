/*
 * Reads regular files through the posix layer and reports the outcome in Qt types. The whole-file
 * call lets the reader fill a byte array through a ReadBuffer, while the piecewise call lends it
 * one fixed buffer and passes each filled piece on. Both turn the result into a FileRead in
 * fromOutcome().
 */
#include "platform/readfile.h"

#include "platform/nativename.h"
#include "platform/posixfile.h"

namespace platform {
namespace {

// The bytes go straight into the byte array handed back.
class IntoByteArray final : public posix::ReadBuffer {
public:
    explicit IntoByteArray(QByteArray &bytes) : m_bytes(bytes) {}
    // Growing may move the bytes, so a pointer from an earlier call no longer holds after this
    // one.
    char *resize(std::int64_t n) override
    {
        m_bytes.resize(qsizetype(n));
        return m_bytes.data();
    }

private:
    QByteArray &m_bytes;
};

FileRead fromOutcome(const posix::ReadOutcome &o)
{
    FileRead r;
    r.size = o.size;
    r.opened = o.opened;
    switch (o.status) {
    case posix::ReadStatus::Ok: r.status = FileRead::Ok; break;
    case posix::ReadStatus::TooLarge: r.status = FileRead::TooLarge; break;
    case posix::ReadStatus::Failed: r.status = FileRead::Failed; break;
    case posix::ReadStatus::NotAFile: r.status = FileRead::NotAFile; break;
    }
    if (o.status == posix::ReadStatus::NotAFile || o.status == posix::ReadStatus::Failed)
        r.error = QString::fromLocal8Bit(posix::readReason(o));
    return r;
}

} // namespace

FileRead readRegularFile(const QString &path, qint64 limit)
{
    QByteArray bytes;
    IntoByteArray into(bytes);
    const posix::ReadOutcome o = posix::readRegular(nativePath(path).constData(), limit, into);
    FileRead r = fromOutcome(o);
    // A read that failed part way may have filled some of the array; those bytes are dropped here.
    if (r.status == FileRead::Ok)
        r.bytes = std::move(bytes);
    return r;
}

FileRead readRegularFileInPieces(const QString &path, qint64 limit,
                                 const std::function<void(const char *, qsizetype)> &piece)
{
    // The pieces point into this buffer, so a callback that keeps data must copy it.
    QByteArray buffer(PieceBytes, Qt::Uninitialized);
    return fromOutcome(posix::readRegularInPieces(nativePath(path).constData(), limit, PieceBytes, buffer.data(),
                                                  [&piece](const char *data, std::int64_t size) {
                                                      piece(data, qsizetype(size));
                                                  }));
}

} // namespace platform
