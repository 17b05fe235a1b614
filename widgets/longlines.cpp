#include "widgets/longlines.h"

#include <QTextCursor>
#include <QTextDocument>

namespace longlines {

namespace {

// Ids of the breaks before and after a block, kept in its block format.
constexpr int JoinsPrevious = QTextFormat::UserProperty + 0x4c0;
constexpr int JoinsNext = JoinsPrevious + 1;

// Every break gets an id of its own, never used again in this process, so that
// a block format copied to a new block never makes a new break look joined.
int newId()
{
    static int last = 0;
    return ++last;
}

int previousId(const QTextBlock &b)
{
    return b.blockFormat().intProperty(JoinsPrevious);
}

int nextId(const QTextBlock &b)
{
    return b.blockFormat().intProperty(JoinsNext);
}

void setIds(QTextCursor &c, const QTextBlock &b, int previous, int next)
{
    QTextBlockFormat f = b.blockFormat();
    if (f.intProperty(JoinsPrevious) == previous && f.intProperty(JoinsNext) == next)
        return;
    if (previous)
        f.setProperty(JoinsPrevious, previous);
    else
        f.clearProperty(JoinsPrevious);
    if (next)
        f.setProperty(JoinsNext, next);
    else
        f.clearProperty(JoinsNext);
    c.setPosition(b.position());
    c.setBlockFormat(f);
}

// Joins the blocks numbered in blocks to the ones before them.
void join(QTextDocument *doc, const std::vector<int> &blocks)
{
    QTextCursor c(doc);
    for (const int n : blocks) {
        const QTextBlock after = doc->findBlockByNumber(n);
        const QTextBlock before = after.previous();
        if (!before.isValid())
            continue;
        const int id = newId();
        setIds(c, before, previousId(before), id);
        setIds(c, after, id, nextId(after));
    }
}

// Positions (in the document) of the breaks between blocks of one line, from
// the block holding from up to position to.
std::vector<int> softBreaks(const QTextDocument *doc, int from, int to)
{
    std::vector<int> at;
    QTextBlock b = doc->findBlock(from);
    if (!b.isValid())
        return at;
    for (b = b.next(); b.isValid() && b.position() <= to; b = b.next())
        if (joinsPrevious(b) && b.position() - 1 >= from)
            at.push_back(b.position() - 1);
    return at;
}

// text without the characters at the positions skip (ascending, offset by
// base), every break made "\n".
QString joined(QString text, const std::vector<int> &skip, int base)
{
    QChar *d = text.data();
    const qsizetype n = text.size();
    qsizetype w = 0;
    size_t k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (k < skip.size() && skip[k] - base == i) {
            ++k;
            continue;
        }
        d[w++] = isBreak(d[i]) ? QChar(QLatin1Char('\n')) : d[i];
    }
    text.truncate(w);
    return text;
}

} // namespace

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

QString split(const QString &text, std::vector<int> *softBreaks)
{
    softBreaks->clear();
    const qsizetype n = text.size();
    QString out;
    int line = 0;
    qsizetype start = 0;
    qsizetype copied = 0; // text before this is in out
    while (start <= n) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        for (qsizetype pos = start; end - pos > ChunkChars;) {
            if (out.isEmpty())
                out.reserve(n + n / (ChunkChars / 2) + 1);
            qsizetype cut = pos + ChunkChars;
            // After a blank in the second half of the piece, so that the
            // break falls where word wrap would put one.
            for (qsizetype i = cut; i > pos + ChunkChars / 2; --i)
                if (text.at(i - 1).isSpace()) {
                    cut = i;
                    break;
                }
            if (cut == pos + ChunkChars && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
                --cut;
            out.append(QStringView(text).mid(copied, cut - copied));
            out.append(QLatin1Char('\n'));
            copied = cut;
            softBreaks->push_back(++line);
            pos = cut;
        }
        ++line;
        start = end + 1;
    }
    if (softBreaks->empty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

void markSoftBreaks(QTextDocument *doc, const std::vector<int> &softBreaks)
{
    if (softBreaks.empty())
        return;
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    join(doc, softBreaks);
    c.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

void insertText(QTextCursor &cursor, const QString &text)
{
    // Breaks as a node file's text has them: CR LF, lone CR and U+2029 each one "\n".
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    std::vector<int> soft;
    const QString lines = split(plain, &soft);

    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    std::vector<int> joins; // block numbers in the document
    size_t k = 0;
    int line = 0;
    for (qsizetype start = 0; start <= lines.size(); ++line) {
        qsizetype end = lines.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = lines.size();
        if (line > 0) {
            cursor.insertBlock();
            if (k < soft.size() && soft[k] == line) {
                joins.push_back(cursor.blockNumber());
                ++k;
            }
        }
        if (end > start)
            cursor.insertText(lines.mid(start, end - start));
        start = end + 1;
    }
    join(cursor.document(), joins);
    cursor.endEditBlock();
}

bool joinsPrevious(const QTextBlock &block)
{
    const int id = previousId(block);
    return id != 0 && block.previous().isValid() && nextId(block.previous()) == id;
}

QString text(const QTextDocument *doc)
{
    return joined(doc->toRawText(), softBreaks(doc, 0, doc->characterCount()), 0);
}

QString selectedText(const QTextCursor &cursor)
{
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    return joined(cursor.selectedText(), softBreaks(cursor.document(), from, to), from);
}

qsizetype length(const QTextDocument *doc)
{
    return doc->characterCount() - 1 - qsizetype(softBreaks(doc, 0, doc->characterCount()).size());
}

bool repair(QTextDocument *doc, int from, int to)
{
    QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(to);
    if (!first.isValid())
        first = doc->lastBlock();
    if (!last.isValid())
        last = doc->lastBlock();
    const QTextBlock before = first.previous();
    const QTextBlock after = last.next();

    // The blocks outside the range were not touched: their side of the breaks
    // at the range's ends is right. Inside, a break is a join only when both
    // sides carry the same id.
    struct Ids {
        QTextBlock block;
        int previous, next;
    };
    std::vector<Ids> wrong;
    int previous = before.isValid() ? nextId(before) : 0;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        int next = 0;
        if (b == last) {
            next = after.isValid() ? previousId(after) : 0;
        } else {
            const int mine = nextId(b);
            next = mine != 0 && mine == previousId(b.next()) ? mine : 0;
        }
        if (previousId(b) != previous || nextId(b) != next)
            wrong.push_back({b, previous, next});
        previous = next;
        if (b == last)
            break;
    }
    if (wrong.empty())
        return false;
    QTextCursor c(doc);
    c.beginEditBlock();
    for (const Ids &w : wrong)
        setIds(c, w.block, w.previous, w.next);
    c.endEditBlock();
    return true;
}

bool consistent(const QTextDocument *doc)
{
    if (previousId(doc->begin()) != 0 || nextId(doc->lastBlock()) != 0)
        return false;
    for (QTextBlock b = doc->begin().next(); b.isValid(); b = b.next())
        if (nextId(b.previous()) != previousId(b))
            return false;
    return true;
}

} // namespace longlines
