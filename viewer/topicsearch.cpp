/*
 * Finds the topics of a help that hold every typed word, in the title or the page text, and keeps
 * them sorted by rank. wordsOf cuts what was typed into words, and a Search folds those once into
 * page bytes. Each visitNext takes one node from the walk and hands it to add, which tests, ranks
 * and inserts it. The place functions work on decoded text and share earliest, so the line shown
 * for a result and the stepping through a page agree on where words stand.
 */
#include "viewer/topicsearch.h"

#include "common/codec.h"
#include "common/nodefile.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace topicsearch {
namespace {

// A line shown in a list row: so much before its place at most, so much in all.
constexpr qsizetype ShownBefore = 40;
constexpr qsizetype ShownChars = 160;
const QChar Cut(0x2026);

bool isBlank(QChar c)
{
    // Control characters, NUL among them, count as blanks, as do the wider spaces isSpace knows,
    // such as the no-break space.
    return c.unicode() <= 0x20 || c.isSpace();
}

// The place that starts first at or after from, the longest word there.
Place earliest(const QStringList &words, QStringView text, qsizetype from)
{
    Place best;
    for (const QString &w : words) {
        const qsizetype at = text.indexOf(w, from, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        // With "win" and "window" both found at 2, the length 6 replaces the 3, whatever the order
        // of the words.
        if (!best.found() || at < best.start || (at == best.start && w.size() > best.length))
            best = {at, w.size()};
    }
    return best;
}

bool lineHolds(QStringView line, const QStringList &words)
{
    for (const QString &w : words)
        if (!line.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

QStringList wordsOf(const QString &typed)
{
    QStringList words;
    qsizetype from = -1;
    // Runs one past the end, which counts as a blank, so that a last word is closed too: "ab c"
    // gives "ab" at i = 2 and "c" at i = 4.
    for (qsizetype i = 0; i <= typed.size(); ++i) {
        const bool blank = i == typed.size() || isBlank(typed[i]);
        if (blank && from >= 0) {
            words << typed.mid(from, i - from);
            from = -1;
        } else if (!blank && from < 0) {
            from = i;
        }
    }
    return words;
}

bool holdsAll(const QStringList &words, const QString &title, const QString &text)
{
    if (words.isEmpty())
        return false;
    for (const QString &w : words)
        if (!title.contains(w, Qt::CaseInsensitive) && !text.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

Rank rankOf(const QStringList &words, const QString &title)
{
    for (const QString &w : words)
        if (!title.contains(w, Qt::CaseInsensitive))
            return Rank::InText;
    const QStringList own = wordsOf(title);
    // Number and order must both agree: for the words "file open" the title "Open file" only holds
    // them.
    if (own.size() != words.size())
        return Rank::TitleHoldsWords;
    for (qsizetype i = 0; i < own.size(); ++i)
        if (own[i].compare(words[i], Qt::CaseInsensitive) != 0)
            return Rank::TitleHoldsWords;
    return Rank::TitleIsWords;
}

QVector<Place> placesIn(const QStringList &words, const QString &text)
{
    QVector<Place> places;
    // Goes on behind the place just found, so a word inside it gives no place of its own. The
    // length is what moves the search on, so no word may be empty.
    for (Place p = earliest(words, text, 0); p.found(); p = earliest(words, text, p.start + p.length))
        places << p;
    return places;
}

// No word holds a line break, so the places of a line are the same whether
// the line is searched alone or within the text.
Place firstPlace(const QStringList &words, const QString &text)
{
    // Words that stand only in the title are dropped here; otherwise no line could hold them all.
    QStringList held;
    for (const QString &w : words)
        if (text.contains(w, Qt::CaseInsensitive))
            held << w;
    if (held.isEmpty())
        return {};
    const QStringView all(text);
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        const QStringView line = all.mid(from, end - from);
        if (lineHolds(line, held)) {
            const Place p = earliest(held, line, 0);
            // Back from the line to the text: for "open" and "win" in "win\nopen win" the second
            // line starts at 4, and the result is start 4, length 4.
            return {from + p.start, p.length};
        }
        from = end + 1;
    }
    return earliest(held, text, 0);
}

Place nextPlace(const QStringList &words, const QString &text, qsizetype after)
{
    // Counted from the start of the text each time, so that a position inside "window" does not
    // turn up an overlapped word that placesIn passes over.
    for (const Place &p : placesIn(words, text))
        if (p.start > after)
            return p;
    return {};
}

Place previousPlace(const QStringList &words, const QString &text, qsizetype before)
{
    Place last;
    for (const Place &p : placesIn(words, text)) {
        if (p.start >= before)
            break;
        last = p;
    }
    return last;
}

QString lineAround(const QString &text, const Place &place)
{
    if (!place.found())
        return QString();
    // Without a break before the place, lastIndexOf gives -1 and the line starts at 0. A place at
    // 0 is taken apart because a start of -1 would make Qt search from the end of the text.
    const qsizetype lineStart = place.start == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), place.start - 1) + 1;
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), place.start);
    if (lineEnd < 0)
        lineEnd = text.size();
    qsizetype begin = lineStart;
    while (begin < place.start && isBlank(text[begin]))
        ++begin;
    QString shown;
    if (place.start - begin > ShownBefore) {
        // A place at 100 in a line starting at 0 is more than 40 in, so the row begins at 80 and,
        // in a long line, ends at 240. A place reaching beyond that is still shown whole.
        begin = place.start - ShownBefore / 2;
        shown += Cut;
    }
    const qsizetype end = std::min(lineEnd, std::max(begin + ShownChars, place.start + place.length));
    shown += QStringView(text).mid(begin, end - begin);
    if (end < lineEnd)
        shown += Cut;
    // A tab or another control character would not show in a row.
    for (QChar &c : shown)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return shown;
}

Search::Search(const QString &helpDir, const QStringList &words) : m_dir(helpDir), m_words(words)
{
    // m_folded gets one entry for each word, an empty one included, because add looks both lists
    // up by the same index.
    const std::array<unsigned char, 256> &fold = cp1252::foldTable();
    for (const QString &w : words) {
        QByteArray bytes(w.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < w.size(); ++i) {
            const int b = cp1252::foldedByteOf(w[i]);
            if (b < 0) {
                bytes.clear();
                break;
            }
            bytes[i] = char(fold[uchar(b)]);
        }
        m_folded.push_back(bytes);
    }
}

bool Search::step(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    if (!m_started) {
        m_started = true;
        if (!m_words.isEmpty())
            visitNext(); // the root
    }
    while (!finished()) {
        visitNext();
        // Looked at after the visit, so that even a budget of 0 moves the walk on.
        if (clock.elapsed() >= budgetMs)
            break;
    }
    return finished();
}

void Search::run()
{
    while (!step(1000)) {
    }
}

// The node as the viewer opens it, the index file first; an index read goes
// on the walk at once, so its topics follow it. The root has no title: as an
// index it is only the way to its children, as a page (a help of one page) its
// text alone is searched.
void Search::visitNext()
{
    helpreader::Walk::Step step;
    if (!m_walk.next(&step))
        return;
    const QList<helpreader::Walk::Step> &steps = m_walk.path();
    QStringList path;
    path.reserve(steps.size() - 1);
    // The first step is the root, which has no title; an empty path therefore stands for the root,
    // here and in add.
    for (qsizetype i = 1; i < steps.size(); ++i)
        path << steps.at(i).title;
    const bool root = path.isEmpty();
    const helpreader::Node node = helpreader::readNode(m_dir, step.key);
    const helpreader::File &file = node.file;
    if (file.status == helpreader::File::Refused)
        ++m_unreadable;
    if (file.status == helpreader::File::Missing) {
        if (!root)
            add(step.key, path, nullptr);
    } else if (file.kind == helpreader::Kind::Index) {
        if (!root)
            add(step.key, path, nullptr);
        if (file.status == helpreader::File::Read)
            m_walk.enter(file.titles());
    } else {
        // A refused page is passed as null, which leaves its title alone to be searched.
        add(step.key, path, file.status == helpreader::File::Read ? &file.bytes : nullptr);
    }
}

void Search::add(const QString &key, const QStringList &path, const QByteArray *page)
{
    if (m_words.isEmpty())
        return;
    static const QString NoTitle;
    const QString &title = path.isEmpty() ? NoTitle : path.last();
    bool folded = false;
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        if (title.contains(m_words[i], Qt::CaseInsensitive))
            continue;
        // A word missing from the title can only be in the page; without a page, or without bytes
        // for the word, the topic is out.
        if (!page || m_folded[size_t(i)].isEmpty())
            return;
        // Folded at most once for a page, and not at all when the title holds every word.
        if (!folded) {
            // The text ends at a NUL, as the editor's text does.
            const char *begin = page->constData();
            const void *nul = std::memchr(begin, '\0', size_t(page->size()));
            const qsizetype size = nul ? static_cast<const char *>(nul) - begin : page->size();
            const std::array<unsigned char, 256> &fold = cp1252::foldTable();
            m_pageFolded.resize(size);
            char *d = m_pageFolded.data();
            for (qsizetype j = 0; j < size; ++j)
                d[j] = char(fold[uchar(begin[j])]);
            folded = true;
        }
        if (!m_pageFolded.contains(m_folded[size_t(i)]))
            return;
    }
    Topic topic{key, path, rankOf(m_words, title), m_order++, QString()};
    if (page) {
        const QString text = nodefile::toEditorText(*page);
        topic.line = lineAround(text, firstPlace(m_words, text));
    }
    // Behind the topics of equal rank, which keeps tree order within a rank: a TitleHoldsWords
    // topic goes after others of that rank and before the first InText one.
    const auto at = std::upper_bound(m_found.begin(), m_found.end(), topic.rank,
                                     [](Rank r, const Topic &t) { return r < t.rank; });
    m_found.insert(at, std::move(topic));
}

} // namespace topicsearch
