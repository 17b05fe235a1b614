// batchrun: runs a renumbering batch (ren.bat) of del and ren lines.
// Exit status 0 when every line succeeded, 1 when any failed, 2 when the batch
// could not be read, its progress not recorded or the report not written. With
// a second argument, the report (see batchrecord::Report) is written to that file.
// While it runs, its progress record lies beside the batch (see
// batchrecord::journalPathFor); run on a batch that was cut off, it carries on after
// the last line recorded. Built without Qt, so that it starts at once.
//
// For tests: FENNICK_BATCH_STOP_AFTER=k makes it end at once after carrying out
// k lines, writing nothing more, as a kill would (exit status 3).

#include "batch/batchengine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int stopAfterFromEnvironment()
{
    const char *value = std::getenv("FENNICK_BATCH_STOP_AFTER");
    if (!value || !*value)
        return 0;
    char *end = nullptr;
    const long n = std::strtol(value, &end, 0);
    return *end == 0 && n > 0 && n < (1L << 30) ? int(n) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: batchrun <batch file> [<report file>]\n", stderr);
        return 2;
    }
    using batch::engine::RecordedRun;
    const RecordedRun run =
        batch::engine::runRecorded(argv[1], argc == 3 ? std::string(argv[2]) : std::string(), stopAfterFromEnvironment());
    if (run.end == RecordedRun::End::Cut)
        std::_Exit(3);
    for (const std::string &e : run.messages)
        std::fprintf(stderr, "batchrun: %s\n", e.c_str());
    if (!run.problem.empty())
        std::fprintf(stderr, "batchrun: %s\n", run.problem.c_str());
    if (run.end != RecordedRun::End::Finished || !run.problem.empty())
        return 2;
    return run.report.failed > 0 ? 1 : 0;
}
