#pragma once

#include <QByteArray>
#include <QString>

// What a window read of a node file, so that it can tell before writing over
// that file whether it is still the one it read: another window may have saved
// it, or renumbered the tree, meanwhile. Kept as the file's size and a hash of
// its bytes, not the bytes themselves.
class NodeFingerprint {
public:
    // No file at all: what a window that found no file there expects.
    NodeFingerprint() = default;

    // A regular file holding these bytes.
    static NodeFingerprint of(const QByteArray &bytes);

    // The file at path as it is now, read in pieces (never whole) without
    // waiting. A file of more than limit bytes, or anything there that is no
    // regular file or cannot be read, is "something else" (see problem()),
    // which matches no fingerprint, not even another such one.
    static NodeFingerprint ofFile(const QString &path, qint64 limit);

    // The fingerprint of bytes handed over in order, in pieces of
    // platform::PieceBytes but the last, as a file is read.
    class Builder {
    public:
        void add(const char *data, qsizetype size);
        NodeFingerprint fingerprint() const;

    private:
        qint64 m_size = 0;
        size_t m_hash = 0;
    };

    // The file at path is the very one this was taken of (or, for no file,
    // there is still none). Reads no more than this file's size and a piece.
    bool matchesFile(const QString &path) const;

    bool isFile() const { return m_kind == Kind::File; }
    qint64 size() const { return m_size; }
    // Something else is there: why it is no file that could be read; empty otherwise.
    const QString &problem() const { return m_problem; }

    friend bool operator==(const NodeFingerprint &a, const NodeFingerprint &b)
    {
        if (a.m_kind == Kind::Other || b.m_kind == Kind::Other)
            return false;
        return a.m_kind == b.m_kind && a.m_size == b.m_size && a.m_hash == b.m_hash;
    }
    friend bool operator!=(const NodeFingerprint &a, const NodeFingerprint &b) { return !(a == b); }

private:
    enum class Kind { None, File, Other };
    Kind m_kind = Kind::None;
    qint64 m_size = 0;
    size_t m_hash = 0;
    QString m_problem;
};
