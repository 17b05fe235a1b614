#pragma once

#include "common/nodefingerprint.h"

#include <QByteArray>
#include <QObject>
#include <QTextBlock>

#include <functional>

class QTextDocument;

// The bytes of a node file for the text of an editor's document, without
// copying the whole document out: a line that came from the file and has not
// changed since is written from the file's own bytes, and only changed lines
// are encoded again. Copying a large document out was most of a Save.
//
// bytes() always equals nodefile::fromEditorText of the document's raw text
// (with the breaks that continuesLine leaves out, left out).
class NodeBytes : public QObject {
    Q_OBJECT
public:
    explicit NodeBytes(QTextDocument *doc, QObject *parent = nullptr);

    // The document has just been given cp1252::decode(lines), where lines are
    // nodefile::editorLines of the file. Its blocks are tied to those lines;
    // any that do not match are encoded again, as changed ones are.
    void adopt(QByteArray lines);

    // The file bytes for the document's text as it stands.
    QByteArray bytes() const;
    // The same bytes written to the node file at path (synced, then renamed
    // over it), in pieces: a large node needs no second copy in memory.
    // Returns the fingerprint of what it wrote, so that the file need not be
    // read back.
    NodeFingerprint save(const QString &path) const;
    // The same bytes handed to put(data, size) in pieces, in order, and not
    // kept: for looking at them without a copy.
    void forEachPiece(const std::function<void(const char *, qsizetype)> &put) const;

    // A block for which this is true continues the line of the block before
    // it: no line break is written between them.
    // byFormats: the test looks only at the block's format and that of the
    // block before it, so that within one pass its answer is kept for each
    // pair of formats rather than asked block by block.
    void setContinuesLine(std::function<bool(const QTextBlock &)> test, bool byFormats = false)
    {
        m_continuesLine = std::move(test);
        m_continuesByFormats = byFormats;
    }

private:
    // Hands the bytes to put(data, size) in order.
    template <typename Put>
    void produce(Put &&put) const;
    void changed(int position, int removed, int added);
    // Where block's text starts in m_lines, -1 when it must be encoded.
    qsizetype lineOf(const QTextBlock &block) const;

    QTextDocument *m_doc;
    QByteArray m_lines;
    std::function<bool(const QTextBlock &)> m_continuesLine;
    bool m_continuesByFormats = false;
};
