#pragma once

// What a reader can be shown, as a table: for each limit, a node file just
// inside it and one just beyond. The viewer, Find, helptool check and export,
// and fennick's Save are each tested over these rows, so that they give the
// same verdict with the same reason. Written out here, not taken from the
// code under test, so that a limit or a reason that changes shows.
//
// Every file ends in a letter, so that an author can type its last byte, and
// breaks are CR LF, as fennick writes them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

namespace readercases {

struct Case {
    QByteArray name;
    QString suffix;   // "i" index, "h" page
    QByteArray bytes;
    QString reason;   // the viewer's reason, %1 where it names the file; empty: shown
    int titles = 0;   // an index's titles (pages a helptool export writes below it)
};

inline QByteArray repeatedLine(const QByteArray &line, qsizetype times, const QByteArray &last)
{
    return (line + "\r\n").repeated(times) + last;
}

inline QList<Case> all()
{
    QList<Case> rows;
    // 16,384 lines, 62 characters and a break each but the last of 64: 1 MiB.
    const QByteArray page = repeatedLine(QByteArray(62, 'p'), 16383, QByteArray(64, 'p'));
    rows.append({"page at the byte limit", "h", page, QString()});
    rows.append({"page a byte beyond", "h", page + "q",
                 "The file %1 holds 1048577 bytes; the viewer shows topics of up to 1048576 bytes."});
    rows.append({"page at the line limit", "h", repeatedLine("l", 49999, "l"), QString()});
    rows.append({"page a line beyond", "h", repeatedLine("l", 50000, "l"),
                 "The file %1 holds 50001 lines; the viewer shows topics of up to 50000 lines."});
    rows.append({"page line at the length limit", "h", "a\r\n" + QByteArray(65536, 'w') + "\r\nb", QString()});
    rows.append({"page line a character beyond", "h", "a\r\n" + QByteArray(65537, 'w') + "\r\nb",
                 "The file %1 holds a line of 65537 characters; the viewer shows lines of up to 65536."});
    // 8,192 titles, 1,022 characters and a break each but the last of 1,024: 8 MiB.
    const QByteArray index = repeatedLine(QByteArray(1022, 't'), 8191, QByteArray(1024, 't'));
    rows.append({"index at the byte limit", "i", index, QString(), 8192});
    rows.append({"index a byte beyond", "i", index + "u",
                 "The file %1 holds 8388609 bytes; the viewer shows topics of up to 8388608 bytes.", 8192});
    rows.append({"index at the title limit", "i", repeatedLine("t", 499999, "t"), QString(), 500000});
    rows.append({"index a title beyond", "i", repeatedLine("t", 500000, "t"),
                 "The file %1 holds 500001 titles; the viewer shows lists of up to 500000 titles.", 500001});
    rows.append({"index title at the length limit", "i", "a\r\n" + QByteArray(1024, 't') + "\r\nb", QString(), 3});
    rows.append({"index title a character beyond", "i", "a\r\n" + QByteArray(1025, 't') + "\r\nb",
                 "The file %1 holds a title of 1025 characters; the viewer shows titles of up to 1024.", 3});
    return rows;
}

// The columns suffix, bytes, reason and titles, a row per case that keep
// accepts.
template <typename Keep>
void addRows(Keep keep)
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("titles");
    for (const Case &c : all())
        if (keep(c))
            QTest::newRow(c.name.constData()) << c.suffix << c.bytes << c.reason << c.titles;
}

inline void addRows()
{
    addRows([](const Case &) { return true; });
}

} // namespace readercases
