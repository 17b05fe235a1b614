// batchrun: runs a renumbering batch ("ren.bat") of del and ren lines.
// Exit status 0 when every line succeeded, 1 when any failed, 2 when the batch
// could not be read (or the report not written). With a second argument, the
// report (see renbatch::Report) is written to that file as well.

#include "batchcore.h"
#include "fileops.h"
#include "nativename.h"
#include "nodefile.h"
#include "renbatch.h"

#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: batchrun <batch file> [<report file>]\n", stderr);
        return 2;
    }
    QStringList errors;
    int lines = 0;
    const int failed = batch::runFile(platform::decodeNativeName(argv[1]), &errors, &lines);
    for (const QString &e : errors)
        std::fprintf(stderr, "batchrun: %s\n", platform::encodeNativeName(e).constData());
    int status = failed < 0 ? 2 : failed > 0 ? 1 : 0;
    if (argc == 3) {
        renbatch::Report report;
        report.read = failed >= 0;
        report.failed = failed < 0 ? 0 : failed;
        report.lines = lines;
        report.messages = errors;
        try {
            nodefile::writeBytes(platform::decodeNativeName(argv[2]), renbatch::reportBytes(report));
        } catch (const StoreError &e) {
            std::fprintf(stderr, "batchrun: %s\n", e.what());
            status = 2;
        }
    }
    return status;
}
