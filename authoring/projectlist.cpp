#include "projectlist.h"

#include "fileops.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A project name is nearly always plain ASCII; its case folding is then a
// copy with A-Z lowered, one byte a character, which QString::toCaseFolded
// does far more slowly.
bool foldAscii(QStringView name, std::string &into)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return false;
        into += char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
    return true;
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
        // unit. Twenty thousand names sort in a few milliseconds when the
        // ASCII ones are folded once, side by side in one string, and
        // compared as bytes.
        std::string folded;
        std::vector<size_t> ends(order.size(), std::string::npos); // npos: not ASCII
        for (size_t i = 0; i < ends.size(); ++i) {
            const size_t from = folded.size();
            if (foldAscii(names[qsizetype(i)], folded))
                ends[i] = folded.size();
            else
                folded.resize(from);
        }
        struct Key {
            std::string_view folded;
            qsizetype index;
            bool ascii;
        };
        std::vector<Key> keys;
        keys.reserve(ends.size());
        for (size_t i = 0, from = 0; i < ends.size(); ++i) {
            const bool ascii = ends[i] != std::string::npos;
            keys.push_back({ascii ? std::string_view(folded).substr(from, ends[i] - from) : std::string_view(),
                            qsizetype(i), ascii});
            if (ascii)
                from = ends[i];
        }
        std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
            const int c =
                a.ascii && b.ascii ? a.folded.compare(b.folded) : collator.compare(names[a.index], names[b.index]);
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
