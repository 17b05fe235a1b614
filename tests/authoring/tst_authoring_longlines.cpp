// A line far longer than the editor's width is held in the editor as several
// blocks, and the file keeps it as one line. Each edit sequence runs through
// the real form and, as the reference, through a bare QPlainTextEdit holding
// the same text in its plain form; the texts must agree after each step, after
// undoing everything and after redoing it, and Save writes exactly the
// reference's bytes. Run on a long line and on the same text broken into short
// lines.
#include "appfolder.h"
#include "driving.h"

#include "platform/appenv.h"
#include "widgets/longlines.h"
#include "common/nodefile.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Words and blanks as an author pastes them, more than three pieces long.
QString longLine()
{
    QString line;
    for (int i = 0; line.size() < 3 * longlines::ChunkChars + 500; ++i)
        line += QStringLiteral("word%1 ").arg(i % 97);
    return line + QStringLiteral("end");
}

const QString First = QStringLiteral("First line");
// The lines after the long one: each one character shorter than there are
// breaks in the long line, so that a file line taken for the block as many
// lines before (a count that slipped by one per break) would show.
QString lastLines()
{
    std::vector<int> soft;
    longlines::split(longLine(), &soft);
    const int width = std::max(1, int(soft.size()) - 1);
    QString out;
    for (char c = 'a'; c <= 'e'; ++c)
        out += QString(width, QLatin1Char(c)) + QLatin1Char('\n');
    return out + QStringLiteral("Last line");
}

// The text of the node in the editor's form ("\n" between lines); ordinary:
// the same characters with a line break in place of a blank every 70 or so.
QString pageText(bool ordinary)
{
    QString line = longLine();
    if (ordinary)
        for (int i = 70; i < line.size(); ++i)
            if (line.at(i) == QLatin1Char(' ')) {
                line[i] = QLatin1Char('\n');
                i += 70;
            }
    return First + QLatin1Char('\n') + line + QLatin1Char('\n') + lastLines();
}

// Text offsets where the long line is cut into blocks.
std::vector<int> cuts()
{
    std::vector<int> soft;
    const QString text = longlines::split(pageText(false), &soft);
    std::vector<int> at;
    int line = 0;
    int offset = 0;
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\n')) {
            ++line;
            if (std::find(soft.begin(), soft.end(), line) != soft.end())
                at.push_back(i - (offset++));
        }
    return at;
}

// Document position of text offset at in an editor that may hold soft
// breaks; at a soft break, after it unless before.
int position(const QPlainTextEdit *e, int at, bool before)
{
    int offset = 0; // text offset of the block's start
    for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next()) {
        const int end = offset + b.length() - 1;
        const bool soft = longlines::joinsPrevious(b.next());
        if (at < end || (at == end && (before || !soft)) || !b.next().isValid())
            return b.position() + (at - offset);
        offset = soft ? end : end + 1;
    }
    return at;
}

// Text offset of document position pos.
int offsetAt(const QPlainTextEdit *e, int pos)
{
    int soft = 0;
    for (QTextBlock b = e->document()->begin().next(); b.isValid() && b.position() <= pos; b = b.next())
        soft += longlines::joinsPrevious(b);
    return pos - soft;
}

// "B1+5" etc.: a cut (B1, B2), the start of the long line (S) or of the last
// line (L), plus or minus a number; a trailing "<" asks for the end of the
// block before a soft break.
int offsetOf(const QString &place, bool *before)
{
    QString s = place;
    *before = s.endsWith(QLatin1Char('<'));
    if (*before)
        s.chop(1);
    static const std::vector<int> at = cuts();
    const QString base = s.left(s.indexOf(QRegularExpression(QStringLiteral("[+-]|$"))));
    int value = 0;
    if (base == QLatin1String("B1"))
        value = at.at(0);
    else if (base == QLatin1String("B2"))
        value = at.at(1);
    else if (base == QLatin1String("S"))
        value = First.size() + 1;
    else if (base == QLatin1String("L"))
        value = pageText(false).size() - lastLines().size();
    else if (base == QLatin1String("E"))
        value = pageText(false).size();
    else
        value = base.toInt();
    const QString rest = s.mid(base.size());
    return value + (rest.isEmpty() ? 0 : rest.toInt());
}

void press(QPlainTextEdit *e, const QString &name)
{
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {"Return", {Qt::Key_Return, Qt::NoModifier}},
        {"ShiftReturn", {Qt::Key_Return, Qt::ShiftModifier}},
        {"Backspace", {Qt::Key_Backspace, Qt::NoModifier}},
        {"Delete", {Qt::Key_Delete, Qt::NoModifier}},
        {"CtrlBackspace", {Qt::Key_Backspace, Qt::ControlModifier}},
        {"CtrlDelete", {Qt::Key_Delete, Qt::ControlModifier}},
        {"Left", {Qt::Key_Left, Qt::NoModifier}},
        {"Right", {Qt::Key_Right, Qt::NoModifier}},
        {"ShiftLeft", {Qt::Key_Left, Qt::ShiftModifier}},
        {"ShiftRight", {Qt::Key_Right, Qt::ShiftModifier}},
    };
    QVERIFY2(keys.contains(name), qPrintable(name));
    QTest::keyClick(e, keys[name].first, keys[name].second);
}

// One step of a sequence, in the editor e; chunked: e is the form's editor.
// Returns what a copy or cut put on the clipboard, if the step made one.
QString apply(QPlainTextEdit *e, const QString &step)
{
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString arg = step.section(QLatin1Char(' '), 1);
    QString copied;
    QTextCursor c = e->textCursor();
    bool before = false;
    if (verb == QLatin1String("at")) {
        c.setPosition(position(e, offsetOf(arg, &before), before));
        e->setTextCursor(c);
    } else if (verb == QLatin1String("sel")) {
        const int from = offsetOf(arg.section(QLatin1Char(' '), 0, 0), &before);
        c.setPosition(position(e, from, before));
        const int to = offsetOf(arg.section(QLatin1Char(' '), 1, 1), &before);
        c.setPosition(position(e, to, before), QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    } else if (verb == QLatin1String("type")) {
        QTest::keyClicks(e, arg);
    } else if (verb == QLatin1String("key")) {
        for (const QString &k : arg.split(QLatin1Char(' ')))
            press(e, k);
    } else if (verb == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(QString(arg).replace(QLatin1String("\\n"), QLatin1String("\n")));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    } else if (verb == QLatin1String("copy") || verb == QLatin1String("cut")) {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(e, verb == QLatin1String("copy") ? Qt::Key_C : Qt::Key_X, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
    } else if (verb == QLatin1String("overwrite")) {
        e->setOverwriteMode(true);
    } else {
        qFatal("unknown step %s", qPrintable(step));
    }
    return copied;
}

QString textOf(const QPlainTextEdit *reference)
{
    return reference->document()
        ->toRawText()
        .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
}

} // namespace

class TestAuthoringLongLines : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::clearEndRequestForTesting(); }

    void editsSaveTheLineWhole_data();
    void editsSaveTheLineWhole();
    void pastedLongLineIsHeldInPieces();
    void menuKeepsTheLine_data();
    void menuKeepsTheLine();
};

void TestAuthoringLongLines::editsSaveTheLineWhole_data()
{
    QTest::addColumn<bool>("ordinary");
    QTest::addColumn<QStringList>("steps");
    const QList<std::pair<const char *, QStringList>> rows = {
        {"typing in a piece", {"at B1+10", "type xyz"}},
        {"typing at a piece's start", {"at B1", "type Q"}},
        {"typing at a piece's end", {"at B1<", "type Q"}},
        {"Enter in a piece", {"at B1+10", "key Return"}},
        {"Enter at a piece's start", {"at B1", "key Return"}},
        {"Enter at a piece's end", {"at B1<", "key Return"}},
        {"Enter twice at a piece's start", {"at B1", "key Return Return", "type T"}},
        {"Shift+Enter in a piece", {"at B1+10", "key ShiftReturn"}},
        {"Backspace across a break", {"at B1", "key Backspace"}},
        {"Backspace twice across a break", {"at B1+1", "key Backspace Backspace Backspace"}},
        {"Backspace of a line break before the line", {"at S", "key Backspace"}},
        {"Delete across a break", {"at B1<", "key Delete"}},
        {"Delete of the line break after the line", {"at L-1", "key Delete"}},
        {"Ctrl+Backspace at a piece's start", {"at B1", "key CtrlBackspace"}},
        {"Ctrl+Delete at a piece's end", {"at B1<", "key CtrlDelete"}},
        {"paste of several lines into a piece", {"at B1+10", "paste one\\ntwo\\nthree"}},
        {"paste at a piece's start", {"at B1", "paste one\\ntwo"}},
        {"paste at a piece's end", {"at B1<", "paste one\\ntwo\\n"}},
        {"paste over a selection across pieces", {"sel B1-5 B2+5", "paste p\\nq"}},
        {"selection across pieces deleted", {"sel B1-5 B2+5", "key Delete"}},
        {"selection from a piece's start deleted", {"sel B1 B2+5", "key Delete"}},
        {"selection from a piece's start to a piece's end", {"sel B1 B2<", "key Delete"}},
        {"selection from a piece's start to the next line", {"sel B2 L", "key Delete"}},
        {"selection from a piece's start into the next line", {"sel B2 L+4", "key Backspace"}},
        {"selection from the line's start into a piece", {"sel S B1+5", "key Delete"}},
        {"selection from the line before into a piece", {"sel 4 B1+5", "key Delete"}},
        {"selection from a piece backwards to the line before", {"sel B1+5 4", "key Delete"}},
        {"whole line selected and deleted", {"sel S L", "key Delete"}},
        {"typing over a selection from a piece's start", {"sel B1 B2+3", "type Z"}},
        {"Enter over a selection across pieces", {"sel B1-5 B2+5", "key Return"}},
        {"overwriting at a piece's end", {"overwrite", "at B1<", "type OO"}},
        {"overwriting at a piece's start", {"overwrite", "at B1", "type OO"}},
        {"cut across pieces, pasted at the line's start", {"sel B1-5 B2+5", "cut", "at S", "paste-clipboard"}},
        {"copy across pieces, pasted at the start", {"sel B1-5 B2+5", "copy", "at 0", "paste-clipboard"}},
        {"Left and Right over a break", {"at B1+1", "key Left Left", "type L", "key Right Right", "type R"}},
        {"Shift+Right over a break, deleted", {"at B1-2", "key ShiftRight ShiftRight ShiftRight ShiftRight", "key Delete"}},
        {"several edits in a row",
         {"at B1", "key Return", "at B2+3", "key Backspace", "sel B1-20 B1+3", "paste a\\nb", "at B2<", "key Delete",
          "type k"}},
    };
    for (const bool ordinary : {false, true})
        for (const auto &[name, steps] : rows)
            QTest::addRow("%s, %s", ordinary ? "short lines" : "long line", name) << ordinary << steps;
}

void TestAuthoringLongLines::editsSaveTheLineWhole()
{
    QFETCH(bool, ordinary);
    QFETCH(QStringList, steps);
    const QString original = pageText(ordinary);
    const QByteArray originalBytes = nodefile::fromEditorText(original);
    AppFolder app;
    app.put("demo/hlp#0h", originalBytes);
    ScriptedDialogs dialogs;
    auto form = app.start();
    TMemo *memo = form->Memo2;
    QCOMPARE(form->editorText(), original);
    // The long line really is held in pieces.
    int joins = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        joins += longlines::joinsPrevious(b);
    QCOMPARE(joins, ordinary ? 0 : int(cuts().size()));
    QVERIFY(cuts().size() >= 3);

    QPlainTextEdit reference;
    reference.setPlainText(original);
    QString clip;
    for (QString step : steps) {
        if (step == QLatin1String("paste-clipboard")) {
            // What the form's editor put there, pasted into both.
            step = QStringLiteral("paste ") + QString(clip).replace(QLatin1String("\n"), QLatin1String("\\n"));
        }
        const QString mine = apply(memo, step);
        if (QTest::currentTestFailed())
            return;
        const QString theirs = apply(&reference, step);
        QCOMPARE(mine, theirs);
        if (!mine.isEmpty())
            clip = mine;
        QVERIFY2(longlines::consistent(memo->document()), qPrintable(step));
        QCOMPARE(form->editorText(), textOf(&reference));
        QCOMPARE(offsetAt(memo, memo->textCursor().position()), reference.textCursor().position());
    }
    const QString edited = textOf(&reference);
    QVERIFY(edited != original);
    drive::click(form->Button5);
    QCOMPARE(app.read("demo/hlp#0h"), nodefile::fromEditorText(edited));

    // Undone step by step, the text is the file's again, and Save writes its bytes.
    for (int i = 0; memo->document()->isUndoAvailable() && i < 100; ++i) {
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(longlines::consistent(memo->document()));
    }
    QCOMPARE(form->editorText(), original);
    drive::click(form->Button5);
    QCOMPARE(app.read("demo/hlp#0h"), originalBytes);

    // Redone, the edited text again.
    for (int i = 0; memo->document()->isRedoAvailable() && i < 100; ++i) {
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(longlines::consistent(memo->document()));
    }
    QCOMPARE(form->editorText(), edited);
    drive::click(form->Button5);
    QCOMPARE(app.read("demo/hlp#0h"), nodefile::fromEditorText(edited));
    QCOMPARE(dialogs.calls().size(), 0);
}

void TestAuthoringLongLines::pastedLongLineIsHeldInPieces()
{
    AppFolder app;
    app.put("demo/hlp#0h", "Before\r\nAfter");
    ScriptedDialogs dialogs;
    auto form = app.start();
    QTextCursor c = form->Memo2->textCursor();
    c.setPosition(3);
    form->Memo2->setTextCursor(c);
    const QString line = longLine();
    QGuiApplication::clipboard()->setText(QStringLiteral("x\r\n") + line + QStringLiteral("\r\ny"));
    form->Memo2->paste();
    QVERIFY(form->Memo2->blockCount() > 6);
    QVERIFY(longlines::consistent(form->Memo2->document()));
    const QString expected = QStringLiteral("Befx\n") + line + QStringLiteral("\nyore\nAfter");
    QCOMPARE(form->editorText(), expected);
    drive::click(form->Button5);
    QCOMPARE(app.read("demo/hlp#0h"), nodefile::fromEditorText(expected));
    // Undone in one step.
    QTest::keyClick(form->Memo2, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->editorText(), QStringLiteral("Before\nAfter"));
    QCOMPARE(form->Memo2->blockCount(), 2);
}

// The context menu's Cut and Delete, from the start of a piece to the next
// line, where Qt alone keeps the wrong block's format.
void TestAuthoringLongLines::menuKeepsTheLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu Delete") << "edit-delete";
    QTest::newRow("menu Cut") << "edit-cut";
}

void TestAuthoringLongLines::menuKeepsTheLine()
{
    QFETCH(QString, how);
    const QString original = pageText(false);
    AppFolder app;
    app.put("demo/hlp#0h", nodefile::fromEditorText(original));
    ScriptedDialogs dialogs;
    auto form = app.start();
    TMemo *memo = form->Memo2;
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    bool before = false;
    const int from = offsetOf(QStringLiteral("B1"), &before);
    const int to = offsetOf(QStringLiteral("L"), &before);
    QTextCursor c = memo->textCursor();
    c.setPosition(position(memo, from, false));
    c.setPosition(position(memo, to, false), QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    QGuiApplication::clipboard()->clear();
    const QPoint point = memo->cursorRect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, memo->viewport()->mapToGlobal(point));
    QApplication::sendEvent(memo->viewport(), &menuEvent);
    QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *action = menu->findChild<QAction *>(how);
    QVERIFY2(action, qPrintable(how));
    action->trigger();
    menu->close();
    QString expected = original;
    expected.remove(from, to - from);
    if (how == QLatin1String("edit-cut"))
        QCOMPARE(QGuiApplication::clipboard()->text(), original.mid(from, to - from));
    QVERIFY(longlines::consistent(memo->document()));
    QCOMPARE(form->editorText(), expected);
    drive::click(form->Button5);
    QCOMPARE(app.read("demo/hlp#0h"), nodefile::fromEditorText(expected));
    // One step back is the file's text again.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->editorText(), original);
}

FENNICK_TEST_MAIN(TestAuthoringLongLines)
#include "tst_authoring_longlines.moc"
