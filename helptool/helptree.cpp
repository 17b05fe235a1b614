#include "helptool/helptree.h"

#include "common/helpreader.h"
#include "common/nodefile.h"
#include "common/nodekey.h"
#include "platform/fileops.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace helptree {
namespace {

// A number written in decimal, compared by value without converting it, so
// that any length compares (and "02" sits with "2").
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Why the folder cannot be walked, or nothing.
QString folderProblem(const QString &folder)
{
    QString bare = folder;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    const platform::PathInfo info = platform::pathInfo(bare);
    if (!info.exists)
        return QStringLiteral("There is no folder %1").arg(folder);
    if (!info.isDir)
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (!info.readable || !info.runnable)
        return QStringLiteral("The folder %1 cannot be read: permission denied").arg(folder);
    return QString();
}

// One node as the viewer takes it (helpreader). A file is opened only where
// mayBeThere(name) says it may be, so that the folder listing answers for
// those that are not, instead of a failed open each.
Node readNode(const QString &dir, const helpreader::Presence &mayBeThere, const QString &key, const QString &title,
              bool withText)
{
    helpreader::Node read = helpreader::readNode(dir, key, mayBeThere);
    Node node;
    node.key = key;
    node.title = title;
    node.fileName = std::move(read.fileName);
    const helpreader::File &file = read.file;
    switch (file.status) {
    case helpreader::File::Missing:
        node.kind = Node::Missing;
        break;
    case helpreader::File::Refused:
        node.kind = Node::Unreadable;
        node.error = file.refused;
        break;
    case helpreader::File::Read:
        if (file.kind == helpreader::Kind::Index) {
            node.kind = Node::Index;
            node.titles = file.titles();
        } else {
            node.kind = Node::Final;
            if (withText)
                node.text = file.text();
        }
        break;
    }
    return node;
}

} // namespace

bool looksLikeNodeFile(const QString &name)
{
    // hlp#0, then any number of "#" and digits, then the suffix; any case.
    const qsizetype n = name.size();
    if (n < 6 || !name.startsWith(QLatin1String("hlp#0"), Qt::CaseInsensitive))
        return false;
    const QChar last = name.at(n - 1).toLower();
    if (last != QLatin1Char('i') && last != QLatin1Char('h'))
        return false;
    bool afterHash = false;
    for (qsizetype i = 5; i < n - 1; ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('#')) {
            if (afterHash)
                return false;
            afterHash = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            afterHash = false;
        } else {
            return false;
        }
    }
    return !afterHash;
}

bool keyLess(const QString &a, const QString &b)
{
    const QList<QStringView> pa = QStringView(a).split(QLatin1Char('#'));
    const QList<QStringView> pb = QStringView(b).split(QLatin1Char('#'));
    const qsizetype n = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = i == 0 ? pa[i].compare(pb[i], Qt::CaseInsensitive) : compareNumbers(pa[i], pb[i]);
        if (c != 0)
            return c < 0;
    }
    if (pa.size() != pb.size())
        return pa.size() < pb.size();
    return a < b;
}

QString printable(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return out;
}

bool read(const QString &folder, Tree *tree, QString *error, bool withText)
{
    *tree = Tree();
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    tree->folder = dir;
    *error = folderProblem(folder);
    if (!error->isEmpty())
        return false;

    // One pass over the folder; presence is looked up here, not by a stat per name.
    QStringList nodeNames;
    const QList<platform::FolderEntry> entries = platform::listFolder(dir);
    tree->names.reserve(entries.size());
    nodeNames.reserve(entries.size());
    for (const platform::FolderEntry &e : entries) {
        if (e.isDir)
            continue;
        tree->names.insert(e.name);
        if (looksLikeNodeFile(e.name))
            nodeNames << e.name;
    }

    using nodekey::FinalSuffix;
    using nodekey::IndexSuffix;
    QSet<QString> reached;
    reached.reserve(nodeNames.size());
    QSet<QString> indexKeys;
    QSet<QString> unknownBelow; // indexes that could not be read: their files are not judged

    tree->nodes.reserve(nodeNames.size() + 1);
    helpreader::Walk walk;
    helpreader::Walk::Step step;
    QList<int> above; // positions of the nodes on the walk's path
    while (walk.next(&step)) {
        const auto present = [tree](const QString &name) { return tree->names.contains(name); };
        Node node = readNode(dir, present, step.key, step.title, withText);
        above.resize(walk.path().size() - 1);
        node.parent = above.isEmpty() ? -1 : above.last();
        const QString iName = step.key + IndexSuffix;
        const QString hName = step.key + FinalSuffix;
        if (node.fileName == iName) {
            reached.insert(iName);
            indexKeys.insert(step.key);
            if (node.kind == Node::Unreadable)
                unknownBelow.insert(step.key);
            if (tree->names.contains(hName) && nodefile::isPresent(dir + hName)) {
                node.shadowedFinal = true;
                reached.insert(hName);
            }
        } else if (!node.fileName.isEmpty()) {
            reached.insert(hName);
        }
        const int pos = int(tree->nodes.size());
        if (node.parent >= 0)
            tree->nodes[node.parent].children.append(pos);
        above.append(pos);
        tree->nodes.append(std::move(node));
        walk.enter(tree->nodes.last().titles);
    }

    // Files no title reaches, grouped under the first key on their path
    // that is not a readable index of the tree.
    QMap<QString, QStringList> groups;
    tree->nodeFiles = int(reached.size());
    for (const QString &name : std::as_const(nodeNames)) {
        if (reached.contains(name))
            continue;
        // A pipe, a device or a dangling link is no node file (the listing
        // does not tell them apart; the few names left over are looked at).
        if (!nodefile::isPresent(dir + name))
            continue;
        ++tree->nodeFiles;
        const QString key = name.toLower().chopped(1);
        QString group;
        bool skip = false;
        qsizetype from = 5; // after "hlp#0"
        QString prefix = key.left(5);
        for (;;) {
            if (unknownBelow.contains(prefix)) {
                skip = true;
                break;
            }
            if (!indexKeys.contains(prefix)) {
                group = prefix;
                break;
            }
            const qsizetype next = key.indexOf(QLatin1Char('#'), from + 1);
            if (from >= key.size()) {
                group = key; // a name in other letter case beside the node's own file
                break;
            }
            from = next < 0 ? key.size() : next;
            prefix = key.left(from);
        }
        if (!skip)
            groups[group] << name;
    }
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QStringList files = it.value();
        std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
            const QString ka = a.chopped(1);
            const QString kb = b.chopped(1);
            if (keyLess(ka, kb) != keyLess(kb, ka))
                return keyLess(ka, kb);
            return a < b;
        });
        tree->orphans.append({it.key(), files});
    }
    std::sort(tree->orphans.begin(), tree->orphans.end(),
              [](const Orphans &a, const Orphans &b) { return keyLess(a.key, b.key); });
    return true;
}

bool Walk::start(const QString &folder, QString *error)
{
    *this = Walk();
    *error = folderProblem(folder);
    if (!error->isEmpty())
        return false;
    m_dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Node files are named in ASCII, so a name's bytes are its characters.
    platform::forEachFolderEntry(m_dir, [this](QByteArrayView name, bool isDir) {
        if (!isDir && name.startsWith("hlp#0"))
            m_present.push_back(nameHash(name));
    });
    std::sort(m_present.begin(), m_present.end());
    m_present.shrink_to_fit();
    return true;
}

quint32 Walk::nameHash(QByteArrayView name)
{
    return quint32(qHashBits(name.data(), size_t(name.size()), 0));
}

bool Walk::mayBeThere(const QString &name) const
{
    const QByteArray bytes = name.toLatin1();
    return std::binary_search(m_present.begin(), m_present.end(), nameHash(bytes));
}

bool Walk::next(Node *node)
{
    Step s;
    if (!m_walk.next(&s))
        return false;
    *node = readNode(
        m_dir, [this](const QString &name) { return mayBeThere(name); }, s.key, s.title, true);
    m_walk.enter(node->titles);
    return true;
}

} // namespace helptree
