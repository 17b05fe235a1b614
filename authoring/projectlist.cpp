#include "projectlist.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <vector>

namespace {

// A project name is nearly always plain ASCII; its case folding is then a
// copy with A-Z lowered, which QString::toCaseFolded does far more slowly.
bool foldAscii(QStringView name, QString &into)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return false;
        into += QChar(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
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
        // ASCII ones are folded once, side by side in one string.
        struct Key {
            qsizetype from = 0;
            qsizetype size = -1; // -1: not ASCII, compared through the collator
        };
        QString folded;
        std::vector<Key> keys(order.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const qsizetype from = folded.size();
            if (foldAscii(names[qsizetype(i)], folded))
                keys[i] = {from, folded.size() - from};
            else
                folded.truncate(from);
        }
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const Key &ka = keys[size_t(a)], &kb = keys[size_t(b)];
            const int c = ka.size >= 0 && kb.size >= 0
                              ? QStringView(folded).mid(ka.from, ka.size).compare(QStringView(folded).mid(kb.from, kb.size))
                              : collator.compare(names[a], names[b]);
            return c != 0 ? c < 0 : byName(a, b);
        });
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
