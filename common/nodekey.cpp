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

} // namespace nodekey
