#pragma once

#include <QByteArray>
#include <QString>

// What a reader can be shown. The viewer refuses a node file beyond these
// limits, saying why in place of its titles or text; Find, helptool and
// fennick's Save judge by the same rule, so that none of them passes a node
// that no reader can open. Reading a node file for a reader is helpreader's.
namespace readerlimits {

// Help pages are small, and a text control holding one huge unbroken line
// would freeze the window while laying it out. An index is shown a line per
// row, so it may be larger: 8 MiB holds some 400,000 titles of 20 bytes.
constexpr qint64 MaxPageBytes = 1024 * 1024;
constexpr qint64 MaxIndexBytes = 8 * 1024 * 1024;
// Bytes alone do not bound the work: a megabyte of line breaks is half a
// million lines, and one very long title or line is laid out whole. So lines
// and their length are limited too, and what is below all limits shows in a
// moment.
constexpr qsizetype MaxTitles = 500000;
constexpr qsizetype MaxTitleChars = 1024;
constexpr qsizetype MaxPageLines = 50000;
constexpr qsizetype MaxLineChars = 64 * 1024;

enum class Kind { Index, Page };

// An index for nodekey::IndexSuffix, a page for any other suffix.
Kind kindOf(const QString &suffix);

qint64 maxBytes(Kind kind);

// A node file of at most this many bytes is shown whatever its lines hold: it
// cannot hold more lines, or a longer line, than bytes. A writer that knows no
// more than a bound of its bytes need not form them to judge.
qint64 alwaysShownBytes(Kind kind);

// The lines of a node file (nodefile::forEachLine) and the longest of them,
// counted on the bytes before anything is built from them.
struct LineCount {
    qsizetype lines = 0;
    qsizetype longest = 0;
};
LineCount countLines(const QByteArray &bytes);

// The same verdict as refusal(), on bytes handed over in pieces (a writer's
// output) without keeping them: lines are counted by nodefile::forEachLine's
// rule across the pieces, and only up to maxBytes, beyond which the size
// alone refuses.
class Judge {
public:
    explicit Judge(Kind kind) : m_kind(kind) {}
    void add(const char *data, qsizetype size);
    // Why a reader refuses the bytes added so far; empty when they are shown.
    QString refusal(const QString &file) const;

private:
    void addBytes(const char *data, const char *end);

    Kind m_kind;
    qint64 m_size = 0;
    LineCount m_count;
    qsizetype m_lineLength = 0; // of the line not yet ended
    bool m_afterCr = false;     // a LF next belongs to that CR
    bool m_ended = false;       // a NUL byte ended the text
};

// Why a reader refuses a node file of size bytes, beyond maxBytes(kind).
// file: the file as the reason names it.
QString tooLarge(Kind kind, qint64 size, const QString &file);

// Why a reader refuses these bytes of a node file, by every limit; empty when
// they are shown.
QString refusal(Kind kind, const QByteArray &bytes, const QString &file);

} // namespace readerlimits
