#include "authoring/projectlist.h"

#include "platform/fileops.h"
#include "platform/nativename.h"
#include "platform/process.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// A project name is nearly always plain ASCII; its case folding is then A-Z
// lowered, which QString::toCaseFolded does far more slowly.
char16_t foldAscii(char16_t u)
{
    return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
}

constexpr qsizetype HeadChars = 16;

char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return uchar(c);
}

// For an ASCII name, its first HeadChars folded characters as two numbers,
// padded with zero bytes (which no name holds), so that comparing the numbers
// compares those characters; false for any other name. Units: the name's
// UTF-16 code units, or the bytes it is listed in (alike where all are ASCII).
template <typename Units>
bool foldedHead(Units name, quint64 (&head)[2])
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = unit(name[i]);
        if (u >= 0x80)
            return false;
        if (i < HeadChars)
            head[i / 8] |= quint64(foldAscii(u)) << (8 * (7 - i % 8));
    }
    return true;
}

// In the C locale an ASCII name's first sixteen folded characters, as two
// numbers, decide most comparisons; the rest is compared as needed.
struct HeadKey {
    quint64 head[2];
    qsizetype index;
    bool ascii;
};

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

// The one listing under way, and the folder it lists. The notifier outlives
// the listing's thread, which the future's end waits for.
struct Pending {
    ProjectListing notifier;
    QString appDir;
    std::future<QStringList> projects;
};

Pending &pending()
{
    static Pending p;
    return p;
}

// The C collator compares the names' case foldings code unit by code unit;
// keys[i] is names[i]'s. Little memory besides the names: touching fresh
// memory was a good part of the time.
QStringList sortByHeads(QStringList &names, std::vector<HeadKey> &keys)
{
    QCollator collator{QLocale(QLocale::C)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(keys.begin(), keys.end(), [&](const HeadKey &a, const HeadKey &b) {
        int c = 0;
        if (!a.ascii || !b.ascii)
            c = collator.compare(names.at(a.index), names.at(b.index));
        else if (a.head[0] != b.head[0] || a.head[1] != b.head[1])
            return a.head[0] != b.head[0] ? a.head[0] < b.head[0] : a.head[1] < b.head[1];
        else
            c = compareFoldedAfterHead(names.at(a.index), names.at(b.index));
        return c != 0 ? c < 0 : names.at(a.index) < names.at(b.index);
    });
    QStringList out;
    out.reserve(names.size());
    for (const HeadKey &k : keys)
        out << std::move(names[k.index]);
    return out;
}

} // namespace

QStringList sortProjectNames(QStringList names, const QLocale &locale)
{
    if (locale.language() == QLocale::C) {
        std::vector<HeadKey> keys(size_t(names.size()), HeadKey{{0, 0}, 0, false});
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].index = qsizetype(i);
            keys[i].ascii = foldedHead(QStringView(names.at(qsizetype(i))), keys[i].head);
        }
        return sortByHeads(names, keys);
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<qsizetype> order(size_t(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    const auto byName = [&](qsizetype a, qsizetype b) { return names[a] < names[b]; };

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
    QStringList names;
    if (locale.language() != QLocale::C) {
        platform::forEachFolderEntry(appDir, [&names](QByteArrayView name, bool isDir) {
            if (isDir && !name.startsWith('.'))
                names << platform::decodeNativeName(name);
        });
        return sortProjectNames(std::move(names), locale);
    }
    // Each name is decoded once, and its sort key read from its bytes on the
    // way: an ASCII name is its own UTF-16 a byte a unit.
    std::vector<HeadKey> keys;
    // Room made once: growing both by steps touched fresh memory at each step,
    // which cost as much as the rest of the work.
    const qsizetype expected = platform::subfolderCountHint(appDir);
    names.reserve(expected);
    keys.reserve(size_t(expected));
    platform::forEachFolderEntry(appDir, [&names, &keys](QByteArrayView name, bool isDir) {
        if (!isDir || name.startsWith('.'))
            return;
        HeadKey key{{0, 0}, names.size(), false};
        key.ascii = foldedHead(name, key.head);
        names << (key.ascii ? QString::fromLatin1(name) : platform::decodeNativeName(name));
        keys.push_back(key);
    });
    return sortByHeads(names, keys);
}

bool manyProjects(const QString &appDir)
{
    // A folder of a thousand projects is listed in about a millisecond.
    constexpr qsizetype Many = 1000;
    return platform::subfolderCountHint(appDir) > Many;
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
    p.projects = std::async(std::launch::async | std::launch::deferred,
                            [appDir, locale = QLocale(), starter = std::this_thread::get_id(), n = &p.notifier] {
        // On a thread of its own the listing gives way to the window being
        // built, which needs no list before it is shown.
        if (std::this_thread::get_id() != starter)
            platform::lowerThisThreadPriority();
        platform::createDir(appDir + QStringLiteral("demo/"));
        // Told even when the listing fails: taking it then reports why.
        const auto tell = qScopeGuard([n, &appDir] { emit n->listed(appDir); });
        return listProjects(appDir, locale);
    });
}

ProjectListing *projectListing()
{
    return &pending().notifier;
}

bool projectsListed(const QString &appDir)
{
    Pending &p = pending();
    return !p.projects.valid() || p.appDir != appDir ||
           p.projects.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

QStringList takeProjects(const QString &appDir)
{
    Pending &p = pending();
    if (p.projects.valid() && p.appDir == appDir)
        return p.projects.get();
    return listProjects(appDir);
}
