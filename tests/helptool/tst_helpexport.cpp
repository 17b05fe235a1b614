/*
 * Exports small help trees to HTML sites below a temporary folder and checks the written files,
 * the returned status, message, notes and page count. A test fills a fixture's project folder with
 * nodes, calls the exporter and reads the site back through the site helpers. The sample tree and
 * its page list are shared, so a change to one has to be matched in the other and in the titles
 * spelled out in the tests. Later tests cover refusals: a bad output folder, a write that fails, a
 * renumbering batch that is running or was cut off. The last one runs the built program and checks
 * its exit codes and output.
 */
#include "common/codec.h"
#include "fixture.h"
#include "helptool/htmlexport.h"
#include "common/nodefile.h"
#include "common/renbatch.h"
#include "readercases.h"
#include "sitecheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using testfiles::Files;

namespace {

// The 128 byte values from 0x80 to 0xFF stand between a plain ASCII start and a CRLF with a last
// line, so a wrong decoding shows without touching the text around it.
QByteArray highBytes()
{
    QByteArray b = "High bytes: ";
    // The counter is an int because neither kind of char would do: a signed one cannot hold 0x80,
    // and an unsigned one wraps from 0xff to 0, so the loop would not end.
    for (int c = 0x80; c <= 0xff; ++c)
        b += char(c);
    return b + "\r\nEnd";
}

using samplehelp::longPage;

// Three levels below the root, a title with no node, titles that look like
// markup, every byte from 0x80 to 0xFF, a page of 1,000 lines, a blank title.
Files sample()
{
    // The shared tree supplies what is not set here, among it the long page hlp#0#2#2h that
    // pagesShowTheNodes expects to hold 1,000 line breaks.
    Files f = samplehelp::tree();
    // The added line breaks yield an empty fifth title, which the tests expect as page
    // hlp-0-5.html with the text "(no title)".
    f.insert("hlp#0i", samplehelp::RootTitles + "\r\n\r\n");
    f.insert("hlp#0#1h", highBytes());
    // Starts with a line break on purpose: an HTML parser drops one that directly follows a pre
    // tag. searchIndex expects the first and the last break, the tab and the markup characters to
    // come through.
    f.insert("hlp#0#2#1#1h", "\r\nThe deepest text\r\n\twith a tab & <tags>\r\n");
    // The 2 tells this text from the 1 in the third title, so a test can see which of the two it
    // found.
    f.insert("hlp#0#3h", "<script>alert(2)</script>");
    f.insert("hlp#0#5h", "Under a blank title");
    return f;
}

// Order matters here: it is reading order, a parent before its children. readingOrder takes the
// neighbours of an entry as its Previous and Next, and searchIndex drops the first entry as the
// root. A node's name gives its page's name: hlp#0#2#1 becomes hlp-0-2-1.html, while the root
// becomes index.html. hlp-0-4.html is listed although its title has no node.
const QStringList SamplePages{"index.html",       "hlp-0-1.html",     "hlp-0-2.html",        "hlp-0-2-1.html",
                              "hlp-0-2-1-1.html", "hlp-0-2-2.html",   "hlp-0-3.html",        "hlp-0-4.html",
                              "hlp-0-5.html"};

// Works on a copy, so SamplePages keeps its reading order. The sorted order differs from it: '-'
// comes before '.', which puts hlp-0-2-1.html ahead of hlp-0-2.html.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The nine topic pages and four more files, 13 in all, in the order in which filesIn lists a
// folder.
QStringList sampleFiles()
{
    return sorted(SamplePages + QStringList{"search.html", "search.js", "toc.js", "helptool-export.txt"});
}

// Hidden and system entries are asked for too, so a leftover dot file, subfolder or dangling link
// in the site makes a comparison with the expected names fail.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test calls the private slots one by one and runs a slot that has a _data partner once per
// row. The class has no fields: a test builds its own fixture, so none depends on what another
// left behind.
class TestHelpExport : public QObject {
    Q_OBJECT
private slots:
    void writesOnePagePerNode();
    void linksLeadToPages();
    void pagesShowTheNodes();
    void pathAndUp();
    void markupIsShownNotRun();
    void readerRule_data();
    void readerRule();
    void searchIndex();
    void contentsFile();
    void readingOrder();
    void siteName_data();
    void siteName();
    void textAndPrintStyle();
    void outDirRules_data();
    void outDirRules();
    void failedWriteChangesNothing();
    void renumberingBatch_data();
    void renumberingBatch();
    void program();

private:
    QString exportSample(AppFixture &fx);
};

// Writes the sample tree, exports it to "site" in the temporary folder and returns that path, or
// an empty string on failure. A QVERIFY in here would leave only this helper, not the test, so
// callers have to check the result for emptiness themselves.
QString TestHelpExport::exportSample(AppFixture &fx)
{
    if (!fx.writeNodes(sample(), fx.project))
        return QString();
    // The temporary path comes without a closing slash, unlike fx.project and fx.app, to which
    // file names are appended directly.
    const QString out = fx.tmp.path() + QStringLiteral("/site");
    const htmlexport::Result r = htmlexport::exportHelp(fx.project, out);
    // The caller sees no more than an empty string, so the exporter's reason goes to the test log.
    if (r.status != htmlexport::Done)
        qWarning() << r.message;
    return r.status == htmlexport::Done ? out : QString();
}

void TestHelpExport::writesOnePagePerNode()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes(sample(), fx.project));
    // Taken of the whole app folder, not just the project, so a stray file beside the project
    // would show as well. The site lies outside it and does not disturb the comparison.
    const Files before = testfiles::snapshot(fx.app);
    const QString out = fx.tmp.path() + "/site";
    const htmlexport::Result r = htmlexport::exportHelp(fx.project, out);
    QCOMPARE(r.status, htmlexport::Done);
    // The count covers topic pages only: 9 here, although 13 files are written and search.html is
    // one of them.
    QCOMPARE(r.pages, SamplePages.size());
    QCOMPARE(filesIn(out), sampleFiles());
    // The help folder is read, never written.
    QVERIFY(testfiles::snapshot(fx.app) == before);
}

void TestHelpExport::linksLeadToPages()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    // Collects the targets of all pages, so that the last loop can find a page to which nothing
    // links.
    QSet<QString> reached;
    for (const QString &name : filesIn(out)) {
        if (!name.endsWith(QLatin1String(".html")))
            continue;
        const QString page = site::html(out, name);
        const QStringList targets = site::targets(page);
        // Without this check a page from which no link could be read would pass the loop below
        // unexamined.
        QVERIFY2(!targets.isEmpty(), qPrintable(name));
        for (const QString &t : targets) {
            // A colon would mean a scheme such as https: and a leading slash a path from the
            // server's root; either would break a site opened from a folder or moved to another
            // place.
            QVERIFY2(!t.contains(QLatin1Char(':')) && !t.startsWith(QLatin1Char('/')),
                     qPrintable(name + ": leads outside the site: " + t));
            // The target is looked up as a file in the output folder, so it has to be a bare
            // relative file name.
            QVERIFY2(QFileInfo(QDir(out).filePath(t)).isFile(), qPrintable(name + ": leads nowhere: " + t));
            reached.insert(t);
        }
    }
    // Every page is reached by some link.
    for (const QString &p : SamplePages)
        QVERIFY2(reached.contains(p), qPrintable(p));
}

void TestHelpExport::pagesShowTheNodes()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    const Files nodes = sample();

    // Final pages: the node's text exactly, decoded from Windows-1252.
    const QList<QPair<QString, QString>> finals{{"hlp#0#1h", "hlp-0-1.html"},
                                                {"hlp#0#2#1#1h", "hlp-0-2-1-1.html"},
                                                {"hlp#0#2#2h", "hlp-0-2-2.html"},
                                                {"hlp#0#3h", "hlp-0-3.html"},
                                                {"hlp#0#5h", "hlp-0-5.html"}};
    // The expected text is computed from the node's own bytes by nodefile::toEditorText, so page
    // and editor have to agree on decoding and line ends.
    for (const auto &[node, name] : finals) {
        const QByteArray bytes = testfiles::read(QDir(out).filePath(name));
        // Decoding puts U+FFFD in place of invalid sequences, so bytes that were not UTF-8 would
        // not come back the same when encoded again.
        QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes); // valid UTF-8
        QCOMPARE(site::pageText(QString::fromUtf8(bytes)), nodefile::toEditorText(nodes.value(node)));
    }
    // The first three high bytes, spelled out so that the check does not rest on the decoder
    // alone: 0x80 is the euro sign, 0x82 the low quotation mark, and 0x81, which Windows-1252
    // leaves without a character, stays U+0081.
    QVERIFY(site::pageText(site::html(out, "hlp-0-1.html")).contains(QStringLiteral("\u20ac\u0081\u201a")));
    QCOMPARE(site::pageText(site::html(out, "hlp-0-2-2.html")).count(QLatin1Char('\n')), 1000);

    // Index pages: their titles in order, each leading to its child's page.
    const QList<QPair<QString, QString>> rootLinks = site::titleLinks(site::html(out, "index.html"));
    // Titles are compared unescaped: the page holds &lt;&amp;&quot; where <&" stands here. The
    // span of the last one is real markup that the exporter puts in place of a blank title.
    const QList<QPair<QString, QString>> expected{{"hlp-0-1.html", "First <&\" title"},
                                                  {"hlp-0-2.html", "Second"},
                                                  {"hlp-0-3.html", "<script>alert(1)</script>"},
                                                  {"hlp-0-4.html", "Missing one"},
                                                  {"hlp-0-5.html", "<span class=\"blank\">(no title)</span>"}};
    QCOMPARE(rootLinks, expected);
    QCOMPARE(site::titleLinks(site::html(out, "hlp-0-2.html")),
             (QList<QPair<QString, QString>>{{"hlp-0-2-1.html", "Level two A"},
                                             {"hlp-0-2-2.html", QStringLiteral("Level two B\u00e9")}}));

    // A title without a node leads to the viewer's placeholder.
    const QString missing = site::html(out, "hlp-0-4.html");
    QCOMPARE(site::heading(missing), QStringLiteral("Missing one"));
    QVERIFY(missing.contains(QLatin1String("<p class=\"notfound\">Topic not found</p>")));

    // Phone and desktop: the viewport is the device's, text wraps.
    const QString page = site::html(out, "hlp-0-2-2.html");
    QVERIFY(page.contains(QLatin1String("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">")));
    QVERIFY(page.contains(QLatin1String("white-space:pre-wrap")));
    QVERIFY(page.contains(QLatin1String("max-width:48rem")));
}

void TestHelpExport::pathAndUp()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    const QString deep = site::html(out, "hlp-0-2-1-1.html");
    // The path runs from the root down to the page itself, which is its last link. &#8250; is the
    // separator U+203A, the same character that searchIndex expects in its paths.
    QCOMPARE(site::crumbs(deep),
             QStringLiteral("<a href=\"index.html\">proj help</a><span class=\"sep\">&#8250;</span>"
                            "<a href=\"hlp-0-2.html\">Second</a><span class=\"sep\">&#8250;</span>"
                            "<a href=\"hlp-0-2-1.html\">Level two A</a><span class=\"sep\">&#8250;</span>"
                            "<a href=\"hlp-0-2-1-1.html\">Deep page</a>"));
    QVERIFY(deep.contains(QLatin1String("<p class=\"up\"><a href=\"hlp-0-2-1.html\" rel=\"up\">Up</a></p>")));
    // A title without a node still gets a page that leads back to its index.
    QVERIFY(site::html(out, "hlp-0-4.html").contains(QLatin1String("<a href=\"index.html\" rel=\"up\">Up</a>")));
    // The root has nowhere to go up to.
    QVERIFY(site::html(out, "index.html").contains(QLatin1String("<p class=\"up\"><span>Up</span></p>")));
    // Nor has the search page, which is no topic: its path is the help's name alone,
    // not that of the last page written.
    const QString search = site::html(out, "search.html");
    QCOMPARE(site::crumbs(search), QStringLiteral("<a href=\"index.html\">proj help</a>"));
    QVERIFY(search.contains(QLatin1String("<p class=\"up\"><span>Up</span></p>")));
}

void TestHelpExport::markupIsShownNotRun()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    // The one script of a page is the contents beside it.
    for (const QString &name : SamplePages) {
        const QString page = site::html(out, name);
        // Counting regardless of case and then asking for the exact toc.js tag proves together
        // that no script tag of a title or a text got through. search.html is not in the list.
        QCOMPARE(page.count(QLatin1String("<script"), Qt::CaseInsensitive), 1);
        QVERIFY2(page.contains(QLatin1String("<script src=\"toc.js\"></script>")), qPrintable(name));
    }
    const QString page = site::html(out, "hlp-0-3.html");
    QCOMPARE(site::heading(page), QStringLiteral("<script>alert(1)</script>"));
    // The title element needs escaping as the heading does; the dash between topic and help name
    // is written as the character itself.
    QVERIFY(page.contains(QStringLiteral("<title>&lt;script&gt;alert(1)&lt;/script&gt; \u2014 proj help</title>")));
    QCOMPARE(site::pageText(page), QStringLiteral("<script>alert(2)</script>"));
    QVERIFY(site::html(out, "hlp-0-1.html").contains(QLatin1String("<h1>First &lt;&amp;&quot; title</h1>")));
}

// A node the viewer refuses is exported as the viewer shows it: "This topic
// cannot be shown." and the viewer's reason, also in the notes; a node just
// inside every limit is exported whole.
void TestHelpExport::readerRule_data()
{
    // An index at the title limit would be exported as half a million pages of
    // "Topic not found"; check and the viewer judge that one.
    readercases::addRows([](const readercases::Case &c) { return !c.reason.isEmpty() || c.titles <= 10000; });
}

// A row gives the suffix and bytes of one node, placed under a root with a single title. An empty
// reason means that the node has to be exported whole; otherwise the page and the notes have to
// carry the reason. The export counts as done in both cases, since one refused node does not stop
// the rest.
void TestHelpExport::readerRule()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(int, titles);
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0i", "Under test\r\n"}, {"hlp#0#1" + suffix, bytes}}, fx.project));
    const QString out = fx.tmp.path() + "/site";
    const htmlexport::Result r = htmlexport::exportHelp(fx.project, out);
    QCOMPARE(r.status, htmlexport::Done);

    const QString page = site::html(out, "hlp-0-1.html");
    const QString cannot = QStringLiteral("<p class=\"notfound\">This topic cannot be shown.</p>");
    if (reason.isEmpty()) {
        QVERIFY(!page.contains(cannot));
        QCOMPARE(r.notes, QStringList{});
        // Suffix h marks a page, whose text is compared in full. The other rows are indexes, for
        // which the number of links has to equal the number of titles.
        if (suffix == QLatin1String("h"))
            QCOMPARE(site::pageText(page), nodefile::toEditorText(bytes));
        else
            QCOMPARE(site::titleLinks(page).size(), titles);
    } else {
        // The reason is a pattern into which the node's full path is filled, written with the
        // platform's separators.
        const QString shown = reason.arg(QDir::toNativeSeparators(fx.project + "hlp#0#1" + suffix));
        QVERIFY(page.contains(cannot + "\n<p class=\"reason\">" + htmlexport::escape(shown) + "</p>"));
        // The page holds the reason escaped, the note holds it plain after the node's name without
        // its suffix letter.
        QCOMPARE(r.notes, QStringList{"hlp#0#1: " + shown});
        // The root and the refused node itself.
        QCOMPARE(r.pages, 2); // nothing below a refused index
    }
}

namespace {

// The array a script file of the site assigns to its variable.
QJsonArray scriptArray(const QString &path, const QByteArray &variable)
{
    // Returns the parsed array. A file without the expected frame gives an empty array, and one
    // whose content does not parse gives a single "not JSON" entry, so the callers' comparisons
    // fail instead of passing on nothing.
    QByteArray js = testfiles::read(path);
    const QByteArray head = "var " + variable + " = ";
    // The first match is the real end: JSON strings cannot contain a raw line break, so page text
    // that happens to hold these characters cannot cut the array short.
    const qsizetype end = js.indexOf("\n];\n");
    if (!js.startsWith(head) || end < 0)
        return {};
    QJsonParseError error{};
    // Cuts out the brackets and what is between them. For helpIndex the head is 16 characters
    // long, so the cut starts at 16; end + 2 takes in the line break and the bracket but leaves
    // out the semicolon, which is not JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(js.mid(head.size(), end + 2 - head.size()), &error);
    return error.error == QJsonParseError::NoError ? doc.array() : QJsonArray{{"not JSON"}};
}

} // namespace

// One entry per topic below the root, in tree order: its page, its path of
// titles, its title and its page's text as written (Find's rule needs both).
void TestHelpExport::searchIndex()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    const QJsonArray entries = scriptArray(QDir(out).filePath("search.js"), "helpIndex");
    QStringList pages;
    QMap<QString, QJsonArray> byPage;
    // Entries name their page without ".html", so the suffix is added for the comparison with
    // SamplePages, while the map keeps the short name as its key.
    for (const QJsonValue &e : entries) {
        pages << e[0].toString() + ".html";
        byPage.insert(e[0].toString(), e.toArray());
        // Has to hold before the fields are read: a missing field turns into an empty string and
        // would pass for an index's empty text below.
        QCOMPARE(e.toArray().size(), 4);
    }
    // The root is left out, and the order of the rest is checked along with their names.
    QCOMPARE(pages, SamplePages.mid(1));
    // The path starts below the root, so the help's name is not part of it.
    QCOMPARE(byPage.value("hlp-0-2-1-1")[1].toString(), QStringLiteral("Second \u203A Level two A \u203A Deep page"));
    QCOMPARE(byPage.value("hlp-0-2-1-1")[2].toString(), QStringLiteral("Deep page"));
    QCOMPARE(byPage.value("hlp-0-2-1-1")[3].toString(), QStringLiteral("\nThe deepest text\n\twith a tab & <tags>\n"));
    // The placeholder appears in the path only; the title field stays empty, as it is in the
    // index.
    QCOMPARE(byPage.value("hlp-0-5")[1].toString(), QStringLiteral("(no title)"));
    QCOMPARE(byPage.value("hlp-0-5")[2].toString(), QStringLiteral(""));
    // Titles without a page are searched by their title; an index has no text.
    QCOMPARE(byPage.value("hlp-0-4")[2].toString(), QStringLiteral("Missing one"));
    QCOMPARE(byPage.value("hlp-0-2")[3].toString(), QString());
    QCOMPARE(byPage.value("hlp-0-1")[3].toString(), nodefile::toEditorText(highBytes()));
    QCOMPARE(byPage.value("hlp-0-3")[2].toString(), QStringLiteral("<script>alert(1)</script>"));
}

// The contents: every node once in tree order with its depth, page and title,
// written once for the whole site.
void TestHelpExport::contentsFile()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    const QJsonArray entries = scriptArray(QDir(out).filePath("toc.js"), "helpToc");
    QStringList got;
    // Turns an entry into "depth page title". Page and title go in with one arg() call, so a
    // percent sign in a page name could not be taken for the title's place.
    for (const QJsonValue &e : entries)
        got << QStringLiteral("%1 %2 %3").arg(e[0].toInt()).arg(e[1].toString(), e[2].toString());
    QCOMPARE(got, (QStringList{"0 index proj help", "1 hlp-0-1 First <&\" title", "1 hlp-0-2 Second",
                               "2 hlp-0-2-1 Level two A", "3 hlp-0-2-1-1 Deep page",
                               QStringLiteral("2 hlp-0-2-2 Level two B\u00e9"), "1 hlp-0-3 <script>alert(1)</script>",
                               "1 hlp-0-4 Missing one", "1 hlp-0-5 (no title)"}));
    // Each page names only itself.
    for (const QString &name : SamplePages) {
        const QString page = site::html(out, name);
        // chopped(5) takes off ".html", so hlp-0-2-1.html has to carry data-page="hlp-0-2-1".
        QVERIFY2(page.contains(QStringLiteral("<body data-page=\"%1\">").arg(name.chopped(5))), qPrintable(name));
        // The pages that may name "Deep page": its parent index, the page itself, and the page
        // after it, whose Previous link shows the title. Elsewhere the title would mean that the
        // contents had been copied into the page.
        const QStringList near{"hlp-0-2-1.html", "hlp-0-2-1-1.html", "hlp-0-2-2.html"};
        QVERIFY2(!page.contains(QLatin1String("Deep page")) || near.contains(name), qPrintable(name));
    }
}

// Previous and Next in each page, in reading order, with their titles.
void TestHelpExport::readingOrder()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    // Captures the direction, the target and the title. The title is matched lazily so that it
    // ends at the first closing tag and does not run on into the second link.
    static const QRegularExpression link(QStringLiteral("<a rel=\"(prev|next)\" href=\"([^\"]*)\"><span class=\"dir\">"
                                                        "(?:Previous|Next)</span>(.*?)</a>"));
    for (qsizetype i = 0; i < SamplePages.size(); ++i) {
        const QString page = site::html(out, SamplePages.at(i));
        // Cut down to the pager first, so that links in other parts of the page cannot match.
        const QString pager = site::between(page, QStringLiteral("<nav class=\"pager\" aria-label=\"Reading order\">"),
                                            QStringLiteral("</nav>"));
        // Both stay empty when the pager has no such link, which is what the first page's Previous
        // and the last page's Next are expected to be.
        QString prev, next;
        for (auto it = link.globalMatch(pager); it.hasNext();) {
            const auto m = it.next();
            (m.captured(1) == QLatin1String("prev") ? prev : next) = m.captured(2) + ' ' + site::unescape(m.captured(3));
        }
        const QString name = SamplePages.at(i);
        // Takes the part before the first blank: "hlp-0-2-1.html Level two A" gives
        // "hlp-0-2-1.html".
        QCOMPARE(prev.section(' ', 0, 0), i > 0 ? SamplePages.at(i - 1) : QString());
        QCOMPARE(next.section(' ', 0, 0), i + 1 < SamplePages.size() ? SamplePages.at(i + 1) : QString());
    }
    // From the end of a branch Next climbs out to the following topic one level up, while Previous
    // leads to the parent because this is its first child.
    const QString deep = site::html(out, "hlp-0-2-1-1.html");
    QVERIFY(deep.contains(QLatin1String("<a rel=\"prev\" href=\"hlp-0-2-1.html\"><span class=\"dir\">Previous</span>"
                                        "Level two A</a>")));
    QVERIFY(deep.contains(QStringLiteral("<a rel=\"next\" href=\"hlp-0-2-2.html\"><span class=\"dir\">Next</span>"
                                         "Level two B\u00e9</a>")));
    // The root has no title of its own in an index, so the link back to it shows the help's name.
    QVERIFY(site::html(out, "hlp-0-1.html").contains(QLatin1String("<a rel=\"prev\" href=\"index.html\">"
                                                                   "<span class=\"dir\">Previous</span>proj help</a>")));
}

// The help's name: the folder's, or the one given, escaped; on every page.
void TestHelpExport::siteName_data()
{
    // "given" is the name handed to the exporter, where an empty one stands for the folder's name,
    // here proj. "name" is what the site should show, with " help" added in each row.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");
    QTest::newRow("the folder's") << "" << "proj help";
    QTest::newRow("given") << "xdotool" << "xdotool help";
    QTest::newRow("blanks around") << "  xdotool  " << "xdotool help";
    // A character above U+FFFF takes two UTF-16 units in a QString and four bytes in UTF-8;
    // splitting the pair anywhere would spoil it.
    QTest::newRow("beyond the first plane") << QStringLiteral("Notes \U0001F4D6") << QStringLiteral("Notes \U0001F4D6 help");
    QTest::newRow("markup and non-ASCII") << QStringLiteral("<b>Z\u00fcrich</b> & co") << QStringLiteral("<b>Z\u00fcrich</b> & co help");
}

void TestHelpExport::siteName()
{
    QFETCH(QString, given);
    QFETCH(QString, name);
    AppFixture fx;
    QVERIFY(fx.writeNodes(sample(), fx.project));
    const QString out = fx.tmp.path() + "/site";
    QCOMPARE(htmlexport::exportHelp(fx.project, out, {given}).status, htmlexport::Done);
    // Escaped once for the comparisons with raw HTML; site::heading gives unescaped text, so that
    // one is compared with the plain name.
    const QString e = htmlexport::escape(name);
    QVERIFY(site::html(out, "index.html").contains("<title>" + e + "</title>"));
    // On the root page the help's name is both heading and title; other pages put their own title
    // and a dash before it.
    QCOMPARE(site::heading(site::html(out, "index.html")), name);
    QVERIFY(site::html(out, "hlp-0-2-1-1.html").contains("<title>Deep page \u2014 " + e + "</title>"));
    QVERIFY(site::html(out, "search.html").contains("<title>Search \u2014 " + e + "</title>"));
    for (const QString &page : SamplePages + QStringList{"search.html"})
        QVERIFY2(site::html(out, page).contains("<a class=\"name\" href=\"index.html\">" + e + "</a>"), qPrintable(page));
}

// Text kept as written in a monospace font and wrapped; printed without the navigation.
void TestHelpExport::textAndPrintStyle()
{
    AppFixture fx;
    const QString out = exportSample(fx);
    QVERIFY(!out.isEmpty());
    const QString page = site::html(out, "hlp-0-2-2.html");
    const QString css = site::between(page, QStringLiteral("<style>"), QStringLiteral("</style>"));
    // Both parts have to be in the same rule, the font before the wrapping, since [^}]* cannot
    // cross its closing brace. overflow-wrap:anywhere lets even a long word without blanks break
    // on a narrow screen.
    QVERIFY(css.contains(QRegularExpression(QStringLiteral("pre\\.text\\{[^}]*font-family:[^;}]*monospace[^}]*white-space:pre-wrap;overflow-wrap:anywhere"))));
    const QString print = css.mid(css.indexOf(QLatin1String("@media print")));
    QVERIFY(print.contains(QLatin1String("header.site,nav.toc,nav.crumbs,p.up,nav.pager{display:none}")));
}

// OUTDIR: made when missing; used when empty or holding an earlier export;
// refused otherwise; never inside a help folder; foreign files kept.
void TestHelpExport::outDirRules_data()
{
    // "setup" is a list of steps separated by "; ", each a verb, a blank and a path below the
    // temporary folder; outDirRules carries them out. "message" is a part of the expected refusal
    // and stays empty when the export should succeed.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("outDir"); // relative to the temporary folder
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("message");

    QTest::newRow("new, parents made too") << "" << "a/b/site" << true << "";
    QTest::newRow("empty folder") << "mkdir site" << "site" << true << "";
    QTest::newRow("earlier export") << "export site" << "site" << true << "";
    QTest::newRow("earlier export and a file of the user's") << "export site; user site/notes.txt" << "site" << true
                                                             << "";
    QTest::newRow("folder holding other files") << "mkdir site; user site/notes.txt" << "site" << false
                                                << "is not empty and holds no earlier export";
    // Removing the name from the marker makes an existing page look like one that came from
    // elsewhere, so the export has to refuse rather than overwrite it.
    QTest::newRow("page of the same name not written by an export")
        << "export site; user site/hlp-0-1.html; unlist site/hlp-0-1.html" << "site" << false
        << "holds hlp-0-1.html, which no earlier export wrote";
    QTest::newRow("a file") << "user site" << "site" << false << "is not a folder";
    QTest::newRow("the help folder") << "" << "app/proj" << false << "helptool never writes into a help folder";
    QTest::newRow("inside the help folder") << "" << "app/proj/html" << false
                                            << "helptool never writes into a help folder";
    // The folder beside the project is a place for further help projects, so it counts as a help
    // folder even before it exists.
    QTest::newRow("a new project beside it") << "" << "app/html" << false
                                             << "helptool never writes into a help folder";
    // The path as written lies outside the app folder; only following the link shows where the
    // files would land.
    QTest::newRow("through a link into the help folder")
        << "link into" << "into/html" << false << "helptool never writes into a help folder";
}

void TestHelpExport::outDirRules()
{
    QFETCH(QString, setup);
    QFETCH(QString, outDir);
    QFETCH(bool, done);
    QFETCH(QString, message);
    AppFixture fx;
    const QString root = fx.tmp.path() + QLatin1Char('/');
    // hlp#0#2#7h lies below a page, not an index, so no title leads to it. The expected names
    // below have no hlp-0-2-7.html.
    QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nB"}, {"hlp#0#1h", "a"}, {"hlp#0#2h", "b"}, {"hlp#0#2#7h", "x"}},
                          fx.project));
    // Empty parts are skipped, so a row without setup runs no step.
    for (const QString &step : setup.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        // Everything after the first blank is the path: "user site/notes.txt" writes notes.txt in
        // the site folder.
        const QString arg = root + step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("mkdir")))
            QVERIFY(QDir().mkpath(arg));
        else if (step.startsWith(QLatin1String("user")))
            QVERIFY(testfiles::write(arg, "the user's own"));
        else if (step.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(fx.project, arg));
        else if (step.startsWith(QLatin1String("unlist"))) {
            const QString marker = QFileInfo(arg).absolutePath() + "/helptool-export.txt";
            QByteArray text = testfiles::read(marker);
            // Matched with the line breaks on both sides, so only a whole line goes and a longer
            // name that contains this one is left alone. One break is put back to keep the
            // neighbouring lines apart.
            text.replace("\n" + QFileInfo(arg).fileName().toUtf8() + "\n", "\n");
            QVERIFY(testfiles::write(marker, text));
        } else if (step.startsWith(QLatin1String("export"))) {
            // An earlier export of a larger help: one page more than now.
            QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nB\r\nC"}, {"hlp#0#3h", "c"}}, fx.project));
            QCOMPARE(htmlexport::exportHelp(fx.project, arg).status, htmlexport::Done);
            // The help shrinks again after the export, which leaves hlp-0-3.html as a page that
            // the next export has to clear away.
            QVERIFY(QFile::remove(fx.project + "hlp#0#3h"));
            QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nB"}}, fx.project));
            // Makes sure that the surplus page was there; otherwise its absence at the end would
            // prove nothing.
            QVERIFY(QFileInfo::exists(arg + "/hlp-0-3.html"));
        }
    }
    // Taken after the setup and of the whole temporary folder, so a refused export may leave no
    // trace in the output folder, the help or anywhere beside them.
    const Files before = testfiles::snapshot(root);
    const QString out = root + outDir;
    const htmlexport::Result r = htmlexport::exportHelp(fx.project, out);
    // An empty message is contained in any text, so for the successful rows this line asks
    // nothing.
    QVERIFY2(r.message.contains(message), qPrintable(r.message));
    if (!done) {
        QCOMPARE(r.status, htmlexport::Refused);
        QVERIFY(testfiles::snapshot(root) == before);
        return;
    }
    QCOMPARE(r.status, htmlexport::Done);
    // The marker comes first so that mid(1) below can leave it out: the loop checks the names of
    // the other files.
    const QStringList ours{"helptool-export.txt", "hlp-0-1.html", "hlp-0-2.html", "index.html", "search.html",
                           "search.js", "toc.js"};
    QStringList expected = ours;
    if (setup.contains(QLatin1String("notes.txt")))
        expected << "notes.txt";
    QCOMPARE(filesIn(out), sorted(expected));
    if (setup.contains(QLatin1String("notes.txt")))
        QCOMPARE(testfiles::read(out + "/notes.txt"), QByteArray("the user's own"));
    // The marker lists exactly what this export wrote.
    const QByteArray marker = testfiles::read(out + "/helptool-export.txt");
    // The breaks on both sides ask for a line of its own, as in the unlist step.
    for (const QString &name : ours.mid(1))
        QVERIFY2(marker.contains("\n" + name.toUtf8() + "\n"), qPrintable(name));
    // A name that stayed listed after its page was dropped, or a user's file that got listed,
    // would count as the exporter's own at the next export.
    QVERIFY(!marker.contains("hlp-0-3.html"));
    QVERIFY(!marker.contains("notes.txt"));
}

// A disk that fills up halfway (a file size limit, as the store tests use):
// the export reports it and leaves everything as it was.
void TestHelpExport::failedWriteChangesNothing()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes({{"hlp#0i", "A\r\nB"}, {"hlp#0#1h", "a"}, {"hlp#0#2h", "b"}}, fx.project));
    const QString root = fx.tmp.path() + QLatin1Char('/');
    // Made while writing still works, so that the second export under the limit has something to
    // preserve.
    QCOMPARE(htmlexport::exportHelp(fx.project, root + "earlier").status, htmlexport::Done);
    // Only the second page outgrows the limit, so the export fails at one file while small ones
    // can still be written.
    QVERIFY(fx.writeNodes({{"hlp#0#2h", longPage()}}, fx.project));
    const Files before = testfiles::snapshot(root);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the exporter can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Only the soft limit is lowered, to 16,384 bytes. A process without privileges could not
    // raise a lowered hard limit again.
    tight.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const htmlexport::Result fresh = htmlexport::exportHelp(fx.project, root + "new/site");
    const htmlexport::Result over = htmlexport::exportHelp(fx.project, root + "earlier");
    // Limit and handler are put back before the first comparison: a failed one returns at once and
    // would leave the tests that follow under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(fresh.status, htmlexport::Refused);
    // The two messages differ because the first target did not exist, while the second still holds
    // a complete site.
    QVERIFY2(fresh.message.contains("Nothing was exported"), qPrintable(fresh.message));
    QCOMPARE(over.status, htmlexport::Refused);
    QVERIFY2(over.message.contains("The earlier export is unchanged"), qPrintable(over.message));
    QVERIFY(testfiles::snapshot(root) == before);
}

void TestHelpExport::renumberingBatch_data()
{
    // "batch" picks the situation that renumberingBatch sets up, and "exported" tells whether the
    // export may go ahead in it.
    QTest::addColumn<QString>("batch");
    QTest::addColumn<bool>("exported");
    QTest::addColumn<QString>("why"); // in the refusal
    QTest::newRow("runs on") << "runs on" << false << "still running";
    QTest::newRow("ends while waited for") << "ends" << true << "";
    QTest::newRow("cut off in this project") << "cut" << false << "was interrupted after";
    // A batch cut off elsewhere leaves this project's titles and pages in step, so it is no reason
    // to refuse.
    QTest::newRow("cut off in another project") << "cut other" << true << "";
}

// Between fennick's new index and the batch that renames the pages to match
// it, the titles lead to other pages than their own. The export waits for a
// running batch and shows the tree it leaves; it is refused, writing nothing,
// while the batch runs on or when one was cut off in this project.
void TestHelpExport::renumberingBatch()
{
    QFETCH(QString, batch);
    QFETCH(bool, exported);
    QFETCH(QString, why);
    AppFixture fx;
    // Delete of title 1 of A, B, C: the index is new, the pages are not yet renamed.
    const Files half{{"hlp#0i", "B\r\nC\r\n"}, {"hlp#0#1h", "page of A"}, {"hlp#0#2h", "page of B"},
                     {"hlp#0#3h", "page of C"}};
    const QString out = fx.tmp.path() + QStringLiteral("/site");
    htmlexport::Options options;
    // An upper bound on the wait, generous so that a slow machine does not fail the row in which
    // the batch ends.
    options.batchWaitMs = 30 * 1000;
    htmlexport::Result r;
    if (batch == QLatin1String("runs on") || batch == QLatin1String("ends")) {
        QVERIFY(fx.writeNodes(half, fx.project));
        const QString lock = fx.app + renbatch::LockName;
        QVERIFY(testfiles::write(lock, ""));
        // Close-on-exec keeps the descriptor out of child processes; one that inherited it would
        // hold the lock beyond the close below.
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // An flock lock belongs to this one opening of the file. Another open() of it meets the
        // lock as a stranger's, even within the same process, so the test can play the batch
        // itself.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        if (batch == QLatin1String("runs on")) {
            // The lock is held during the whole call, so the wait is bound to run out; 200 ms
            // keeps the row quick.
            options.batchWaitMs = 200;
            r = htmlexport::exportHelp(fx.project, out, options);
            ::close(fd);
        } else {
            // The batch's lines, then its end, while the export waits.
            const QByteArray dir = QFile::encodeName(fx.project);
            // Sleeps so that the export meets the lock first, then does what the batch would:
            // removes the page of A, moves B from 2 to 1, then C from 3 to 2. The other order
            // would overwrite B. Closing the descriptor comes last because it releases the lock,
            // and the export may read from then on.
            std::thread batchRuns([fd, dir] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::unlink((dir + "hlp#0#1h").constData());
                ::rename((dir + "hlp#0#2h").constData(), (dir + "hlp#0#1h").constData());
                ::rename((dir + "hlp#0#3h").constData(), (dir + "hlp#0#2h").constData());
                ::close(fd);
            });
            r = htmlexport::exportHelp(fx.project, out, options);
            // Joined before any check can return, since destroying a thread that was not joined
            // ends the program.
            batchRuns.join();
        }
    } else {
        // The real interpreter, stopped after its first line as a kill would.
        const QString batchrun = qEnvironmentVariable("FENNICK_APP_DIR") + QStringLiteral("/batchrun");
        // Needs FENNICK_APP_DIR to name the folder with the built programs, as program() does too.
        QVERIFY2(QFileInfo(batchrun).isExecutable(), qPrintable(batchrun));
        const QString renumbered = batch == QLatin1String("cut") ? fx.project : fx.app + QStringLiteral("other/");
        QVERIFY(QDir().mkpath(renumbered));
        QVERIFY(fx.writeNodes(half, renumbered));
        // In this row the half-renumbered tree is the other project's, so the exported one gets
        // titles and pages that already match.
        if (renumbered != fx.project)
            QVERIFY(fx.writeNodes({{"hlp#0i", "B\r\nC\r\n"}, {"hlp#0#1h", "page of B"}, {"hlp#0#2h", "page of C"}},
                                  fx.project));
        renbatch::writeBatch(fx.app + renbatch::BatchName, renbatch::deleteLines(renumbered, "hlp#0", 1, 3));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Stops the run after one line, with the renaming only begun; the exit code 3 checked
        // below confirms that it did stop early.
        env.insert("FENNICK_BATCH_STOP_AFTER", "1");
        run.setProcessEnvironment(env);
        run.start(batchrun, {fx.app + renbatch::BatchName, fx.app + renbatch::ReportName});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 3);
        // Nothing is running by now, so the exporter can judge only by the files that the stopped
        // run left behind.
        r = htmlexport::exportHelp(fx.project, out, options);
    }

    if (!exported) {
        QCOMPARE(r.status, htmlexport::Refused);
        QVERIFY2(r.message.contains(why), qPrintable(r.message));
        QVERIFY2(r.message.contains(QLatin1String("Nothing was exported")), qPrintable(r.message));
        // Not even an empty output folder may be left.
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    QCOMPARE(r.status, htmlexport::Done);
    QCOMPARE(filesIn(out), sorted(QStringList{"index.html", "hlp-0-1.html", "hlp-0-2.html", "search.html",
                                              "search.js", "toc.js", "helptool-export.txt"}));
    // Each title's page is its own.
    QVERIFY(site::html(out, "hlp-0-1.html").contains(QLatin1String("page of B")));
    // Exported before the renaming, title C would have led to the page of B, and title B to the
    // page of A.
    QVERIFY(site::html(out, "hlp-0-2.html").contains(QLatin1String("page of C")));
}

// Runs the built helptool as a user would and checks its exit codes: 0 for success, 1 for a
// refused output folder, 2 for a help folder that does not exist or for wrong arguments. One
// QProcess serves all the runs, each started after the one before has ended.
void TestHelpExport::program()
{
    AppFixture fx;
    QVERIFY(fx.writeNodes(sample(), fx.project));
    const QString helptool = qEnvironmentVariable("FENNICK_APP_DIR") + QStringLiteral("/helptool");
    // The blank in the name checks that the path passes through the program in one piece.
    const QString out = fx.tmp.path() + QStringLiteral("/site with blank");
    QProcess p;
    p.start(helptool, {"export", fx.project, out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(p.readAllStandardOutput().startsWith("9 pages written to "), "");
    QCOMPARE(filesIn(out), sampleFiles());

    // A second export into a folder of the user's is refused: status 1.
    QVERIFY(QDir().mkpath(fx.tmp.path() + "/mine"));
    QVERIFY(testfiles::write(fx.tmp.path() + "/mine/keep.txt", "x"));
    p.start(helptool, {"export", fx.project, fx.tmp.path() + "/mine"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("holds no earlier export"));

    p.start(helptool, {"export", fx.tmp.path() + "/nowhere", out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);

    // The options: listed by --help, the name given by --title.
    p.start(helptool, {"export", "--help"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray usage = p.readAllStandardOutput();
    QVERIFY2(usage.startsWith("Usage: helptool export [--title NAME] FOLDER OUTDIR\n"), usage.constData());
    QVERIFY(usage.contains("  --title NAME  the help's name"));
    // The output folder still holds the first export, so this also replaces a site under another
    // name.
    p.start(helptool, {"export", "--title", QStringLiteral("Caf\u00e9 tool"), fx.project, out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(site::html(out, "index.html").contains(QStringLiteral("<title>Caf\u00e9 tool help</title>")));
    // --title takes the project path as its value, which leaves a single argument for FOLDER and
    // OUTDIR. The program has to answer with its usage on standard error, not export under that
    // name.
    p.start(helptool, {"export", "--title", fx.project, out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().startsWith("Usage: helptool export"));
}

// Creates an application object without a display, which is enough for files and processes. The
// moc output included after it is needed because a class with Q_OBJECT is declared in a source
// file.
QTEST_GUILESS_MAIN(TestHelpExport)
#include "tst_helpexport.moc"
