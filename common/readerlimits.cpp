/*
 * Decides whether a node file is within what the viewer shows, and words the reason when it is
 * not. The size is judged first, then the number of lines, then the longest line; the first limit
 * exceeded gives the message. Bytes held whole are counted by countLines, while a Judge takes them
 * in pieces and carries the open line and a trailing CR from one add to the next. Both ways end in
 * tooLarge or shapeRefusal, so the wording is the same.
 */
#include "common/readerlimits.h"

#include "common/nodefile.h"
#include "common/nodekey.h"

#include <algorithm>
#include <cstring>

namespace readerlimits {
namespace {

QString shapeRefusal(Kind kind, const LineCount &count, const QString &file)
{
    if (kind == Kind::Index) {
        if (count.lines > MaxTitles)
            return QStringLiteral("The file %1 holds %2 titles; the viewer shows lists of up to %3 titles.")
                .arg(file, QString::number(count.lines), QString::number(MaxTitles));
        if (count.longest > MaxTitleChars)
            return QStringLiteral("The file %1 holds a title of %2 characters; the viewer shows titles of up to %3.")
                .arg(file, QString::number(count.longest), QString::number(MaxTitleChars));
        return QString();
    }
    if (count.lines > MaxPageLines)
        return QStringLiteral("The file %1 holds %2 lines; the viewer shows topics of up to %3 lines.")
            .arg(file, QString::number(count.lines), QString::number(MaxPageLines));
    if (count.longest > MaxLineChars)
        return QStringLiteral("The file %1 holds a line of %2 characters; the viewer shows lines of up to %3.")
            .arg(file, QString::number(count.longest), QString::number(MaxLineChars));
    return QString();
}

} // namespace

Kind kindOf(const QString &suffix)
{
    return suffix == nodekey::IndexSuffix ? Kind::Index : Kind::Page;
}

qint64 maxBytes(Kind kind)
{
    return kind == Kind::Index ? MaxIndexBytes : MaxPageBytes;
}

qint64 alwaysShownBytes(Kind kind)
{
    // The smallest limit decides: 1024 bytes for an index, from MaxTitleChars, and 50000 for a
    // page, from MaxPageLines.
    if (kind == Kind::Index)
        return std::min({MaxIndexBytes, qint64(MaxTitles), qint64(MaxTitleChars)});
    return std::min({MaxPageBytes, qint64(MaxPageLines), qint64(MaxLineChars)});
}

LineCount countLines(const QByteArray &bytes)
{
    LineCount count;
    nodefile::forEachLine(bytes, [&count](const char *, qsizetype size, bool) {
        ++count.lines;
        count.longest = std::max(count.longest, size);
    });
    return count;
}

QString tooLarge(Kind kind, qint64 size, const QString &file)
{
    return QStringLiteral("The file %1 holds %2 bytes; the viewer shows topics of up to %3 bytes.")
        .arg(file, QString::number(size), QString::number(maxBytes(kind)));
}

void Judge::add(const char *data, qsizetype size)
{
    const qint64 before = m_size;
    // Grows even after a NUL has ended the text, since the size limit is on the whole file.
    m_size += size;
    // Beyond the size the verdict is the size's; the lines need no count.
    if (m_ended || before >= maxBytes(m_kind) || size <= 0)
        return;
    // A few bytes (a break, say) are looked at one by one.
    if (size <= 32) {
        addBytes(data, data + size);
        return;
    }
    // Longer pieces have their breaks found with memchr: most of a page is
    // text between them, and Save judges every byte before it writes.
    const char *end = data + size;
    if (const void *nul = std::memchr(data, '\0', size_t(size))) {
        end = static_cast<const char *>(nul);
        // Later pieces then add to the size alone; the text before the NUL is still counted below.
        m_ended = true;
    }
    // Gives end rather than null when the byte is absent, so that the two places can be compared
    // with std::min.
    auto next = [end](const char *from, char c) {
        const void *at = std::memchr(from, c, size_t(end - from));
        return at ? static_cast<const char *>(at) : end;
    };
    const char *cr = next(data, '\r');
    const char *lf = next(data, '\n');
    for (const char *p = data; p < end;) {
        // The nearer break of the two. Only the kind just passed is searched for again, so a long
        // page with no CR is not scanned to its end at every LF.
        const char *brk = std::min(cr, lf);
        if (brk > p) {
            // Text after a CR makes a later LF a break of its own.
            m_afterCr = false;
            m_lineLength += brk - p;
            p = brk;
            // No break is left: the length stays in m_lineLength for the next piece or for
            // refusal().
            if (p == end)
                break;
        }
        const char c = *p++;
        if (c == '\r')
            cr = next(p, '\r');
        else
            lf = next(p, '\n');
        if (c == '\n' && m_afterCr) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        ++m_count.lines;
        m_count.longest = std::max(m_count.longest, m_lineLength);
        m_lineLength = 0;
    }
}

void Judge::addBytes(const char *data, const char *end)
{
    for (const char *p = data; p < end; ++p) {
        const char c = *p;
        if (c == '\0') {
            m_ended = true;
            return;
        }
        // The CR has already ended this line. With "ab\r" and then "\ncd", the first call counts a
        // line of 2, and the second skips the LF and leaves 2 characters open.
        if (c == '\n' && m_afterCr) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            ++m_count.lines;
            m_count.longest = std::max(m_count.longest, m_lineLength);
            m_lineLength = 0;
        } else {
            ++m_lineLength;
        }
    }
}

QString Judge::refusal(const QString &file) const
{
    if (m_size > maxBytes(m_kind))
        return tooLarge(m_kind, m_size, file);
    // Works on a copy, because the open line may still grow with a later add.
    LineCount count = m_count;
    // The last line, without a break after it.
    if (m_lineLength > 0) {
        ++count.lines;
        count.longest = std::max(count.longest, m_lineLength);
    }
    return shapeRefusal(m_kind, count, file);
}

QString refusal(Kind kind, const QByteArray &bytes, const QString &file)
{
    if (bytes.size() > maxBytes(kind))
        return tooLarge(kind, bytes.size(), file);
    return shapeRefusal(kind, countLines(bytes), file);
}

} // namespace readerlimits
