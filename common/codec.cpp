/*
 * Converts text to and from the one-byte code page and folds letter case on its bytes. Decoding
 * indexes High directly while encoding searches it, so a changed entry takes effect both ways.
 * foldTable is built from the same decoding, and foldedByteOf extends it to characters outside the
 * page.
 */
#include "common/codec.h"

#include <array>

namespace cp1252 {
namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// -1 when the character has no byte.
int toByte(char16_t u)
{
    // U+0080 to U+009F are left to the table search: U+0081 is found there, but U+0080 is not and
    // gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < int(High.size()); ++i)
        if (High[i] == u)
            return 0x80 + i;
    return -1;
}

} // namespace

QChar toUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? QChar(High[byte - 0x80]) : QChar(byte);
}

int byteOf(QChar ch)
{
    return toByte(ch.unicode());
}

bool canEncode(QChar ch)
{
    return toByte(ch.unicode()) >= 0;
}

QString decode(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (char c : bytes)
        *d++ = toUnicode(static_cast<unsigned char>(c));
    return out;
}

QByteArray encode(const QString &text, bool *lossless)
{
    const qsizetype size = text.size();
    // One byte per UTF-16 unit is the most that can be needed. A surrogate pair shrinks to one
    // '?', so the unused end is cut off after the loop.
    QByteArray out(size, Qt::Uninitialized);
    char *d = out.data(); // not out[n]: that checks for sharing at every byte
    const QChar *in = text.constData();
    bool all = true;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = in[i];
        const char16_t u = ch.unicode();
        if (u < 0x80) { // the common case, kept out of the table search
            *d++ = char(u);
            continue;
        }
        int b = toByte(u);
        if (b < 0) {
            all = false;
            b = '?';
            if (ch.isHighSurrogate() && i + 1 < size && in[i + 1].isLowSurrogate())
                ++i; // one character, one '?'
        }
        *d++ = char(b);
    }
    out.truncate(d - out.constData());
    if (lossless)
        *lossless = all;
    return out;
}

QString sanitize(const QString &text)
{
    bool lossless = true;
    const QByteArray bytes = encode(text, &lossless);
    return lossless ? text : decode(bytes);
}

const std::array<unsigned char, 256> &foldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char16_t folded = toUnicode(uchar(b)).toCaseFolded().unicode();
            int first = 0;
            // Stops at b at the latest, as b matches itself. Both 'A' and 'a' fold to 'a', and the
            // first byte to do so is 0x41, so t[0x61] is 0x41.
            while (toUnicode(uchar(first)).toCaseFolded().unicode() != folded)
                ++first;
            t[b] = uchar(first);
        }
        return t;
    }();
    return table;
}

int foldedByteOf(QChar ch)
{
    const int own = byteOf(ch);
    if (own >= 0)
        return foldTable()[own];
    // Another character of the same letter may be in the code page.
    const char16_t folded = ch.toCaseFolded().unicode();
    // The long s folds to 's', which byte 0x53 ('S') is the first to match, so the result is 0x53,
    // the same as for 's' itself.
    for (int b = 0; b < 256; ++b)
        if (toUnicode(uchar(b)).toCaseFolded().unicode() == folded)
            return foldTable()[b];
    return -1;
}

} // namespace cp1252
