#include "helptool/htmlexport.h"

#include "platform/fileops.h"
#include "helptool/helpcheck.h"
#include "helptool/helptree.h"
#include "platform/nativename.h"
#include "common/nodefile.h"
#include "common/nodekey.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace htmlexport {
namespace {

using helptree::Node;

const QString RootLabel = QStringLiteral("Contents");
const QString BlankTitle = QStringLiteral("(no title)");
const QString MarkerFirstLine = QStringLiteral("helptool export");

// One style for every page: a readable column on a desktop, the full width
// on a phone, long lines and unbroken words wrapped rather than scrolled.
const char *const Css = R"css(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:#fff;color:#1b1b1b;font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
.wrap{max-width:48rem;margin:0 auto;padding:1rem}
header{border-bottom:1px solid #ccc;padding-bottom:.5rem;margin-bottom:1rem}
form.search{display:flex;gap:.5rem;margin:0 0 .5rem}
form.search input{flex:1;min-width:0;font:inherit;padding:.3rem .5rem}
form.search button{font:inherit;padding:.3rem .8rem}
nav.crumbs,h1,li,.reason,#status{overflow-wrap:anywhere}
nav.crumbs .sep{color:#777;padding:0 .3rem}
.up{margin:.25rem 0 0}
.up span{color:#777}
h1{font-size:1.4rem;line-height:1.3;margin:.25rem 0 1rem}
a{color:#0645ad}
a:visited{color:#5a3696}
ol.titles,ol.results{padding-left:1.8rem}
ol.titles li,ol.results li{margin:.35rem 0}
pre.text{margin:0;font:inherit;white-space:pre-wrap;overflow-wrap:anywhere;tab-size:8}
.blank{color:#666;font-style:italic}
.notfound{font-weight:bold}
@media (max-width:30rem){.wrap{padding:.75rem}h1{font-size:1.25rem}}
)css";

// The search page's script: the words typed, each found at the start of a
// word of a page's title or text, all of them on one page; results as title
// paths. Built with DOM calls only, so nothing typed or stored runs as markup.
const char *const SearchJs = R"js(
(function () {
  function words(s) {
    return s.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(function (w) { return w.length > 0; });
  }
  var params = new URLSearchParams(location.search);
  var q = params.get('q');
  if (q === null && location.hash.indexOf('#q=') === 0)
    q = decodeURIComponent(location.hash.slice(3).replace(/\+/g, ' '));
  q = q || '';
  var box = document.querySelector('form.search input');
  box.value = q;
  var status = document.getElementById('status');
  var list = document.getElementById('results');
  if (typeof helpIndex === 'undefined') {
    status.textContent = 'The search index (search.js) is missing beside this page.';
    return;
  }
  var want = words(q);
  if (want.length === 0) {
    status.textContent = 'Type one or more words: the pages whose title or text holds all of them are listed here.';
    box.focus();
    return;
  }
  var found = 0;
  for (var i = 0; i < helpIndex.length; i++) {
    var page = helpIndex[i];
    var all = true;
    for (var j = 0; j < want.length && all; j++)
      all = page[2].indexOf(' ' + want[j]) >= 0;
    if (!all)
      continue;
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.href = page[0];
    a.textContent = page[1];
    li.appendChild(a);
    list.appendChild(li);
    found++;
  }
  var said = want.join(' ');
  status.textContent = found === 0 ? 'No page holds all of: ' + said
      : (found === 1 ? '1 page holds' : found + ' pages hold') + ' all of: ' + said;
})();
)js";

QString titleShown(const QString &title)
{
    return title.trimmed().isEmpty() ? BlankTitle : title;
}

QString titleHtml(const QString &title)
{
    return title.trimmed().isEmpty() ? QStringLiteral("<span class=\"blank\">%1</span>").arg(BlankTitle)
                                     : escape(title);
}

QString link(const QString &href, const QString &html)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(escape(href), html);
}

// Positions of the node's ancestors from the root down, the node included.
QList<int> pathOf(const helptree::Tree &tree, int pos)
{
    QList<int> path;
    for (int p = pos; p >= 0; p = tree.nodes.at(p).parent)
        path.prepend(p);
    return path;
}

QString header(const helptree::Tree &tree, int pos, const QString &query)
{
    QString out = QStringLiteral("<header>\n<form class=\"search\" action=\"%1\" method=\"get\" role=\"search\">"
                                 "<input type=\"search\" name=\"q\" value=\"%2\" aria-label=\"Search words\" "
                                 "placeholder=\"Search\"><button type=\"submit\">Search</button></form>\n")
                      .arg(SearchPage, escape(query));
    out += QStringLiteral("<nav class=\"crumbs\" aria-label=\"Path\">");
    const QList<int> path = pos >= 0 ? pathOf(tree, pos) : QList<int>{0};
    bool first = true;
    for (int p : path) {
        const Node &n = tree.nodes.at(p);
        if (!first)
            out += QStringLiteral("<span class=\"sep\">&#8250;</span>");
        first = false;
        out += link(pageName(n.key), p == 0 ? RootLabel : titleHtml(n.title));
    }
    out += QStringLiteral("</nav>\n<p class=\"up\">");
    if (pos > 0)
        out += QStringLiteral("<a href=\"%1\" rel=\"up\">Up</a>").arg(escape(pageName(tree.nodes.at(tree.nodes.at(pos).parent).key)));
    else
        out += QStringLiteral("<span>Up</span>");
    out += QStringLiteral("</p>\n</header>\n");
    return out;
}

QByteArray page(const QString &title, const QString &head, const QString &body)
{
    // The parts every page shares, encoded once.
    static const QByteArray top = QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"helptool\">\n<title>");
    static const QByteArray style = QByteArrayLiteral("</title>\n<style>") + QByteArray(Css) +
                                    QByteArrayLiteral("</style>\n</head>\n<body>\n<div class=\"wrap\">\n");
    static const QByteArray end = QByteArrayLiteral("</main>\n</div>\n</body>\n</html>\n");
    const QByteArray t = escape(title).toUtf8();
    const QByteArray h = head.toUtf8();
    const QByteArray b = body.toUtf8();
    QByteArray out;
    out.reserve(top.size() + t.size() + style.size() + h.size() + b.size() + end.size() + 8);
    out += top;
    out += t;
    out += style;
    out += h;
    out += "<main>\n";
    out += b;
    out += end;
    return out;
}

QByteArray nodePage(const helptree::Tree &tree, int pos)
{
    const Node &node = tree.nodes.at(pos);
    const QString shown = pos == 0 ? RootLabel : titleShown(node.title);
    QString body = QStringLiteral("<h1>%1</h1>\n").arg(pos == 0 ? RootLabel : titleHtml(node.title));
    switch (node.kind) {
    case Node::Index:
        if (node.titles.isEmpty()) {
            body += QStringLiteral("<p>This index has no titles.</p>\n");
            break;
        }
        body += QStringLiteral("<ol class=\"titles\">\n");
        for (int n = 1; n <= node.titles.size(); ++n)
            body += QStringLiteral("<li>%1</li>\n")
                        .arg(link(pageName(nodekey::childKey(node.key, n)), titleHtml(node.titles.at(n - 1))));
        body += QStringLiteral("</ol>\n");
        break;
    case Node::Final:
        // The parser drops one line break right after <pre>: this one, never the text's own.
        body += QStringLiteral("<pre class=\"text\">\n") + escape(node.text) + QStringLiteral("</pre>\n");
        break;
    case Node::Missing:
        body += QStringLiteral("<p class=\"notfound\">Topic not found</p>\n");
        break;
    case Node::Unreadable:
        body += QStringLiteral("<p class=\"notfound\">This topic cannot be shown.</p>\n<p class=\"reason\">%1</p>\n")
                    .arg(escape(node.error));
        break;
    }
    return page(shown, header(tree, pos, QString()), body);
}

QByteArray searchPage(const helptree::Tree &tree)
{
    const QString body = QStringLiteral("<h1>Search</h1>\n<p id=\"status\" role=\"status\"></p>\n"
                                        "<ol id=\"results\" class=\"results\"></ol>\n"
                                        "<script src=\"%1\"></script>\n<script>%2</script>\n")
                             .arg(SearchIndex, QLatin1String(SearchJs));
    return page(QStringLiteral("Search"), header(tree, -1, QString()), body);
}

QByteArray searchIndex(const helptree::Tree &tree)
{
    QJsonArray entries;
    for (int pos = 0; pos < tree.nodes.size(); ++pos) {
        const Node &node = tree.nodes.at(pos);
        if (node.kind != Node::Index && node.kind != Node::Final)
            continue;
        QStringList path;
        for (int p : pathOf(tree, pos))
            if (p > 0)
                path << titleShown(tree.nodes.at(p).title);
        const QString shown = path.isEmpty() ? RootLabel : path.join(QStringLiteral(" \u203A "));
        // Each word once, with a blank before it: a word typed matches the
        // start of a word of the page.
        QSet<QString> seen;
        QString hay = QStringLiteral(" ");
        for (const QString &w : searchWords(node.title + QLatin1Char(' ') + node.text)) {
            if (seen.contains(w))
                continue;
            seen.insert(w);
            hay += w + QLatin1Char(' ');
        }
        entries.append(QJsonArray{pageName(node.key), shown, hay});
    }
    return QByteArrayLiteral("var helpIndex = ") + QJsonDocument(entries).toJson(QJsonDocument::Compact) +
           QByteArrayLiteral(";\n");
}

bool isOurName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(index\\.html|search\\.html|search\\.js|hlp(-[0-9]+)+\\.html)$"));
    return pattern.match(name).hasMatch();
}

QString markerText(const QStringList &names)
{
    QString text = MarkerFirstLine + QStringLiteral(
        "\n\nThis folder holds a help exported by \"helptool export\". A later export into it\n"
        "replaces the files listed here and removes those it no longer writes; it\n"
        "leaves every other file alone.\n\n");
    for (const QString &n : names)
        text += n + QLatin1Char('\n');
    return text;
}

// The names an earlier export wrote, or false when dir holds no marker.
bool readMarker(const QString &dir, QSet<QString> *names)
{
    QFile f;
    if (!platform::filePresent(dir + MarkerName) || !platform::openForReading(f, dir + MarkerName, nullptr))
        return false;
    const QList<QByteArray> lines = f.read(16 * 1024 * 1024).split('\n');
    if (lines.isEmpty() || QString::fromUtf8(lines.first()).trimmed() != MarkerFirstLine)
        return false;
    for (const QByteArray &line : lines) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (isOurName(name))
            names->insert(name);
    }
    return true;
}

// The path as it will be once created: the deepest existing folder resolved
// through links, the rest appended. Compared with the help folder's.
QString resolved(const QString &path)
{
    QString existing = platform::absolutePath(path);
    QString rest;
    while (!platform::pathInfo(existing).exists) {
        const int cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            break;
        rest = existing.mid(cut) + rest;
        existing = existing.left(cut);
    }
    const QString canon = platform::canonicalPath(existing);
    return QDir::cleanPath((canon.isEmpty() ? existing : canon) + rest);
}

bool within(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The folder holding an absolute path.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// One file of the site, whole or not at all. Not synced: a sync for each of
// thousands of new files would take minutes, and a site cut short by a crash
// is written again.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    try {
        nodefile::writeBytes(path, bytes, nodefile::Sync::Unsynced);
    } catch (const StoreError &e) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, e.reason());
        return false;
    }
    return true;
}

Result refuse(const QString &message)
{
    Result r;
    r.status = Refused;
    r.message = message;
    return r;
}

} // namespace

QString pageName(const QString &key)
{
    if (key == nodekey::RootKey)
        return QStringLiteral("index.html");
    QString name = key;
    name.replace(QLatin1Char('#'), QLatin1Char('-'));
    return name + QStringLiteral(".html");
}

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QStringList searchWords(const QString &text)
{
    QStringList words;
    const QString lower = text.toLower();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool inWord = i < lower.size() && lower.at(i).isLetterOrNumber();
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words << lower.mid(start, i - start);
            start = -1;
        }
    }
    return words;
}

Result exportHelp(const QString &folder, const QString &outDir)
{
    helptree::Tree tree;
    QString error;
    if (!helptree::read(folder, &tree, &error, true)) {
        Result r;
        r.status = HelpUnreadable;
        r.message = error;
        return r;
    }
    if (tree.nodes.first().kind == Node::Missing)
        return refuse(QStringLiteral("%1 holds no help: there is no %2i or %2h. Nothing was exported.")
                          .arg(folder, nodekey::RootKey));

    // Never into a help folder: neither this one nor, for a project, the app
    // folder around it (a new subfolder there would be taken for a project).
    const QString out = resolved(outDir);
    QStringList guarded{resolved(folder)};
    const QString parent = parentOf(guarded.first());
    if (!helpcheck::isAppFolder(guarded.first()) && helpcheck::isAppFolder(parent))
        guarded << resolved(parent);
    for (const QString &g : std::as_const(guarded))
        if (within(out, g))
            return refuse(QStringLiteral("%1 lies in the help folder %2; helptool never writes into a help folder. "
                                         "Choose a folder outside it.")
                              .arg(outDir, g));

    // What the export writes. Each file is made just before it is written,
    // so that a large help never sits in memory twice; making one cannot fail.
    QStringList names;
    for (const Node &n : std::as_const(tree.nodes))
        names << pageName(n.key);
    names << SearchPage << SearchIndex;
    const qsizetype pageCount = tree.nodes.size();
    auto content = [&tree, pageCount](qsizetype i) {
        if (i < pageCount)
            return nodePage(tree, int(i));
        return i == pageCount ? searchPage(tree) : searchIndex(tree);
    };

    const platform::PathInfo outInfo = platform::pathInfo(out);
    const QString dir = out + QLatin1Char('/');
    bool fresh = true;
    QSet<QString> earlier;
    if (outInfo.exists) {
        if (!outInfo.isDir)
            return refuse(QStringLiteral("%1 is not a folder. Nothing was exported.").arg(outDir));
        if (!platform::listFolder(out).isEmpty()) {
            if (!readMarker(dir, &earlier))
                return refuse(QStringLiteral("%1 is not empty and holds no earlier export (no %2). Choose a new or "
                                             "empty folder; nothing was exported.")
                                  .arg(outDir, MarkerName));
            fresh = false;
            for (const QString &name : std::as_const(names)) {
                const platform::PathInfo there = platform::pathInfo(dir + name);
                if (there.exists && (!earlier.contains(name) || !there.isFile))
                    return refuse(QStringLiteral("%1 holds %2, which no earlier export wrote; it is left alone and "
                                                 "nothing was exported.")
                                      .arg(outDir, name));
            }
        }
    }

    // A new folder: made here, and removed again if the export cannot finish.
    QString createdTop;
    if (!outInfo.exists) {
        QString top = out;
        while (!platform::pathInfo(parentOf(top)).exists)
            top = parentOf(top);
        if (!platform::makePath(out))
            return refuse(QStringLiteral("Cannot create the folder %1. Nothing was exported.").arg(outDir));
        createdTop = top;
    }

    Result result;
    result.pages = int(tree.nodes.size());
    for (const Node &n : std::as_const(tree.nodes))
        if (n.kind == Node::Unreadable)
            result.notes << n.key + QStringLiteral(": ") + n.error;

    if (fresh) {
        QStringList written;
        const QByteArray marker = markerText(names).toUtf8();
        bool ok = writeFile(dir + MarkerName, marker, &error);
        if (ok)
            written << MarkerName;
        for (qsizetype i = 0; ok && i < names.size(); ++i) {
            ok = writeFile(dir + names.at(i), content(i), &error);
            if (ok)
                written << names.at(i);
        }
        if (!ok) {
            for (const QString &name : std::as_const(written))
                platform::removeFile(dir + name);
            if (!createdTop.isEmpty())
                platform::removeTree(createdTop); // holds nothing but what this export made
            return refuse(error + QStringLiteral(". Nothing was exported."));
        }
    } else {
        // Over an earlier export: everything is written aside first, so that
        // a failure leaves the earlier site as it was.
        platform::TempFolder staging(dir + QStringLiteral(".helptool-new-XXXXXX"));
        if (!staging.isValid())
            return refuse(QStringLiteral("Cannot write into %1: %2. Nothing was exported.")
                              .arg(outDir, staging.errorString()));
        const QString stage = staging.path() + QLatin1Char('/');
        QSet<QString> both = earlier;
        for (const QString &n : std::as_const(names))
            both.insert(n);
        QStringList bothSorted(both.begin(), both.end());
        bothSorted.sort();
        bool ok = writeFile(stage + MarkerName, markerText(bothSorted).toUtf8(), &error);
        for (qsizetype i = 0; ok && i < names.size(); ++i)
            ok = writeFile(stage + names.at(i), content(i), &error);
        if (!ok)
            return refuse(error + QStringLiteral(". The earlier export is unchanged."));
        // The marker first: it names every file that may be ours from here on.
        QStringList order{MarkerName};
        order += names;
        for (const QString &name : std::as_const(order)) {
            if (!platform::renameReplacing(stage + name, dir + name))
                return refuse(QStringLiteral("Cannot move %1 into place in %2; the export there is incomplete. "
                                             "Run the export again.")
                                  .arg(name, outDir));
        }
        const QSet<QString> now(names.begin(), names.end());
        for (const QString &name : std::as_const(earlier))
            if (!now.contains(name) && platform::pathInfo(dir + name).isFile)
                platform::removeFile(dir + name);
        try {
            nodefile::writeBytes(dir + MarkerName, markerText(names).toUtf8());
        } catch (const StoreError &) {
            result.notes << QStringLiteral("%1: could not be brought up to date; it still lists the files of the "
                                           "earlier export too")
                                .arg(MarkerName);
        }
    }
    result.status = Done;
    result.message = QStringLiteral("%1 pages written to %2; open %3 in a browser.")
                         .arg(result.pages)
                         .arg(outDir, QDir(out).filePath(QStringLiteral("index.html")));
    return result;
}

} // namespace htmlexport
