// batchrun: runs a renumbering batch ("ren.bat") of del and ren lines.
// Exit status 0 when every line succeeded, 1 when any failed, 2 when the batch
// could not be read, its progress not recorded or the report not written. With
// a second argument, the report (see renbatch::Report) is written to that file.
// While it runs, its progress record lies beside the batch (see
// renbatch::JournalName); run on a batch that was cut off, it carries on after
// the last line recorded.
//
// For tests: FENNICK_BATCH_STOP_AFTER=k makes it end at once after carrying out
// k lines, writing nothing more, as a kill would (exit status 3).

#include "batch/batchcore.h"
#include "platform/nativename.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: batchrun <batch file> [<report file>]\n", stderr);
        return 2;
    }
    const int stopAfter = qEnvironmentVariableIntValue("FENNICK_BATCH_STOP_AFTER");
    const batch::RecordedRun run =
        batch::runRecorded(platform::decodeNativeName(argv[1]),
                           argc == 3 ? platform::decodeNativeName(argv[2]) : QString(), stopAfter > 0 ? stopAfter : 0);
    if (run.end == batch::RecordedRun::End::Cut)
        std::_Exit(3);
    for (const QString &e : run.messages)
        std::fprintf(stderr, "batchrun: %s\n", platform::encodeNativeName(e).constData());
    if (!run.problem.isEmpty())
        std::fprintf(stderr, "batchrun: %s\n", platform::encodeNativeName(run.problem).constData());
    if (run.end != batch::RecordedRun::End::Finished || !run.problem.isEmpty())
        return 2;
    return run.report.failed > 0 ? 1 : 0;
}
