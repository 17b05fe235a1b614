#include "platform/nativename.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscapedByte(QStringView name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    // The second half of a surrogate pair is a character, not an escape.
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF && !(i > 0 && name[i - 1].isHighSurrogate());
}

} // namespace

QString decodeNativeName(QByteArrayView bytes)
{
    if (bytes.isValidUtf8()) {
        // fromUtf8 drops a leading byte order mark, which in a name is a character of it.
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return QString::fromUtf8(bytes);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8(bytes);
    }
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar lead = p[i];
        int len = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            len = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2, cp = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3, cp = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4, cp = lead & 0x07, least = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        ok = ok && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
            out += QChar::fromUcs4(cp);
            i += len;
        } else {
            out += QChar(char16_t(EscapeBase + lead));
            ++i;
        }
    }
    return out;
}

QByteArray encodeNativeName(const QString &name)
{
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapedByte(name, i))
            continue;
        out += QStringView(name).mid(from, i - from).toUtf8();
        out += char(name[i].unicode() - EscapeBase);
        from = i + 1;
    }
    if (from == 0)
        return name.toUtf8();
    out += QStringView(name).mid(from).toUtf8();
    return out;
}

QByteArray nativePath(const QString &path)
{
    QByteArray bytes = encodeNativeName(path);
    if (bytes.contains('\0'))
        bytes.clear();
    return bytes;
}

bool openForReading(QFile &file, const QString &path, QString *reason)
{
    int fd;
    do
        fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (reason)
            *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool openForWriting(QFile &file, const QString &path, QString *reason)
{
    int fd;
    do
        fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (reason)
            *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace platform
