#include "memo.h"

#include "longlines.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {}

void TMemo::setLines(const QString &text)
{
    std::vector<int> soft;
    const QString blocks = longlines::split(text, &soft);
    setPlainText(blocks);
    longlines::markSoftBreaks(document(), soft);
}

QString TMemo::lines() const
{
    return longlines::text(document());
}

void TMemo::edit(QTextCursor c, const std::function<void(QTextCursor &)> &change)
{
    // Whatever the change removes or inserts lies, once it is done, between
    // the start of the selection before it and the cursor after it; the
    // blocks outside are not touched.
    QTextDocument *doc = document();
    const int from = c.selectionStart();
    QTextCursor step(doc);
    step.beginEditBlock();
    change(c);
    longlines::repair(doc, std::min(from, c.position()), std::max(from, c.position()));
    step.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void TMemo::removeSelection()
{
    if (!isReadOnly() && textCursor().hasSelection())
        edit(textCursor(), [](QTextCursor &c) { c.removeSelectedText(); });
}

bool TMemo::editKey(QKeyEvent *e)
{
    QTextCursor c = textCursor();
    const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (e == QKeySequence::Cut) {
        if (c.hasSelection()) {
            copy();
            removeSelection();
        }
    } else if (e == QKeySequence::InsertParagraphSeparator) {
        edit(c, [](QTextCursor &c) {
            c.removeSelectedText();
            c.insertBlock();
        });
    } else if (e == QKeySequence::InsertLineSeparator) {
        edit(c, [](QTextCursor &c) { c.insertText(QString(QChar::LineSeparator)); });
    } else if (e->key() == Qt::Key_Backspace && plain) {
        if (!c.hasSelection() && !c.atBlockStart())
            return false; // inside a block: Qt's own, which keeps a run of them one undoable step
        edit(c, [](QTextCursor &c) {
            if (c.hasSelection())
                c.removeSelectedText();
            else
                c.deletePreviousChar();
        });
    } else if (e == QKeySequence::Delete) {
        if (!c.hasSelection() && !c.atBlockEnd())
            return false;
        edit(c, [](QTextCursor &c) {
            if (c.hasSelection())
                c.removeSelectedText();
            else
                c.deleteChar();
        });
    } else if (e == QKeySequence::DeleteStartOfWord || e == QKeySequence::DeleteEndOfWord) {
        const auto to = e == QKeySequence::DeleteStartOfWord ? QTextCursor::PreviousWord : QTextCursor::NextWord;
        edit(c, [to](QTextCursor &c) {
            if (!c.hasSelection())
                c.movePosition(to, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
    } else if (e == QKeySequence::DeleteEndOfLine) {
        edit(c, [](QTextCursor &c) {
            const QTextBlock b = c.block();
            if (c.position() == b.position() + b.length() - 2)
                c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
            else
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
    } else if (e == QKeySequence::DeleteCompleteLine) {
        edit(c, [](QTextCursor &c) {
            c.movePosition(QTextCursor::StartOfBlock);
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
    } else if (c.hasSelection() && plain && !e->text().isEmpty()
               && (e->text().at(0).isPrint() || e->text().at(0) == QLatin1Char('\t'))) {
        // Typing over a selection.
        const QString text = e->text();
        edit(c, [&text](QTextCursor &c) { c.insertText(text); });
    } else {
        return false;
    }
    e->accept();
    return true;
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Between two blocks of one line the file holds no character: a key that
    // deletes, overwrites or steps over the character before or after the
    // cursor acts on the one beyond that break.
    QTextCursor c = textCursor();
    auto soft = [](const QTextBlock &b) { return longlines::joinsPrevious(b); };
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const auto mode = event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const bool overwriting = overwriteMode() && !event->text().isEmpty() && event->text().at(0).isPrint();
    bool moved = false;
    if (!c.hasSelection() && event->key() == Qt::Key_Backspace) {
        while (c.atBlockStart() && soft(c.block()))
            moved = c.movePosition(QTextCursor::PreviousCharacter);
    } else if (!c.hasSelection() && (event->key() == Qt::Key_Delete || overwriting)) {
        while (c.atBlockEnd() && soft(c.block().next()))
            moved = c.movePosition(QTextCursor::NextCharacter);
    } else if (!ctrl && event->key() == Qt::Key_Left && c.atBlockStart() && soft(c.block())) {
        moved = c.movePosition(QTextCursor::PreviousCharacter, mode);
    } else if (!ctrl && event->key() == Qt::Key_Right && c.atBlockEnd() && soft(c.block().next())) {
        moved = c.movePosition(QTextCursor::NextCharacter, mode);
    }
    if (moved)
        setTextCursor(c);
    if (!editKey(event))
        QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // Committed text replaces the selection: that removal is made here.
    if (!isReadOnly() && !event->commitString().isEmpty())
        removeSelection();
    QPlainTextEdit::inputMethodEvent(event);
}

void TMemo::mousePressEvent(QMouseEvent *event)
{
    const QTextCursor c = textCursor();
    const int at = cursorForPosition(event->position().toPoint()).position();
    m_pressInSelection = event->button() == Qt::LeftButton && c.hasSelection() && at >= c.selectionStart()
        && at <= c.selectionEnd();
    QPlainTextEdit::mousePressEvent(event);
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    // A move after a press on the selection would start a drag of it.
    if (m_pressInSelection && (event->buttons() & Qt::LeftButton))
        return;
    QPlainTextEdit::mouseMoveEvent(event);
}

void TMemo::dropEvent(QDropEvent *event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const QString text = event->mimeData()->text();
    edit(cursorForPosition(event->position().toPoint()),
         [&text](QTextCursor &c) { longlines::insertText(c, text); });
    event->acceptProposedAction();
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    // Cut and Delete remove the selection through edit(), like the keys.
    for (QAction *a : menu->actions()) {
        const QString name = a->objectName();
        if (name != QLatin1String("edit-cut") && name != QLatin1String("edit-delete"))
            continue;
        disconnect(a, &QAction::triggered, nullptr, nullptr);
        const bool cut = name == QLatin1String("edit-cut");
        connect(a, &QAction::triggered, this, [this, cut] {
            if (cut)
                copy();
            removeSelection();
        });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMimeData *TMemo::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(longlines::selectedText(textCursor()));
    return data;
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source->hasText())
        return;
    const QString text = source->text();
    edit(textCursor(), [&text](QTextCursor &c) { longlines::insertText(c, text); });
}
