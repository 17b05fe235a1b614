#include "common/helpreader.h"

#include "common/nodefile.h"
#include "common/nodekey.h"
#include "platform/nativename.h"
#include "platform/posixfile.h"
#include "platform/readfile.h"

#include <QDir>

#include <utility>

namespace helpreader {
namespace {

File read(Kind kind, const QString &path, bool missingRefused)
{
    File file;
    file.kind = kind;
    file.path = path;
    // One open tells whether the file is there; a pipe or a device in a
    // node's place is never opened for long, a folder is no node file.
    platform::FileRead r = platform::readRegularFile(path, readerlimits::maxBytes(kind));
    switch (r.status) {
    case platform::FileRead::Ok:
        file.refused = readerlimits::refusal(kind, r.bytes, shownPath(path));
        if (file.refused.isEmpty()) {
            file.status = File::Read;
            file.bytes = std::move(r.bytes);
            return file;
        }
        break;
    case platform::FileRead::TooLarge:
        file.refused = readerlimits::tooLarge(kind, r.size, shownPath(path));
        break;
    case platform::FileRead::NotAFile:
        if (!missingRefused)
            return file;
        // Something else in its place cannot be opened as a file.
        file.refused = cannotRead(path, r.error, false);
        break;
    case platform::FileRead::Failed:
        // A name that cannot even be looked up (too long, say) is no node
        // file to a reader; one that is there but cannot be read is.
        if (!missingRefused && !nodefile::isPresent(path))
            return file;
        file.refused = cannotRead(path, r.error, r.opened);
        break;
    }
    file.status = File::Refused;
    return file;
}

} // namespace

QStringList File::titles() const
{
    return status == Read ? nodefile::splitItems(bytes) : QStringList();
}

QString File::text() const
{
    return status == Read ? nodefile::toEditorText(bytes) : QString();
}

File readFile(Kind kind, const QString &path)
{
    return read(kind, path, false);
}

File loadFile(Kind kind, const QString &path)
{
    return read(kind, path, true);
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString cannotRead(const QString &path, const QString &reason, bool opened)
{
    // Worded as every other file error of the programs; a name's bytes that
    // are no UTF-8 come back as they went in.
    const std::string message = platform::posix::storeMessage(
        opened ? "read" : "open", platform::encodeNativeName(shownPath(path)).toStdString(),
        platform::encodeNativeName(reason).toStdString());
    return platform::decodeNativeName(QByteArrayView(message.data(), qsizetype(message.size())));
}

Node readNode(const QString &dir, const QString &key, const Presence &mayBeThere)
{
    Node node;
    node.key = key;
    for (const QString &suffix : {nodekey::IndexSuffix, nodekey::FinalSuffix}) {
        const QString name = key + suffix;
        if (mayBeThere && !mayBeThere(name))
            continue;
        node.file = readFile(readerlimits::kindOf(suffix), dir + name);
        if (node.file.status != File::Missing) {
            node.fileName = name;
            break;
        }
    }
    return node;
}

Walk::Walk() = default;

bool Walk::next(Step *step)
{
    if (!m_started) {
        m_started = true;
        *step = {nodekey::RootKey, QString()};
        m_path = {*step};
        return true;
    }
    while (!m_levels.empty() && m_levels.back().done == m_levels.back().titles.size())
        m_levels.pop_back();
    if (m_levels.empty()) {
        m_path.clear();
        return false;
    }
    Level &level = m_levels.back();
    const int n = ++level.done;
    *step = {nodekey::childKey(level.key, n), level.titles.at(n - 1)};
    // The path holds the node of every level, then this one.
    m_path.resize(qsizetype(m_levels.size()));
    m_path.append(*step);
    return true;
}

void Walk::enter(const QStringList &titles)
{
    if (!titles.isEmpty() && !m_path.isEmpty())
        m_levels.push_back({m_path.last().key, titles, 0});
}

bool Walk::atEnd() const
{
    if (!m_started)
        return false;
    for (const Level &level : m_levels)
        if (level.done < level.titles.size())
            return false;
    return true;
}

Walk::Step Walk::following() const
{
    if (!m_started)
        return {nodekey::RootKey, QString()};
    for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it)
        if (it->done < it->titles.size())
            return {nodekey::childKey(it->key, it->done + 1), it->titles.at(it->done)};
    return {};
}

} // namespace helpreader
