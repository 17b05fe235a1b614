#pragma once

#include "common/batchformat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

// The renumbering batch (ren.bat) that Delete Item and Insert Item leave behind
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
// the names of the files now in helpDir (see folderFileNames), needed when
// batchformat::needsListing says so for n items before and after. A name that a
// line cannot carry as itself (see lineCanCarry) is left out and stays where
// it is. helpDir must pass pathFits. An argument holding a blank is put in
// double quotes. p outside 1..n gives no lines. The format's own rules are
// batchformat's; these give them in Qt's types.
namespace renbatch {

// Deletes the subtree of K#p, then moves K#(p+1)..K#n up one number, lowest first.
QStringList deleteLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames = {});

// Moves K#n..K#p down one number, highest first, so that number p is free.
QStringList insertLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames = {});

// Brings the node files below key in step with titles that moved: to[m - 1] is
// the new number of item m (from 1 to n = to.size()), 0 when it was removed;
// newN the number of items afterwards. Removed items' subtrees are deleted
// first; then each item that moves goes to its number as soon as that is free,
// in chains (as Insert and Delete move). Items that move in a cycle (a swap,
// a rotation) leave one item of each cycle parked meanwhile under its name
// with another mark in place of the "#" before its number, a mark that the
// key scheme never forms and no name in the folder uses, so that no rename
// meets a name still taken. Lines as deleteLines and insertLines write them:
// K#m* while every number before and after has one digit, one subtree per
// line beyond, one file per line for a move across a change in the number of
// digits. fileNames (see folderFileNames) is needed when movesNeedFileNames
// says so; a cycle with every mark taken throws StoreError. Moves that are no
// permutation (a number beyond newN, or taken twice) give no lines.
QStringList moveLines(const QString &helpDir, const QString &key, const QList<int> &to, int newN,
                      const QStringList &fileNames = {});

// Whether moveLines needs the folder's file names for these moves: a cycle, or
// a move across a change in the number of digits.
bool movesNeedFileNames(const QList<int> &to, int newN);

// The files of fileNames that the lines for these moves would reach (to and
// newN as moveLines takes them; Delete and Insert move as such moves do),
// matched as the interpreter matches, but whose names the key scheme does not
// form (see nodekey::isNodeFileName): another letter case, a suffix such as
// ".bak" or "~". A batch would delete them or rename them into a node's name.
// Sorted; empty for a folder that holds node files only.
QStringList strayFiles(const QString &key, const QList<int> &to, int newN, const QStringList &fileNames);

// The item below key whose subtree holds the file name (K#m followed by "#..."
// or by "h" or "i" alone, matched as the interpreter matches), 0 for none.
int itemOf(const QString &key, const QString &name);

// A line that renames the file from in helpDir to the name to there; both
// must be names a line can carry (see lineCanCarry).
QString renameLine(const QString &helpDir, const QString &from, const QString &to);

// A character that can stand for the "#" after key in a parked name (one of
// batchformat::ParkMarks), used by no name of fileNames there (compared as
// the interpreter compares); empty when every one is taken.
QString freeParkMark(const QString &key, const QStringList &fileNames);

// For items 1 to n below key: whether the folder has any file of the item's
// subtree (matched as the interpreter matches), at index m - 1.
std::vector<bool> itemsWithFiles(const QString &key, int n, const QStringList &fileNames);

// Names of the entries of dir that the interpreter treats as files (everything
// but folders), in no particular order; empty when dir cannot be read.
QStringList folderFileNames(const QString &dir);

// True when a folder path can stand in a batch line and be read back as
// itself (see batchformat::pathCanHold).
bool pathFits(const QString &path);

// True when a line can name the file name as itself (see
// batchformat::nameCanHold).
bool lineCanCarry(const QString &name);

// The batch as stored: UTF-8 (file names that are not UTF-8 keep their bytes,
// see platform::decodeNativeName), every line followed by CR LF. All-ASCII lines
// are the same bytes in any of the usual code pages.
QByteArray toBytes(const QStringList &lines);

// Replaces the batch file at path atomically. Throws StoreError when it cannot be
// written.
void writeBatch(const QString &path, const QStringList &lines);

inline QString nameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
inline const QString BatchName = nameOf(batchformat::BatchName);
inline const QString StarterName = nameOf(batchformat::StarterName);
inline const QString InterpreterName = nameOf(batchformat::InterpreterName);
inline const QString ReportName = nameOf(batchformat::ReportName);
inline const QString LockName = nameOf(batchformat::LockName);

// The interpreter's report (see batchrecord::Report), as read back.
struct Report {
    bool read = false;    // the batch could be read (and was run)
    int failed = 0;       // lines that failed
    int lines = 0;        // lines in the batch
    QStringList messages; // one per failure, "line n: ..." where a line failed
    bool ok() const { return read && failed == 0; }
};

// Nothing when text is no report (empty, cut short, or something else).
std::optional<Report> parseReport(const QByteArray &text);

// The progress record of the batch at batchPath (see batchrecord::journalPathFor).
QString journalPathFor(const QString &batchPath);

// The folders that a batch's lines name (see batchformat::namedFolders),
// seen from the app folder appDir (with or without a trailing "/").
struct NamedFolders {
    // Project folders, each as a ProjectDir (the folder right below the app
    // folder, with a trailing "/": "demo/"), in the order of the lines.
    QStringList projects;
    // Folders that are in no project folder (outside the app folder, or the
    // app folder itself), as the lines write them.
    QStringList otherFolders;
};
// A line's folder may be spelled another way than appDir (through a link):
// those are compared by their real paths.
NamedFolders namedFolders(const QString &appDir, const QByteArray &batch);

// An unfinished batch in an app folder, as unfinishedBatch() finds it.
struct UnfinishedBatch {
    int done = 0;   // lines carried out, from the first on (line done + 1 may have run, in part or whole)
    int lines = 0;  // lines in the batch; done == lines: every line ran, the report may be missing
    int failed = 0; // lines among the done ones that failed
    QStringList projects;     // the project folders its lines name (see NamedFolders)
    QStringList otherFolders; // the other folders its lines name
};

// Whether appDir (the app folder, with or without a trailing "/") holds a batch
// that was cut off (killed, or the power lost) before it finished: its ren.run
// is a record of its current ren.bat (read together with its marker, see
// batchrecord). Nothing when there is no record, when the record belongs to
// another batch (ren.bat was replaced since: the record is stale) or when
// ren.bat is gone. Throws StoreError when either file is there but cannot be
// read. Reads both files whole; it does not tell a cut-off batch from one that
// runs at this moment: callers that hold the batch lock (LockName) know that
// none runs. Starting ren.pif (or batchrun on ren.bat) again finishes the
// batch.
std::optional<UnfinishedBatch> unfinishedBatch(const QString &appDir);

} // namespace renbatch
