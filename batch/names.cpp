#include "batch/names.h"

#include "platform/nativechar.h"

#include <algorithm>
#include <iterator>

namespace batch::names {
namespace {

struct Fold {
    char32_t from, to;
};

constexpr Fold Folds[] = {
#include "batch/casefold.inc"
};

// Appends c's key character: case folded, as UTF-8, an escaped byte as that byte.
void appendKey(std::string &key, char32_t c)
{
    c = folded(c);
    if (c < 0x80) {
        key += char(c);
    } else if (platform::isEscapedByte(c)) {
        key += char(c - platform::NativeEscapeBase);
    } else if (c < 0x800) {
        key += char(0xC0 | (c >> 6));
        key += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        key += char(0xE0 | (c >> 12));
        key += char(0x80 | ((c >> 6) & 0x3F));
        key += char(0x80 | (c & 0x3F));
    } else {
        key += char(0xF0 | (c >> 18));
        key += char(0x80 | ((c >> 12) & 0x3F));
        key += char(0x80 | ((c >> 6) & 0x3F));
        key += char(0x80 | (c & 0x3F));
    }
}

// Greedy scan that falls back to the last "*" on a mismatch, character by
// character; `same` decides whether two characters match, with or without
// regard to letter case.
template <typename Same>
bool matchPattern(std::string_view pattern, std::string_view name, Same same)
{
    std::size_t p = 0, s = 0, starS = 0;
    bool star = false;
    std::size_t starP = 0;
    while (s < name.size()) {
        std::size_t nameLength = 0, patternLength = 0;
        const char32_t c = charAt(name, s, &nameLength);
        const char32_t want = p < pattern.size() ? charAt(pattern, p, &patternLength) : 0;
        if (p < pattern.size() && want == U'*') {
            star = true;
            starP = p++;
            starS = s;
        } else if (p < pattern.size() && (want == U'?' || same(want, c))) {
            p += patternLength;
            s += nameLength;
        } else if (star) {
            p = starP + 1;
            std::size_t skipped = 0;
            charAt(name, starS, &skipped);
            s = starS += skipped;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool sameChar(char32_t a, char32_t b)
{
    // Both folds are letters or nothing is folded: equal folds of different
    // characters mean two letters.
    return a == b || folded(a) == folded(b);
}

} // namespace

char32_t charAtBeyondAscii(std::string_view s, std::size_t i, std::size_t *length)
{
    return platform::nativeCharAt(reinterpret_cast<const unsigned char *>(s.data()), s.size(), i, length);
}

char32_t foldedBeyondAscii(char32_t c)
{
    const auto it = std::lower_bound(std::begin(Folds), std::end(Folds), c,
                                     [](const Fold &f, char32_t x) { return f.from < x; });
    return it != std::end(Folds) && it->from == c ? it->to : c;
}

bool matches(std::string_view pattern, std::string_view name)
{
    return matchPattern(pattern, name, sameChar);
}

bool matchesExactly(std::string_view pattern, std::string_view name)
{
    return matchPattern(pattern, name, [](char32_t a, char32_t b) { return a == b; });
}

std::optional<std::string> applyMask(std::string_view name, std::string_view mask)
{
    // Positions count characters, so "?" keeps a character beyond U+FFFF whole.
    std::string out;
    out.reserve(mask.size() + name.size());
    std::size_t at = 0; // the character of name at the mask's place
    for (std::size_t i = 0, maskLength = 1; i < mask.size(); i += maskLength) {
        const char32_t m = charAt(mask, i, &maskLength);
        std::size_t nameLength = 0;
        if (at < name.size())
            charAt(name, at, &nameLength);
        if (m == U'*') {
            if (i != mask.size() - 1)
                return std::nullopt;
            out.append(name.substr(at));
            break;
        }
        if (m == U'?')
            out.append(name.substr(at, nameLength));
        else
            out.append(mask.substr(i, maskLength));
        at += nameLength;
    }
    if (out.empty() || out == "." || out == ".." || out.find('/') != std::string::npos)
        return std::nullopt;
    return out;
}

std::string keyOf(std::string_view name)
{
    // Node names are plain ASCII and take the short way; the rest is folded
    // character by character, so that every character keeps a key of its
    // own (a byte that is not UTF-8 its own byte).
    std::string key(name);
    size_t i = 0;
    for (; i < key.size() && static_cast<unsigned char>(key[i]) < 0x80; ++i)
        if (key[i] >= 'A' && key[i] <= 'Z')
            key[i] = char(key[i] + ('a' - 'A'));
    if (i == key.size())
        return key;
    key.resize(i);
    for (size_t length = 1; i < name.size(); i += length)
        appendKey(key, charAt(name, i, &length));
    return key;
}

} // namespace batch::names
