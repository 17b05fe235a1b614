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

// Runs one line. Appends one message per failure to *errors and returns false
// when anything failed. A pattern that matches nothing is no failure: an item
// whose node was never written has no files.
bool runLine(const QString &line, QStringList *errors);

// Runs every line in order, going on after a failed one; an empty line is
// skipped. Messages name the line by its number from 1. Returns the number of
// failed lines. Each folder is listed once, by the first line that reaches it,
// and the lines keep that listing up to date: a file that someone else adds
// later is not matched, and a rename never replaces it.
int runLines(const QStringList &lines, QStringList *errors);

// Runs a batch file (Windows-1252, any line breaks). Returns the number of failed
// lines, or -1 (with a message) when the file cannot be read.
int runFile(const QString &path, QStringList *errors);

} // namespace batch
