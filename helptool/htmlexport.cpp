#include "helptool/htmlexport.h"

#include "platform/fileops.h"
#include "helptool/batchwatch.h"
#include "helptool/helpcheck.h"
#include "helptool/helptree.h"
#include "platform/nativename.h"
#include "common/nodefile.h"
#include "common/nodekey.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace htmlexport {
namespace {

using helptree::Node;

const QString BlankTitle = QStringLiteral("(no title)");
const QString MarkerFirstLine = QStringLiteral("helptool export");

// One style for every page: the contents beside a readable column on a
// desktop, folded into a menu on a phone; the text as written (blanks and
// line breaks kept, monospace so columns made with blanks stay aligned),
// long lines and unbroken words wrapped rather than scrolled. Printed, a
// page is its text alone.
const char *const Css = R"css(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:#fff;color:#1b1b1b;font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header.site{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1rem;padding:.5rem 1rem;border-bottom:1px solid #ccc;background:#f6f6f6}
header.site .name{font-weight:bold;font-size:1.1rem;color:inherit;text-decoration:none;overflow-wrap:anywhere}
header.site .menu{display:none;font:inherit;padding:.2rem .7rem}
form.search{display:flex;gap:.5rem;margin:0;flex:1 1 16rem;max-width:30rem;min-width:0}
form.search input{flex:1;min-width:0;font:inherit;padding:.3rem .5rem}
form.search button{font:inherit;padding:.3rem .8rem}
.layout{display:flex;align-items:flex-start;max-width:80rem}
nav.toc{flex:0 0 18rem;position:sticky;top:0;max-height:100vh;overflow:auto;padding:1rem .5rem 1rem 1rem;border-right:1px solid #ddd;font-size:.9rem;line-height:1.35}
nav.toc ul{list-style:none;margin:0;padding:0 0 0 1.1rem}
nav.toc>ul{padding-left:0}
nav.toc li{margin:.2rem 0;overflow-wrap:anywhere}
nav.toc button.fold{border:0;background:none;padding:0;width:1.1rem;margin-left:-1.1rem;cursor:pointer;font:inherit;color:#555}
nav.toc [aria-current]{font-weight:bold;color:#1b1b1b;text-decoration:none;background:#e8eefc}
.wrap{flex:1 1 auto;min-width:0;max-width:48rem;padding:1rem}
nav.crumbs,h1,li,.reason,#status,nav.pager a{overflow-wrap:anywhere}
nav.crumbs .sep{color:#777;padding:0 .3rem}
.up{margin:.25rem 0 0}
.up span{color:#777}
h1{font-size:1.4rem;line-height:1.3;margin:.75rem 0 1rem}
a{color:#0645ad}
a:visited{color:#5a3696}
ol.titles,ol.results{padding-left:1.8rem}
ol.titles li,ol.results li{margin:.35rem 0}
ol.results .line{display:block;color:#444;font-size:.9rem;white-space:pre-wrap;overflow-wrap:anywhere}
mark{background:#fde68a;color:inherit}
pre.text{margin:0;font-family:ui-monospace,"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace;font-size:1rem;line-height:1.45;white-space:pre-wrap;overflow-wrap:anywhere;tab-size:8}
nav.pager{display:flex;justify-content:space-between;gap:1rem;margin:2rem 0 1rem;padding-top:.75rem;border-top:1px solid #ccc}
nav.pager a{max-width:48%}
nav.pager a[rel=next]{margin-left:auto;text-align:right}
nav.pager .dir{display:block;font-size:.85rem;color:#555}
.blank{color:#666;font-style:italic}
.notfound{font-weight:bold}
@media (max-width:50rem){
.layout{display:block}
header.site .menu{display:inline-block}
nav.toc{display:none;position:static;max-height:none;border-right:0;border-bottom:1px solid #ddd}
body.toc-open nav.toc{display:block}
}
@media (max-width:30rem){.wrap{padding:.75rem}h1{font-size:1.25rem}}
@media print{
header.site,nav.toc,nav.crumbs,p.up,nav.pager{display:none}
.layout{display:block}
.wrap{max-width:none;padding:0}
a{color:inherit;text-decoration:none}
}
)css";

// The contents beside every page: the tree comes from toc.js, written once
// for the whole site, and each page names only itself (data-page). The
// branch down to the page is open, other branches open on a click and are
// built only then, so that a page of a large help loads at once. Built with
// DOM calls only, so no title runs as markup.
const char *const TocJs = R"js(
(function () {
  var toc = document.getElementById('toc');
  var menu = document.querySelector('header.site .menu');
  if (menu)
    menu.addEventListener('click', function () {
      var open = document.body.classList.toggle('toc-open');
      menu.setAttribute('aria-expanded', open ? 'true' : 'false');
    });
  if (!toc)
    return;
  var t = helpToc, n = t.length, here = document.body.getAttribute('data-page'), at = -1, i;
  for (i = 0; i < n; i++)
    if (t[i][1] === here) { at = i; break; }
  var open = {};
  if (at >= 0) {
    open[at] = true;
    for (var d = t[at][0], j = at - 1; j >= 0 && d > 0; j--)
      if (t[j][0] < d) { d = t[j][0]; open[j] = true; }
  }
  function list(p) {
    var ul = document.createElement('ul');
    for (var k = p + 1; k < n && t[k][0] > t[p][0]; k++)
      if (t[k][0] === t[p][0] + 1)
        ul.appendChild(item(k));
    return ul;
  }
  function item(k) {
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.href = t[k][1] + '.html';
    a.textContent = t[k][2];
    if (k === at)
      a.setAttribute('aria-current', 'page');
    if (k + 1 < n && t[k + 1][0] > t[k][0]) {
      var b = document.createElement('button'), sub = null;
      b.type = 'button';
      b.className = 'fold';
      var set = function (o) {
        b.setAttribute('aria-expanded', o ? 'true' : 'false');
        b.setAttribute('aria-label', (o ? 'Close ' : 'Open ') + t[k][2]);
        b.textContent = o ? '\u25BE' : '\u25B8';
        if (o && !sub) { sub = list(k); li.appendChild(sub); }
        if (sub) sub.hidden = !o;
      };
      b.addEventListener('click', function () { set(b.getAttribute('aria-expanded') !== 'true'); });
      li.appendChild(b);
      li.appendChild(a);
      set(!!open[k]);
    } else {
      li.appendChild(a);
    }
    return li;
  }
  toc.appendChild(list(0));
  var current = toc.querySelector('[aria-current]');
  if (current)
    toc.scrollTop = Math.max(0, current.offsetTop - toc.clientHeight / 3);
})();
)js";

// The search page's script. Finds and ranks as the viewer's Find does: a
// page is found when each word typed (runs of characters other than blanks)
// is in its title or its text, letter case ignored; pages whose title holds
// every word come before pages found by their text, a title that is the
// words comes first, then the order of the tree. Each result shows the
// first line of the page that holds the words. Built with DOM calls only,
// so nothing typed or stored runs as markup.
//
// Letter case is ignored as Find ignores it: by Unicode's case folding, a
// character for a character. A reader expects the micro sign to be found by
// the Greek mu it looks like, and the long s by an s; the browser's lowercase
// keeps them apart, and turns the dotted capital I into two characters, which
// would shift every place found after it. helpFold (foldScript()) holds the
// characters whose folding is not their lowercase.
const char *const SearchJs = R"js(
var helpSearch = (function () {
  function wordsOf(s) {
    return s.split(/[\s\x00-\x20]+/).filter(function (w) { return w.length > 0; });
  }
  function lower(words) { return words.map(function (w) { return w.toLowerCase(); }); }
  function fold(s) {
    var low = s.toLowerCase();
    if (low.length !== s.length) {
      low = '';
      for (var i = 0; i < s.length; i++) {
        var c = s.charAt(i).toLowerCase();
        low += c.length === 1 ? c : s.charAt(i);
      }
    }
    return low.replace(helpFoldRe, function (c) { return helpFold[c]; });
  }
  function folded(words) { return words.map(fold); }
  function holdsAll(low, title, text) {
    if (low.length === 0)
      return false;
    var t = fold(title), x = fold(text);
    for (var i = 0; i < low.length; i++)
      if (t.indexOf(low[i]) < 0 && x.indexOf(low[i]) < 0)
        return false;
    return true;
  }
  // 0: the title is the words; 1: the title holds every word; 2: the text does.
  function rankOf(low, title) {
    var t = fold(title);
    for (var i = 0; i < low.length; i++)
      if (t.indexOf(low[i]) < 0)
        return 2;
    var own = folded(wordsOf(title));
    if (own.length !== low.length)
      return 1;
    for (var j = 0; j < own.length; j++)
      if (own[j] !== low[j])
        return 1;
    return 0;
  }
  // The place that starts first at or after from, the longest word there.
  function earliest(low, x, from) {
    var best = null;
    for (var i = 0; i < low.length; i++) {
      var at = x.indexOf(low[i], from);
      if (at >= 0 && (!best || at < best.start || (at === best.start && low[i].length > best.length)))
        best = {start: at, length: low[i].length};
    }
    return best;
  }
  // The first line that holds every word the text holds, its first place.
  function firstPlace(low, text) {
    var x = fold(text);
    var held = low.filter(function (w) { return x.indexOf(w) >= 0; });
    if (held.length === 0)
      return null;
    for (var from = 0; from <= x.length;) {
      var end = x.indexOf('\n', from);
      if (end < 0)
        end = x.length;
      var line = x.slice(from, end);
      if (held.every(function (w) { return line.indexOf(w) >= 0; })) {
        var p = earliest(held, line, 0);
        return {start: from + p.start, length: p.length};
      }
      from = end + 1;
    }
    return earliest(held, x, 0);
  }
  // The line of a place without its leading blanks, cut where it is long.
  function lineAround(text, place) {
    var lineStart = text.lastIndexOf('\n', place.start - 1) + 1;
    if (place.start === 0)
      lineStart = 0;
    var lineEnd = text.indexOf('\n', place.start);
    if (lineEnd < 0)
      lineEnd = text.length;
    var begin = lineStart;
    while (begin < place.start && text.charCodeAt(begin) <= 32)
      begin++;
    var shown = '';
    if (place.start - begin > 40) {
      begin = place.start - 20;
      shown = '\u2026';
    }
    var end = Math.min(lineEnd, Math.max(begin + 160, place.start + place.length));
    shown += text.slice(begin, end);
    if (end < lineEnd)
      shown += '\u2026';
    return shown.replace(/[\x00-\x1f]/g, ' ');
  }
  // The entries found, best first: [entry, rank, line].
  function find(typed, index) {
    var low = folded(wordsOf(typed)), found = [];
    for (var i = 0; i < index.length; i++) {
      var e = index[i];
      if (!holdsAll(low, e[2], e[3]))
        continue;
      var p = firstPlace(low, e[3]);
      found.push([e, rankOf(low, e[2]), p ? lineAround(e[3], p) : '', i]);
    }
    found.sort(function (a, b) { return a[1] - b[1] || a[3] - b[3]; });
    return found;
  }
  // The line with each place of the words typed marked.
  function marked(line, words, into) {
    var low = folded(words), x = fold(line), from = 0, p;
    while ((p = earliest(low, x, from))) {
      into.appendChild(document.createTextNode(line.slice(from, p.start)));
      var m = document.createElement('mark');
      m.textContent = line.slice(p.start, p.start + p.length);
      into.appendChild(m);
      from = p.start + p.length;
    }
    into.appendChild(document.createTextNode(line.slice(from)));
  }
  return {wordsOf: wordsOf, find: find, marked: marked, lower: lower, fold: fold};
})();
(function () {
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
  var want = helpSearch.wordsOf(q);
  if (want.length === 0) {
    status.textContent = 'Type one or more words: the pages whose title or text holds all of them are listed here.';
    box.focus();
    return;
  }
  var found = helpSearch.find(q, helpIndex), low = helpSearch.lower(want);
  for (var i = 0; i < found.length; i++) {
    var e = found[i][0];
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.href = e[0] + '.html';
    a.textContent = e[1];
    li.appendChild(a);
    if (found[i][2]) {
      var line = document.createElement('span');
      line.className = 'line';
      helpSearch.marked(found[i][2], want, line);
      li.appendChild(line);
    }
    list.appendChild(li);
  }
  var said = low.join(' ');
  status.textContent = found.length === 0 ? 'No page holds all of: ' + said
      : (found.length === 1 ? '1 page holds' : found.length + ' pages hold') + ' all of: ' + said;
})();
)js";

// helpFold for the search page's script: each character, as the browser
// lowercases it, whose case folding (Qt's, as Find applies it) is another
// character; helpFoldRe finds them. The same tables as Find, so the two
// cannot part when the tables change.
const QByteArray &foldScript()
{
    static const QByteArray script = [] {
        QMap<char16_t, char16_t> differ;
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(u))
                continue;
            const char32_t lower = QChar::toLower(u);
            const char32_t folded = QChar::toCaseFolded(u);
            if (lower != folded)
                differ.insert(char16_t(lower), char16_t(folded));
        }
        auto hex = [](char16_t c) { return QByteArray("\\u") + QByteArray::number(c, 16).rightJustified(4, '0'); };
        QByteArray map, set;
        for (auto it = differ.cbegin(); it != differ.cend(); ++it) {
            map += (map.isEmpty() ? "\"" : ",\"") + hex(it.key()) + "\":\"" + hex(it.value()) + '"';
            set += hex(it.key());
        }
        return "\nvar helpFold = {" + map + "};\nvar helpFoldRe = /[" + set + "]/g;";
    }();
    return script;
}

QString titleShown(const QString &title)
{
    return title.trimmed().isEmpty() ? BlankTitle : title;
}

// Text as HTML, appended in UTF-8. The characters escaped are ASCII, so
// escaping the text's UTF-8 bytes comes to the same as escape().
void appendEscaped(QByteArray &out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *p = run; p < end; ++p) {
        const char *entity;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        default: continue;
        }
        out.append(run, p - run);
        out += entity;
        run = p + 1;
    }
    out.append(run, end - run);
}

void appendTitleHtml(QByteArray &out, const QString &title)
{
    if (title.trimmed().isEmpty()) {
        out += "<span class=\"blank\">";
        out += BlankTitle.toUtf8();
        out += "</span>";
    } else {
        appendEscaped(out, title);
    }
}

// pageName(key), which holds nothing to escape: a key is "hlp#0" and numbers.
void appendPageName(QByteArray &out, const QString &key)
{
    if (key == nodekey::RootKey) {
        out += "index.html";
        return;
    }
    const qsizetype from = out.size();
    out += key.toLatin1();
    std::replace(out.begin() + from, out.end(), '#', '-');
    out += ".html";
}

// A page's id: its file name without ".html".
QString pageId(const QString &key)
{
    return pageName(key).chopped(5);
}

// A string as a JSON (and JavaScript) literal in UTF-8, appended to out.
void appendJsonString(QByteArray &out, const QString &s)
{
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (const char c : utf8) {
        const uchar u = uchar(c);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            switch (u) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        } else {
            out += c;
        }
    }
    out += '"';
}

// What every page shows around its own part.
struct Frame {
    QString siteName;
    QByteArray siteHtml;     // escaped, UTF-8
    QByteArray header;       // the page's start up to its path, the same on every page
    QList<helptree::Walk::Step> path; // the page's node and those above it; empty for the search page
    QByteArray page;         // the page being made; its room is kept from page to page
};

void setSite(Frame *frame, const QString &name)
{
    frame->siteName = name;
    frame->siteHtml.clear();
    appendEscaped(frame->siteHtml, name);
    frame->header = QByteArrayLiteral("<header class=\"site\">\n<button type=\"button\" class=\"menu\" aria-controls=\"toc\" "
                                      "aria-expanded=\"false\">Contents</button>\n<a class=\"name\" href=\"index.html\">") +
                    frame->siteHtml +
                    QByteArrayLiteral("</a>\n<form class=\"search\" action=\"") + SearchPage.toUtf8() +
                    QByteArrayLiteral("\" method=\"get\" role=\"search\"><input type=\"search\" name=\"q\" value=\"\" "
                                      "aria-label=\"Search words\" placeholder=\"Search\"><button type=\"submit\">Search"
                                      "</button></form>\n</header>\n<div class=\"layout\">\n<nav id=\"toc\" class=\"toc\" "
                                      "aria-label=\"Contents\"></nav>\n<div class=\"wrap\">\n<nav class=\"crumbs\" "
                                      "aria-label=\"Path\">");
}

// Starts frame->page: the head with the page's title in the browser (its own
// title, then the help's name, or own alone without a name), the header and
// the path of titles with its Up link.
void beginPage(Frame *frame, const QString &own, bool withName, QStringView id)
{
    // The parts every page shares, encoded once.
    static const QByteArray top = QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"helptool\">\n<title>");
    static const QByteArray style =
        QByteArrayLiteral("</title>\n<style>") + QByteArray(Css) + QByteArrayLiteral("</style>\n</head>\n<body data-page=\"");
    QByteArray &out = frame->page;
    out.resize(0); // keeps its room
    out += top;
    appendEscaped(out, own);
    if (withName) {
        out += " \u2014 ";
        appendEscaped(out, frame->siteName);
    }
    out += style;
    appendEscaped(out, id);
    out += "\">\n";
    out += frame->header;
    const qsizetype depth = frame->path.size();
    if (depth == 0) {
        out += "<a href=\"index.html\">";
        out += frame->siteHtml;
        out += "</a>";
    }
    for (qsizetype i = 0; i < depth; ++i) {
        const helptree::Walk::Step &s = frame->path.at(i);
        if (i > 0)
            out += "<span class=\"sep\">&#8250;</span>";
        out += "<a href=\"";
        appendPageName(out, s.key);
        out += "\">";
        if (i == 0)
            out += frame->siteHtml;
        else
            appendTitleHtml(out, s.title);
        out += "</a>";
    }
    out += "</nav>\n<p class=\"up\">";
    if (depth > 1) {
        out += "<a href=\"";
        appendPageName(out, frame->path.at(depth - 2).key);
        out += "\" rel=\"up\">Up</a>";
    } else {
        out += "<span>Up</span>";
    }
    out += "</p>\n";
}

void endPage(Frame *frame)
{
    static const QByteArray end = QByteArrayLiteral("</div>\n</div>\n<script src=\"") + TocScript.toUtf8() +
                                  QByteArrayLiteral("\"></script>\n</body>\n</html>\n");
    frame->page += end;
}

void appendPagerLink(QByteArray &out, const char *rel, const char *label, const helptree::Walk::Step &to,
                     const Frame &frame)
{
    out += "<a rel=\"";
    out += rel;
    out += "\" href=\"";
    appendPageName(out, to.key);
    out += "\"><span class=\"dir\">";
    out += label;
    out += "</span>";
    if (to.key == nodekey::RootKey)
        out += frame.siteHtml;
    else
        appendTitleHtml(out, to.title);
    out += "</a>";
}

// The node's page, made in frame->page.
void nodePage(const Node &node, Frame *frame, const helptree::Walk::Step &previous, const helptree::Walk::Step &next)
{
    const bool root = node.key == nodekey::RootKey;
    if (root)
        beginPage(frame, frame->siteName, false, pageId(node.key));
    else
        beginPage(frame, titleShown(node.title), true, pageId(node.key));
    QByteArray &out = frame->page;
    out += "<main>\n<h1>";
    if (root)
        out += frame->siteHtml;
    else
        appendTitleHtml(out, node.title);
    out += "</h1>\n";
    switch (node.kind) {
    case Node::Index:
        if (node.titles.isEmpty()) {
            out += "<p>This index has no titles.</p>\n";
            break;
        }
        out += "<ol class=\"titles\">\n";
        for (int n = 1; n <= node.titles.size(); ++n) {
            out += "<li><a href=\"";
            appendPageName(out, nodekey::childKey(node.key, n));
            out += "\">";
            appendTitleHtml(out, node.titles.at(n - 1));
            out += "</a></li>\n";
        }
        out += "</ol>\n";
        break;
    case Node::Final:
        // The parser drops one line break right after <pre>: this one, never the text's own.
        out += "<pre class=\"text\">\n";
        appendEscaped(out, node.text);
        out += "</pre>\n";
        break;
    case Node::Missing:
        out += "<p class=\"notfound\">Topic not found</p>\n";
        break;
    case Node::Unreadable:
        out += "<p class=\"notfound\">This topic cannot be shown.</p>\n<p class=\"reason\">";
        appendEscaped(out, node.error);
        out += "</p>\n";
        break;
    }
    out += "</main>\n";
    if (!previous.key.isEmpty() || !next.key.isEmpty()) {
        out += "<nav class=\"pager\" aria-label=\"Reading order\">";
        if (!previous.key.isEmpty())
            appendPagerLink(out, "prev", "Previous", previous, *frame);
        if (!next.key.isEmpty())
            appendPagerLink(out, "next", "Next", next, *frame);
        out += "</nav>\n";
    }
    endPage(frame);
}

// The search page, made in frame->page.
void searchPage(Frame *frame)
{
    beginPage(frame, QStringLiteral("Search"), true, u"search");
    frame->page += QByteArrayLiteral("<main>\n<h1>Search</h1>\n<p id=\"status\" role=\"status\"></p>\n"
                                     "<ol id=\"results\" class=\"results\"></ol>\n<script src=\"") +
                   SearchIndex.toUtf8() + QByteArrayLiteral("\"></script>\n<script>") + foldScript() + QByteArray(SearchJs) +
                   QByteArrayLiteral("</script>\n</main>\n");
    endPage(frame);
}

// A file of the site written as it is made, in pieces, never held whole.
class Stream {
public:
    explicit Stream(const QString &path) : m_path(path), m_file(path, platform::ReplacingFile::Sync::Unsynced)
    {
        m_buffer.reserve(Piece + Piece / 4);
    }
    bool open(QString *error) { return check(m_file.open(&m_reason), error); }
    QByteArray &buffer() { return m_buffer; }
    // Writes what the buffer holds once it is large enough to be worth a call.
    bool flush(QString *error, bool always = false)
    {
        if (m_buffer.size() < (always ? 1 : Piece))
            return true;
        const bool ok = m_file.write(m_buffer.constData(), m_buffer.size(), &m_reason);
        m_buffer.resize(0); // keeps its room: one buffer for the whole file
        return check(ok, error);
    }
    bool commit(QString *error) { return flush(error, true) && check(m_file.commit(&m_reason), error); }

private:
    static constexpr qsizetype Piece = 256 * 1024;
    bool check(bool ok, QString *error)
    {
        if (!ok)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_path, m_reason);
        return ok;
    }
    QString m_path;
    platform::ReplacingFile m_file;
    QByteArray m_buffer;
    QString m_reason;
};

bool isOurName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(index\\.html|search\\.html|search\\.js|toc\\.js|hlp(-[0-9]+)+\\.html)$"));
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

// One file of the site, written in place: only into a folder that this
// export alone writes into (a new or empty OUTDIR, or the folder aside), from
// which a failure removes it with the rest. Not synced: a sync for each of
// thousands of new files would take minutes, and a site cut short by a crash
// is written again.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (platform::writeWholeFile(path, bytes, &reason))
        return true;
    *error = QStringLiteral("Cannot write %1: %2").arg(path, reason);
    return false;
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

QString siteName(const QString &folder, const Options &options)
{
    QString name = options.name;
    if (name.trimmed().isEmpty()) {
        const QString path = QDir::cleanPath(platform::absolutePath(folder));
        name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // A name is one line of text: a byte of a folder name that is no UTF-8
    // (carried as a lone surrogate) shows as the replacement character.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            name[i] = QChar(QChar::ReplacementCharacter);
        else if (c.category() == QChar::Other_Control)
            name[i] = QLatin1Char(' ');
    }
    name = name.simplified();
    return (name.isEmpty() ? QStringLiteral("This") : name) + QStringLiteral(" help");
}

Result exportHelp(const QString &folder, const QString &outDir, const Options &options)
{
    // A tree read while fennick renumbers it shows pages under other titles
    // than their own: the export waits for a batch, and is refused for one
    // that was cut off or that ran while the tree was read.
    const QString appDir = batchwatch::appFolderOf(folder);
    const batchwatch::Look before = batchwatch::waitWhileRunning(appDir, options.batchWaitMs);
    if (before.running)
        return refuse(QStringLiteral("A renumbering batch is still running in the app folder %1; the node files of %2 "
                                     "may be half renumbered. Nothing was exported: export again when it has ended.")
                          .arg(appDir, folder));
    try {
        if (const std::optional<renbatch::UnfinishedBatch> cut = batchwatch::interruptedFor(appDir, folder))
            return refuse(QStringLiteral("A renumbering batch for %1 was interrupted after %2 of its %3 lines; its "
                                         "node files are half renumbered. Nothing was exported: start fennick to "
                                         "finish it, then export again.")
                              .arg(folder)
                              .arg(cut->done)
                              .arg(cut->lines));
    } catch (const StoreError &e) {
        return refuse(QString::fromUtf8(e.what()) + QStringLiteral(" Nothing was exported."));
    }

    helptree::Walk walk;
    QString error;
    if (!walk.start(folder, &error)) {
        Result r;
        r.status = HelpUnreadable;
        r.message = error;
        return r;
    }
    Node node;
    walk.next(&node);
    if (node.kind == Node::Missing)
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
        }
    }

    // Over an earlier export everything is written aside first, so that a
    // failure leaves the earlier site as it was.
    std::unique_ptr<platform::TempFolder> staging;
    if (!fresh) {
        staging = std::make_unique<platform::TempFolder>(dir + QStringLiteral(".helptool-new-XXXXXX"));
        if (!staging->isValid())
            return refuse(QStringLiteral("Cannot write into %1: %2. Nothing was exported.")
                              .arg(outDir, staging->errorString()));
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
    const QString target = fresh ? dir : staging->path() + QLatin1Char('/');

    // The marker lists each file before the file is there, so that even an
    // export cut short leaves a folder that the next export may write into.
    QFile marker;
    QString reason;
    QStringList names; // only over an earlier export, to know what is no longer written
    auto list = [&](const QStringList &more) {
        if (!fresh)
            names += more;
        QByteArray lines;
        for (const QString &n : more)
            lines += n.toUtf8() + '\n';
        return marker.write(lines) == lines.size();
    };
    bool ok = platform::openForWriting(marker, target + MarkerName, &reason) &&
              marker.write(markerText({}).toUtf8()) >= 0 &&
              list({pageName(nodekey::RootKey), SearchPage, SearchIndex, TocScript});
    if (!ok)
        error = QStringLiteral("Cannot write %1: %2").arg(target + MarkerName,
                                                           reason.isEmpty() ? marker.errorString() : reason);

    Frame frame;
    setSite(&frame, siteName(folder, options));
    Stream toc(target + TocScript);
    Stream index(target + SearchIndex);
    ok = ok && toc.open(&error) && index.open(&error);
    if (ok) {
        toc.buffer() += "var helpToc = [\n";
        index.buffer() += "var helpIndex = [\n";
    }

    Result result;
    helptree::Walk::Step previous;
    bool more = true;
    while (ok && more) {
        if (node.kind == Node::Unreadable)
            result.notes << node.key + QStringLiteral(": ") + node.error;
        frame.path = walk.path();
        const helptree::Walk::Step next = walk.following();
        if (!node.titles.isEmpty()) {
            QStringList below;
            for (int n = 1; n <= node.titles.size(); ++n)
                below << pageName(nodekey::childKey(node.key, n));
            ok = list(below);
            if (!ok)
                error = QStringLiteral("Cannot write %1: %2").arg(target + MarkerName, marker.errorString());
        }
        if (ok) {
            nodePage(node, &frame, previous, next);
            ok = writeFile(target + pageName(node.key), frame.page, &error);
        }
        ++result.pages;

        const bool root = node.key == nodekey::RootKey;
        const QString id = pageId(node.key);
        QByteArray &t = toc.buffer();
        t += result.pages > 1 ? ",\n[" : "[";
        t += QByteArray::number(frame.path.size() - 1) + ',';
        appendJsonString(t, id);
        t += ',';
        appendJsonString(t, root ? frame.siteName : titleShown(node.title));
        t += ']';
        // Every topic but the root: the title is searched even where the node
        // has no file, as the viewer's Find does; an index has no text of its own.
        if (!root) {
            QString shown;
            for (qsizetype i = 1; i < frame.path.size(); ++i)
                shown += (i > 1 ? QStringLiteral(" \u203A ") : QString()) + titleShown(frame.path.at(i).title);
            QByteArray &x = index.buffer();
            x += result.pages > 2 ? ",\n[" : "[";
            appendJsonString(x, id);
            x += ',';
            appendJsonString(x, shown);
            x += ',';
            appendJsonString(x, node.title);
            x += ',';
            appendJsonString(x, node.kind == Node::Final ? node.text : QString());
            x += ']';
        }
        ok = ok && toc.flush(&error) && index.flush(&error);
        previous = {node.key, node.title};
        more = walk.next(&node);
    }
    if (ok) {
        toc.buffer() += QByteArrayLiteral("\n];\n") + QByteArray(TocJs);
        index.buffer() += "\n];\n";
        ok = toc.commit(&error) && index.commit(&error);
        if (ok) {
            // The search page stands outside the tree: no path, no Up.
            frame.path.clear();
            searchPage(&frame);
            ok = writeFile(target + SearchPage, frame.page, &error);
        }
    }
    marker.close();
    if (ok && batchwatch::batchBetween(before, batchwatch::look(appDir))) {
        ok = false;
        error = QStringLiteral("A renumbering batch ran in the app folder %1 while the help was read; its pages may "
                               "stand under other titles than their own")
                    .arg(appDir);
    }

    if (fresh) {
        if (!ok) {
            // Whatever the marker lists was written by this export alone.
            QSet<QString> ours;
            readMarker(dir, &ours);
            for (const QString &name : std::as_const(ours))
                platform::removeFile(dir + name);
            platform::removeFile(dir + MarkerName);
            if (!createdTop.isEmpty())
                platform::removeTree(createdTop); // holds nothing but what this export made
            return refuse(error + QStringLiteral(". Nothing was exported."));
        }
    } else {
        if (!ok)
            return refuse(error + QStringLiteral(". The earlier export is unchanged."));
        const QString stage = staging->path() + QLatin1Char('/');
        for (const QString &name : std::as_const(names)) {
            const platform::PathInfo there = platform::pathInfo(dir + name);
            if (there.exists && (!earlier.contains(name) || !there.isFile))
                return refuse(QStringLiteral("%1 holds %2, which no earlier export wrote; it is left alone and "
                                             "nothing was exported.")
                                  .arg(outDir, name));
        }
        const QSet<QString> now(names.begin(), names.end());
        // The marker first: it names every file that may be ours from here on.
        QStringList both = names;
        for (const QString &name : std::as_const(earlier))
            if (!now.contains(name))
                both << name;
        if (!writeFile(stage + MarkerName, markerText(both).toUtf8(), &error))
            return refuse(error + QStringLiteral(". The earlier export is unchanged."));
        QStringList order{MarkerName};
        order += names;
        for (const QString &name : std::as_const(order)) {
            if (!platform::renameReplacing(stage + name, dir + name))
                return refuse(QStringLiteral("Cannot move %1 into place in %2; the export there is incomplete. "
                                             "Run the export again.")
                                  .arg(name, outDir));
        }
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
