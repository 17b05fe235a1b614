/*
 * Turns names between the system's raw bytes and QString without losing a byte, and opens QFile
 * objects on descriptors obtained with those exact bytes. Decoding leaves valid UTF-8 to Qt and
 * otherwise walks the bytes with nativeCharAt; encoding cuts the text at each escape and converts
 * the runs between. The std::string and list forms rest on the same pair, and both open functions
 * take their path from nativePath.
 */
#include "platform/nativename.h"

#include "platform/nativechar.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// U+1F480 is the pair D83D DC80: its second half lies in the escape range, and only the high
// surrogate before it tells the two apart.
bool isEscapedByte(QStringView name, qsizetype i)
{
    // The second half of a surrogate pair is a character, not an escape.
    return platform::isEscapedByte(char32_t(name[i].unicode())) && !(i > 0 && name[i - 1].isHighSurrogate());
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
    // The bytes 61 FF 62 become U+0061 U+DCFF U+0062. A sequence cut short gives one escape for
    // each of its bytes: E2 82 at the end becomes U+DCE2 U+DC82.
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = size_t(bytes.size());
    for (size_t i = 0, length = 1; i < n; i += length) {
        const char32_t c = nativeCharAt(p, n, i, &length);
        if (isEscapedByte(c))
            out += QChar(char16_t(c));
        else
            out += QChar::fromUcs4(c);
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
        // toUtf8 would not give the byte back for a lone surrogate, so it sees only the run before
        // it. U+DCFF then adds the byte FF.
        out += QStringView(name).mid(from, i - from).toUtf8();
        out += char(name[i].unicode() - NativeEscapeBase);
        from = i + 1;
    }
    // An escape at index 0 already sets from to 1, so 0 means that none was found.
    if (from == 0)
        return name.toUtf8();
    out += QStringView(name).mid(from).toUtf8();
    return out;
}

QString decodeNativeString(std::string_view bytes)
{
    return decodeNativeName(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::string encodeNativeString(const QString &name)
{
    return encodeNativeName(name).toStdString();
}

QStringList decodeNativeStrings(const std::vector<std::string> &list)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const std::string &s : list)
        out << decodeNativeString(s);
    return out;
}

std::vector<std::string> encodeNativeStrings(const QStringList &list)
{
    std::vector<std::string> out;
    out.reserve(size_t(list.size()));
    for (const QString &s : list)
        out.push_back(encodeNativeString(s));
    return out;
}

QByteArray nativePath(const QString &path)
{
    QByteArray bytes = encodeNativeName(path);
    // With the empty path that results, open fails with ENOENT.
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
    // QFile owns the descriptor only once this succeeds; until then it has to be closed here.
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
