#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The renumbering batch ("ren.bat") that Delete Item and Insert Item leave behind
// for the command interpreter: "del" and "ren" lines on the node files below an
// index node.
//
// helpDir is the help folder, ending in "/"; key the index node's key; p the
// selected item (from 1); n the number of items before the command. While every
// item number has one digit before and after the command, the lines are the
// classic ones ("del <dir>K#p*", "ren <dir>K#m* K#m'*"). From there on a pattern
// like K#1* would also reach K#10 to K#19, so each line names one subtree only
// (K#mh, K#mi, K#m#*), and a move across a change in the number of digits, which
// a wildcard rename cannot express, is written one file per line from fileNames,
// the names of the files now in helpDir (see folderFileNames). A name that a
// line cannot carry as itself ('*', '?', '"' or a control character) is left
// out and stays where it is. helpDir must pass pathFits.
// An argument holding a blank is put in double quotes. p outside 1..n gives no
// lines.
namespace renbatch {

// Deletes the subtree of K#p, then moves K#(p+1)..K#n up one number, lowest first.
QStringList deleteLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames = {});

// Moves K#n..K#p down one number, highest first, so that number p is free.
QStringList insertLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames = {});

// One entry of a folder: its name, and whether the interpreter treats it as a
// file (everything but folders, links to folders included).
struct FolderEntry {
    QString name;
    bool isFile = false;
};

// Every entry of dir but "." and "..", in no particular order; empty when dir
// cannot be read. Reads the folder once, without a look at each file where the
// folder already tells its type.
QList<FolderEntry> folderEntries(const QString &dir);

// Names of the entries of dir that the interpreter treats as files (everything
// but folders), in no particular order; empty when dir cannot be read.
QStringList folderFileNames(const QString &dir);

// True when a folder path can stand in a batch line and be read back as
// itself: no double quote (it would end or start a quoted word) and no control
// character (a line break would start a line of its own).
bool pathFits(const QString &path);

// The batch as stored: UTF-8 (file names that are not UTF-8 keep their bytes,
// see platform::decodeNativeName), every line followed by CR LF. All-ASCII lines
// are the same bytes in any of the usual code pages.
QByteArray toBytes(const QStringList &lines);

// Replaces the batch file at path atomically. Throws StoreError when it cannot be
// written.
void writeBatch(const QString &path, const QStringList &lines);

// The interpreter's report on one batch, kept beside it (ReportName). The first
// line says how it went: "result: F of N lines failed", or "result: not read";
// each line after it is one failure as the interpreter words it.
inline const QString ReportName = QStringLiteral("ren.log");
// The app folder's batch lock, held from writing the batch until it has ended.
inline const QString LockName = QStringLiteral(".ren.lock");

struct Report {
    bool read = false;    // the batch could be read (and was run)
    int failed = 0;       // lines that failed
    int lines = 0;        // lines in the batch
    QStringList messages; // one per failure, "line n: ..." where a line failed
    bool ok() const { return read && failed == 0; }
};

QByteArray reportBytes(const Report &report);
// Nothing when text is no report (empty, cut short, or something else).
std::optional<Report> parseReport(const QByteArray &text);

} // namespace renbatch
