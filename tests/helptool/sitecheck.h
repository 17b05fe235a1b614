#pragma once

#include "bytes.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

// Reading back what the export wrote, the way a browser would take it.
namespace site {

inline QString unescape(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&#8250;"), QStringLiteral("\u203A"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

inline QString html(const QString &dir, const QString &name)
{
    return QString::fromUtf8(testfiles::read(QDir(dir).filePath(name)));
}

// Every target a page leads to: links, the search form, scripts, styles.
inline QStringList targets(const QString &page)
{
    static const QRegularExpression re(QStringLiteral("(?:href|src|action)=\"([^\"]*)\""));
    QStringList out;
    for (auto it = re.globalMatch(page); it.hasNext();)
        out << unescape(it.next().captured(1));
    return out;
}

// The pairs (href, text) of the links of an index page's list of titles.
inline QList<QPair<QString, QString>> titleLinks(const QString &page)
{
    static const QRegularExpression re(QStringLiteral("<li><a href=\"([^\"]*)\">(.*?)</a></li>"));
    QList<QPair<QString, QString>> out;
    const qsizetype from = page.indexOf(QLatin1String("<ol class=\"titles\">"));
    if (from < 0)
        return out;
    for (auto it = re.globalMatch(page, from); it.hasNext();) {
        const auto m = it.next();
        out.append({unescape(m.captured(1)), unescape(m.captured(2))});
    }
    return out;
}

inline QString between(const QString &page, const QString &open, const QString &close)
{
    const qsizetype a = page.indexOf(open);
    if (a < 0)
        return QStringLiteral("<none>");
    const qsizetype b = page.indexOf(close, a + open.size());
    return b < 0 ? QStringLiteral("<none>") : page.mid(a + open.size(), b - a - open.size());
}

// A final page's text as the reader sees it: the parser drops the line break
// right after <pre>.
inline QString pageText(const QString &page)
{
    return unescape(between(page, QStringLiteral("<pre class=\"text\">\n"), QStringLiteral("</pre>")));
}

inline QString heading(const QString &page)
{
    return unescape(between(page, QStringLiteral("<h1>"), QStringLiteral("</h1>")));
}

inline QString crumbs(const QString &page)
{
    return between(page, QStringLiteral("<nav class=\"crumbs\" aria-label=\"Path\">"), QStringLiteral("</nav>"));
}

} // namespace site
