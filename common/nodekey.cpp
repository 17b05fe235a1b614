/*
 * Forms, cuts and tests node keys and node file names as plain strings, without a look at the
 * disk. The cuts rely on LastPos counting from 1 and giving 0 when there is no "#".
 */
#include "common/nodekey.h"

#include "common/strpos.h"

namespace nodekey {

QString childKey(const QString &key, int n)
{
    return key + QLatin1Char('#') + QString::number(n);
}

QString parentKey(const QString &key)
{
    const int hash = LastPos(QStringLiteral("#"), key);
    // For "hlp#0#3" LastPos gives 6, so the first 5 characters stay: "hlp#0".
    return hash > 0 ? key.left(hash - 1) : QString(); // left(-1) would keep it all
}

QString siblingPrefix(const QString &key)
{
    return key.left(LastPos(QStringLiteral("#"), key));
}

bool inSubtree(const QString &fileName, const QString &key)
{
    return fileName == key + IndexSuffix || fileName == key + FinalSuffix ||
           fileName.startsWith(key + QLatin1Char('#'));
}

bool isNodeFileName(const QString &fileName)
{
    if (!fileName.startsWith(RootKey) || fileName.size() <= RootKey.size())
        return false;
    // The index of the one-letter suffix, where the scan of the numbers has to stop.
    const qsizetype last = fileName.size() - 1;
    if (!fileName.endsWith(IndexSuffix) && !fileName.endsWith(FinalSuffix))
        return false;
    for (qsizetype at = RootKey.size(); at < last;) {
        if (fileName[at] != QLatin1Char('#'))
            return false;
        const qsizetype first = ++at;
        while (at < last && fileName[at] >= QLatin1Char('0') && fileName[at] <= QLatin1Char('9'))
            ++at;
        // Refuses a "#" without a digit after it and a number that starts with 0, a lone 0
        // included.
        if (at == first || fileName[first] == QLatin1Char('0'))
            return false;
    }
    return true;
}

} // namespace nodekey
