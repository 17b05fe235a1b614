/*
 * Finds separate occurrences of a substring from the left and turns Qt's 0-based indexes into
 * 1-based positions, leaving 0 for no match.
 */
#include "common/strpos.h"

int NPos(const QString &sub, const QString &s, int count)
{
    if (sub.isEmpty() || s.isEmpty() || count < 1)
        return 0;
    qsizetype from = 0;
    qsizetype found = -1;
    for (int k = 0; k < count; ++k) {
        found = s.indexOf(sub, from);
        if (found < 0)
            return 0;
        from = found + sub.size(); // no overlap: go on behind the match
    }
    return int(found + 1);
}

int LastPos(const QString &sub, const QString &s)
{
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    qsizetype from = 0;
    qsizetype last = -1;
    // For "aa" in "aaa" this gives 1, where a search from the right would give 2.
    for (qsizetype found; (found = s.indexOf(sub, from)) >= 0; from = found + sub.size())
        last = found;
    return int(last + 1);
}
