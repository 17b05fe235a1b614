#include "common/batchformat.h"

#include <algorithm>

namespace batchformat {

std::vector<std::string_view> lineViews(std::string_view bytes)
{
    // Every byte counts, a NUL too: it is reported by its line, not taken as
    // the end of the batch.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<std::string_view> found;
    found.reserve(size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    size_t start = 0;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        found.push_back(bytes.substr(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        found.push_back(bytes.substr(start));
    return found;
}

void splitWordViews(std::string_view line, std::vector<std::string_view> *words, std::string *unquoted)
{
    words->clear();
    unquoted->clear();
    // Never grown: the views into it stay valid.
    unquoted->reserve(line.size());
    const size_t n = line.size();
    size_t i = 0;
    for (;;) {
        while (i < n && isBlank(char32_t(line[i])))
            ++i;
        if (i == n)
            break;
        // A word runs to a blank outside double quotes; the quotes go.
        const size_t begin = i;
        bool quoted = false, inQuotes = false;
        for (; i < n; ++i) {
            const char ch = line[i];
            if (ch == Quote) {
                quoted = true;
                inQuotes = !inQuotes;
            } else if (!inQuotes && isBlank(char32_t(ch))) {
                break;
            }
        }
        if (!quoted) {
            words->push_back(line.substr(begin, i - begin));
            continue;
        }
        const size_t at = unquoted->size();
        for (size_t k = begin; k < i; ++k)
            if (line[k] != Quote)
                unquoted->push_back(line[k]);
        words->push_back(std::string_view(*unquoted).substr(at));
    }
}

bool holdsControl(std::string_view s)
{
    // C0 and DEL are single bytes; C1 (U+0080 to U+009F) is 0xC2 before 0x80
    // to 0x9F. No other byte, and no byte that is not UTF-8, is one.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 && isControl(c))
            return true;
        if (c == 0xC2 && i + 1 < s.size() && isControl(static_cast<unsigned char>(s[i + 1])))
            return true;
    }
    return false;
}

std::vector<std::string> namedFolders(std::string_view batch)
{
    std::vector<std::string> folders;
    std::vector<std::string_view> words;
    std::string unquoted;
    for (const std::string_view line : lineViews(batch)) {
        splitWordViews(line, &words, &unquoted);
        if (words.size() < 2)
            continue;
        const size_t slash = words[1].rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : words[1].substr(0, slash + 1);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.emplace_back(folder);
    }
    return folders;
}

std::string projectOf(std::string_view appDir, std::string_view folder)
{
    if (folder.size() <= appDir.size() || folder.compare(0, appDir.size(), appDir) != 0)
        return std::string();
    const std::string_view below = folder.substr(appDir.size());
    const size_t slash = below.find('/');
    if (slash == 0 || slash == std::string_view::npos)
        return std::string();
    return std::string(below.substr(0, slash + 1));
}

} // namespace batchformat
