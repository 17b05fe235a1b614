#pragma once

#include "common/batchrecord.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The command interpreter for the renumbering batch, without Qt, so that it
// starts at once: "del" and "ren" lines on the files of one folder, with the
// usual rules for file-name patterns (see batch/names.h). A name is a
// sequence of characters: a character beyond U+FFFF is one, and so is a byte
// that is not UTF-8 (see platform::decodeNativeName). Lines, names and
// messages are strings of native bytes; the batch's lines and words are
// batchformat's.
namespace batch::engine {

using Strings = batchrecord::Strings;

// Runs the lines of one batch one at a time, in order. Each folder is listed
// once, by the first line that reaches it, and the lines keep that listing up
// to date: a file that someone else adds later is not matched, and a rename
// never replaces it. A line holding a NUL, or a path holding a control
// character, fails without being run. A pattern that matches nothing is no
// failure: an item whose node was never written has no files.
class Runner {
public:
    Runner();
    ~Runner();
    // Asked before a file gets newName; false keeps the file where it is and
    // ends the line there, failed.
    using BeforeRename = std::function<bool(std::string_view newName)>;
    // Runs line number n (from 1); appends its messages, "line n: ...", to
    // *errors. False when the line failed. *pattern gets the file-name
    // pattern the line looks for (empty for none).
    bool run(std::string_view line, int n, Strings *errors, const BeforeRename &beforeRename = {},
             std::string *pattern = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How runRecorded() ended.
struct RecordedRun {
    enum class End {
        Finished, // every line carried out, the report written, the record removed
        NotRead,  // the batch could not be read: no line ran, the report says so
        Stopped,  // the record could not be kept, or the report not written (see problem):
                  // the run ended there, leaving the record of what ran
        Cut,      // ended after stopAfter lines, as a kill would: nothing more written
    };
    End end = End::NotRead;
    batchrecord::Report report; // the whole batch's: lines that an earlier, cut run carried out included
    Strings messages;           // the failures of this run's lines alone
    int resumedAfter = 0;       // lines that an earlier run had carried out (0: this run started it)
    std::string problem;        // why a run stopped, or why the report could not be written
};

// Runs the batch file at batchPath with its progress record (see
// batchrecord::journalPathFor) and marker (batchrecord::markerPathFor): a
// record of this very batch left by a run that was cut off makes this run
// carry on after the last line that the record or the marker names; any other
// record is replaced, and its marker removed first. A line's entry waits until
// a later line fails, or is about to give a name that a waiting line looks
// for (such a line would meet it when it ran again), or until the last line:
// then the waiting entries are added in one write, and the marker moves on to
// the last of them. A line that ran without failing comes to the same end when
// it runs again. Every line runs, going on after a failed one; an empty line
// is skipped. At the end the record is synced, the report written to
// reportPath (none when empty), the marker and then the record removed, in
// this order. An entry or a marker that cannot be written stops the run at
// once. stopAfter > 0 (a test's kill) ends the run after that many lines, the
// waiting entries lost.
RecordedRun runRecorded(const std::string &batchPath, const std::string &reportPath, int stopAfter = 0);

} // namespace batch::engine
