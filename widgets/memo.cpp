#include "widgets/memo.h"

#include "common/codec.h"
#include "widgets/longlines.h"
#include "widgets/nodebytes.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Where text holds characters that a node file's code page lacks: position and
// length, a surrogate pair being one character.
QList<QPair<int, int>> foreignCharacters(QStringView text)
{
    QList<QPair<int, int>> found;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (longlines::isBreak(ch) || cp1252::canEncode(ch))
            continue;
        const bool pair = ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        found.append({i, pair ? 2 : 1});
        if (pair)
            ++i;
    }
    return found;
}

// The position count characters of the text before position, or where its
// line starts if that is nearer: no run goes past a line break. The breaks
// between the blocks of one line are no characters of the text.
int reachBack(const QTextDocument *doc, int position, int count)
{
    QTextBlock b = doc->findBlock(position);
    for (int at = position;;) {
        if (at - b.position() >= count)
            return at - count;
        count -= at - b.position();
        if (!longlines::joinsPrevious(b))
            return b.position();
        b = b.previous();
        at = b.position() + b.length() - 1;
    }
}

// The same after position.
int reachAhead(const QTextDocument *doc, int position, int count)
{
    QTextBlock b = doc->findBlock(position);
    for (int at = position;;) {
        const int end = b.position() + b.length() - 1;
        if (end - at >= count)
            return at + count;
        count -= end - at;
        b = b.next();
        if (!b.isValid() || !longlines::joinsPrevious(b))
            return end;
        at = b.position();
    }
}

} // namespace

TMemo::TextShape TMemo::shapeOf(QStringView text)
{
    TextShape shape;
    qsizetype line = 0;
    int run = 0;
    for (const QChar c : text) {
        if (longlines::isBreak(c)) {
            shape.longestLine = std::max(shape.longestLine, line);
            line = 0;
            run = 0;
            continue;
        }
        ++line;
        if (c.isSpace())
            run = 0;
        else if (++run > LongestWord)
            shape.longRun = true;
    }
    shape.longestLine = std::max(shape.longestLine, line);
    return shape;
}

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent), m_nodeBytes(new NodeBytes(document(), this))
{
    // The blocks of one long line are written as one line.
    m_nodeBytes->setContinuesLine(&longlines::joinsPrevious, true);
    // A keyboard user leaves the editor with Tab, as any other control.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (!m_checking && !m_setting)
            noteChange(position, removed, added);
    });
    // Typed and pasted text is brought to what a node file can hold before it
    // counts as a change.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_checking)
            return;
        check();
        if (!m_locked)
            emit changed();
    });
}

void TMemo::setNodeText(const QString &text)
{
    m_locked = false;
    setReadOnly(false);
    showText(text, shapeOf(text).longRun);
}

void TMemo::setNodeText(const QString &text, QByteArray lines, const TextShape &shape)
{
    m_locked = false;
    setReadOnly(false);
    showText(text, shape.longRun);
    m_nodeBytes->adopt(std::move(lines));
}

void TMemo::lock(const QString &reason)
{
    m_locked = true;
    setReadOnly(true);
    const QString message = QStringLiteral("This node is too large to be edited here.\n\n") + reason +
                            QStringLiteral("\n\nIt is shown read-only and its file is left as it is.");
    showText(message, shapeOf(message).longRun);
}

void TMemo::showText(const QString &text, bool longRun)
{
    // The length is compared first: copying a large text out only to find it
    // differs cost as much as the load.
    if (longlines::length(document()) == text.size() && text == lines())
        return;
    chooseWrap(longRun);
    setLines(text);
}

void TMemo::chooseWrap(bool longRun)
{
    const auto mode = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

void TMemo::setLines(const QString &text)
{
    std::vector<int> soft;
    const QString blocks = longlines::split(text, &soft);
    m_setting = true;
    setPlainText(blocks);
    longlines::markSoftBreaks(document(), soft);
    m_setting = false;
}

QString TMemo::lines() const
{
    return longlines::text(document());
}

void TMemo::noteChange(int position, int removed, int added)
{
    if (m_changedFrom < 0) {
        m_changedFrom = position;
        m_changedTo = position + added;
        return;
    }
    // The range noted before moves with the text behind the change.
    if (m_changedTo > position)
        m_changedTo = std::max(position, m_changedTo + added - removed);
    m_changedFrom = std::min(m_changedFrom, position);
    m_changedTo = std::max(m_changedTo, position + added);
}

void TMemo::check()
{
    if (m_changedFrom < 0)
        return;
    // Only the changed range is looked at: the rest was checked when it came
    // in, and a key press must not cost a scan of the whole node. One
    // character more on each side catches a surrogate pair cut by the change.
    QTextDocument *doc = document();
    const int end = doc->characterCount() - 1;
    const int from = std::clamp(m_changedFrom - 1, 0, end);
    const int to = std::clamp(m_changedTo + 1, from, end);
    m_changedFrom = m_changedTo = -1;
    QTextCursor range(doc);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    const QString raw = range.selectedText();
    // A change may join or lengthen a run without a blank; what lies within
    // LongestWord of it tells.
    if (wordWrapMode() != QTextOption::WrapAnywhere) {
        QTextCursor around(doc);
        around.setPosition(reachBack(doc, from, LongestWord));
        around.setPosition(reachAhead(doc, to, LongestWord), QTextCursor::KeepAnchor);
        // As the file holds it: the blocks of one long line joined.
        if (shapeOf(longlines::selectedText(around)).longRun)
            setWordWrapMode(QTextOption::WrapAnywhere);
    }
    const QList<QPair<int, int>> bad = foreignCharacters(raw); // in raw: position, length
    if (bad.isEmpty())
        return;
    m_checking = true;
    const QTextCursor keep = textCursor();
    QTextCursor c(doc);
    // Part of the change's own undo step: undone alone, it would bring the
    // character back, only to be replaced again.
    c.joinPreviousEditBlock();
    // From the end, so that earlier positions stay valid. Each lies within
    // one block: no break between blocks is touched.
    for (auto it = bad.crbegin(); it != bad.crend(); ++it) {
        c.setPosition(from + it->first);
        c.setPosition(from + it->first + it->second, QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral("?"));
    }
    c.endEditBlock();
    setTextCursor(keep);
    m_checking = false;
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
    // Tab moves the focus on (tabChangesFocus); Ctrl+Tab is how a tab
    // character is typed.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        QTextCursor c = textCursor();
        c.insertText(QStringLiteral("\t"));
        setTextCursor(c);
        ensureCursorVisible();
        event->accept();
        return;
    }
    // Typed text is made storable before Qt inserts it: Qt's typing is no edit
    // block that check() could join its replacement to, and an undo of the
    // replacement alone would bring the character back to be replaced again.
    if (const auto foreign = foreignCharacters(event->text()); !foreign.isEmpty()) {
        QString text = event->text();
        for (auto it = foreign.crbegin(); it != foreign.crend(); ++it)
            text.replace(it->first, it->second, QStringLiteral("?"));
        QKeyEvent storable(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                           event->nativeVirtualKey(), event->nativeModifiers(), text, event->isAutoRepeat(),
                           quint16(event->count()));
        keyPressEvent(&storable);
        event->setAccepted(storable.isAccepted());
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
    // Qt's own would let committed text into a read-only editor.
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    // Committed text replaces the selection: that removal is made here.
    if (!event->commitString().isEmpty())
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
    emit menuRequested(menu);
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
