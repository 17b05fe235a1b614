#pragma once

#include "common/renbatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The command interpreter for the renumbering batch: "del" and "ren" lines on the
// files of one folder, with the usual rules for file-name patterns. A name is a
// sequence of characters: a character beyond U+FFFF is one, and so is a byte that
// is not UTF-8 (see platform::decodeNativeName).
namespace batch {

// True when name matches pattern without regard to case: "*" any run of
// characters (empty too), "?" exactly one character, anything else itself.
// Letter case is folded only where both characters are letters.
bool matches(const QString &pattern, const QString &name);

// The new name that ren gives name under mask, character by character: a
// literal mask character replaces the character at its place (or is appended
// past the end of name), "?" keeps it, a final "*" keeps the rest. Nothing
// when the mask holds "*" anywhere but at its end, or gives no usable name.
std::optional<QString> applyMask(const QString &name, const QString &mask);

// The line rules are the batch file's own (see renbatch).
using renbatch::batchLines;
using renbatch::splitWords;

// Runs one line. A line holding a NUL, or a path holding a control character,
// fails without being run. Appends one message per failure to *errors and returns false
// when anything failed. A pattern that matches nothing is no failure: an item
// whose node was never written has no files.
bool runLine(const QString &line, QStringList *errors);

// Runs the lines of one batch one at a time, in order. Each folder is listed
// once, by the first line that reaches it, and the lines keep that listing up
// to date: a file that someone else adds later is not matched, and a rename
// never replaces it.
class Runner {
public:
    Runner();
    ~Runner();
    // Asked before a file gets newName; false keeps the file where it is and
    // ends the line there, failed.
    using BeforeRename = std::function<bool(const QString &newName)>;

    // Runs line number n (from 1); appends its messages, "line n: ...", to
    // *errors. False when the line failed.
    bool run(const QString &line, int n, QStringList *errors, const BeforeRename &beforeRename = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs every line in order, going on after a failed one; an empty line is
// skipped. Messages name the line by its number from 1. Returns the number of
// failed lines.
int runLines(const QStringList &lines, QStringList *errors);

// True when name matches pattern letter for letter ("*" and "?" as in matches).
bool matchesExactly(const QString &pattern, const QString &name);

// Runs a batch file, without a progress record. Returns the number of failed
// lines, or -1 (with a message) when the file cannot be read; *lineCount gets
// the number of lines.
int runFile(const QString &path, QStringList *errors, int *lineCount = nullptr);

// How runRecorded() ended.
struct RecordedRun {
    enum class End {
        Finished, // every line carried out, the report written, the record removed
        NotRead,  // the batch could not be read: no line ran, the report says so
        Stopped,  // the record could not be kept, or the report not written (see problem):
                  // the run ended there, leaving the record of what ran
        Cut,      // ended after stopAfter lines, as a kill would: nothing more written
    };
    End end = End::NotRead;
    renbatch::Report report; // the whole batch's: lines that an earlier, cut run carried out included
    QStringList messages;    // the failures of this run's lines alone
    int resumedAfter = 0;    // lines that an earlier run had carried out (0: this run started it)
    QString problem;         // why a run stopped, or why the report could not be written
};

// Runs the batch file at batchPath with its progress record (see
// renbatch::journalPathFor) and marker (renbatch::markerPathFor): a record of
// this very batch left by a run that was cut off makes this run carry on after
// the last line that the record or the marker names; any other record is
// replaced, and its marker removed first. A line's entry waits until a later
// line fails, or is about to give a name that a waiting line looks for (such
// a line would meet it when it ran again), or until the last line: then the
// waiting entries are added in one write, and the marker moves on to the last
// of them. A line that ran without failing comes to the same end when it runs
// again. At the end the record is synced, the report written to reportPath
// (none when empty), the marker and then the record removed, in this order.
// An entry or a marker that cannot be written stops the run at once.
// stopAfter > 0 (a test's kill) ends the run after that many lines, the
// waiting entries lost.
RecordedRun runRecorded(const QString &batchPath, const QString &reportPath, int stopAfter = 0);

} // namespace batch
