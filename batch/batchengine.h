#pragma once

#include "common/batchrecord.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The command interpreter for the renumbering batch, without Qt, so that it
// starts at once: "del" and "ren" lines on the files of one folder, with the
// usual rules for file-name patterns (see batch/names.h). Lines, names and
// messages are strings of native bytes. batchcore.h hands the same to the
// programs and tests in Qt's types and describes it in full.
namespace batch::engine {

using Strings = batchrecord::Strings;

// One line on its own; its messages are not numbered.
bool runLine(std::string_view line, Strings *errors);

// Runs the lines of one batch one at a time, in order, each folder listed
// once (see batch::Runner).
class Runner {
public:
    Runner();
    ~Runner();
    using BeforeRename = std::function<bool(std::string_view newName)>;
    // *pattern gets the file-name pattern the line looks for (empty for none).
    bool run(std::string_view line, int n, Strings *errors, const BeforeRename &beforeRename = {},
             std::string *pattern = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Every line in order, going on after a failed one; the number of failed lines.
int runLines(const Strings &lines, Strings *errors);

// A batch file without a progress record; -1 (with a message) when it cannot
// be read.
int runFile(const std::string &path, Strings *errors, int *lineCount = nullptr);

struct RecordedRun {
    enum class End { Finished, NotRead, Stopped, Cut };
    End end = End::NotRead;
    batchrecord::Report report;
    Strings messages;
    int resumedAfter = 0;
    std::string problem;
};

// See batch::runRecorded.
RecordedRun runRecorded(const std::string &batchPath, const std::string &reportPath, int stopAfter = 0);

} // namespace batch::engine
