#pragma once

#include <QString>
#include <QStringList>

// helptool export: a help folder as a static HTML site that any browser
// opens from the file system. Nothing is fetched from anywhere: styles and
// scripts are inline, and the search index and the table of contents are
// script files beside the pages. The help is walked once and each file is
// written as it is made, so the memory it takes does not grow with the help.
namespace htmlexport {

enum Status {
    Done = 0,
    Refused = 1,        // OUTDIR cannot be used, writing failed, or a renumbering batch ran: nothing changed
    HelpUnreadable = 2, // the help folder itself cannot be read
};

struct Result {
    Status status = Refused;
    QString message;     // what was written, or why nothing was
    QStringList notes;   // "KEY: ..." for nodes shown as "cannot be shown"
    int pages = 0;
};

// The marker that says a folder holds an export; it lists the files written.
inline const QString MarkerName = QStringLiteral("helptool-export.txt");
inline const QString SearchPage = QStringLiteral("search.html");
inline const QString SearchIndex = QStringLiteral("search.js");
// The table of contents: the whole tree once, loaded by every page.
inline const QString TocScript = QStringLiteral("toc.js");

struct Options {
    // The help's name; empty: the help folder's own name. Pages say "NAME help".
    QString name;
    // How long a renumbering batch that runs in the app folder is waited
    // for before the export is refused: its node files are half renumbered.
    int batchWaitMs = 60 * 1000;
};

Result exportHelp(const QString &folder, const QString &outDir, const Options &options = {});

// The name the site goes by: "NAME help", NAME given or the folder's name.
QString siteName(const QString &folder, const Options &options);

// The page of a node: "index.html" for the root, "hlp-0-2-10.html" below it.
QString pageName(const QString &key);

// Text for HTML: & < > " ' as character references.
QString escape(const QString &text);


} // namespace htmlexport
