#pragma once

// A line far longer than a screen is shown as several blocks of the editor's
// document, because the editor lays out a whole block again at every change:
// one block of a million characters costs a million at every key press.
// The file keeps such a line as one line: each break between two blocks of
// one line carries an id, stored in the block before it (JoinsNext) and in the
// block after it (JoinsPrevious). A break without an id on both sides, or with
// different ids, is a line break. Everything that takes text out of the
// document joins the blocks of a line again.
//
// Edits in the document may copy or lose block formats: a new block copies its
// neighbour's, which the ids tell apart; deleting from the start of a block
// keeps the format of the last block deleted into, which they do not. So
// repair() puts the ids right after each change, trusting the blocks next to
// the changed range, which the change did not touch.

#include <QString>
#include <QTextBlock>

#include <vector>

class QTextCursor;
class QTextDocument;

namespace longlines {

// Lines longer than this are split into blocks of at most this many characters.
constexpr int ChunkChars = 1024;

// The text with a "\n" added where a line longer than ChunkChars is cut, after
// a blank near the end of each piece where there is one. softBreaks receives,
// in order, the number (0-based) of each line of the result that continues the
// one before it.
QString split(const QString &text, std::vector<int> *softBreaks);

// Marks the blocks numbered in softBreaks (from split) as continuing the block
// before them. Not undoable; meant right after the document's text was set.
void markSoftBreaks(QTextDocument *doc, const std::vector<int> &softBreaks);

// Inserts text at the cursor (replacing its selection) in one undoable step,
// a long line as several blocks like split() does.
void insertText(QTextCursor &cursor, const QString &text);

// True for a character that ends a line: "\n", or the paragraph or line
// separator that a document's raw text or a selection holds there.
bool isBreak(QChar c);

// True when block continues the line of the block before it.
bool joinsPrevious(const QTextBlock &block);

// The document's text as stored: "\n" at every line break (paragraph or line
// separator), nothing between the blocks of one line.
QString text(const QTextDocument *doc);
// The same for the cursor's selection.
QString selectedText(const QTextCursor &cursor);

// Length of text(doc), without copying it.
qsizetype length(const QTextDocument *doc);

// Puts the ids of the breaks from the block holding position from to the block
// holding position to right again after a change there. Every change the
// author makes is to be followed by it, in the same edit block, so that undo
// takes both together; blocks before and after the range must be untouched by
// the change. Returns whether anything was changed.
bool repair(QTextDocument *doc, int from, int to);

// True when every break's ids agree on both sides (for tests).
bool consistent(const QTextDocument *doc);

} // namespace longlines
