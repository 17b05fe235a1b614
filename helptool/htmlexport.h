#pragma once

#include <QString>
#include <QStringList>

// helptool export: a help folder as a static HTML site that any browser
// opens from the file system. Nothing is fetched from anywhere: styles and
// scripts are inline, and the search index is a script file beside the pages.
namespace htmlexport {

enum Status {
    Done = 0,
    Refused = 1,        // OUTDIR cannot be used, or writing failed: nothing changed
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

Result exportHelp(const QString &folder, const QString &outDir);

// The page of a node: "index.html" for the root, "hlp-0-2-10.html" below it.
QString pageName(const QString &key);

// Text for HTML: & < > " ' as character references.
QString escape(const QString &text);

// Lower-case words (letters and digits) of a text, as the search compares them.
QStringList searchWords(const QString &text);

} // namespace htmlexport
