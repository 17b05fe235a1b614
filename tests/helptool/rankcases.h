#pragma once

#include "bytes.h"
#include "common/codec.h"

#include <QString>
#include <QStringList>
#include <QTest>

// One table of searches, each over a help of one index: the order the pages
// are found in, and the line shown for the first. The viewer's Find and the
// exported site's search are both held to it, so that they cannot drift apart.
namespace rankcases {

struct Case {
    const char *row;
    QStringList titles; // the root's titles
    QStringList texts;  // each title's page; empty: the title has no node file
    QString words;      // as typed
    QStringList order;  // titles of the pages found, best first
    QString line;       // the line shown for the first page found
};

inline const QList<Case> &cases()
{
    static const QList<Case> all{
        {"title equal to the words first, then titles holding them, then text",
         {"Using the stack", "Stack of windows", "Window stack", "Other"},
         {"Put a window on the stack", "", "The order of windows", "window and stack"},
         "window stack",
         {"Window stack", "Stack of windows", "Using the stack", "Other"},
         QStringLiteral("The order of windows")},
        {"equal ignores letter case and blanks between the words",
         {"WINDOW   Stack", "Window stack tips"},
         {"a", "b"},
         "window STACK",
         {"WINDOW   Stack", "Window stack tips"},
         QString()},
        {"the words in another order are no equal title",
         {"Stack window", "Window stack"},
         {"", ""},
         "window stack",
         {"Window stack", "Stack window"},
         QString()},
        {"text hits in tree order, each showing its first line with every word",
         {"Alpha", "Beta", "Gamma"},
         {"no\nhere: the key\n  key and mouse together\n", "Mouse first\nthen a key and the mouse", "nothing"},
         "mouse key",
         {"Alpha", "Beta"},
         QStringLiteral("key and mouse together")},
        {"one word in the title, the other in the text: a text hit",
         {"Window", "Stack", "Both window stack"},
         {"the stack is here", "no match", ""},
         "window stack",
         {"Both window stack", "Window"},
         QString()},
        {"parts of words match, as Find does",
         {"Keys", "Keyboard", "Monkey"},
         {"", "press a key", ""},
         "key",
         {"Keys", "Keyboard", "Monkey"},
         QString()},
        {"nothing holds every word", {"One", "Two"}, {"first", "second"}, "first second", {}, QString()},
        // Letters beyond ASCII, as far as a node file's code page holds them;
        // what is typed may hold any letter.
        {"accented capitals: \u00c9 is \u00e9 in titles and texts",
         {"Caf\u00e9 \u00e9clair", "Caf\u00e9 \u00e9clairs", "Drinks", "Cafe eclair"},
         {"Our CAF\u00c9 \u00c9CLAIR recipe", "", "An \u00c9CLAIR with a caf\u00e9 au lait", "plain letters"},
         QStringLiteral("CAF\u00c9 \u00c9CLAIR"),
         {"Caf\u00e9 \u00e9clair", "Caf\u00e9 \u00e9clairs", "Drinks"},
         QStringLiteral("Our CAF\u00c9 \u00c9CLAIR recipe")},
        {"\u00df is no ss, but the capital sharp s is \u00df",
         {"Stra\u00dfe", "Strasse", "Streets"},
         {"", "", "One STRASSE, one stra\u00dfe"},
         QStringLiteral("STRA\u1E9EE"),
         {"Stra\u00dfe", "Streets"},
         QString()},
        {"the dotted capital I is no i",
         {"Index", "Links"},
         {"the index", "INDEX"},
         QStringLiteral("\u0130NDEX"),
         {},
         QString()},
        {"the dotless i is no I",
         {"Index", "Links"},
         {"the index", "INDEX"},
         QStringLiteral("\u0131ndex"),
         {},
         QString()},
        {"\u00c6 is \u00e6",
         {"Fables", "\u00c6sop"},
         {"The fables of \u00e6sop", "\u00c6SOP's life"},
         QStringLiteral("\u00e6SOP"),
         {"\u00c6sop", "Fables"},
         QStringLiteral("\u00c6SOP's life")},
        {"\u0152 is \u0153 (0x8C, 0x9C in the code page)",
         {"Places", "\u0152uvre du c\u0153ur"},
         {"L'\u0152UVRE DU C\u0152UR, a town", "L'\u0152UVRE DU C\u0152UR"},
         QStringLiteral("\u0153uvre DU C\u0152UR"),
         {"\u0152uvre du c\u0153ur", "Places"},
         QStringLiteral("L'\u0152UVRE DU C\u0152UR")},
        {"\u0178 is \u00ff (0x9F, 0xFF in the code page)",
         {"Towns", "L'Ha\u00ff"},
         {"Near L'HA\u0178-LES-ROSES", ""},
         QStringLiteral("ha\u00ff"),
         {"L'Ha\u00ff", "Towns"},
         QString()},
        {"the micro sign is the Greek mu, whose capital finds it",
         {"Sizes", "5 \u00b5m"},
         {"a gap of 5 \u00b5m", "Five micrometres: 5 \u00b5m"},
         QStringLiteral("5 \u039cM"),
         {"5 \u00b5m", "Sizes"},
         QStringLiteral("Five micrometres: 5 \u00b5m")},
        {"the long s is an s",
         {"Notes", "Stack"},
         {"the STACK of windows", ""},
         QStringLiteral("\u017ftack"),
         {"Stack", "Notes"},
         QString()},
        {"final and other small sigma are one letter, which no node file holds",
         {"Sigma", "Summe"},
         {"sigma written as s", "S"},
         QStringLiteral("\u03a3 \u03c2"),
         {},
         QString()},
    };
    return all;
}

// The help of a case, as node files in their code page.
inline testfiles::Files files(const Case &c)
{
    testfiles::Files f;
    QByteArray index;
    for (qsizetype i = 0; i < c.titles.size(); ++i) {
        index += cp1252::encode(c.titles.at(i)) + "\r\n";
        if (!c.texts.at(i).isEmpty()) {
            QByteArray text = cp1252::encode(c.texts.at(i));
            text.replace("\n", "\r\n");
            f.insert(QStringLiteral("hlp#0#%1h").arg(i + 1), text);
        }
    }
    f.insert(QStringLiteral("hlp#0i"), index);
    return f;
}

inline void addRows()
{
    QTest::addColumn<int>("at");
    for (qsizetype i = 0; i < cases().size(); ++i)
        QTest::newRow(cases().at(i).row) << int(i);
}

} // namespace rankcases
