#pragma once

#include <optional>
#include <string>
#include <string_view>

// File-name patterns as the batch interpreter applies them, on names in their
// own bytes (see platform/nativechar.h: a byte that is not UTF-8 is one
// character, a character beyond U+FFFF is one too).
namespace batch::names {

// The character that starts at i, and *length its bytes.
char32_t charAtBeyondAscii(std::string_view s, std::size_t i, std::size_t *length);
inline char32_t charAt(std::string_view s, std::size_t i, std::size_t *length)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        *length = 1;
        return c;
    }
    return charAtBeyondAscii(s, i, length);
}

// A letter's case fold (as Qt's QChar::toCaseFolded); anything that is no
// letter is itself.
char32_t foldedBeyondAscii(char32_t c);
inline char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return foldedBeyondAscii(c);
}

// True when name matches pattern without regard to case: "*" any run of
// characters (empty too), "?" exactly one character, anything else itself.
// Letter case is folded only where both characters are letters.
bool matches(std::string_view pattern, std::string_view name);
// The same, letter for letter.
bool matchesExactly(std::string_view pattern, std::string_view name);

// The new name that ren gives name under mask, character by character: a
// literal mask character replaces the character at its place (or is appended
// past the end of name), "?" keeps it, a final "*" keeps the rest. Nothing
// when the mask holds "*" anywhere but at its end, or gives no usable name.
std::optional<std::string> applyMask(std::string_view name, std::string_view mask);

// The name case folded, as UTF-8 (a byte that is not UTF-8 as that byte), so
// that keys sort every name a pattern's fixed start can match into one run.
std::string keyOf(std::string_view name);

} // namespace batch::names
