#include "authoring/writeguard.h"

#include "common/nodefile.h"
#include "common/readerlimits.h"
#include "platform/fileops.h"

#include <QDir>

#include <limits>

QStringList WriteGuard::readList(const QString &path)
{
    const QByteArray bytes = nodefile::readNode(path, m_maxBytes);
    m_listFile = NodeFingerprint::of(bytes);
    return nodefile::splitItems(bytes);
}

bool WriteGuard::listReplaced(const QString &path) const
{
    const NodeFingerprint now = NodeFingerprint::ofFile(path, m_maxBytes);
    return now != m_listFile && now.problem().isEmpty();
}

QByteArray WriteGuard::readEditor(const QString &path)
{
    m_editorPath.clear();
    QByteArray bytes = nodefile::readNode(path, m_maxBytes);
    m_editorPath = path;
    m_editorFile = NodeFingerprint::of(bytes);
    return bytes;
}

void WriteGuard::editorSaved(const QString &path, const NodeFingerprint &written)
{
    m_editorPath = path;
    m_editorFile = written;
}

void WriteGuard::editorSavedOnDisk(const QString &path)
{
    m_editorPath = path;
    m_editorFile = NodeFingerprint::ofFile(path, std::numeric_limits<qint64>::max() / 2);
}

WriteGuard::Before WriteGuard::beforeSave(const QString &path) const
{
    // A node that the editor did not load from this file is new: no file is expected there.
    const NodeFingerprint loaded = path == m_editorPath ? m_editorFile : NodeFingerprint();
    if (loaded.matchesFile(path))
        return Before::Read;
    // Looked at without reading a byte: no file at all, or something there.
    if (NodeFingerprint::ofFile(path, 0) == NodeFingerprint())
        return Before::Gone;
    return Before::Replaced;
}

QString WriteGuard::readerRefusal(const QString &suffix, const QByteArray &bytes, const QString &path)
{
    return readerlimits::refusal(readerlimits::kindOf(suffix), bytes, QDir::toNativeSeparators(path));
}

QString WriteGuard::readerRefusal(const QString &suffix, qint64 characters, const Pieces &pieces,
                                  const QString &path)
{
    const readerlimits::Kind kind = readerlimits::kindOf(suffix);
    // A character is a byte and a break at most two: a text this short is
    // shown whatever its lines.
    if (2 * characters <= readerlimits::alwaysShownBytes(kind))
        return QString();
    readerlimits::Judge judge(kind);
    pieces([&judge](const char *data, qsizetype size) { judge.add(data, size); });
    return judge.refusal(QDir::toNativeSeparators(path));
}

WriteGuard::IndexNow WriteGuard::indexAsLoaded(const QString &path, const std::optional<NodeFingerprint> &loaded,
                                               qint64 maxBytes)
{
    IndexNow now;
    if (platform::entryExists(path)) {
        try {
            now.bytes = nodefile::readBytes(path, loaded ? loaded->size() : maxBytes);
        } catch (const NodeTooLarge &) {
            if (!loaded)
                throw;
            now.changed = true;
            return now;
        }
        // Read through a link to a file: the index would not be written
        // through it, nor could the old one be put back.
        nodefile::checkWritable(path);
    }
    if (loaded)
        now.changed = (now.bytes ? NodeFingerprint::of(*now.bytes) : NodeFingerprint()) != *loaded;
    return now;
}
