/*
 * Builds and reads back the text that tracks how far a batch has run, and finds or removes the
 * marker files beside it. journalHead and journalEntry produce the bytes that readJournal later
 * checks and counts. The Journal it returns and the number from markedLine go together into
 * withMarker, which fills in lines whose entries were lost. Only markedLine and the removing
 * functions touch the disk; the others work on their arguments alone.
 */
#include "common/batchrecord.h"

#include "common/batchformat.h"
#include "platform/posixfile.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <sys/stat.h>

namespace batchrecord {
namespace {

// Compared byte for byte by readJournal, so a changed text here makes records already on disk
// unreadable.
const std::string_view JournalMagic = "batchrun progress 1\n";

std::string batchId(std::string_view batch)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, batch.size(), reinterpret_cast<const uint8_t *>(batch.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    static const char hex[] = "0123456789abcdef";
    std::string id = "batch: " + std::to_string(batch.size()) + " bytes, sha256 ";
    for (const uint8_t b : digest) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id + '\n';
}

// Keeps a message on one line, since readJournal ends an entry at the line feed. The backslash is
// doubled so that a backslash followed by an n is not read back as a line break.
std::string escaped(std::string_view message)
{
    std::string out;
    out.reserve(message.size());
    for (const char c : message) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes escaped. Nothing comes back for a backslash at the end or before any other letter, which
// escaped never writes; readJournal stops at such an entry.
std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        const char c = text[i];
        if (c == '\\')
            out += c;
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else
            return std::nullopt;
    }
    return out;
}

// A count or line number as the record writes it: decimal, no leading zero.
std::optional<int> decimal(std::string_view digits)
{
    // Nine digits at most keep the sum below within an int, so the loop needs no overflow check.
    // "0" passes, "07" and an empty text do not.
    if (digits.empty() || digits.size() > 9 || (digits.front() == '0' && digits.size() > 1))
        return std::nullopt;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The markers beside the batch's record: their paths and the lines they name.
std::vector<std::pair<std::string, int>> markers(const std::string &batchPath)
{
    const std::string journal = journalPathFor(batchPath);
    const size_t slash = journal.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : journal.substr(0, slash + 1);
    // For the record "d/ren.run" the folder is "d/" and the prefix "ren.run.", so "d/ren.run.57"
    // yields 57. A name whose rest is not a plain number is passed over by decimal.
    const std::string prefix = journal.substr(dir.size()) + '.';
    std::vector<std::pair<std::string, int>> found;
    platform::posix::forEachEntry(dir.empty() ? "." : dir.c_str(), [&](const char *name, bool isDir) {
        const std::string_view n(name);
        if (isDir || n.compare(0, prefix.size(), prefix) != 0 || n.size() < prefix.size())
            return;
        if (const std::optional<int> line = decimal(n.substr(prefix.size())))
            found.emplace_back(dir + name, *line);
    });
    return found;
}

} // namespace

std::string reportBytes(const Report &report)
{
    std::string text = report.read ? "result: " + std::to_string(report.failed) + " of " +
                                         std::to_string(report.lines) + " lines failed\n"
                                   : std::string("result: not read\n");
    for (const std::string &m : report.messages)
        text += m + '\n';
    return text;
}

std::string journalPathFor(const std::string &batchPath)
{
    const size_t slash = batchPath.rfind('/');
    const size_t dot = batchPath.rfind('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only inside the file name and after its first character: "a.b/ren" and ".bat"
    // have no suffix to replace, so the record's suffix is added to the whole name.
    const bool suffix = dot != std::string::npos && dot > nameStart;
    std::string path = (suffix ? batchPath.substr(0, dot) : batchPath) + std::string(batchformat::RecordSuffix);
    // A batch whose own name ends in ".run" keeps a record of another name.
    if (path == batchPath)
        path += batchformat::RecordSuffix;
    return path;
}

std::string markerPathFor(const std::string &batchPath)
{
    return journalPathFor(batchPath) + std::string(batchformat::MarkerSuffix);
}

int markedLine(const std::string &batchPath, bool *numbered)
{
    const auto found = markers(batchPath);
    if (numbered)
        *numbered = !found.empty();
    // The marker's size moves on only after the line it names: it is sure,
    // and it goes beyond any numbered marker left by an earlier run.
    struct stat st {};
    // lstat does not follow links, so a link or folder of this name is passed over. An empty
    // marker gives 0 even beside numbered ones. A size beyond int is cut to its maximum, more than
    // the nine digits readJournal accepts as a line count, so withMarker refuses it.
    if (::lstat(markerPathFor(batchPath).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(st.st_size);
    // Of numbered markers, should an older one have stayed, the lowest is the
    // one that is sure.
    int line = -1;
    // -1 stands for no marker seen yet, as 0 may be a real number in a name. Markers 57 and 58
    // give 57; none at all gives 0.
    for (const auto &m : found)
        line = line < 0 ? m.second : std::min(line, m.second);
    return std::max(line, 0);
}

bool removeMarker(const std::string &batchPath, std::string *error)
{
    const int code = platform::posix::removeFile(markerPathFor(batchPath).c_str());
    if (code == 0 || code == ENOENT)
        return true;
    if (error)
        *error = platform::posix::reasonOf(code);
    return false;
}

bool removeMarkers(const std::string &batchPath, std::string *error)
{
    if (!removeMarker(batchPath, error))
        return false;
    // The listing is complete before the first removal, so the folder is not changed while it is
    // being read.
    for (const auto &m : markers(batchPath))
        if (const int code = platform::posix::removeFile(m.first.c_str())) {
            if (error)
                *error = platform::posix::reasonOf(code);
            return false;
        }
    return true;
}

std::string unrecordedLineMessage(int line)
{
    return "line " + std::to_string(line) +
           ": carried out before the batch was cut off, but its record was lost (the power failing?): whether it "
           "went well is not known";
}

std::optional<Journal> withMarker(Journal journal, int marked)
{
    if (marked > journal.lines)
        return std::nullopt;
    for (int n = journal.done + 1; n <= marked; ++n) {
        ++journal.done;
        ++journal.failed;
        journal.messages.push_back(unrecordedLineMessage(n));
    }
    return journal;
}

std::string journalHead(std::string_view batch, int lines)
{
    return std::string(JournalMagic) + batchId(batch) + "lines: " + std::to_string(lines) + '\n';
}

// Two messages give two entries of the same number, which readJournal counts as one failed line.
// The blank after the number marks the failure, so even an empty message is read back as one.
std::string journalEntry(int line, const Strings &messages)
{
    const std::string number = std::to_string(line);
    if (messages.empty())
        return number + '\n';
    std::string entry;
    for (const std::string &m : messages)
        entry += number + ' ' + escaped(m) + '\n';
    return entry;
}

std::optional<Journal> readJournal(std::string_view journal, std::string_view batch)
{
    const std::string head = std::string(JournalMagic) + batchId(batch) + "lines: ";
    if (journal.substr(0, head.size()) != head)
        return std::nullopt;
    size_t end = journal.find('\n', head.size());
    const std::optional<int> lines =
        end == std::string_view::npos ? std::nullopt : decimal(journal.substr(head.size(), end - head.size()));
    if (!lines)
        return std::nullopt;
    Journal j;
    j.lines = *lines;
    j.wholeSize = end + 1;
    // Entries follow in line order; the first that is cut short or out of
    // order ends what counts.
    bool lastFailed = false;
    // A last entry without its line feed is not found here and so stays outside wholeSize.
    for (size_t at = end + 1; (end = journal.find('\n', at)) != std::string_view::npos; at = end + 1) {
        const std::string_view entry = journal.substr(at, end - at);
        const size_t blank = entry.find(' ');
        const std::optional<int> n = decimal(blank == std::string_view::npos ? entry : entry.substr(0, blank));
        if (!n)
            break;
        std::optional<std::string> message;
        if (blank != std::string_view::npos && !(message = unescaped(entry.substr(blank + 1))))
            break;
        // For 3 lines and the entries "1", "2 a", "2 b", "4", done ends at 2 with one failure and
        // two messages; "4" is out of order and stops the loop, leaving wholeSize just after "2
        // b". The test against lines keeps done within the batch.
        if (*n == j.done + 1 && j.done < j.lines) {
            ++j.done;
            lastFailed = bool(message);
            if (message)
                ++j.failed;
        } else if (!(*n == j.done && message && lastFailed)) {
            break; // only a failed line has further messages
        }
        if (message)
            j.messages.push_back(std::move(*message));
        j.wholeSize = end + 1;
    }
    return j;
}

} // namespace batchrecord
