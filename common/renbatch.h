#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

// The item below key whose subtree holds the file name (K#m followed by "#..."
// or by "h" or "i" alone, matched as the interpreter matches), 0 for none.
int itemOf(const QString &key, const QString &name);

// A line that renames the file from in helpDir to the name to there; both
// must be names a line can carry (no '*', '?', '"' or control character).
QString renameLine(const QString &helpDir, const QString &from, const QString &to);

// A character that can stand for the "#" after key in a parked name, used by
// no name of fileNames there (compared as the interpreter compares); empty
// when every one is taken.
QString freeParkMark(const QString &key, const QStringList &fileNames);

// For items 1 to n below key: whether the folder has any file of the item's
// subtree (matched as the interpreter matches), at index m - 1.
std::vector<bool> itemsWithFiles(const QString &key, int n, const QStringList &fileNames);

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

// The lines of a batch file's bytes: UTF-8 (bytes of file names that are not
// UTF-8 carried as they are, see platform::decodeNativeName), split at CR LF, lone
// CR and lone LF. A byte order mark at the very start is no part of the first
// line. A NUL is kept: the line that holds it fails.
QStringList batchLines(const QByteArray &bytes);

// The words of a line: runs of characters up to a blank; double quotes group
// blanks into a word and are removed.
QStringList splitWords(const QString &line);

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

// The batch that fennick writes into the app folder.
inline const QString BatchName = QStringLiteral("ren.bat");
// The starter that fennick runs in the app folder, and the interpreter beside
// it that the starter runs on the batch.
inline const QString StarterName = QStringLiteral("ren.pif");
inline const QString InterpreterName = QStringLiteral("batchrun");

// The progress record ("journal") of a batch. The interpreter keeps it beside
// the batch while it runs (ren.bat's is JournalName, see journalPathFor), adds
// one entry right after each line it has carried out, and removes it once the
// report is written. A record that is left behind is an unfinished batch: its
// lines 1 to done were carried out, the others were not, except that line
// done + 1 may have run, in part or whole. Running the same batch again
// carries on from line done + 1.
//
// Format (UTF-8, every line ending in LF):
//   batchrun progress 1
//   batch: <size of the batch in bytes> bytes, sha256 <64 lower-case hex digits>
//   lines: <number of lines in the batch, as batchLines counts them>
// then one entry per line carried out, in order from line 1:
//   <n>                   line n ran without a failure
//   <n> <message>         line n failed; one such entry per message of the
//                         report ("line n: ..."), a backslash, LF and CR in
//                         it written as \\, \n and \r
// Everything after the last whole entry (a write cut short) is ignored. The
// header names the batch by its bytes, so that the record of another batch
// (an older ren.bat) is never taken for the current one.
inline const QString JournalName = QStringLiteral("ren.run");

// The record of the batch at batchPath: beside it, its name's last suffix
// replaced by ".run" (ren.bat: ren.run).
QString journalPathFor(const QString &batchPath);

// The progress marker beside a record: a file named after the record
// ("ren.run.at") whose size in bytes is the number of the last line carried
// out, set after each write of entries. The record's entries are bytes, which
// the system may put on the disk long after the renames of later lines; the
// marker's size is a change of its inode, which a journaling file system keeps
// in order with the renames of the lines (on one file system), as it does a
// rename. So after a power cut the marker may lag behind the lines carried
// out by the one that ran in part, never more, where the record may lag by
// many. A marker exists only while its record does (it goes first at the end
// and comes after the record's head).
QString markerPathFor(const QString &batchPath);
// The marker of an earlier version: an empty file named after the record and
// the last line carried out ("ren.run.57"), renamed on after each line. A
// record left with one is carried on as with the other.
QString numberedMarkerPathFor(const QString &batchPath, int line);
// The line that the marker beside the batch's record names; 0 when there is
// none. Lists the batch's folder: called only when a record is there.
int markedLine(const QString &batchPath);
// Removes every marker beside the batch's record, of either kind; false when
// one cannot be removed.
bool removeMarkers(const QString &batchPath, QString *error = nullptr);
// The message of a line that the marker says was carried out while the
// record lost its entry (a power cut): how it went is not known.
QString unrecordedLineMessage(int line);

// The header of a new record for the batch of these bytes and number of lines.
QByteArray journalHead(const QByteArray &batch, int lines);
// The entry for line n (from 1) with its failure messages (none: it succeeded).
QByteArray journalEntry(int line, const QStringList &messages);

// A record as read back.
struct Journal {
    int lines = 0;           // lines in the batch
    int done = 0;            // lines carried out: 1 to done
    int failed = 0;          // of those, lines that failed
    QStringList messages;    // their messages, as the report words them
    qsizetype wholeSize = 0; // bytes of the record up to the end of its last whole entry
};

// The record journal read against the batch of these bytes; nothing when it is
// no record or the record of another batch.
std::optional<Journal> readJournal(const QByteArray &journal, const QByteArray &batch);

// The record as read back, with the lines that the marker says were carried
// out beyond its last entry (see markerPathFor) counted as done and failed,
// each with unrecordedLineMessage. Nothing when the marker names a line
// beyond the batch's last.
std::optional<Journal> withMarker(Journal journal, int marked);

// An unfinished batch in an app folder, as unfinishedBatch() finds it.
struct UnfinishedBatch {
    int done = 0;   // lines carried out, from the first on (line done + 1 may have run, in part or whole)
    int lines = 0;  // lines in the batch; done == lines: every line ran, the report may be missing
    int failed = 0; // lines among the done ones that failed
    // Project folders that the batch's lines name, each as a ProjectDir (the
    // folder right below the app folder, with a trailing "/": "demo/"), in the
    // order of the lines.
    QStringList projects;
    // Folders named by lines that are in no project folder (outside the app
    // folder, or the app folder itself), as the lines write them.
    QStringList otherFolders;
};

// Whether appDir (the app folder, with or without a trailing "/") holds a batch
// that was cut off (killed, or the power lost) before it finished: its ren.run
// is a record of its current ren.bat (read together with its marker). Nothing when there is no record, when
// the record belongs to another batch (ren.bat was replaced since: the record
// is stale) or when ren.bat is gone. Throws StoreError when either file is
// there but cannot be read. Reads both files whole; it does not tell a cut-off
// batch from one that runs at this moment: callers that hold the batch lock
// (LockName) know that none runs. Starting ren.pif (or batchrun on ren.bat)
// again finishes the batch.
std::optional<UnfinishedBatch> unfinishedBatch(const QString &appDir);

} // namespace renbatch
