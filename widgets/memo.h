#pragma once

#include <QPlainTextEdit>

#include <functional>

// The editor of a node's text. A line far longer than a screen is held as
// several blocks (see longlines.h), so that a key press in it lays out one
// piece, not the whole line; whatever leaves the editor (its text, a copy) has
// the line whole again.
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
    explicit TMemo(QWidget *parent = nullptr);

    // Replaces the text (undo history cleared); "\n" between lines.
    void setLines(const QString &text);
    // The text as stored: "\n" at every line break.
    QString lines() const;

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

    bool m_pressInSelection = false;
};
