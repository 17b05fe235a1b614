#include "authoring/projectlist.h"

#include "platform/fileops.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <future>
#include <vector>

namespace {

// A project name is nearly always plain ASCII; its case folding is then A-Z
// lowered, which QString::toCaseFolded does far more slowly.
char16_t foldAscii(char16_t u)
{
    return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
}

constexpr qsizetype HeadChars = 16;

// For an ASCII name, its first HeadChars folded characters as two numbers,
// padded with zero bytes (which no name holds), so that comparing the numbers
// compares those characters; false for any other name.
bool foldedHead(QStringView name, quint64 (&head)[2])
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (u >= 0x80)
            return false;
        if (i < HeadChars)
            head[i / 8] |= quint64(foldAscii(u)) << (8 * (7 - i % 8));
    }
    return true;
}

// Two ASCII names whose heads are equal, compared by their folded rest.
int compareFoldedAfterHead(QStringView a, QStringView b)
{
    for (qsizetype i = HeadChars; i < a.size() && i < b.size(); ++i) {
        const char16_t x = foldAscii(a[i].unicode()), y = foldAscii(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

QStringList inOrder(QStringList &names, const std::vector<qsizetype> &order)
{
    QStringList out;
    out.reserve(names.size());
    for (qsizetype i : order)
        out << std::move(names[i]);
    return out;
}

// The one listing under way, and the folder it lists.
struct Pending {
    QString appDir;
    std::future<QStringList> projects;
};

Pending &pending()
{
    static Pending p;
    return p;
}

} // namespace

QStringList sortProjectNames(QStringList names, const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<qsizetype> order(size_t(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    const auto byName = [&](qsizetype a, qsizetype b) { return names[a] < names[b]; };

    if (locale.language() == QLocale::C) {
        // The C collator compares the names' case foldings code unit by code
        // unit. An ASCII name's first sixteen folded characters, as two
        // numbers, decide most comparisons; the rest is compared as needed.
        // Little memory besides the names: touching fresh memory was a good
        // part of the time.
        struct Key {
            quint64 head[2];
            qsizetype index;
            bool ascii;
        };
        std::vector<Key> keys(order.size(), Key{{0, 0}, 0, false});
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].index = qsizetype(i);
            keys[i].ascii = foldedHead(names.at(qsizetype(i)), keys[i].head);
        }
        std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
            int c = 0;
            if (!a.ascii || !b.ascii)
                c = collator.compare(names.at(a.index), names.at(b.index));
            else if (a.head[0] != b.head[0] || a.head[1] != b.head[1])
                return a.head[0] != b.head[0] ? a.head[0] < b.head[0] : a.head[1] < b.head[1];
            else
                c = compareFoldedAfterHead(names.at(a.index), names.at(b.index));
            return c != 0 ? c < 0 : byName(a.index, b.index);
        });
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].index;
        return inOrder(names, order);
    }

    // Any other locale: each name's collation key made once, in place of a
    // collation per comparison. Keys ignore case where the collator does;
    // where they do not (a collator without ICU), they are made of the case
    // folding.
    const bool keysIgnoreCase =
        collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("A"))) == 0;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    for (const QString &name : std::as_const(names))
        keys.push_back(collator.sortKey(keysIgnoreCase ? name : name.toCaseFolded()));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int c = keys[size_t(a)].compare(keys[size_t(b)]);
        return c != 0 ? c < 0 : byName(a, b);
    });
    return inOrder(names, order);
}

QStringList listProjects(const QString &appDir, const QLocale &locale)
{
    QList<platform::FolderEntry> entries = platform::listFolder(appDir);
    QStringList names;
    names.reserve(entries.size());
    for (platform::FolderEntry &e : entries)
        if (e.isDir && !e.name.startsWith(QLatin1Char('.')))
            names << std::move(e.name);
    return sortProjectNames(std::move(names), locale);
}

void startListingProjects(const QString &appDir)
{
    Pending &p = pending();
    if (p.projects.valid() && p.appDir == appDir)
        return;
    p.appDir = appDir;
    // Where no thread can be started, the listing is made when it is taken.
    // The user's locale is taken here, so that the thread never reads the
    // system's settings while the toolkit may be starting.
    p.projects = std::async(std::launch::async | std::launch::deferred, [appDir, locale = QLocale()] {
        platform::createDir(appDir + QStringLiteral("demo/"));
        return listProjects(appDir, locale);
    });
}

QStringList takeProjects(const QString &appDir)
{
    Pending &p = pending();
    if (p.projects.valid() && p.appDir == appDir)
        return p.projects.get();
    return listProjects(appDir);
}
