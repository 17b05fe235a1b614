#include "renbatch.h"

#include "fileops.h"
#include "nativename.h"
#include "nodefile.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace renbatch {
namespace {

QString quoted(const QString &arg)
{
    return arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg;
}

bool isControl(QChar ch)
{
    const char16_t c = ch.unicode();
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString delLine(const QString &dir, const QString &pattern)
{
    return QStringLiteral("del ") + quoted(dir + pattern);
}

QString renLine(const QString &dir, const QString &from, const QString &to)
{
    return QStringLiteral("ren ") + quoted(dir + from) + QLatin1Char(' ') + quoted(to);
}

QString item(const QString &key, int m)
{
    return key + QLatin1Char('#') + QString::number(m);
}

bool sameDigits(int a, int b)
{
    return QString::number(a).size() == QString::number(b).size();
}

// Matched the way the interpreter matches: without regard to case. One prefix
// test first: it turns away nearly every name of a large folder at once.
class Subtree {
public:
    explicit Subtree(const QString &nodeKey) : key_(nodeKey) {}

    bool holds(const QString &name) const
    {
        if (name.size() <= key_.size() || !name.startsWith(key_, Qt::CaseInsensitive))
            return false;
        const QStringView tail = QStringView(name).sliced(key_.size());
        return tail.startsWith(QLatin1Char('#')) || tail.compare(QLatin1String("h"), Qt::CaseInsensitive) == 0 ||
               tail.compare(QLatin1String("i"), Qt::CaseInsensitive) == 0;
    }

private:
    QString key_;
};

// A name that a batch line can carry as itself: no wildcard, quote or control
// character.
bool nameable(const QString &name)
{
    for (const QChar ch : name)
        if (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('"') || isControl(ch))
            return false;
    return true;
}

// Moves every file of the subtree of K#from to K#to. Earlier lines never move
// files into K#from (Delete goes upwards, Insert downwards), so the subtree holds
// exactly what the folder held before the batch.
void moveSubtree(QStringList &lines, const QString &dir, const QString &key, int from, int to,
                 const QStringList &fileNames)
{
    const QString src = item(key, from);
    const QString dst = item(key, to);
    if (sameDigits(from, to)) {
        lines << renLine(dir, src + QLatin1Char('h'), dst + QLatin1Char('h'))
              << renLine(dir, src + QLatin1Char('i'), dst + QLatin1Char('i'))
              << renLine(dir, src + QStringLiteral("#*"), dst + QStringLiteral("#*"));
        return;
    }
    const Subtree subtree(src);
    QStringList names;
    for (const QString &name : fileNames)
        if (subtree.holds(name) && nameable(name))
            names << name;
    names.sort();
    for (const QString &name : names)
        lines << renLine(dir, name, dst + name.mid(src.size()));
}

} // namespace

QStringList deleteLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames)
{
    QStringList lines;
    if (p < 1 || p > n)
        return lines;
    if (n <= 9) {
        lines << delLine(helpDir, item(key, p) + QLatin1Char('*'));
        for (int m = p + 1; m <= n; ++m)
            lines << renLine(helpDir, item(key, m) + QLatin1Char('*'), item(key, m - 1) + QLatin1Char('*'));
        return lines;
    }
    const QString gone = item(key, p);
    lines << delLine(helpDir, gone + QLatin1Char('h')) << delLine(helpDir, gone + QLatin1Char('i'))
          << delLine(helpDir, gone + QStringLiteral("#*"));
    for (int m = p + 1; m <= n; ++m)
        moveSubtree(lines, helpDir, key, m, m - 1, fileNames);
    return lines;
}

QStringList insertLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames)
{
    QStringList lines;
    if (p < 1 || p > n)
        return lines;
    if (n <= 8) {
        for (int m = n; m >= p; --m)
            lines << renLine(helpDir, item(key, m) + QLatin1Char('*'), item(key, m + 1) + QLatin1Char('*'));
        return lines;
    }
    for (int m = n; m >= p; --m)
        moveSubtree(lines, helpDir, key, m, m + 1, fileNames);
    return lines;
}

QList<FolderEntry> folderEntries(const QString &dir)
{
    QList<FolderEntry> entries;
    const QList<platform::FolderEntry> listed = platform::listFolder(dir);
    entries.reserve(listed.size());
    for (const platform::FolderEntry &e : listed)
        entries.append({e.name, !e.isDir});
    return entries;
}

QStringList folderFileNames(const QString &dir)
{
    QStringList names;
    for (const FolderEntry &e : folderEntries(dir))
        if (e.isFile)
            names << e.name;
    // QString's own order, by code unit, without its per-call cost.
    auto units = [](const QString &s) {
        return std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return units(a) < units(b); });
    return names;
}

bool pathFits(const QString &path)
{
    return std::none_of(path.cbegin(), path.cend(),
                        [](QChar ch) { return ch == QLatin1Char('"') || isControl(ch); });
}

QByteArray toBytes(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return platform::encodeNativeName(text);
}

void writeBatch(const QString &path, const QStringList &lines)
{
    nodefile::writeBytes(path, toBytes(lines));
}

QByteArray reportBytes(const Report &report)
{
    QString text = report.read ? QStringLiteral("result: %1 of %2 lines failed\n").arg(report.failed).arg(report.lines)
                               : QStringLiteral("result: not read\n");
    for (const QString &m : report.messages)
        text += m + QLatin1Char('\n');
    return platform::encodeNativeName(text);
}

std::optional<Report> parseReport(const QByteArray &bytes)
{
    QStringList text = platform::decodeNativeName(bytes).split(QLatin1Char('\n'));
    // Written whole, ending in a line break: anything else was cut short.
    if (text.size() < 2 || !text.last().isEmpty())
        return std::nullopt;
    text.removeLast();
    Report report;
    const QString head = text.takeFirst();
    static const QRegularExpression result(QStringLiteral("^result: (\\d+) of (\\d+) lines failed$"));
    const QRegularExpressionMatch m = result.match(head);
    if (m.hasMatch()) {
        report.read = true;
        report.failed = m.captured(1).toInt();
        report.lines = m.captured(2).toInt();
    } else if (head != QLatin1String("result: not read")) {
        return std::nullopt;
    }
    report.messages = text;
    return report;
}

} // namespace renbatch
