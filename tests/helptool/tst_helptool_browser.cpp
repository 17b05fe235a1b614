// The exported site in a real browser: headless Chromium opens it from the
// file system, follows links with the mouse, searches with the keyboard, and
// shows it at a phone's width. Screenshots are kept in build/tests/artifacts.
#include "devtools.h"
#include "fixture.h"
#include "helptool/htmlexport.h"
#include "common/nodefile.h"

#include <QTest>
#include <QUrl>

using testfiles::Files;

namespace {

QByteArray longPage()
{
    QByteArray b;
    for (int n = 1; n <= 1000; ++n)
        b += "Line " + QByteArray::number(n) + " of the long page, with some words to wrap on a phone\r\n";
    return b;
}

Files sample()
{
    return {{"hlp#0i", "First <&\" title\r\nSecond\r\n<script>alert(1)</script>\r\nMissing one"},
            {"hlp#0#1h", "Caf\xe9 \x80 10 \x96 "
                         "averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordwithoutanybreak\r\n"},
            {"hlp#0#2i", "Level two A\r\nLevel two B\xe9"},
            {"hlp#0#2#1i", "Deep page"},
            {"hlp#0#2#1#1h", "The deepest text\r\nwith two lines"},
            {"hlp#0#2#2h", longPage()},
            {"hlp#0#3h", "<img src=x onerror=alert(2)>"}};
}

} // namespace

class TestHelptoolBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void followLinksAndSearch();
    void markupRunsNothing();
    void phoneWidth();

private:
    void open(Chromium &browser, const QString &page);
    AppFixture fx;
    QString site;
    QString artifacts;
};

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
    const QString url = QUrl::fromLocalFile(site + QLatin1Char('/') + page).toString();
    browser.call(QStringLiteral("Page.navigate"), {{"url", url}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(browser.waitForPage(page), qPrintable(page));
}

void TestHelptoolBrowser::followLinksAndSearch()
{
    Chromium browser;
    open(browser, QStringLiteral("index.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(), QStringLiteral("Contents"));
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
    QCOMPARE(browser.eval("document.querySelector('pre.text').textContent").toString(),
             nodefile::toEditorText(longPage()));
    QCOMPARE(browser.eval("Array.from(document.querySelectorAll('nav.crumbs a')).map(a => a.textContent).join('|')")
                 .toString(),
             QStringLiteral("Contents|Second|Level two B\u00e9"));

    // Up, then a missing topic.
    QVERIFY(browser.click("p.up a"));
    QVERIFY(browser.waitForPage("hlp-0-2.html"));
    QVERIFY(browser.click("nav.crumbs a[href='index.html']"));
    QVERIFY(browser.waitForPage("index.html"));
    QVERIFY(browser.click("ol.titles a[href='hlp-0-4.html']"));
    QVERIFY(browser.waitForPage("hlp-0-4.html"));
    QCOMPARE(browser.eval("document.querySelector('p.notfound').textContent").toString(),
             QStringLiteral("Topic not found"));

    // Search from this page: words in any letter case, all of them on one page.
    QVERIFY(browser.click("form.search input"));
    browser.eval("document.querySelector('form.search input').select()");
    browser.type(QStringLiteral("LONG Page 1000"));
    browser.pressEnter();
    QVERIFY(browser.waitForPage("search.html?q=LONG+Page+1000"));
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
    QCOMPARE(browser.eval("document.querySelectorAll('#results a').length").toInt(), 0);
    QCOMPARE(browser.eval("document.getElementById('status').textContent").toString(),
             QStringLiteral("No page holds all of: deepest second"));
    QVERIFY(browser.click("form.search input"));
    browser.eval("document.querySelector('form.search input').select()");
    browser.type(QStringLiteral("caf\u00e9"));
    browser.pressEnter();
    QVERIFY(browser.waitForPage("search.html?q=caf%C3%A9"));
    QCOMPARE(browser.eval("Array.from(document.querySelectorAll('#results a')).map(a => a.textContent).join('|')")
                 .toString(),
             QStringLiteral("First <&\" title"));
    QVERIFY(!browser.events().contains(QStringLiteral("Page.javascriptDialogOpening")));
}

// Titles and texts that look like markup show as written; none of it runs.
void TestHelptoolBrowser::markupRunsNothing()
{
    Chromium browser;
    open(browser, QStringLiteral("hlp-0-3.html"));
    QCOMPARE(browser.eval("document.querySelector('h1').textContent").toString(),
             QStringLiteral("<script>alert(1)</script>"));
    QCOMPARE(browser.eval("document.title").toString(), QStringLiteral("<script>alert(1)</script>"));
    QCOMPARE(browser.eval("document.querySelector('pre.text').textContent").toString(),
             QStringLiteral("<img src=x onerror=alert(2)>"));
    QCOMPARE(browser.eval("document.querySelectorAll('script, img').length").toInt(), 0);
    QVERIFY(!browser.events().contains(QStringLiteral("Page.javascriptDialogOpening")));
}

// At a phone's width nothing needs sideways scrolling: long lines and even an
// unbroken word wrap, and the text keeps a readable size.
void TestHelptoolBrowser::phoneWidth()
{
    Chromium browser;
    QString error;
    QVERIFY2(browser.start(&error), qPrintable(error));
    browser.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                 {{"width", 360}, {"height", 740}, {"deviceScaleFactor", 2}, {"mobile", true}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &page : {QStringLiteral("hlp-0-1.html"), QStringLiteral("hlp-0-2-2.html")}) {
        browser.call(QStringLiteral("Page.navigate"),
                     {{"url", QUrl::fromLocalFile(site + QLatin1Char('/') + page).toString()}});
        QVERIFY(browser.waitForPage(page));
        QCOMPARE(browser.eval("window.innerWidth").toInt(), 360);
        QVERIFY2(browser.eval("document.documentElement.scrollWidth").toInt() <= 360, qPrintable(page));
        QVERIFY(browser.eval("parseFloat(getComputedStyle(document.querySelector('pre.text')).fontSize)").toDouble() >=
                16);
    }
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_phone.png")));
    // On a desktop the text keeps to a column.
    browser.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                 {{"width", 1280}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", false}});
    browser.call(QStringLiteral("Page.reload"));
    QVERIFY(browser.waitForPage("hlp-0-2-2.html"));
    const int column = browser.eval("document.querySelector('main').getBoundingClientRect().width").toInt();
    QVERIFY2(column > 500 && column <= 800, qPrintable(QString::number(column)));
    QVERIFY(browser.screenshot(artifacts + QStringLiteral("/tst_helptool_browser_desktop.png")));
}

QTEST_GUILESS_MAIN(TestHelptoolBrowser)
#include "tst_helptool_browser.moc"
