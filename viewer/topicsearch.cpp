#include "viewer/topicsearch.h"

#include "common/nodefile.h"
#include "common/nodekey.h"
#include "common/readerlimits.h"

#include <QElapsedTimer>

#include <utility>

namespace topicsearch {

QStringList wordsOf(const QString &typed)
{
    QStringList words;
    qsizetype from = -1;
    for (qsizetype i = 0; i <= typed.size(); ++i) {
        const bool blank = i == typed.size() || typed[i].isSpace() || typed[i].unicode() <= 0x20;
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

Search::Search(const QString &helpDir, const QStringList &words) : m_dir(helpDir), m_words(words)
{
}

bool Search::step(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    if (!m_started) {
        m_started = true;
        start();
    }
    while (!m_levels.empty()) {
        visitNext();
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

// The root has no title: as an index it is only the way to its children, as
// a page (a help of one page) its text alone is searched.
void Search::start()
{
    if (m_words.isEmpty())
        return;
    const QString &root = nodekey::RootKey;
    QStringList titles;
    QString text;
    if (nodefile::isPresent(m_dir + root + nodekey::IndexSuffix)) {
        if (readTitles(root, &titles) && !titles.isEmpty())
            m_levels.push_back({root, {}, titles, 0});
    } else if (nodefile::isPresent(m_dir + root + nodekey::FinalSuffix)) {
        if (readPage(root, &text))
            match(root, {}, text);
    }
}

// The next title of the innermost index, with the node it leads to: the index
// file first, as the viewer opens it; an index found goes on the walk at once,
// so its topics follow it.
void Search::visitNext()
{
    Level &level = m_levels.back();
    const int n = ++level.done;
    const QString key = nodekey::childKey(level.key, n);
    QStringList path = level.path;
    path << level.titles[n - 1];
    if (level.done == level.titles.size())
        m_levels.pop_back(); // level is gone from here on

    QStringList titles;
    QString text;
    if (nodefile::isPresent(m_dir + key + nodekey::IndexSuffix)) {
        const bool read = readTitles(key, &titles);
        match(key, path, QString());
        if (read && !titles.isEmpty())
            m_levels.push_back({key, path, titles, 0});
    } else if (nodefile::isPresent(m_dir + key + nodekey::FinalSuffix)) {
        readPage(key, &text);
        match(key, path, text);
    } else {
        match(key, path, QString());
    }
}

bool Search::readTitles(const QString &key, QStringList *titles)
{
    readerlimits::Index index = readerlimits::readIndex(m_dir + key + nodekey::IndexSuffix);
    if (!index.refused.isEmpty()) {
        ++m_unreadable;
        return false;
    }
    *titles = std::move(index.titles);
    return true;
}

bool Search::readPage(const QString &key, QString *text)
{
    readerlimits::Page page = readerlimits::readPage(m_dir + key + nodekey::FinalSuffix);
    if (!page.refused.isEmpty()) {
        ++m_unreadable;
        return false;
    }
    *text = std::move(page.text);
    return true;
}

void Search::match(const QString &key, const QStringList &path, const QString &text)
{
    if (holdsAll(m_words, path.isEmpty() ? QString() : path.last(), text))
        m_found.push_back({key, path});
}

} // namespace topicsearch
