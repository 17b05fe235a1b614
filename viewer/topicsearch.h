#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// Finding topics by their words: a walk of one help's tree from its root, in
// tree order (a topic, then the topics below it), reading each node file only
// when the walk reaches it and never writing. Plain QtCore, so that it is
// tested without a window and could serve another front end.
namespace topicsearch {

// The words of what the reader typed: runs of characters other than blanks.
QStringList wordsOf(const QString &typed);

// True when every word occurs in the title or in the text, letter case
// ignored. No words: false, so that an empty search finds nothing.
bool holdsAll(const QStringList &words, const QString &title, const QString &text);

// One topic found: its key and the titles on the way down to it, from the
// root's child to the topic itself (none for a root page).
struct Topic {
    QString key;
    QStringList titles;
};

// A search that goes on in steps, so that a window can show what it has found
// so far and stay responsive while a large help is read.
//
// What is searched: the title of every topic (a title line whose node is not
// written yet included, since the reader sees it in a list), and the text of
// every page (final node). An index topic has no text of its own: its titles
// are topics themselves. A node file that the viewer refuses (it cannot be
// read, or is beyond readerlimits) is counted in unreadable(); its title is
// still searched, and the titles below a refused index are unknown.
class Search {
public:
    Search(const QString &helpDir, const QStringList &words);

    // Goes on with the walk for about budgetMs milliseconds, at least one node;
    // true when the walk has ended.
    bool step(qint64 budgetMs);
    // The rest of the walk at once.
    void run();

    bool finished() const { return m_started && m_levels.empty(); }
    // Every topic found so far, in tree order; later steps only add to it.
    const QVector<Topic> &found() const { return m_found; }
    // Node files passed over so far: those the viewer refuses.
    int unreadable() const { return m_unreadable; }

private:
    // An index whose titles are being walked.
    struct Level {
        QString key;
        QStringList path; // titles down to this index
        QStringList titles;
        int done = 0; // titles visited
    };

    void start();
    void visitNext();
    bool readTitles(const QString &key, QStringList *titles);
    bool readPage(const QString &key, QString *text);
    void match(const QString &key, const QStringList &path, const QString &text);

    QString m_dir;
    QStringList m_words;
    bool m_started = false;
    std::vector<Level> m_levels;
    QVector<Topic> m_found;
    int m_unreadable = 0;
};

} // namespace topicsearch
