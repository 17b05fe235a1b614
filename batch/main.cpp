// batchrun: runs a renumbering batch ("ren.bat") of del and ren lines.
// Exit status 0 when every line succeeded, 1 when any failed, 2 when the batch
// could not be read.

#include "batchcore.h"

#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: batchrun <batch file>\n", stderr);
        return 2;
    }
    QStringList errors;
    const int failed = batch::runFile(QString::fromLocal8Bit(argv[1]), &errors);
    for (const QString &e : errors)
        std::fprintf(stderr, "batchrun: %s\n", e.toLocal8Bit().constData());
    if (failed < 0)
        return 2;
    return failed > 0 ? 1 : 0;
}
