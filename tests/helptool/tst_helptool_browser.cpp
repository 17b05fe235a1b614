// The exported site in a real browser: headless Chromium opens it from the
// file system, follows links with the mouse, searches with the keyboard, and
// shows it at a phone's width. Screenshots are kept in build/tests/artifacts.
#include "devtools.h"
#include "fixture.h"
#include "helptool/htmlexport.h"
#include "rankcases.h"
#include "common/nodefile.h"

#include <QTest>
#include <QUrl>

using testfiles::Files;

namespace {

using samplehelp::longPage;

// Builds the node files that initTestCase() exports. It starts from the shared sample tree and
// replaces or adds three texts that later tests quote word for word, so a change here has to be
// carried into their expected strings and counts.
Files sample()
{
    Files f = samplehelp::tree();
    // One page serves three tests. The byte 0xE9 has to come out as é, since the search for café
    // expects this page; the long word has no place to break, which phoneWidth() needs to prove
    // wrapping; and the line with "deep page" makes this page the second result in
    // searchShowsTheLine(). The blank after each escape also ends it, because a hex escape takes
    // in every hex digit that follows.
    f.insert("hlp#0#1h", "Caf\xe9 \x80 10 \x96 "
                         "averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordwithoutanybreak\r\n"
                         "See the deep page below.\r\n");
    // "deepest" is on this page while "Second" is merely the title of a page above it, which is
    // what the search for "deepest second" relies on to find nothing.
    f.insert("hlp#0#2#1#1h", "The deepest text\r\nwith two lines");
    // The handler would open a dialog if the text were ever parsed as HTML, since an image named x
    // does not load. markupRunsNothing() looks for that dialog.
    f.insert("hlp#0#3h", "<img src=x onerror=alert(2)>");
    return f;
}

// Every page in reading order: the tree walked from the root, each topic
// before the topics below it.
const QStringList ReadingOrder{"index.html",       "hlp-0-1.html",   "hlp-0-2.html", "hlp-0-2-1.html",
                               "hlp-0-2-1-1.html", "hlp-0-2-2.html", "hlp-0-3.html", "hlp-0-4.html"};

// Returns a JavaScript expression, not its value; the caller passes it to eval(). The selector
// lands inside a double-quoted JavaScript string, so it must hold no double quotes itself: write
// [rel=next] or use single quotes. The matches come in document order, joined by "|", and no match
// gives an empty string.
QString texts(const char *selector)
{
    return QStringLiteral("Array.from(document.querySelectorAll(\"%1\")).map(a => a.textContent).join('|')")
        .arg(QLatin1String(selector));
}

QString fileOf(const QString &href)
{
    return href.section(QLatin1Char('/'), -1);
}

} // namespace

// The tests share one export, made by initTestCase() and read from then on. Each test starts a
// browser of its own, so the events and errors it checks at its end come from its own pages. A
// test that needs other help text or another name exports to a folder of its own and leaves the
// shared site as it is.
class TestHelptoolBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void followLinksAndSearch();
    void markupRunsNothing();
    void phoneWidth();
    void everyPageNamesTheHelp();
    void contentsBesideTheText();
    void nextAndPrevious();
    // Qt Test pairs this with searchRanksAsFind() by the _data suffix and runs that test once for
    // each row added here.
    void searchRanksAsFind_data() { rankcases::addRows(); }
    void searchRanksAsFind();
    void searchShowsTheLine();
    void printShowsTheTextAlone();

private:
    // Starts the browser, loads one page of the shared site and waits for it. phoneWidth() and
    // searchRanksAsFind() do these steps themselves, because the first has to set the screen size
    // before any page loads and the second opens a different export.
    void open(Chromium &browser, const QString &page);
    AppFixture fx;
    // Folder of the shared export, without a slash at its end; page names are added after a "/".
    QString site;
    QString artifacts;
};

// Qt Test calls this once, before the other tests. If a check fails here the rest are not run, so
// they can take the site and the artifacts folder as given.
void TestHelptoolBrowser::initTestCase()
{
    QVERIFY(fx.writeNodes(sample(), fx.project));
    site = fx.tmp.path() + QStringLiteral("/site");
    const htmlexport::Result r = htmlexport::exportHelp(fx.project, site);
    QVERIFY2(r.status == htmlexport::Done, qPrintable(r.message));
    artifacts = QStringLiteral(ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(artifacts));
}

void TestHelptoolBrowser::open(Chromium &browser, const QString &page)
{
    QString error;
    QVERIFY2(browser.start(&error), qPrintable(error));
    // The page is opened as a file: URL with no web server behind it, so the site's scripts and
    // its search have to work under the browser's rules for local files.
    const QString url = QUrl::fromLocalFile(site + QLatin1Char('/') + page).toString();
    browser.call(QStringLiteral("Page.navigate"), {{"url", url}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(browser.waitForPage(page), qPrintable(page));
}

void TestHelptoolBrowser::followLinksAndSearch()
{
    Chromium browser;
    open(browser, QStringLiteral("index.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(), QStringLiteral("proj help"));
    QCOMPARE(browser.eval("Array.from(document.querySelectorAll('ol.titles a')).map(a => a.textContent).join('|')")
                 .toString(),
             QStringLiteral("First <&\" title|Second|<script>alert(1)</script>|Missing one"));

    // Down two levels by mouse, then the 1,000-line page, its text as stored.
    QVERIFY(browser.click("ol.titles a[href='hlp-0-2.html']"));
    QVERIFY(browser.waitForPage("hlp-0-2.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(), QStringLiteral("Second"));
    QVERIFY(browser.click("ol.titles a[href='hlp-0-2-2.html']"));
    QVERIFY(browser.waitForPage("hlp-0-2-2.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(),
             QStringLiteral("Level two B\u00e9"));
    // The expected text goes through the same conversion from stored bytes that the editor uses,
    // so the page must match it to the character, line breaks included.
    QCOMPARE(browser.eval("document.querySelector('pre.text').textContent").toString(),
             nodefile::toEditorText(longPage()));
    // The path starts at the home page and ends with the page itself, which is a link too.
    QCOMPARE(browser.eval("Array.from(document.querySelectorAll('nav.crumbs a')).map(a => a.textContent).join('|')")
                 .toString(),
             QStringLiteral("proj help|Second|Level two B\u00e9"));

    // Up, then a missing topic.
    QVERIFY(browser.click("p.up a"));
    QVERIFY(browser.waitForPage("hlp-0-2.html"));
    QVERIFY(browser.click("nav.crumbs a[href='index.html']"));
    QVERIFY(browser.waitForPage("index.html"));
    // The contents name this topic, but it has no text. The export still makes a page for it, so
    // the link leads somewhere and Next can pass through it.
    QVERIFY(browser.click("ol.titles a[href='hlp-0-4.html']"));
    QVERIFY(browser.waitForPage("hlp-0-4.html"));
    QCOMPARE(browser.eval("document.querySelector('p.notfound').textContent").toString(),
             QStringLiteral("Topic not found"));

    // Search from this page: words in any letter case, all of them on one page.
    QVERIFY(browser.click("form.search input"));
    // Selecting what the box holds makes the typed words replace it; without this they would be
    // added to any words already there.
    browser.eval("document.querySelector('form.search input').select()");
    browser.type(QStringLiteral("LONG Page 1000"));
    browser.pressEnter();
    // Submitting the form writes each blank in the query as "+" and keeps the letter case as
    // typed. The lowering to "long page 1000" shows up later, in the status line.
    QVERIFY(browser.waitForPage("search.html?q=LONG+Page+1000"));
    // A result is labelled with the titles from the top of the tree down to the page, and the
    // help's own name is left out. Two pages with the same title can so be told apart.
    QCOMPARE(browser.eval("Array.from(document.querySelectorAll('#results a')).map(a => a.textContent + ' -> ' + "
                          "a.getAttribute('href')).join('|')")
                 .toString(),
             QStringLiteral("Second \u203A Level two B\u00e9 -> hlp-0-2-2.html"));
    QCOMPARE(browser.eval("document.getElementById('status').textContent").toString(),
             QStringLiteral("1 page holds all of: long page 1000"));
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_search.png")));
    QVERIFY(browser.click("#results a"));
    QVERIFY(browser.waitForPage("hlp-0-2-2.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(),
             QStringLiteral("Level two B\u00e9"));

    // Words that no one page holds together find nothing; a title word finds its page.
    QVERIFY(browser.click("form.search input"));
    browser.eval("document.querySelector('form.search input').select()");
    browser.type(QStringLiteral("deepest second"));
    browser.pressEnter();
    QVERIFY(browser.waitForPage("search.html?q=deepest+second"));
    // The deepest page lies below Second, and its result label would show that title. Finding
    // nothing proves that the titles of the pages above do not count as words of a page.
    QCOMPARE(browser.eval("document.querySelectorAll('#results a').length").toInt(), 0);
    QCOMPARE(browser.eval("document.getElementById('status').textContent").toString(),
             QStringLiteral("No page holds all of: deepest second"));
    QVERIFY(browser.click("form.search input"));
    browser.eval("document.querySelector('form.search input').select()");
    browser.type(QStringLiteral("caf\u00e9"));
    browser.pressEnter();
    // The form sends é as its two UTF-8 bytes, C3 and A9, each percent-encoded. The search must
    // decode them again to match the letter that was stored as the single byte 0xE9.
    QVERIFY(browser.waitForPage("search.html?q=caf%C3%A9"));
    QCOMPARE(browser.eval("Array.from(document.querySelectorAll('#results a')).map(a => a.textContent).join('|')")
                 .toString(),
             QStringLiteral("First <&\" title"));
    // The browser reports this event when a page calls alert(). The title holding alert(1) stood
    // in the lists of the pages visited above, so a title taken as markup would show up here.
    QVERIFY(!browser.events().contains(QStringLiteral("Page.javascriptDialogOpening")));
    QCOMPARE(browser.errors(), QStringList());
}

// Titles and texts that look like markup show as written; none of it runs.
void TestHelptoolBrowser::markupRunsNothing()
{
    Chromium browser;
    open(browser, QStringLiteral("hlp-0-3.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(),
             QStringLiteral("<script>alert(1)</script>"));
    QCOMPARE(browser.eval("document.title").toString(), QStringLiteral("<script>alert(1)</script> \u2014 proj help"));
    QCOMPARE(browser.eval("document.querySelector('pre.text').textContent").toString(),
             QStringLiteral("<img src=x onerror=alert(2)>"));
    // The text compared above would not by itself rule out an element made elsewhere on the page,
    // so the images are counted over the whole document.
    QCOMPARE(browser.eval("document.querySelectorAll('img').length").toInt(), 0);
    // The only script is the contents, and it made no element of a title's markup.
    QCOMPARE(browser.eval("Array.from(document.scripts).map(s => s.getAttribute('src')).join('|')").toString(),
             QStringLiteral("toc.js"));
    // This link is built by a script from the list of titles, a different path from the heading,
    // which is in the page as exported. Both have to treat the title as plain text.
    QCOMPARE(browser.eval("document.querySelector('#toc a[href=\"hlp-0-3.html\"]').textContent").toString(),
             QStringLiteral("<script>alert(1)</script>"));
    QVERIFY(!browser.events().contains(QStringLiteral("Page.javascriptDialogOpening")));
    QCOMPARE(browser.errors(), QStringList());
}

// At a phone's width nothing needs sideways scrolling: long lines and even an
// unbroken word wrap, and the text keeps a readable size.
void TestHelptoolBrowser::phoneWidth()
{
    // The size is set between start and the first navigation, so both pages are laid out at phone
    // width from the beginning.
    Chromium browser;
    QString error;
    QVERIFY2(browser.start(&error), qPrintable(error));
    browser.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                 {{"width", 360}, {"height", 740}, {"deviceScaleFactor", 2}, {"mobile", true}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The first page has the unbroken word, the second the 1,000 lines. The order matters: the
    // browser stays on the last one, and the menu, the pictures and the reload below all work on
    // hlp-0-2-2.html.
    for (const QString &page : {QStringLiteral("hlp-0-1.html"), QStringLiteral("hlp-0-2-2.html")}) {
        browser.call(QStringLiteral("Page.navigate"),
                     {{"url", QUrl::fromLocalFile(site + QLatin1Char('/') + page).toString()}});
        QVERIFY(browser.waitForPage(page));
        // With mobile emulation on, a page that does not ask for the device's width is laid out
        // much wider and shrunk to fit. A width of exactly 360 shows that the page does ask. These
        // are CSS pixels, so the scale factor of 2 does not change them.
        QCOMPARE(browser.eval("window.innerWidth").toInt(), 360);
        // scrollWidth grows with whatever sticks out to the right, so a line that did not wrap
        // would push it past 360.
        QVERIFY2(browser.eval("document.documentElement.scrollWidth").toInt() <= 360, qPrintable(page));
        // The computed size reads like "16px"; parseFloat() drops the unit and leaves the number.
        QVERIFY(browser.eval("parseFloat(getComputedStyle(document.querySelector('pre.text')).fontSize)").toDouble() >=
                16);
    }
    // The contents fold into a menu that opens above the text.
    QVERIFY(browser.eval("getComputedStyle(document.getElementById('toc')).display").toString() == "none");
    QVERIFY(browser.click("header.site button.menu"));
    QCOMPARE(browser.eval("getComputedStyle(document.getElementById('toc')).display").toString(),
             QStringLiteral("block"));
    // The open menu must end where the text begins or higher, so it pushes the text down and does
    // not cover it.
    QVERIFY(browser.eval("document.getElementById('toc').getBoundingClientRect().bottom <= "
                         "document.querySelector('main').getBoundingClientRect().top")
                .toBool());
    // Measured again because the opened menu brings in titles that the check in the loop did not
    // lay out.
    QVERIFY(browser.eval("document.documentElement.scrollWidth").toInt() <= 360);
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_phone.png")));
    // On a desktop the text keeps to a column.
    browser.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                 {{"width", 1280}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", false}});
    // Loads the page afresh at the new size, so the checks below do not start from the page whose
    // menu was just opened.
    browser.call(QStringLiteral("Page.reload"));
    QVERIFY(browser.waitForPage("hlp-0-2-2.html"));
    // The window is 1280 wide, so a main part of at most 800 shows that the text is held to a
    // column and does not fill the window. The lower bound catches a column squeezed by the
    // contents beside it.
    const int column = browser.eval("document.querySelector('main').getBoundingClientRect().width").toInt();
    QVERIFY2(column > 500 && column <= 800, qPrintable(QString::number(column)));
    // The contents beside the text, not above it.
    QVERIFY(browser.eval("document.getElementById('toc').getBoundingClientRect().right <= "
                         "document.querySelector('main').getBoundingClientRect().left")
                .toBool());
    QCOMPARE(browser.eval("getComputedStyle(document.querySelector('header.site button.menu')).display").toString(),
             QStringLiteral("none"));
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_desktop.png")));
}

// The help's name in every page's title, heading every page, and on the home
// page; no page reports an error.
void TestHelptoolBrowser::everyPageNamesTheHelp()
{
    Chromium browser;
    open(browser, QStringLiteral("index.html"));
    QCOMPARE(browser.eval("document.title").toString(), QStringLiteral("proj help"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(), QStringLiteral("proj help"));
    // The search page is not a topic and Next does not lead to it, so it is added to the list here
    // to be held to the same rule.
    for (const QString &page : ReadingOrder + QStringList{"search.html"}) {
        browser.call(QStringLiteral("Page.navigate"),
                     {{"url", QUrl::fromLocalFile(site + QLatin1Char('/') + page).toString()}});
        QVERIFY(browser.waitForPage(page));
        const QString title = browser.eval("document.title").toString();
        // The home page's title is the bare name, "proj help", with no dash before it. It was
        // compared in full above and is exempt here.
        QVERIFY2(page == "index.html" || title.endsWith(QStringLiteral(" \u2014 proj help")), qPrintable(title));
        QCOMPARE(browser.eval("document.querySelector('header.site .name').textContent").toString(),
                 QStringLiteral("proj help"));
    }
    browser.call(QStringLiteral("Page.navigate"),
                 {{"url", QUrl::fromLocalFile(site + QStringLiteral("/hlp-0-2-1-1.html")).toString()}});
    QVERIFY(browser.waitForPage("hlp-0-2-1-1.html"));
    QCOMPARE(browser.eval("document.title").toString(), QStringLiteral("Deep page \u2014 proj help"));
    QCOMPARE(browser.errors(), QStringList());

    // Another name given: the same pages say that one.
    const QString named = fx.tmp.path() + QStringLiteral("/named");
    // The export adds " help" to the name it is given. The é and the angle brackets must come
    // through as text in both the title and the name bar. A second folder keeps the shared site
    // under its first name for the other tests.
    QCOMPARE(htmlexport::exportHelp(fx.project, named, {QStringLiteral("x\u00e9 <doc>")}).status, htmlexport::Done);
    browser.call(QStringLiteral("Page.navigate"),
                 {{"url", QUrl::fromLocalFile(named + QStringLiteral("/hlp-0-2.html")).toString()}});
    QVERIFY(browser.waitForPage("hlp-0-2.html"));
    QCOMPARE(browser.eval("document.title").toString(), QStringLiteral("Second \u2014 x\u00e9 <doc> help"));
    QCOMPARE(browser.eval("document.querySelector('header.site .name').textContent").toString(),
             QStringLiteral("x\u00e9 <doc> help"));
    QCOMPARE(browser.errors(), QStringList());
}

// On a deep page the contents hold the whole tree's top, with the branch down
// to the page open and the page marked; a closed branch opens on a click.
void TestHelptoolBrowser::contentsBesideTheText()
{
    Chromium browser;
    open(browser, QStringLiteral("hlp-0-2-1-1.html"));
    // The child combinators keep this to the top level of the list; the open branch further down
    // is left out.
    QCOMPARE(browser.eval(texts("#toc > ul > li > a")).toString(),
             QStringLiteral("First <&\" title|Second|<script>alert(1)</script>|Missing one"));
    QCOMPARE(browser.eval(texts("#toc [aria-current=page]")).toString(), QStringLiteral("Deep page"));
    QCOMPARE(browser.eval("document.querySelector('#toc [aria-current=page]').getAttribute('href')").toString(),
             QStringLiteral("hlp-0-2-1-1.html"));
    // The branch: Second, then Level two A, then the page.
    QCOMPARE(browser.eval(texts("#toc li:has(> button[aria-expanded=true]) > a")).toString(),
             QStringLiteral("Second|Level two A"));
    // querySelectorAll() also finds hidden links, so this list tells what is in the document and
    // not just what can be seen. Level two B is there because its parent, Second, is open.
    QCOMPARE(browser.eval(texts("#toc a")).toString(),
             QStringLiteral("First <&\" title|Second|Level two A|Deep page|Level two B\u00e9|"
                            "<script>alert(1)</script>|Missing one"));
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_contents.png")));

    // On the home page nothing is open; a click opens Second, a link leads there.
    browser.call(QStringLiteral("Page.navigate"), {{"url", QUrl::fromLocalFile(site + "/index.html").toString()}});
    QVERIFY(browser.waitForPage("index.html"));
    // The topics below Second are missing from the document altogether, not merely hidden; their
    // links are made when the branch opens.
    QCOMPARE(browser.eval(texts("#toc a")).toString(),
             QStringLiteral("First <&\" title|Second|<script>alert(1)</script>|Missing one"));
    // The button beside the link is clicked, not the link, so the page stays the same. One level
    // opens: Level two A appears, while Deep page below it does not.
    QVERIFY(browser.click("#toc li:has(> a[href='hlp-0-2.html']) > button"));
    QCOMPARE(browser.eval(texts("#toc a")).toString(),
             QStringLiteral("First <&\" title|Second|Level two A|Level two B\u00e9|<script>alert(1)</script>|"
                            "Missing one"));
    QVERIFY(browser.click("#toc a[href='hlp-0-2-2.html']"));
    QVERIFY(browser.waitForPage("hlp-0-2-2.html"));
    QCOMPARE(browser.eval(texts("#toc [aria-current=page]")).toString(), QStringLiteral("Level two B\u00e9"));
    QCOMPARE(browser.errors(), QStringList());
}

// Next from the home page reads every page once in tree order and ends;
// Previous walks the same way back. Each link says where it leads.
void TestHelptoolBrowser::nextAndPrevious()
{
    Chromium browser;
    open(browser, QStringLiteral("index.html"));
    // The home page is first in the reading order, so it has no Previous link.
    QCOMPARE(browser.eval("document.querySelectorAll('nav.pager a[rel=prev]').length").toInt(), 0);
    QStringList visited{QStringLiteral("index.html")};
    // Eight pages take seven steps, so the limit of 20 is not reached in a good run. Should the
    // links form a circle, the loop still ends and the comparison with ReadingOrder fails.
    for (int guard = 0; guard < 20; ++guard) {
        if (browser.eval("document.querySelectorAll('nav.pager a[rel=next]').length").toInt() == 0)
            break;
        const QString to = browser.eval("document.querySelector('nav.pager a[rel=next]').getAttribute('href')").toString();
        QVERIFY(browser.click("nav.pager a[rel=next]"));
        QVERIFY2(browser.waitForPage(to), qPrintable(to));
        // Records the address the browser really arrived at, not the link's target.
        visited << fileOf(browser.eval("location.href").toString());
    }
    QCOMPARE(visited, ReadingOrder);
    // The word and the title are separate pieces of the link, and textContent joins them without a
    // blank. The walk has ended on the missing topic, so this names the page before it.
    QCOMPARE(browser.eval(texts("nav.pager a[rel=prev]")).toString(), QStringLiteral("Previous<script>alert(1)</script>"));

    // Starts from the last page and puts each earlier page in front, so the list ends up in
    // reading order: after one step back it holds hlp-0-3.html and then hlp-0-4.html. It can then
    // be compared with visited as it stands.
    QStringList back{fileOf(browser.eval("location.href").toString())};
    for (int guard = 0; guard < 20; ++guard) {
        if (browser.eval("document.querySelectorAll('nav.pager a[rel=prev]').length").toInt() == 0)
            break;
        const QString to = browser.eval("document.querySelector('nav.pager a[rel=prev]').getAttribute('href')").toString();
        QVERIFY(browser.click("nav.pager a[rel=prev]"));
        QVERIFY2(browser.waitForPage(to), qPrintable(to));
        back.prepend(fileOf(browser.eval("location.href").toString()));
    }
    QCOMPARE(back, visited);
    // Back on the home page a single direction is left, which also shows that the walk back did
    // not stop early.
    QCOMPARE(browser.eval(texts("nav.pager a .dir")).toString(), QStringLiteral("Next"));
    QCOMPARE(browser.eval(texts("nav.pager a[rel=next]")).toString(), QStringLiteral("NextFirst <&\" title"));
    QCOMPARE(browser.errors(), QStringList());
}

// The table the viewer's Find is held to (tst_searchrank), in the browser.
void TestHelptoolBrowser::searchRanksAsFind()
{
    // The row carries just an index into the shared table of cases, so the words and the expected
    // results are written down in one place for both searches.
    QFETCH(int, at);
    const rankcases::Case &c = rankcases::cases().at(at);
    // Each case has node files of its own, so it gets a fresh project and export.
    AppFixture own;
    QVERIFY(own.writeNodes(rankcases::files(c), own.project));
    const QString out = own.tmp.path() + QStringLiteral("/site");
    QCOMPARE(htmlexport::exportHelp(own.project, out).status, htmlexport::Done);
    Chromium browser;
    QString error;
    QVERIFY2(browser.start(&error), qPrintable(error));
    QUrl url = QUrl::fromLocalFile(out + QStringLiteral("/search.html"));
    // Here a blank becomes %20, where the form writes "+", so the search page is also tried with
    // that spelling. Encoding also keeps a "&" or "+" among the words from being read as part of
    // the query's own syntax.
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(c.words)));
    browser.call(QStringLiteral("Page.navigate"), {{"url", url.toString(QUrl::FullyEncoded)}});
    QVERIFY(browser.waitForPage(QStringLiteral("search.html?") + url.query(QUrl::FullyEncoded)));
    const QString found = browser.eval(texts("#results li > a")).toString();
    // Splitting an empty string gives a list with one empty entry, not an empty list, so a search
    // that finds nothing has to be handled apart to equal an empty order.
    QCOMPARE(found.isEmpty() ? QStringList() : found.split(QLatin1Char('|')), c.order);
    if (!c.order.isEmpty())
        QCOMPARE(browser.eval("(document.querySelector('#results li:first-child .line') || {textContent: ''}).textContent")
                     .toString(),
                 c.line);
    QCOMPARE(browser.errors(), QStringList());
}

// Two words: the page titled so comes before the page earlier in the tree
// that holds them in its text, which shows its line with the words marked.
void TestHelptoolBrowser::searchShowsTheLine()
{
    Chromium browser;
    open(browser, QStringLiteral("hlp-0-2.html"));
    QVERIFY(browser.click("form.search input"));
    browser.type(QStringLiteral("deep PAGE"));
    browser.pressEnter();
    QVERIFY(browser.waitForPage("search.html?q=deep+PAGE"));
    // The page found by its title is hlp-0-2-1-1 and the other is hlp-0-1, so plain tree order
    // would list them the other way round.
    QCOMPARE(browser.eval(texts("#results li > a")).toString(),
             QStringLiteral("Second \u203A Level two A \u203A Deep page|First <&\" title"));
    // The first line holds "deep" just as the beginning of "deepest", and does not hold "page" at
    // all. That word is in the title alone.
    QCOMPARE(browser.eval(texts("#results li .line")).toString(),
             QStringLiteral("The deepest text|See the deep page below."));
    QCOMPARE(browser.eval(texts("#results li:nth-child(2) .line mark")).toString(), QStringLiteral("deep|page"));
    QCOMPARE(browser.eval("document.getElementById('status').textContent").toString(),
             QStringLiteral("2 pages hold all of: deep page"));
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_ranked.png")));
    QCOMPARE(browser.errors(), QStringList());
}

// Printed, a page is its heading and text: no name bar, contents, path or links.
void TestHelptoolBrowser::printShowsTheTextAlone()
{
    Chromium browser;
    open(browser, QStringLiteral("hlp-0-2-1-1.html"));
    // An expression that is evaluated twice, on the screen and in print. It needs a page that has
    // all seven parts, since getComputedStyle() throws for a missing one; the deep page has them.
    const QString shown = QStringLiteral(
        "['header.site', '#toc', 'nav.crumbs', 'p.up', 'nav.pager', 'main h1', 'pre.text']"
        ".map(s => s + ':' + getComputedStyle(document.querySelector(s)).display).join('|')");
    // The screen comes first, to show that each part is visible there. Otherwise a part that was
    // hidden all along would pass as hidden by printing.
    QCOMPARE(browser.eval(shown).toString(),
             QStringLiteral("header.site:flex|#toc:block|nav.crumbs:block|p.up:block|nav.pager:flex|main h1:block|"
                            "pre.text:block"));
    QString error;
    // Switches the loaded page to its print styles in place; nothing is printed and no reload is
    // needed.
    browser.call(QStringLiteral("Emulation.setEmulatedMedia"), {{"media", "print"}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(browser.eval(shown).toString(),
             QStringLiteral("header.site:none|#toc:none|nav.crumbs:none|p.up:none|nav.pager:none|main h1:block|"
                            "pre.text:block"));
    QCOMPARE(browser.errors(), QStringList());
}

// Creates an application object without a GUI, as the pages are drawn by the browser in its own
// process.
QTEST_GUILESS_MAIN(TestHelptoolBrowser)
#include "tst_helptool_browser.moc"
