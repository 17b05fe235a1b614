#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The renumbering batch's format, in its own bytes and without Qt: the files
// that go with it, how its text splits into lines and words, what a line can
// carry as itself, and the shape of the lines fennick writes. The interpreter,
// its starter, fennick (through renbatch) and helptool all read and write the
// batch by these rules alone. A name or line is a string of native bytes (see
// platform::decodeNativeName); characters are Unicode code points.
namespace batchformat {

// The batch that fennick writes into the app folder.
inline constexpr std::string_view BatchName = "ren.bat";
// The starter that fennick runs in the app folder, and the interpreter beside
// it that the starter runs on the batch.
inline constexpr std::string_view StarterName = "ren.pif";
inline constexpr std::string_view InterpreterName = "batchrun";
// The interpreter's report on the batch, beside it.
inline constexpr std::string_view ReportName = "ren.log";
// The batch's progress record, kept beside it while it runs: its name's last
// suffix replaced by RecordSuffix (ren.bat: ren.run, see
// batchrecord::journalPathFor).
inline constexpr std::string_view RecordSuffix = ".run";
// The progress marker beside a record: the record's name and MarkerSuffix.
inline constexpr std::string_view MarkerSuffix = ".at";
// The app folder's batch lock, held from writing the batch until it has ended.
inline constexpr std::string_view LockName = ".ren.lock";

// The most of a report that is read: a line per failure, a few megabytes hold
// every line of the largest batch.
inline constexpr std::int64_t ReportReadLimit = 64 * 1024 * 1024;

// Lines: CR LF, a lone CR and a lone LF each end one. A byte order mark at the
// very start is no part of the first line. A NUL is kept: the line that holds
// it fails. The views point into bytes.
std::vector<std::string_view> lineViews(std::string_view bytes);

// Words: runs of characters up to a blank; double quotes group blanks into a
// word and are removed. The words are views into line, or into *unquoted for
// a word that held quotes (both must outlive the views).
constexpr bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}
inline constexpr char Quote = '"';
void splitWordViews(std::string_view line, std::vector<std::string_view> *words, std::string *unquoted);

// A control character: C0, DEL or C1.
constexpr bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
// A control character somewhere in the bytes s (a byte that is not UTF-8 is
// none).
bool holdsControl(std::string_view s);

// A character that a path in a line can hold and be read back as itself: a
// quote would end or start a quoted word, a line break start a line of its
// own. The line's writer puts an argument that holds a blank in quotes.
constexpr bool pathCanHold(char32_t c)
{
    return c != U'"' && !isControl(c);
}
// A character that a file name can hold where a line names the file as
// itself: no wildcard either.
constexpr bool nameCanHold(char32_t c)
{
    return c != U'*' && c != U'?' && pathCanHold(c);
}

// Characters that stand for "#" before an item number in a name that a move
// parks a subtree under: the key scheme never forms them, and a line carries
// each as itself. Tried in this order.
inline constexpr std::string_view ParkMarks = "~=+%@!$^_,-";

// Whether the items below an index can be renumbered from `before` items to
// `after` by patterns that name a whole item ("K#m*"): while every item
// number has one digit, K#1* cannot reach K#10 to K#19. Beyond, lines name
// one subtree each, and those that move an item across a change in the
// number of digits name its files one by one, from the folder's listing.
constexpr bool wholeItemPatterns(int before, int after)
{
    return std::max(before, after) <= 9;
}
// Whether Delete Item or Insert Item, going from `before` items to `after`,
// needs the folder's listing for its lines.
constexpr bool needsListing(int before, int after)
{
    return !wholeItemPatterns(before, after);
}

// The folders that the lines of a batch name: each line's first argument up
// to and including its last "/" ("" when it has none), once each, in the
// order of the lines. A line of fewer than two words names none.
std::vector<std::string> namedFolders(std::string_view batch);

// The project folder that folder (ending in "/") lies in below appDir (ending
// in "/"): the name of the folder right below appDir with a "/" after it;
// empty when folder is not below appDir, or is appDir itself.
std::string projectOf(std::string_view appDir, std::string_view folder);

} // namespace batchformat
