#include "widgets/nodebytes.h"

#include "common/nodefile.h"
#include "platform/readfile.h"

#include <QTextDocument>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

// A block's user state holds where its line starts in m_lines; -1 (Qt's
// default for a new block) marks a block that must be encoded.

NodeBytes::NodeBytes(QTextDocument *doc, QObject *parent) : QObject(parent), m_doc(doc)
{
    connect(doc, &QTextDocument::contentsChange, this, &NodeBytes::changed);
}

void NodeBytes::changed(int position, int /*removed*/, int added)
{
    // Every block that holds a changed character, however it came (typing,
    // joining or splitting lines, undo), lies within the reported range.
    QTextBlock block = m_doc->findBlock(position);
    QTextBlock last = m_doc->findBlock(position + added);
    if (!last.isValid())
        last = m_doc->lastBlock();
    for (; block.isValid(); block = block.next()) {
        block.setUserState(-1);
        if (block == last)
            break;
    }
}

void NodeBytes::adopt(QByteArray lines)
{
    m_lines = std::move(lines);
    const qsizetype size = m_lines.size();
    const char *data = m_lines.constData();
    qsizetype at = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        const qsizetype end = at + block.length() - 1;
        // A line whose end is not where the block's ends is not this block's.
        const bool matches = at <= INT_MAX && end <= size && (end == size || data[end] == '\n');
        block.setUserState(matches ? int(at) : -1);
        // No break in the lines between a block and one that continues its line.
        const bool continued = m_continuesLine && block.next().isValid() && m_continuesLine(block.next());
        at = continued ? end : end + 1;
    }
}

qsizetype NodeBytes::lineOf(const QTextBlock &block) const
{
    const int at = block.userState();
    if (at < 0)
        return -1;
    const qsizetype end = qsizetype(at) + block.length() - 1;
    if (end > m_lines.size() || (end < m_lines.size() && m_lines.at(end) != '\n')
        || (at > 0 && m_lines.at(at - 1) != '\n'))
        return -1;
    return at;
}

template <typename Put>
void NodeBytes::produce(Put &&put) const
{
    // A test by formats copies each block's format; most blocks share a
    // handful of formats, and their indexes stay put while a pass reads.
    std::vector<std::pair<quint64, bool>> known;
    auto continues = [this, &known](const QTextBlock &b) {
        if (!m_continuesLine)
            return false;
        if (!m_continuesByFormats)
            return m_continuesLine(b);
        const quint64 key = quint64(quint32(b.previous().blockFormatIndex())) << 32 | quint32(b.blockFormatIndex());
        for (const auto &[k, answer] : known)
            if (k == key)
                return answer;
        const bool answer = m_continuesLine(b);
        // Long lines have formats of their own: beyond a few, each is asked.
        if (known.size() < 16)
            known.emplace_back(key, answer);
        return answer;
    };
    const char *lines = m_lines.constData();
    for (QTextBlock block = m_doc->begin(); block.isValid();) {
        // One line of the file: this block and those that continue it.
        const qsizetype at = lineOf(block);
        QTextBlock end = block.next();
        bool clean = at >= 0;
        for (; end.isValid() && continues(end); end = end.next())
            clean = clean && lineOf(end) >= 0;
        bool broken = false; // the line's text ended in a break of its own
        if (clean) {
            put(lines + at, block.length() - 1);
            for (QTextBlock b = block.next(); b != end; b = b.next())
                put(lines + lineOf(b), b.length() - 1);
        } else {
            QString text;
            for (QTextBlock b = block; b != end; b = b.next())
                text += b.text();
            const QByteArray encoded = nodefile::fromEditorText(text);
            put(encoded.constData(), encoded.size());
            // fromEditorText writes a CR and the break after it as one CR LF.
            broken = text.endsWith(QLatin1Char('\r'));
        }
        if (end.isValid() && !broken)
            put("\r\n", 2);
        block = end;
    }
}

void NodeBytes::forEachPiece(const std::function<void(const char *, qsizetype)> &put) const
{
    produce(put);
}

QByteArray NodeBytes::bytes() const
{
    // Room for every line as it came, a break being two bytes in the file and
    // one character in the document; a changed line may need more.
    QByteArray out(qsizetype(m_doc->characterCount()) + m_doc->blockCount(), Qt::Uninitialized);
    qsizetype used = 0;
    produce([&out, &used](const char *data, qsizetype n) {
        if (used + n > out.size())
            out.resize(std::max(used + n, 2 * out.size()));
        std::memcpy(out.data() + used, data, n);
        used += n;
    });
    out.truncate(used);
    return out;
}

NodeFingerprint NodeBytes::save(const QString &path) const
{
    nodefile::FileWriter file(path);
    // Small pieces stay in the processor's cache on their way to the system;
    // they are the pieces a fingerprint is taken in.
    std::array<char, platform::PieceBytes> piece;
    NodeFingerprint::Builder written;
    qsizetype used = 0;
    produce([&](const char *data, qsizetype n) {
        while (n > 0) {
            if (used == qsizetype(piece.size())) {
                file.write(piece.data(), used);
                written.add(piece.data(), used);
                used = 0;
            }
            const qsizetype step = std::min(n, qsizetype(piece.size()) - used);
            std::memcpy(piece.data() + used, data, step);
            used += step;
            data += step;
            n -= step;
        }
    });
    file.write(piece.data(), used);
    if (used > 0)
        written.add(piece.data(), used);
    file.commit();
    return written.fingerprint();
}
