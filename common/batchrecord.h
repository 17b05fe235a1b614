#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files kept beside the renumbering batch while it runs (its progress
// record, marker and report), in their own bytes and without Qt: the
// interpreter writes them, and renbatch reads them back for the programs. A
// name or message is a string of native bytes (see
// platform::decodeNativeName); the batch's own text is batchformat's.
namespace batchrecord {

using Strings = std::vector<std::string>;

// The interpreter's report on one batch (batchformat::ReportName). The first
// line says how it went: "result: F of N lines failed", or "result: not
// read"; each line after it is one failure as the interpreter words it.
struct Report {
    bool read = false; // the batch could be read (and was run)
    int failed = 0;    // lines that failed
    int lines = 0;     // lines in the batch
    Strings messages;  // one per failure, "line n: ..." where a line failed
};
std::string reportBytes(const Report &report);

// The progress record ("journal") of a batch. The interpreter keeps it beside
// the batch while it runs (ren.bat's is "ren.run"), adds one
// entry right after each line it has carried out, and removes it once the
// report is written. A record that is left behind is an unfinished batch: its
// lines 1 to done were carried out, the others were not, except that line
// done + 1 may have run, in part or whole. Running the same batch again
// carries on from line done + 1.
//
// Format (UTF-8, every line ending in LF):
//   batchrun progress 1
//   batch: <size of the batch in bytes> bytes, sha256 <64 lower-case hex digits>
//   lines: <number of lines in the batch, as batchformat::lineViews counts them>
// then one entry per line carried out, in order from line 1:
//   <n>                   line n ran without a failure
//   <n> <message>         line n failed; one such entry per message of the
//                         report ("line n: ..."), a backslash, LF and CR in
//                         it written as \\, \n and \r
// Everything after the last whole entry (a write cut short) is ignored. The
// header names the batch by its bytes, so that the record of another batch
// (an older ren.bat) is never taken for the current one.
//
// The record of the batch at batchPath: beside it, its name's last suffix
// replaced by batchformat::RecordSuffix (ren.bat: ren.run).
std::string journalPathFor(const std::string &batchPath);

// The progress marker beside a record: a file named after the record
// ("ren.run.at") whose size in bytes is the number of the last line carried
// out, set after each write of entries. The record's entries are bytes, which
// the system may put on the disk long after the renames of later lines; the
// marker's size is a change of its inode, which a journaling file system keeps
// in order with the renames of the lines (on one file system), as it does a
// rename. So after a power cut the marker may lag behind the lines carried
// out by the one that ran in part, never more, where the record may lag by
// many. A marker exists only while its record does (it goes first at the end
// and comes after the record's head). An earlier version left a marker of
// another kind: an empty file named after the record and the last line
// carried out ("ren.run.57"), renamed on after each line. A record left with
// one is carried on as with the other.
std::string markerPathFor(const std::string &batchPath);
// The line that the marker beside the batch's record names; 0 when there is
// none. *numbered: whether a numbered marker is there too (one listing of the
// folder either way). Lists the batch's folder: called only when a record is
// there.
int markedLine(const std::string &batchPath, bool *numbered = nullptr);
// False (*error the system's reason) when a marker cannot be removed:
// removeMarker the one a run keeps, removeMarkers every kind (which lists
// the folder).
bool removeMarker(const std::string &batchPath, std::string *error = nullptr);
bool removeMarkers(const std::string &batchPath, std::string *error = nullptr);
// The message of a line that the marker says was carried out while the
// record lost its entry (a power cut): how it went is not known.
std::string unrecordedLineMessage(int line);

// The header of a new record for the batch of these bytes and number of lines.
std::string journalHead(std::string_view batch, int lines);
// The entry for line n (from 1) with its failure messages (none: it succeeded).
std::string journalEntry(int line, const Strings &messages);

// A record as read back.
struct Journal {
    int lines = 0;             // lines in the batch
    int done = 0;              // lines carried out: 1 to done
    int failed = 0;            // of those, lines that failed
    Strings messages;          // their messages, as the report words them
    std::size_t wholeSize = 0; // bytes of the record up to the end of its last whole entry
};
// The record journal read against the batch of these bytes; nothing when it is
// no record or the record of another batch.
std::optional<Journal> readJournal(std::string_view journal, std::string_view batch);
// The record as read back, with the lines that the marker says were carried
// out beyond its last entry counted as done and failed, each with
// unrecordedLineMessage. Nothing when the marker names a line beyond the
// batch's last.
std::optional<Journal> withMarker(Journal journal, int marked);

} // namespace batchrecord
