#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <QStringView>

#include <functional>

class NodeBytes;
class QMenu;

// The editor of a node's text. It keeps the text to what a node file holds: a
// character the code page lacks, typed or pasted, becomes "?" in the same undo
// step. A run without a blank longer than LongestWord is wrapped anywhere, and
// a node that cannot be edited is shown locked, read-only, with the reason.
//
// A line far longer than a screen is held as several blocks (see
// longlines.h), so that a key press in it lays out one piece, not the whole
// line; whatever leaves the editor (its text, a copy) has the line whole again.
//
// Every edit that may remove or add a break between blocks is made here,
// through edit(), not by Qt's own handling: Qt keeps the wrong block's format
// when it deletes from the start of a block, and its undo would take that
// deletion and the repair as two steps. For the same reason selected text
// cannot be dragged out of the editor (Qt removes it after the drag); it can
// be cut and pasted, and text from elsewhere can be dropped in. Code that
// edits the document itself (not through the keys, the menu or a paste) must
// do likewise: the change and longlines::repair in one edit block.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // A longer run without a blank is wrapped anywhere, not at a word's end:
    // looking for a word's end in such a run costs each visual line a search
    // to the run's end, which grows with the square of its length.
    static constexpr int LongestWord = 4096;

    // What one pass over a text finds: the length of its longest line, and
    // whether it holds a run of more than LongestWord characters without a
    // blank or a break.
    struct TextShape {
        qsizetype longestLine = 0;
        bool longRun = false;
    };
    static TextShape shapeOf(QStringView text);

    explicit TMemo(QWidget *parent = nullptr);

    // Shows text ("\n" between lines, only characters the code page holds)
    // editable, with the wrap it needs. Text equal to the one shown is no
    // change: nothing is signalled.
    void setNodeText(const QString &text);
    // The same for the text of a node file: lines are its editor lines
    // (nodefile::editorLines), text their decoding and shape text's, so that
    // a loaded node is scanned once. Save writes the lines that stay unchanged
    // from lines' own bytes.
    void setNodeText(const QString &text, QByteArray lines, const TextShape &shape);

    // Shows, in place of the node's text, why the node is not edited here;
    // read-only until the next setNodeText. The message is no change.
    void lock(const QString &reason);
    bool isLocked() const { return m_locked; }

    // The node file's bytes for the text as it stands, for Save.
    const NodeBytes &nodeBytes() const { return *m_nodeBytes; }

    // Replaces the text as it is (undo history cleared), neither checked nor
    // rewrapped; "\n" between lines.
    void setLines(const QString &text);
    // The text as stored: "\n" at every line break.
    QString lines() const;

signals:
    // The text changed: typed, pasted, deleted, undone, or set to another
    // text; once per change, after the check. Never while locked.
    void changed();
    // The context menu is about to show: the owner may add its own entries.
    void menuRequested(QMenu *menu);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Runs change on c (a cursor of this editor) as one undoable step,
    // together with putting right the joins of the blocks it touched, then
    // makes c the editor's cursor.
    void edit(QTextCursor c, const std::function<void(QTextCursor &)> &change);
    // Removes the selection, as Cut and Delete do.
    void removeSelection();
    // Handles a key that may remove or add a break; false when it is none.
    bool editKey(QKeyEvent *event);

    // Shows text with the wrap that longRun calls for, unless it is shown already.
    void showText(const QString &text, bool longRun);
    void chooseWrap(bool longRun);
    // Records a change of the text, for check() to look at.
    void noteChange(int position, int removed, int added);
    // Brings the changed range to what a node file holds, and the wrap to the
    // runs around it.
    void check();

    bool m_pressInSelection = false;
    bool m_locked = false;
    bool m_checking = false;
    // Text that the program sets is not checked (see setLines).
    bool m_setting = false;
    // Range changed since the last check, -1 when none.
    int m_changedFrom = -1;
    int m_changedTo = -1;
    NodeBytes *m_nodeBytes;
};
