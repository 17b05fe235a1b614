#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The command interpreter for the renumbering batch: "del" and "ren" lines on the
// files of one folder, with the usual rules for file-name patterns.
namespace batch {

// True when name matches pattern without regard to case: "*" any run of
// characters (empty too), "?" exactly one character, anything else itself.
bool matches(const QString &pattern, const QString &name);

// The new name that ren gives name under mask, position by position: a literal
// mask character replaces the character at its place (or is appended past the
// end of name), "?" keeps it, a final "*" keeps the rest. Nothing when the mask
// holds "*" anywhere but at its end, or gives no usable name.
std::optional<QString> applyMask(const QString &name, const QString &mask);

// The words of a line: runs of characters up to a blank; double quotes group
// blanks into a word and are removed.
QStringList splitWords(const QString &line);

// Runs one line. A line holding a NUL, or a path holding a control character,
// fails without being run. Appends one message per failure to *errors and returns false
// when anything failed. A pattern that matches nothing is no failure: an item
// whose node was never written has no files.
bool runLine(const QString &line, QStringList *errors);

// Runs every line in order, going on after a failed one; an empty line is
// skipped. Messages name the line by its number from 1. Returns the number of
// failed lines. Each folder is listed once, by the first line that reaches it,
// and the lines keep that listing up to date: a file that someone else adds
// later is not matched, and a rename never replaces it.
int runLines(const QStringList &lines, QStringList *errors);

// True when name matches pattern letter for letter ("*" and "?" as in matches).
bool matchesExactly(const QString &pattern, const QString &name);

// The lines of a batch file's bytes: UTF-8 (bytes of file names that are not
// UTF-8 carried as they are, see platform::decodeNativeName), split at CR LF, lone
// CR and lone LF. A NUL is kept: the line that holds it fails.
QStringList batchLines(const QByteArray &bytes);

// Runs a batch file. Returns the number of failed lines, or -1 (with a
// message) when the file cannot be read; *lineCount gets the number of lines.
int runFile(const QString &path, QStringList *errors, int *lineCount = nullptr);

} // namespace batch
