#pragma once

#include "bytes.h"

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
    };
    return all;
}

// The help of a case, as node files.
inline testfiles::Files files(const Case &c)
{
    testfiles::Files f;
    QByteArray index;
    for (qsizetype i = 0; i < c.titles.size(); ++i) {
        index += c.titles.at(i).toLatin1() + "\r\n";
        if (!c.texts.at(i).isEmpty()) {
            QByteArray text = c.texts.at(i).toLatin1();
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
