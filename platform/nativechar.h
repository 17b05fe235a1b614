#pragma once

#include <cstddef>

// One character of a name in its own bytes: UTF-8, where a byte that starts
// no valid sequence (an overlong form, a surrogate, beyond U+10FFFF, cut
// short) is a character of its own, U+DC00 plus the byte. The same rule turns
// a name into Qt's text (platform::decodeNativeName) and lets the batch
// interpreter walk a name without Qt.
namespace platform {

inline constexpr char32_t NativeEscapeBase = 0xDC00;

inline bool isEscapedByte(char32_t c)
{
    return c >= NativeEscapeBase + 0x80 && c <= NativeEscapeBase + 0xFF;
}

// The character that starts at p[i] (i < n), and *length its bytes.
inline char32_t nativeCharAt(const unsigned char *p, std::size_t n, std::size_t i, std::size_t *length)
{
    const unsigned char lead = p[i];
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2, cp = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3, cp = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4, cp = lead & 0x07, least = 0x10000;
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
        ok = (p[i + k] & 0xC0) == 0x80;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    ok = ok && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
        *length = 1;
        return NativeEscapeBase + lead;
    }
    *length = len;
    return cp;
}

} // namespace platform
