// helptool: checks a help folder and exports it as a static HTML site. A
// command-line program beside fennick and quorvel2; it never writes into a
// help folder.
#include "helptool/helpcheck.h"
#include "helptool/htmlexport.h"
#include "platform/nativename.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char *const Usage = R"(Usage:
  helptool check FOLDER
  helptool export FOLDER OUTDIR
  helptool --help

FOLDER is a help folder: a project folder (a subfolder of the app folder,
such as demo) or the app folder itself for fennick's own help. helptool
only reads it and never writes into it.

check   Walks the help from its root as the viewer does and prints one line
        per problem, KEY: what is wrong, in tree order, then a summary:
        titles whose node has no file (the reader sees "Topic not found"),
        node files that no title reaches (as a failed renumbering leaves
        them), keys with both an index and a final file, node files that
        cannot be read or that are too large for the viewer, indexes with
        blank titles, and in a project folder a viewer copy that is missing,
        may not be run or is older than the app folder's, and the report
        (ren.log) of a renumbering batch for this project that failed, or
        a batch for this project that was interrupted (fennick finishes it
        at its next start). While a batch is running in the app folder it
        says so and lists nothing of the half renumbered tree.
        Exit status: 0 nothing to report, 1 problems listed, 2 the folder
        cannot be read.

export  Writes the help as a static HTML site into OUTDIR: one page per
        node, the path of titles and an Up link on every page, and a search
        (all words, letter case ignored). Open OUTDIR/index.html in any
        browser; it needs no network and no other file. OUTDIR is created
        if needed; an existing OUTDIR must be empty or hold an earlier
        export (helptool-export.txt). Files the export did not write are
        never removed. Exit status: 0 written, 1 refused or failed with
        nothing changed, 2 the help folder cannot be read.
)";

// A line as the system takes names: a folder name that is not UTF-8 comes out
// as the bytes it came in as.
void print(std::FILE *to, const QString &line)
{
    const QByteArray bytes = platform::encodeNativeName(line) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // By their exact bytes, as the viewer and the batch interpreter take theirs.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << platform::decodeNativeName(argv[i]);

    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
                             args[0] == QLatin1String("help"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("check")) {
        const helpcheck::Result r = helpcheck::check(args[1]);
        if (r.status == helpcheck::Unreadable) {
            print(stderr, QStringLiteral("helptool: ") + r.summary);
            return r.status;
        }
        for (const QString &line : r.lines)
            print(stdout, line);
        print(stdout, r.summary);
        return r.status;
    }
    if (args.size() == 3 && args[0] == QLatin1String("export")) {
        const htmlexport::Result r = htmlexport::exportHelp(args[1], args[2]);
        for (const QString &note : r.notes)
            print(stderr, QStringLiteral("helptool: ") + note);
        if (r.status == htmlexport::Done)
            print(stdout, r.message);
        else
            print(stderr, QStringLiteral("helptool: ") + r.message);
        return r.status;
    }
    std::fputs(Usage, stderr);
    return 2;
}
