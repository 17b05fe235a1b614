#include "common/nodefingerprint.h"

#include "platform/readfile.h"

#include <QHash>

namespace {

// The hash goes piece by piece, so that a file read in pieces and the same
// bytes held whole give the same value. Only ever compared within one run
// of the program, so Qt's fast hash serves.
size_t addPiece(size_t hash, const char *data, qsizetype size)
{
    return qHashBits(data, size_t(size), hash);
}

} // namespace

NodeFingerprint NodeFingerprint::of(const QByteArray &bytes)
{
    NodeFingerprint f;
    f.m_kind = Kind::File;
    f.m_size = bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += platform::PieceBytes)
        f.m_hash = addPiece(f.m_hash, bytes.constData() + at, qMin(platform::PieceBytes, bytes.size() - at));
    return f;
}

void NodeFingerprint::Builder::add(const char *data, qsizetype size)
{
    m_size += size;
    m_hash = addPiece(m_hash, data, size);
}

NodeFingerprint NodeFingerprint::Builder::fingerprint() const
{
    NodeFingerprint f;
    f.m_kind = Kind::File;
    f.m_size = m_size;
    f.m_hash = m_hash;
    return f;
}

NodeFingerprint NodeFingerprint::ofFile(const QString &path, qint64 limit)
{
    NodeFingerprint f;
    size_t hash = 0;
    const platform::FileRead r = platform::readRegularFileInPieces(
        path, limit, [&hash](const char *data, qsizetype size) { hash = addPiece(hash, data, size); });
    switch (r.status) {
    case platform::FileRead::Ok:
        f.m_kind = Kind::File;
        f.m_size = r.size;
        f.m_hash = hash;
        break;
    case platform::FileRead::NotAFile:
        // A missing file is no file; a pipe, a device or a folder is something else.
        if (r.opened) {
            f.m_kind = Kind::Other;
            f.m_problem = r.error;
        }
        break;
    case platform::FileRead::TooLarge:
        f.m_kind = Kind::Other;
        f.m_problem = QStringLiteral("it holds %1 bytes").arg(r.size);
        break;
    case platform::FileRead::Failed:
        f.m_kind = Kind::Other;
        f.m_problem = r.error;
        break;
    }
    return f;
}

bool NodeFingerprint::matchesFile(const QString &path) const
{
    if (m_kind == Kind::Other)
        return false;
    return ofFile(path, m_size) == *this;
}
