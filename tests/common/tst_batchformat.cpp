// The batch's format as every reader and writer of it holds to it: how its
// bytes split into lines and words, which names a line can carry, which
// project folders a batch names.

#include "common/batchformat.h"
#include "common/renbatch.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Decodes each string as UTF-8 by its length, not up to a terminator, so a NUL inside a line
// survives into the comparison. QCOMPARE can then print the differing entry of two QStringLists.
QStringList texts(const Strings &strings)
{
    QStringList out;
    for (const std::string &s : strings)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

// Each test comes as a pair: Qt Test calls the _data slot first to fill a table, then the slot of
// the same name once per row. A column's name and type must match the QFETCH that reads it, or the
// test aborts at run time.
class TestBatchFormat : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void words_data();
    void words();
    void names_data();
    void names();
    void namedFolders_data();
    void namedFolders();
    void listingFromTenItems_data();
    void listingFromTenItems();
};

void TestBatchFormat::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("del a\r\nren b c\r\n") << QStringList{"del a", "ren b c"};
    QTest::newRow("lone LF") << QByteArray("del a\nren b c\n") << QStringList{"del a", "ren b c"};
    QTest::newRow("lone CR") << QByteArray("del a\rren b c\r") << QStringList{"del a", "ren b c"};
    QTest::newRow("mixed") << QByteArray("a\r\nb\rc\nd") << QStringList{"a", "b", "c", "d"};
    // Only CR directly followed by LF counts as one end. Here LF ends "a", the CR after it ends an
    // empty line, and "b" is the third line.
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // The first CR is followed by another CR, so it ends "a" by itself; the CR LF pair then ends
    // an empty line before "b".
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\na\r\n") << QStringList{"", "", "a"};
    // An end closes a line and does not open another: "a\r\nb" and "a\r\nb\r\n" both hold two
    // lines, so a last line without an end must not be lost.
    QTest::newRow("no end at the end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // and the "de" of "del" would be read as part of it.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "del a\r\n") << QStringList{"del a"};
    QTest::newRow("mark later is text") << QByteArray("a\r\n\xEF\xBB\xBF" "b") << QStringList{"a", "\uFEFFb"};
    // The length 6 counts a, NUL, b, CR, LF and c. Without it the QByteArray would stop at the NUL
    // and the row would test just "a".
    QTest::newRow("NUL kept") << QByteArray("a\0b\r\nc", 6) << QStringList{QString::fromUtf8("a\0b", 3), "c"};
}

void TestBatchFormat::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // The views own no characters, so bytes has to stay alive and unchanged until Strings has
    // copied them for the comparison.
    const std::vector<std::string_view> views =
        batchformat::lineViews(std::string_view(bytes.constData(), size_t(bytes.size())));
    QCOMPARE(texts(Strings(views.begin(), views.end())), lines);
}

void TestBatchFormat::words_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << "ren /app/demo/hlp#0#1* hlp#0#2*"
                           << QStringList{"ren", "/app/demo/hlp#0#1*", "hlp#0#2*"};
    QTest::newRow("blanks and tabs") << "  del\t\t/a/b   " << QStringList{"del", "/a/b"};
    QTest::newRow("quoted path with blanks")
        << "ren \"/my app/demo x/hlp#0#1*\" \"hlp#0#2*\""
        << QStringList{"ren", "/my app/demo x/hlp#0#1*", "hlp#0#2*"};
    // A quote may open and close in the middle of a word. It switches off splitting at blanks and
    // is itself dropped, so /my" app"/x is the single word /my app/x.
    QTest::newRow("quotes inside a word") << "del /my\" app\"/x" << QStringList{"del", "/my app/x"};
    QTest::newRow("tab inside quotes") << "del \"a\tb\"" << QStringList{"del", "a\tb"};
    // A pair of quotes with nothing between them still makes a word, so the result has two
    // entries, not one.
    QTest::newRow("empty quotes") << "del \"\"" << QStringList{"del", ""};
    QTest::newRow("unclosed quote runs to the end") << "del \"a b" << QStringList{"del", "a b"};
    QTest::newRow("no words") << " \t " << QStringList{};
    QTest::newRow("UTF-8") << "del /caf\u00e9 \u0414/x" << QStringList{"del", "/caf\u00e9", "\u0414/x"};
}

void TestBatchFormat::words()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    const std::string bytes = line.toStdString();
    std::vector<std::string_view> views;
    // A word such as /my app/x is not one unbroken run of the line's bytes once its quotes are
    // gone, so a view needs other storage to point into. This buffer is therefore declared beside
    // the views and must live until they are copied below.
    std::string unquoted;
    batchformat::splitWordViews(bytes, &views, &unquoted);
    QCOMPARE(texts(Strings(views.begin(), views.end())), words);
}

void TestBatchFormat::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inName");
    QTest::addColumn<bool>("inPath");
    QTest::newRow("node file") << "hlp#0#12#3h" << true << true;
    QTest::newRow("blank") << "my help" << true << true;
    QTest::newRow("letters beyond ASCII") << "caf\u00e9 \u0414 \U0001F600" << true << true;
    QTest::newRow("park marks") << "hlp#0~1=2+3%4@5!6$7^8_9,10-11" << true << true;
    // A wildcard is where the two answers part: a path may carry * or ? as a pattern, while a
    // plain name may not.
    QTest::newRow("star") << "hlp#0#1*" << false << true;
    QTest::newRow("question mark") << "hlp#0#?h" << false << true;
    QTest::newRow("quote") << "a\"b" << false << false;
    QTest::newRow("LF") << "a\nb" << false << false;
    QTest::newRow("CR") << "a\rb" << false << false;
    QTest::newRow("tab") << "a\tb" << false << false;
    // The literal is split so that the "b" is not taken as a further digit of the hex escape.
    QTest::newRow("DEL") << "a\x7f" "b" << false << false;
    // U+0085 lies in the second control range, U+0080 to U+009F. The next row's U+00A0 is the
    // first character past it and must be accepted, which pins the upper bound.
    QTest::newRow("C1") << "a\u0085b" << false << false;
    QTest::newRow("after C1") << "a\u00a0b" << true << true;
}

void TestBatchFormat::names()
{
    QFETCH(QString, name);
    QFETCH(bool, inName);
    QFETCH(bool, inPath);
    QCOMPARE(renbatch::lineCanCarry(name), inName);
    QCOMPARE(renbatch::pathFits(name), inPath);
    // The interpreter, on the bytes, refuses the control characters alike.
    const bool control = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return batchformat::isControl(c.unicode()); });
    // The expected value is worked out per UTF-16 unit, not taken from the table, since a quote is
    // refused as well without being a control character. In UTF-8, U+0085 is the two bytes C2 85
    // and U+00A0 is C2 A0, so the byte version cannot judge by the lead byte alone.
    QCOMPARE(batchformat::holdsControl(name.toStdString()), control);
}

void TestBatchFormat::namedFolders_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("projects");
    // A folder is the second word of a line up to and including its last slash. The third word,
    // the new name in a ren line, adds nothing to the list.
    QTest::newRow("one project, CR LF")
        << QByteArray("del /app/demo/hlp#0#1*\r\nren /app/demo/hlp#0#2* hlp#0#1*\r\n") << QStringList{"/app/demo/"}
        << QStringList{"demo/"};
    QTest::newRow("lone CR ends a line")
        << QByteArray("del /app/demo/hlp#0#1*\rdel /app/other/hlp#0#1*\r") << QStringList{"/app/demo/", "/app/other/"}
        << QStringList{"demo/", "other/"};
    QTest::newRow("quoted, with blanks")
        << QByteArray("del \"/app/my demo/hlp#0#1*\"\r\n") << QStringList{"/app/my demo/"} << QStringList{"my demo/"};
    // The third line names /app/b/ again and is dropped, and the rest keep the order of first
    // mention, not alphabetical order.
    QTest::newRow("in the order of the lines, once each")
        << QByteArray("del /app/b/x\nren /app/a/y z\ndel /app/b/w\n") << QStringList{"/app/b/", "/app/a/"}
        << QStringList{"b/", "a/"};
    QTest::newRow("elsewhere and the app folder")
        << QByteArray("del /elsewhere/x\ndel /app/x\n") << QStringList{"/elsewhere/", "/app/"} << QStringList{"", ""};
    QTest::newRow("no folder") << QByteArray("del x\n") << QStringList{""} << QStringList{""};
    // A line needs a second word to count. "del" alone adds no entry, whereas "del x" in the row
    // above adds one even though its word has no slash.
    QTest::newRow("a word alone names none") << QByteArray("del\n\n") << QStringList{} << QStringList{};
}

void TestBatchFormat::namedFolders()
{
    QFETCH(QByteArray, batch);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, projects);
    const Strings found = batchformat::namedFolders(std::string_view(batch.constData(), size_t(batch.size())));
    QCOMPARE(texts(found), folders);
    QStringList projectOf;
    // Projects are derived from the folders found, one for one, so the two expected lists of a row
    // must be equally long, including entries for folders that belong to no project.
    for (const std::string &folder : found)
        projectOf << QString::fromStdString(batchformat::projectOf("/app/", folder));
    QCOMPARE(projectOf, projects);
}

void TestBatchFormat::listingFromTenItems_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("listing");
    // The larger of the two counts decides, from ten up. With ten items the pattern hlp#0#1* also
    // matches the files of hlp#0#10, so a line could no longer address item 1 alone.
    QTest::newRow("delete of 9") << 9 << 8 << false;
    QTest::newRow("delete of 10") << 10 << 9 << true;
    QTest::newRow("insert into 8") << 8 << 9 << false;
    QTest::newRow("insert into 9") << 9 << 10 << true;
    QTest::newRow("moves among 9") << 9 << 9 << false;
    QTest::newRow("moves among 12") << 12 << 12 << true;
}

void TestBatchFormat::listingFromTenItems()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, listing);
    QCOMPARE(batchformat::needsListing(before, after), listing);
    // Equal counts stand for moves, and the code below can build lines just for a delete or an
    // insert.
    if (before == after)
        return;
    // Without the listing, every line names whole items by pattern ("K#m*");
    // with it, one subtree at a time ("K#mh", "K#mi", "K#m#*").
    const QStringList lines = before > after ? renbatch::deleteLines("/app/demo/", "hlp#0", 1, before)
                                             : renbatch::insertLines("/app/demo/", "hlp#0", 1, before);
    // Tests how a line ends: hlp#0#2* matches, while hlp#0#2h and hlp#0#2#* do not, because the
    // star must directly follow the item's number.
    static const QRegularExpression wholeItem(QStringLiteral("hlp#0#\\d+\\*$"));
    // all_of is true for an empty list, so without this check a row that expects no listing would
    // pass with no lines at all.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(std::all_of(lines.cbegin(), lines.cend(), [](const QString &line) { return wholeItem.match(line).hasMatch(); }),
             !listing);
}

QTEST_GUILESS_MAIN(TestBatchFormat)
#include "tst_batchformat.moc"
