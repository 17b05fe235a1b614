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

// The raw string opens straight after the bracket and ends in a line break, so fputs prints it as
// it stands. The exit codes it names are the numbers main returns; change both together.
const char *const Usage = R"(Usage:
  helptool check FOLDER
  helptool export [--title NAME] FOLDER OUTDIR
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

export  Writes the help as a static HTML site into OUTDIR; see
        helptool export --help. Exit status: 0 written, 1 refused or failed
        with nothing changed, 2 the help folder cannot be read.
)";

// The minute named here is the default of Options::batchWaitMs, 60 * 1000 ms, which main leaves
// untouched.
const char *const ExportUsage = R"(Usage: helptool export [--title NAME] FOLDER OUTDIR

Writes the help in FOLDER as a static HTML site into OUTDIR. Open
OUTDIR/index.html in any browser: it needs no network, no server and no
other file.

Options:
  --title NAME  the help's name: every page is headed "NAME help" and its
                title in the browser ends in it ("Window stack - NAME help").
                Without it, NAME is the help folder's name.
  --help        this text.

The site: index.html (the help's root, headed by its name), one page per
node (hlp-0-2-10.html for hlp#0#2#10), search.html with its index
search.js, the table of contents toc.js, and helptool-export.txt, which
lists the files written. Every page has the help's name, a search box, the
table of contents of the whole help beside the text (the branch of the page
open, the page marked; a Contents menu on a narrow window), the path of
titles from the root with an Up link, and Previous and Next links in
reading order (the tree from the start, each topic before the topics below
it). A page's text keeps its line breaks and blanks in a monospace font and
wraps long lines; printed, a page shows its text without the navigation.
The search finds the pages whose title or text holds every word typed
(letter case ignored), titles first as the viewer's Find ranks them, each
with the first line that holds the words.

OUTDIR is created if needed; an existing OUTDIR must be empty or hold an
earlier export (helptool-export.txt), whose files are replaced and those no
longer written removed. Files the export did not write are never removed,
and OUTDIR may not lie in the help folder.

While fennick renumbers node files in the app folder (a batch runs), the
export waits for the batch to end, a minute at most. It is refused, writing
nothing, when the batch runs on, when a batch ran while the help was read,
or when a batch for this help was interrupted (fennick finishes it at its
next start).

Exit status: 0 written, 1 refused or failed with nothing changed, 2 the
help folder cannot be read.
)";

// A line as the system takes names: a folder name that is not UTF-8 comes out
// as the bytes it came in as.
void print(std::FILE *to, const QString &line)
{
    // Undoes the decodeNativeName that main applies to its arguments, so a path quoted in a
    // message keeps its bytes.
    const QByteArray bytes = platform::encodeNativeName(line) + '\n';
    // Written by length and not as a format, so a % in a title or path is printed as it is.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

// Picks the command by the number and order of the arguments and returns its status as the exit
// code. A command line that fits no branch falls through to the usage text at the end.
int main(int argc, char *argv[])
{
    // Qt may take options of its own out of argv and lower argc, so this comes before the loop
    // that reads them.
    QCoreApplication app(argc, argv);
    // By their exact bytes, as the viewer and the batch interpreter take theirs.
    QStringList args;
    // Starts after the program name, so args[0] is the command.
    for (int i = 1; i < argc; ++i)
        args << platform::decodeNativeName(argv[i]);

    // The size test comes first because args[0] may not be read from an empty list.
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
                             args[0] == QLatin1String("help"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("check")) {
        const helpcheck::Result r = helpcheck::check(args[1]);
        // Without a readable folder the summary is the reason, so it goes to stderr as an error.
        if (r.status == helpcheck::Unreadable) {
            print(stderr, QStringLiteral("helptool: ") + r.summary);
            return r.status;
        }
        for (const QString &line : r.lines)
            print(stdout, line);
        print(stdout, r.summary);
        return r.status;
    }
    // Only the first word is tested, so every export command line ends in this block and mistakes
    // in it get the export usage.
    if (!args.isEmpty() && args[0] == QLatin1String("export")) {
        // Asked for help, the text goes to stdout with status 0; further down, the lone --help
        // would count as a missing folder.
        if (args.size() == 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"))) {
            std::fputs(ExportUsage, stdout);
            return 0;
        }
        htmlexport::Options options;
        QStringList rest = args.mid(1);
        // The title is looked for only ahead of the folders. A lone --title fails this size test
        // and is then turned down by the count below.
        if (rest.size() >= 2 && rest[0] == QLatin1String("--title")) {
            options.name = rest[1];
            rest = rest.mid(2);
        } else if (!rest.isEmpty() && rest[0].startsWith(QLatin1String("--title="))) {
            // Skips the 8 characters of "--title=", so "--title=Window stack" gives "Window
            // stack". Nothing after the sign leaves the name empty, which means the folder's own
            // name.
            options.name = rest[0].mid(8);
            rest = rest.mid(1);
        }
        // Just FOLDER and OUTDIR may be left: "--title X demo" leaves one, and "demo out --title
        // X" leaves four.
        if (rest.size() != 2) {
            std::fputs(ExportUsage, stderr);
            return 2;
        }
        const htmlexport::Result r = htmlexport::exportHelp(rest[0], rest[1], options);
        // Notes are printed whatever the status, and to stderr, so that stdout carries only the
        // closing message of a finished export.
        for (const QString &note : r.notes)
            print(stderr, QStringLiteral("helptool: ") + note);
        if (r.status == htmlexport::Done)
            print(stdout, r.message);
        else
            print(stderr, QStringLiteral("helptool: ") + r.message);
        // The values of htmlexport::Status are the exit codes: Done 0, Refused 1, HelpUnreadable
        // 2.
        return r.status;
    }
    // Reached with no arguments, an unknown command, or check without exactly one folder.
    std::fputs(Usage, stderr);
    return 2;
}
