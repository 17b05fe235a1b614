// The command interpreter's rules: patterns, masks, and del and ren on a real folder.

#include "batch/batchcore.h"
#include "batch/names.h"
#include "bytes.h"
#include "platform/fileops.h"
#include "platform/nativename.h"
#include "treemodel.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using treemodel::Files;

// Checks the batch interpreter at two levels: its string functions on their own, then whole
// batches run against files in a temporary folder. Qt Test pairs each slot ending in _data with
// the slot of the same name without the suffix and runs that slot once per row, which reads its
// columns by name with QFETCH. The folder tests plant a tree, run the lines, then compare the
// number of failed lines, the error texts and a snapshot of what is left. Folder tests and their
// rows each work in a temporary folder of their own, so none depends on what another left behind.
class TestBatchCore : public QObject {
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void caseFoldsAreQts();
    void applyMask_data();
    void applyMask();
    void splitWords_data();
    void splitWords();
    void run_data();
    void run();
    void failedDeletionIsReported();
    void oneFolderHoweverSpelled_data();
    void oneFolderHoweverSpelled();
    void nameTakenSinceListingIsKept();
    void runFile();
};

void TestBatchCore::matches_data()
{
    // Column names and types must agree with the QFETCH calls in matches(), since Qt Test looks
    // them up by name at run time.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("star keeps any rest") << "hlp#0#1*" << "hlp#0#1#4h" << true;
    // The star works on characters and knows nothing of numbers: after "hlp#0#1" it takes "2h"
    // just as readily as "#4h".
    QTest::newRow("star reaches longer numbers") << "hlp#0#1*" << "hlp#0#12h" << true;
    QTest::newRow("star may be empty") << "hlp#0#1*" << "hlp#0#1" << true;
    // The "#" before the star is what keeps number 12 out: the name has "2" where the pattern asks
    // for "#".
    QTest::newRow("descendants only") << "hlp#0#1#*" << "hlp#0#12#1h" << false;
    QTest::newRow("no wildcard, exact") << "hlp#0#1h" << "hlp#0#1h" << true;
    QTest::newRow("no wildcard, longer name") << "hlp#0#1h" << "hlp#0#1hx" << false;
    QTest::newRow("no wildcard, shorter name") << "hlp#0#1h" << "hlp#0#1" << false;
    QTest::newRow("case") << "HLP#0#1*" << "hlp#0#1H" << true;
    QTest::newRow("case beyond ASCII") << "caf\u00c9*" << "caf\u00e9x" << true;
    QTest::newRow("question one char") << "a?c" << "abc" << true;
    QTest::newRow("question not none") << "a?c" << "ac" << false;
    QTest::newRow("question not two") << "a?c" << "abbc" << false;
    QTest::newRow("stars in the middle") << "a*b*c" << "axxbyybc" << true;
    // The parts must come in order. In "axxcb" the "b" is the last character, so no "c" is left
    // after it.
    QTest::newRow("stars, missing part") << "a*b*c" << "axxcb" << false;
    QTest::newRow("leading star") << "*h" << "hlp#0h" << true;
    // The star may take nothing, but the question mark still needs one character, and the empty
    // name has none.
    QTest::newRow("star then question") << "*?" << "" << false;
    // A name is a sequence of characters: one beyond U+FFFF is one, a byte
    // that is not UTF-8 is one, and letter case is folded only between letters.
    QTest::newRow("question, character beyond U+FFFF") << "a?c" << "a\U0001F600c" << true;
    // In a QString this character takes two UTF-16 units, so a matcher that stepped by unit would
    // wrongly let the two question marks take half each.
    QTest::newRow("two questions, one character") << "a??c" << "a\U0001F600c" << false;
    QTest::newRow("case beyond U+FFFF") << "\U00010400*" << "\U00010428x" << true;
    // Unicode folds the combining mark U+0345 to the letter U+03B9. Folding only letters keeps the
    // two apart.
    QTest::newRow("a mark is no letter") << "\u0345" << "\u03b9" << false;
    // QStringLiteral stores the mark as UTF-16 at compile time. Qt drops a leading byte order mark
    // when it converts a plain literal from UTF-8, which would leave nothing to test.
    QTest::newRow("byte order mark is a character") << "?a" << QStringLiteral("\uFEFFa") << true;
    // The bytes c3 a9 and c3 89 are the small and capital e with acute, which fold together. The
    // stray byte ff after them must be equal on both sides, as the next row shows with fe.
    QTest::newRow("byte after a folding letter")
        << platform::decodeNativeName("\xc3\xa9\xff*") << platform::decodeNativeName("\xc3\x89\xffh") << true;
    QTest::newRow("other byte after a folding letter")
        << platform::decodeNativeName("\xc3\xa9\xff*") << platform::decodeNativeName("\xc3\x89\xfeh") << false;
    // The Kelvin sign lies outside ASCII but folds to plain "k", so an ASCII pattern cannot be
    // compared by ASCII rules alone.
    QTest::newRow("Kelvin sign folds to an ASCII letter") << "k*" << "\u212Ax" << true;
    QTest::newRow("long s folds to s") << "S" << "\u017F" << true;
    // These two are a case pair in Unicode, yet their category is symbol and not letter, so they
    // stay different.
    QTest::newRow("circled letters are no letters") << "\u24B6" << "\u24D0" << false;
    // Read as Latin-1 these bytes would be a capital and a small letter. As lone bytes they are
    // not valid UTF-8, so they stand for no letter and match only themselves.
    QTest::newRow("bytes not UTF-8 have no case")
        << platform::decodeNativeName("\xc9") << platform::decodeNativeName("\xe9") << false;
}

void TestBatchCore::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(batch::matches(pattern, name), expected);
}

// The interpreter folds letter case by a table of its own, made from Qt's
// Unicode data; it must fold exactly as Qt does, every code point.
void TestBatchCore::caseFoldsAreQts()
{
    // Counts the code points really compared, so that a loop that ends early or skips too much
    // cannot pass.
    int checked = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are halves of UTF-16 pairs and not characters, so there is no fold to
        // compare.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // The rule has three cases: ASCII goes to lower case, other letters take Qt's simple
        // one-to-one fold, and whatever is not a letter stays as it is, even where Unicode has a
        // fold for it.
        const char32_t want = c < 0x80 ? char32_t(QChar::toLower(c)) : QChar::isLetter(c) ? QChar::toCaseFolded(c) : c;
        // QFAIL leaves the function, so the first code point that differs ends the test and is the
        // one named in the message.
        if (batch::names::folded(c) != want)
            QFAIL(qPrintable(QStringLiteral("U+%1 folds to U+%2, Qt to U+%3")
                                 .arg(uint(c), 4, 16, QLatin1Char('0'))
                                 .arg(uint(batch::names::folded(c)), 4, 16, QLatin1Char('0'))
                                 .arg(uint(want), 4, 16, QLatin1Char('0'))));
        // A fold is a letter or nothing is folded: equal folds then mean two letters.
        if (want != c)
            QVERIFY(QChar::isLetter(want));
        ++checked;
    }
    // All 1,114,112 code points less the 2,048 surrogates, which makes 1,112,064.
    QCOMPARE(checked, 0x110000 - 0x800);
}

void TestBatchCore::applyMask_data()
{
    // The rows pin down that a mask works by position: a literal replaces the character at its
    // place, "?" keeps that character, and a star at the end keeps the rest of the name from there
    // on.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected"); // "<none>" when no name results

    // The seven characters "hlp#0#2" replace the first seven of the name, and the star then copies
    // "#1h" from the eighth on.
    QTest::newRow("number swapped, rest kept") << "hlp#0#3#1h" << "hlp#0#2*" << "hlp#0#2#1h";
    QTest::newRow("case of rest kept") << "HLP#0#3#1H" << "hlp#0#2*" << "hlp#0#2#1H";
    QTest::newRow("literal mask shorter") << "hlp#0#10h" << "hlp#0#9h" << "hlp#0#9h";
    QTest::newRow("literal mask longer") << "hlp#0#9h" << "hlp#0#10h" << "hlp#0#10h";
    // The literal part covers only "hlp#0#1" of the name, so the star keeps "0h" and the result is
    // number 90, not 9. A change in the number of digits therefore needs a mask without a star, as
    // in the two rows above.
    QTest::newRow("star keeps by position") << "hlp#0#10h" << "hlp#0#9*" << "hlp#0#90h";
    QTest::newRow("question keeps") << "abc" << "?x?" << "axc";
    // The third question mark finds no character and adds nothing, while the literal "z" is still
    // written: "a", "b", then "z".
    QTest::newRow("question past the end") << "ab" << "???z" << "abz";
    QTest::newRow("mask ends early") << "abcdef" << "??" << "ab";
    QTest::newRow("star past the end") << "abc" << "abcdef*" << "abcdef";
    // A star is accepted only as the last character of the mask; elsewhere no name results.
    QTest::newRow("star not at the end") << "abc" << "a*c" << "<none>";
    // A single dot names the folder itself and cannot serve as a file's new name.
    QTest::newRow("dot") << "abc" << "." << "<none>";
    QTest::newRow("question keeps a character beyond U+FFFF") << "\U0001F600b" << "?x" << "\U0001F600x";
    QTest::newRow("literal replaces a character beyond U+FFFF") << "\U0001F600b" << "x*" << "xb";
    // The two question marks keep "a" and the whole wide character, "z" replaces "b", and the star
    // adds "c". Counting UTF-16 units would put "z" one place too early.
    QTest::newRow("star after a character beyond U+FFFF") << "a\U0001F600bc" << "??z*" << "a\U0001F600zc";
    // The literals are split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    QTest::newRow("question keeps a byte not UTF-8")
        << platform::decodeNativeName("\xff" "b") << "?x" << platform::decodeNativeName("\xff" "x");
}

void TestBatchCore::applyMask()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(batch::applyMask(name, mask).value_or(QStringLiteral("<none>")), expected);
}

void TestBatchCore::splitWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("plain") << "ren /a/x* y*" << QStringList{"ren", "/a/x*", "y*"};
    QTest::newRow("runs of blanks") << "  del   /a/x*  " << QStringList{"del", "/a/x*"};
    QTest::newRow("quoted") << "ren \"/my app/x*\" \"y z\"" << QStringList{"ren", "/my app/x*", "y z"};
    // Quotes switch the meaning of blanks on and off and do not end a word, so the blank between
    // them joins "/my" and "app/x".
    QTest::newRow("quotes inside a word") << "del /my\" \"app/x" << QStringList{"del", "/my app/x"};
    // A pair of quotes with nothing inside still makes a word, an empty one, unlike a run of
    // blanks.
    QTest::newRow("empty quotes") << "del \"\"" << QStringList{"del", ""};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestBatchCore::splitWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(batch::splitWords(line), words);
}

void TestBatchCore::run_data()
{
    QTest::addColumn<Files>("before");
    QTest::addColumn<QStringList>("lines"); // "%1" stands for the folder, ending in "/"
    QTest::addColumn<Files>("after");       // folders end in "/"
    QTest::addColumn<int>("failed");

    // The shared starting tree. Number 12 sits beside number 1 to catch patterns that take too
    // much, the upper case name tests case folding, and "quorvel2" is a bystander that should
    // survive unless a row names it.
    const Files tree = {{"hlp#0i", "root"},        {"hlp#0#1h", "one"},     {"hlp#0#1#2i", "one-two"},
                        {"hlp#0#12h", "twelve"},   {"hlp#0#2i", "two"},     {"hlp#0#2#1h", "two-one"},
                        {"HLP#0#3H", "three"},     {"quorvel2", "viewer"}};

    // The star takes number 1, its descendant and number 12 as well, so three files go.
    QTest::newRow("del pattern") << tree << QStringList{"del %1hlp#0#1*"}
                                 << Files{{"hlp#0i", "root"},      {"hlp#0#2i", "two"}, {"hlp#0#2#1h", "two-one"},
                                          {"HLP#0#3H", "three"}, {"quorvel2", "viewer"}}
                                 << 0;
    // The exact name, then the descendants by "#*", together remove number 1 and leave number 12.
    // The middle line matches nothing, which does not count as a failure.
    QTest::newRow("del narrow") << tree << QStringList{"del %1hlp#0#1h", "del %1hlp#0#1i", "del %1hlp#0#1#*"}
                                << Files{{"hlp#0i", "root"},      {"hlp#0#12h", "twelve"}, {"hlp#0#2i", "two"},
                                         {"hlp#0#2#1h", "two-one"}, {"HLP#0#3H", "three"}, {"quorvel2", "viewer"}}
                                << 0;
    QTest::newRow("del case") << tree << QStringList{"DEL %1Hlp#0#3h"}
                              << Files{{"hlp#0i", "root"},      {"hlp#0#1h", "one"},     {"hlp#0#1#2i", "one-two"},
                                       {"hlp#0#12h", "twelve"}, {"hlp#0#2i", "two"},     {"hlp#0#2#1h", "two-one"},
                                       {"quorvel2", "viewer"}}
                              << 0;
    // One character before the "h" fits number 1 and, with case ignored, "HLP#0#3H". Number 12 has
    // two characters there, and number 2 ends in "i".
    QTest::newRow("del question") << tree << QStringList{"del %1hlp#0#?h"}
                                  << Files{{"hlp#0i", "root"},        {"hlp#0#1#2i", "one-two"},
                                           {"hlp#0#12h", "twelve"}, {"hlp#0#2i", "two"},
                                           {"hlp#0#2#1h", "two-one"}, {"quorvel2", "viewer"}}
                                  << 0;
    QTest::newRow("del no match") << tree << QStringList{"del %1hlp#0#7*"} << tree << 0;
    // Even a bare star deletes files only. The snapshot of the top folder does not show what is
    // inside the subfolder, so run() checks that separately.
    QTest::newRow("del leaves folders") << Files{{"hlp#0#1h", "a"}, {"hlp#0#1#2/", {}}, {"hlp#0#1#2/hlp#0#1#2h", "in"}}
                                        << QStringList{"del %1hlp#0#1*", "del %1*"}
                                        << Files{{"hlp#0#1#2/", {}}} << 0;
    QTest::newRow("ren pattern and mask")
        << tree << QStringList{"ren %1hlp#0#2* hlp#0#4*"}
        << Files{{"hlp#0i", "root"},  {"hlp#0#1h", "one"},       {"hlp#0#1#2i", "one-two"}, {"hlp#0#12h", "twelve"},
                 {"hlp#0#4i", "two"}, {"hlp#0#4#1h", "two-one"}, {"HLP#0#3H", "three"},     {"quorvel2", "viewer"}}
        << 0;
    // The new name takes its case from the mask where the mask is literal and from the old name
    // where the star copies, hence the small "hlp#0#5" with the capital "H".
    QTest::newRow("ren case blind, mask case") << tree << QStringList{"ren %1hlp#0#3* hlp#0#5*"}
                                               << [&] {
                                                      Files f = tree;
                                                      f.remove("HLP#0#3H");
                                                      f.insert("hlp#0#5H", "three");
                                                      return f;
                                                  }()
                                               << 0;
    QTest::newRow("ren question mask") << Files{{"abc", "1"}, {"abd", "2"}} << QStringList{"ren %1ab? x??"}
                                       << Files{{"xbc", "1"}, {"xbd", "2"}} << 0;
    QTest::newRow("ren no match") << tree << QStringList{"ren %1hlp#0#9* hlp#0#8*"} << tree << 0;
    QTest::newRow("ren across digits, one file") << tree << QStringList{"ren %1hlp#0#12h hlp#0#9h"}
                                                 << [&] {
                                                        Files f = tree;
                                                        f.remove("hlp#0#12h");
                                                        f.insert("hlp#0#9h", "twelve");
                                                        return f;
                                                    }()
                                                 << 0;
    // The first line would land on an existing file, so it fails and both files stay. The second
    // line still runs, which is why the count is 1.
    QTest::newRow("ren target exists") << tree << QStringList{"ren %1hlp#0#2i hlp#0#1h", "ren %1hlp#0#2#1h hlp#0#6h"}
                                       << [&] {
                                              Files f = tree;
                                              f.remove("hlp#0#2#1h");
                                              f.insert("hlp#0#6h", "two-one");
                                              return f;
                                          }()
                                       << 1;
    // Letter case: a line means the file that matches it letter for letter; a
    // stray that differs only in case is reported where it would land on that
    // file's new name, and never keeps a node file from its number.
    QTest::newRow("ren prefers the exact case")
        << Files{{"HLP#0#3H", "stray"}, {"hlp#0#3h", "node"}} << QStringList{"ren %1hlp#0#3* hlp#0#2*"}
        << Files{{"HLP#0#3H", "stray"}, {"hlp#0#2h", "node"}} << 1;
    // The stray differs from the target only in case, so it does not block the rename, and both
    // names then stand side by side.
    QTest::newRow("ren past a stray at the target")
        << Files{{"HLP#0#3H", "stray"}, {"hlp#0#2h", "node"}} << QStringList{"ren %1hlp#0#2* hlp#0#3*"}
        << Files{{"HLP#0#3H", "stray"}, {"hlp#0#3h", "node"}} << 0;
    // The first line moves the node from 3 to 4 and reports the stray, which would land on that
    // same new name. The second line then moves 2 and its child to 3, although the stray is still
    // there. Only the first line counts as failed.
    QTest::newRow("insert past a stray")
        << Files{{"HLP#0#3H", "stray"}, {"hlp#0#3h", "three"}, {"hlp#0#2i", "two"}, {"hlp#0#2#1h", "two-one"}}
        << QStringList{"ren %1hlp#0#3* hlp#0#4*", "ren %1hlp#0#2* hlp#0#3*"}
        << Files{{"HLP#0#3H", "stray"}, {"hlp#0#4h", "three"}, {"hlp#0#3i", "two"}, {"hlp#0#3#1h", "two-one"}} << 1;
    QTest::newRow("ren a name that differs in case from the target") << tree
                                                                      << QStringList{"ren %1hlp#0#2#1h hlp#0#3h"}
                                                                      << [&] {
                                                                             Files f = tree;
                                                                             f.remove("hlp#0#2#1h");
                                                                             f.insert("hlp#0#3h", "two-one");
                                                                             return f;
                                                                         }()
                                                                      << 0;
    // A control character in a path: the line is not run, even where it would
    // reach a file of that very name; the next line runs.
    QTest::newRow("control character in a path")
        << Files{{"a\x1b" "b", "1"}, {"c", "2"}} << QStringList{"del %1a\x1b" "b", "del %1c"} << Files{{"a\x1b" "b", "1"}}
        << 1;
    // U+0085 is a control character outside ASCII, so the check has to cover the new name and more
    // than the codes below 0x20.
    QTest::newRow("C1 control in a new name") << Files{{"a", "1"}} << QStringList{"ren %1a x\u0085y"}
                                              << Files{{"a", "1"}} << 1;
    // The NUL is added as a QChar because a plain literal would end there. Were the line cut at
    // the NUL it would delete "c", so "c" must still exist afterwards.
    QTest::newRow("NUL in a line") << Files{{"a", "1"}, {"c", "2"}}
                                   << QStringList{"del %1c" + QString(QChar(0)) + "x", "del %1a"}
                                   << Files{{"c", "2"}} << 1;
    // Names that are not UTF-8 keep their bytes through pattern and mask.
    const QString notUtf8 = platform::decodeNativeName("hlp#0#3#\xff\xfeh");
    // The del line frees number 2 first. The star then carries the two odd bytes over to the new
    // name unchanged.
    QTest::newRow("name not UTF-8, by pattern")
        << Files{{notUtf8, "x"}, {"hlp#0#2h", "two"}} << QStringList{"del %1hlp#0#2*", "ren %1hlp#0#3* hlp#0#2*"}
        << Files{{platform::decodeNativeName("hlp#0#2#\xff\xfeh"), "x"}} << 0;
    QTest::newRow("name not UTF-8, by name")
        << Files{{platform::decodeNativeName("hlp#0#10#\xe9h"), "x"}}
        << QStringList{"ren %1" + platform::decodeNativeName("hlp#0#10#\xe9h") + " " +
                       platform::decodeNativeName("hlp#0#9#\xe9h")}
        << Files{{platform::decodeNativeName("hlp#0#9#\xe9h"), "x"}} << 0;
    // A name that starts with a byte order mark is listed with it.
    QTest::newRow("name starting with a byte order mark")
        << Files{{QStringLiteral("\uFEFFhlp#0#2h"), "mark"}, {"hlp#0#2h", "plain"}}
        << QStringList{QStringLiteral("ren %1\uFEFFhlp#0#2* \uFEFFhlp#0#5*"), "ren %1hlp#0#2h hlp#0#6h"}
        << Files{{QStringLiteral("\uFEFFhlp#0#5h"), "mark"}, {"hlp#0#6h", "plain"}} << 0;
    QTest::newRow("byte order mark under a question")
        << Files{{QStringLiteral("\uFEFFa"), "1"}, {"b", "2"}} << QStringList{"del %1?a"} << Files{{"b", "2"}} << 0;
    QTest::newRow("question over a character beyond U+FFFF")
        << Files{{"hlp#0#\U0001F600h", "x"}} << QStringList{"ren %1hlp#0#?h hlp#0#?x"}
        << Files{{"hlp#0#\U0001F600x", "x"}} << 0;
    QTest::newRow("mask keeps a character beyond U+FFFF whole")
        << Files{{"\U0001F600b", "1"}} << QStringList{"ren %1* ?c"} << Files{{"\U0001F600c", "1"}} << 0;
    QTest::newRow("byte not UTF-8 after a folding letter")
        << Files{{platform::decodeNativeName("\xc3\x89\xffh"), "x"}, {"b", "2"}}
        << QStringList{"del %1" + platform::decodeNativeName("\xc3\xa9\xffh")} << Files{{"b", "2"}} << 0;
    // Both files match the same pattern and each star keeps its own last byte. If such bytes were
    // merged into one replacement character, the two new names would collide.
    QTest::newRow("names that differ in a byte not UTF-8")
        << Files{{platform::decodeNativeName("a\xfe"), "1"}, {platform::decodeNativeName("a\xfd"), "2"}}
        << QStringList{"ren %1a* \u00c9*"}
        << Files{{platform::decodeNativeName("\xc3\x89\xfe"), "1"}, {platform::decodeNativeName("\xc3\x89\xfd"), "2"}}
        << 0;
    // A folder at the target blocks the rename just as a file would; the file is not moved into
    // it.
    QTest::newRow("ren target is a folder") << Files{{"a", "1"}, {"b/", {}}} << QStringList{"ren %1a b"}
                                            << Files{{"a", "1"}, {"b/", {}}} << 1;
    // A name too long for the file system makes the rename itself fail, even for root.
    QTest::newRow("ren that the system refuses")
        << Files{{"a", "1"}, {"b", "2"}} << QStringList{"ren %1a " + QString(300, QLatin1Char('x')), "ren %1b c"}
        << Files{{"a", "1"}, {"c", "2"}} << 1;
    // The pattern fits the folder name too, but only the file is renamed, and the skipped folder
    // is no failure.
    QTest::newRow("ren leaves folders") << Files{{"hlp#0#1h", "a"}, {"hlp#0#1#2/", {}}}
                                        << QStringList{"ren %1hlp#0#1* hlp#0#3*"}
                                        << Files{{"hlp#0#3h", "a"}, {"hlp#0#1#2/", {}}} << 0;
    QTest::newRow("quoted paths") << Files{{"my dir/", {}}, {"my dir/hlp#0#1h", "a"}, {"my dir/hlp#0#2 x", "b"}}
                                  << QStringList{"ren \"%1my dir/hlp#0#1*\" hlp#0#3*",
                                                 "ren \"%1my dir/hlp#0#2 x\" \"hlp#0#4 y\""}
                                  << Files{{"my dir/", {}}} << 0; // contents checked below
    // Six lines fail: an unknown command, a folder that does not exist, a ren without a mask, a
    // star inside the mask, a mask with a slash, and a del without a path. The empty line is not
    // counted, and the two good lines at the end still take effect.
    QTest::newRow("failing lines then good ones")
        << tree
        << QStringList{"copy %1hlp#0i x", "del %1nowhere/hlp#0#1*", "ren %1hlp#0#1h", "ren %1hlp#0#1h a*b",
                       "ren %1hlp#0#1h sub/x", "del", "", "del %1hlp#0#12h", "ren %1hlp#0#2* hlp#0#4*"}
        << Files{{"hlp#0i", "root"},  {"hlp#0#1h", "one"},       {"hlp#0#1#2i", "one-two"}, {"HLP#0#3H", "three"},
                 {"hlp#0#4i", "two"}, {"hlp#0#4#1h", "two-one"}, {"quorvel2", "viewer"}}
        << 6;
}

void TestBatchCore::run()
{
    QFETCH(Files, before);
    QFETCH(QStringList, lines);
    QFETCH(Files, after);
    QFETCH(int, failed);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    QVERIFY(treemodel::plant(dir, before));
    // QString::arg prints a warning when there is no place marker to fill, so lines without "%1"
    // are left alone.
    for (QString &line : lines)
        if (line.contains(QLatin1String("%1")))
            line = line.arg(dir);

    QStringList errors;
    QCOMPARE(batch::runLines(lines, &errors), failed);
    // A line that fails adds exactly one message, however many files it matched, so the list is as
    // long as the returned count.
    QCOMPARE(errors.size(), failed);
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(errors[i].startsWith(QStringLiteral("line ")), qPrintable(errors[i]));
    QCOMPARE(treemodel::snapshot(dir), after);
    // The tag is a plain C string. Comparing it with a QByteArray compares the text and not the
    // pointers.
    if (QTest::currentDataTag() == QByteArray("quoted paths"))
        QCOMPARE(treemodel::snapshot(dir + "my dir/"), Files({{"hlp#0#3h", "a"}, {"hlp#0#4 y", "b"}}));
    if (QTest::currentDataTag() == QByteArray("del leaves folders"))
        QCOMPARE(treemodel::snapshot(dir + "hlp#0#1#2/"), Files({{"hlp#0#1#2h", "in"}}));
    treemodel::removeFiles(dir);
}

void TestBatchCore::failedDeletionIsReported()
{
    // Permission bits do not hold root back, so the deletion would succeed and there would be no
    // failure to observe.
    if (geteuid() == 0)
        QSKIP("root deletes from a read-only folder");
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    QVERIFY(treemodel::plant(dir, {{"ro/", {}}, {"ro/hlp#0#1h", "a"}, {"hlp#0#2h", "b"}}));
    // Deleting a file needs write permission on its folder, not on the file. Read and execute
    // remain, so the folder can still be listed and the pattern finds the file.
    QVERIFY(QFile::setPermissions(dir + "ro", QFile::ReadOwner | QFile::ExeOwner));
    QStringList errors;
    const int failed = batch::runLines({"del " + dir + "ro/hlp#0#1*", "ren " + dir + "hlp#0#2h hlp#0#3h"}, &errors);
    // Write permission comes back before the checks, because a failed check leaves the function at
    // once and the temporary folder could then not be cleared.
    QFile::setPermissions(dir + "ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(failed, 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith("line 1: del "), qPrintable(errors[0]));
    QCOMPARE(testfiles::read(dir + "ro/hlp#0#1h"), QByteArray("a"));
    // The line after the failed deletion has run, so one failure does not stop the batch.
    QCOMPARE(testfiles::read(dir + "hlp#0#3h"), QByteArray("b"));
}

// A folder is listed once per batch, so a file can appear after the listing
// (here through a second path to the folder, listed before the file came).
// The rename must still refuse to land on it.
void TestBatchCore::nameTakenSinceListingIsKept()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/real/");
    const QString other = tmp.path() + QStringLiteral("/other/");
    QVERIFY(treemodel::plant(tmp.path() + QLatin1Char('/'), {{"real/", {}}, {"real/a", "1"}, {"real/c", "3"}}));
    QVERIFY(QFile::link(dir, tmp.path() + QStringLiteral("/other")));
    QStringList errors;
    // The first line deletes nothing and serves only to have the folder listed through the link.
    // The second creates "b" through the real path, and the third then tries to put "c" on it.
    const int failed = batch::runLines({"del " + other + "nothing", "ren " + dir + "a b", "ren " + other + "c b"}, &errors);
    QCOMPARE(failed, 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith("line 3: ren "), qPrintable(errors[0]));
    // Had the last rename replaced its target, "b" would hold "3" and "c" would be gone.
    QCOMPARE(treemodel::snapshot(dir), Files({{"b", "1"}, {"c", "3"}}));
}

void TestBatchCore::runFile()
{
    QTemporaryDir tmp;
    // The folder name has an accented Latin letter and a Cyrillic one, so paths read from the
    // batch file must be taken as UTF-8 to reach it.
    const QString dir = tmp.path() + QStringLiteral("/caf\u00e9 \u0414/");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(treemodel::plant(dir, {{"hlp#0#1h", "a"}, {"hlp#0#2h", "b"}, {"hlp#0#3h", "c"},
                                   {platform::decodeNativeName("hlp#0#4#\xffh"), "d"}}));
    // UTF-8, CR LF, a name that is not UTF-8 as its bytes, a lone LF at the end.
    const QByteArray folder = tmp.path().toUtf8() + "/caf\xc3\xa9 \xd0\x94/";
    // The order matters: deleting 1 frees its number for 2, which frees its own for 3, and so on.
    // In any other order a rename would meet an existing file.
    QVERIFY(testfiles::write(tmp.filePath("ren.bat"),
                             "del \"" + folder + "hlp#0#1*\"\r\nren \"" + folder + "hlp#0#2*\" hlp#0#1*\r\nren \"" +
                                 folder + "hlp#0#3*\" hlp#0#2*\r\nren \"" + folder + "hlp#0#4#\xffh\" hlp#0#3#\xffh\n"));
    QStringList errors;
    int lines = 0;
    QCOMPARE(batch::runFile(tmp.filePath("ren.bat"), &errors, &lines), 0);
    QCOMPARE(errors, QStringList());
    // The line feed that ends the last line does not start a fifth, empty line.
    QCOMPARE(lines, 4);
    QCOMPARE(treemodel::snapshot(dir),
             Files({{"hlp#0#1h", "b"}, {"hlp#0#2h", "c"}, {platform::decodeNativeName("hlp#0#3#\xffh"), "d"}}));

    // A NUL is reported by its line; the lines after it still run.
    QVERIFY(testfiles::write(tmp.filePath("ren.bat"),
                             "del \"" + folder + "hlp#0#1h\"\r\ndel \"" + folder + QByteArray("hlp#0#2\0h\"\r\n", 12) +
                                 "del \"" + folder + "hlp#0#2h\"\r\n"));
    // Emptied so that the size check below counts only the messages of this run.
    errors.clear();
    QCOMPARE(batch::runFile(tmp.filePath("ren.bat"), &errors, &lines), 1);
    // The line count includes the line that was not run.
    QCOMPARE(lines, 3);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith("line 2: ") && errors[0].contains("NUL"), qPrintable(errors[0]));
    QCOMPARE(treemodel::snapshot(dir), Files({{platform::decodeNativeName("hlp#0#3#\xffh"), "d"}}));

    errors.clear();
    // A batch file that cannot be read gives -1, which differs from 0 for a batch without
    // failures, and still leaves one message. The line count argument may be left out.
    QCOMPARE(batch::runFile(tmp.filePath("missing.bat"), &errors), -1);
    QCOMPARE(errors.size(), 1);
    treemodel::removeFiles(dir);
}

void TestBatchCore::oneFolderHoweverSpelled_data()
{
    QTest::addColumn<QString>("first");  // how the lines name the folder, "T" the temporary folder
    QTest::addColumn<QString>("second");
    QTest::newRow("through a link") << "T/real/" << "T/other/";
    // The relative spelling resolves only because the test makes the temporary folder the current
    // one before running the lines.
    QTest::newRow("relative and absolute") << "real/" << "T/real/";
    QTest::newRow("with dot-dot") << "T/real/" << "T/real/../real/";
    QTest::newRow("dot") << "./real/" << "real/./";
}

// A change made through one spelling of a folder is seen through every other:
// the second spelling is listed first, then a file is renamed through the
// first, and the next line finds it under its new name.
void TestBatchCore::oneFolderHoweverSpelled()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QTemporaryDir tmp;
    const QString t = tmp.path();
    QVERIFY(treemodel::plant(t + QLatin1Char('/'), {{"real/", {}}, {"real/hlp#0#2h", "two"}}));
    QVERIFY(QFile::link(t + QStringLiteral("/real"), t + QStringLiteral("/other")));
    // The current folder belongs to the whole process, so it is remembered here and put back
    // before the checks, which may leave the function early.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(t));
    // Every capital "T" is replaced by the temporary path, so the spellings in the table must not
    // use that letter for anything else.
    first.replace(QLatin1Char('T'), t);
    second.replace(QLatin1Char('T'), t);
    QStringList errors;
    const int failed = batch::runLines({"del " + second + "nothing", "ren " + first + "hlp#0#2* hlp#0#1*",
                                        "ren " + second + "hlp#0#1* hlp#0#3*"},
                                       &errors);
    QDir::setCurrent(before);
    QCOMPARE(failed, 0);
    // The count of 0 alone would prove little, since a ren that matches nothing is no failure
    // either. Only the name with number 3 shows that the last line found the file under its new
    // name.
    QCOMPARE(treemodel::snapshot(t + QStringLiteral("/real/")), Files({{"hlp#0#3h", "two"}}));
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The moc output is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestBatchCore)
#include "tst_batchcore.moc"
