#include "common/titlematch.h"

#include <QHash>

#include <algorithm>

namespace titlematch {

Match match(const QStringList &before, const QStringList &after)
{
    const int n = int(before.size());
    const int k = int(after.size());
    Match m;
    m.to.fill(0, n);
    m.from.fill(0, k);

    // The numbers of each text before, taken in order as the text comes up after.
    QHash<QString, QList<int>> numbers;
    for (int i = n; i >= 1; --i)
        numbers[before[i - 1]].append(i);
    for (int j = 1; j <= k; ++j) {
        const auto it = numbers.find(after[j - 1]);
        if (it == numbers.end() || it->isEmpty())
            continue;
        const int i = it->takeLast();
        m.to[i - 1] = j;
        m.from[j - 1] = i;
        if (i != j)
            m.moved = true;
    }
    if (m.moved)
        return m;
    // Every title still there kept its number, so the others are renames in place.
    for (int i = 1; i <= std::min(n, k); ++i) {
        m.to[i - 1] = i;
        m.from[i - 1] = i;
    }
    return m;
}

PageMoves pageMoves(const Match &match, const std::vector<bool> &hasFiles)
{
    PageMoves moves;
    if (!match.moved)
        return moves;
    const int k = int(match.from.size());
    for (int i = 1; i <= int(match.to.size()); ++i) {
        if (i > int(hasFiles.size()) || !hasFiles[size_t(i - 1)])
            continue;
        const int to = match.to[i - 1];
        if (to == 0) {
            moves.deleted << i;
            // A title at this number now would open the removed title's page.
            if (i <= k)
                moves.ask = true;
        } else if (to != i) {
            moves.moving << i;
            moves.ask = true;
        }
    }
    return moves;
}

QList<int> movedByAuthor(const Match &match)
{
    // The longest run of old numbers that still ascend in the new order stays
    // put. Built from the end, looking for old numbers that descend, so that
    // of equally long runs the one with the later titles is kept.
    std::vector<int> olds;
    for (int i : match.from)
        if (i != 0)
            olds.push_back(i);
    const int n = int(olds.size());
    // tails[len - 1]: the position in olds of the run of len numbers with the
    // largest first number, runs read from the end.
    std::vector<int> tails;
    std::vector<int> next(size_t(n), -1);
    for (int p = n - 1; p >= 0; --p) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), p,
                                         [&olds](int q, int at) { return olds[size_t(q)] > olds[size_t(at)]; });
        if (it != tails.begin())
            next[size_t(p)] = *(it - 1);
        if (it == tails.end())
            tails.push_back(p);
        else
            *it = p;
    }
    std::vector<bool> stays(match.to.size() + 1, false);
    for (int p = tails.empty() ? -1 : tails.back(); p >= 0; p = next[size_t(p)])
        stays[size_t(olds[size_t(p)])] = true;
    QList<int> moved;
    for (int i = 1; i <= int(match.to.size()); ++i)
        if (match.to[i - 1] != 0 && !stays[size_t(i)])
            moved << i;
    return moved;
}

namespace {

// A title as the question quotes it: long ones cut short.
QString quoted(const QString &title)
{
    constexpr int Longest = 40;
    const QString shown = title.size() > Longest ? title.left(Longest - 3) + QStringLiteral("...") : title;
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Names, within reason; the rest counted.
QString listed(const QStringList &names)
{
    constexpr int Shown = 8;
    QString text = names.mid(0, Shown).join(QStringLiteral(", "));
    if (names.size() > Shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - Shown);
    return text;
}

} // namespace

QString question(const QStringList &before, const Match &match, const PageMoves &moves)
{
    QStringList moving, deleted;
    // The titles the author moved lead; the ones that only shifted follow.
    const QList<int> byAuthor = movedByAuthor(match);
    QList<int> order = moves.moving;
    std::stable_partition(order.begin(), order.end(),
                          [&byAuthor](int i) { return std::binary_search(byAuthor.cbegin(), byAuthor.cend(), i); });
    for (int i : order)
        moving << QStringLiteral("%1 (%2 to %3)").arg(quoted(before.value(i - 1))).arg(i).arg(match.to[i - 1]);
    for (int i : moves.deleted)
        deleted << quoted(before.value(i - 1));
    QString text = QStringLiteral("Titles of this index have moved. Move their pages with them?\n");
    if (!moving.isEmpty())
        text += QStringLiteral("\nPages that move with their titles: ") + listed(moving) + QLatin1Char('.');
    if (!deleted.isEmpty())
        text += QStringLiteral("\nTitles removed, whose pages are deleted with their subtrees: ") + listed(deleted) +
                QLatin1Char('.');
    text += QStringLiteral("\n\nYes: save and move the pages. No: save the titles only; the pages stay at their "
                           "numbers. Cancel: save nothing.");
    return text;
}

} // namespace titlematch
