#pragma once

#include "common/helpreader.h"

#include <QByteArray>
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

// How well a topic found answers the words, best first: its title is the
// words (as typed, letter case and blanks between them aside), its title holds
// every word, or the words are (also) in its text.
enum class Rank { TitleIsWords, TitleHoldsWords, InText };
Rank rankOf(const QStringList &words, const QString &title);

// Where one of the words stands in a text. Words may overlap ("win" and
// "window"): a place is the longest word that starts there.
struct Place {
    qsizetype start = -1;
    qsizetype length = 0;
    bool found() const { return start >= 0; }
    bool operator==(const Place &o) const { return start == o.start && length == o.length; }
};

// Every place in the text, from the start; one ends before the next begins.
QVector<Place> placesIn(const QStringList &words, const QString &text);

// The place a reader is shown first: the first place in the first line that
// holds every word the text holds, else the first place of the text.
Place firstPlace(const QStringList &words, const QString &text);

// The nearest place starting after / before the position.
Place nextPlace(const QStringList &words, const QString &text, qsizetype after);
Place previousPlace(const QStringList &words, const QString &text, qsizetype before);

// The line of the text that holds the place, as a list row shows it: without
// its leading blanks, and cut (marked by "\u2026") where it is long.
QString lineAround(const QString &text, const Place &place);

// One topic found: its key and the titles on the way down to it, from the
// root's child to the topic itself (none for a root page).
struct Topic {
    QString key;
    QStringList titles;
    Rank rank = Rank::InText;
    int order = 0; // 0 for the first topic the walk found, and so on
    // For a page whose text holds a word: the line of its first place
    // (lineAround), else empty.
    QString line;
};

// A search that goes on in steps, so that a window can show what it has found
// so far and stay responsive while a large help is read.
//
// What is searched: the title of every topic (a title line whose node is not
// written yet included, since the reader sees it in a list), and the text of
// every page (final node). An index topic has no text of its own: its titles
// are topics themselves. A node file that the viewer refuses (helpreader: it
// cannot be read, or is beyond readerlimits) is counted in unreadable(); its
// title is still searched, and the titles below a refused index are unknown.
//
// A page is searched in its bytes, letter case folded by cp1252::foldTable,
// which finds what searching its decoded text finds; only a page found is
// decoded, for its line.
class Search {
public:
    Search(const QString &helpDir, const QStringList &words);

    // Goes on with the walk for about budgetMs milliseconds, at least one node;
    // true when the walk has ended.
    bool step(qint64 budgetMs);
    // The rest of the walk at once.
    void run();

    bool finished() const { return m_started && (m_words.isEmpty() || m_walk.atEnd()); }
    // Every topic found so far, best first: by rank, then in tree order. A
    // later step may put topics before those found earlier; none goes away.
    const QVector<Topic> &found() const { return m_found; }
    // Node files passed over so far: those the viewer refuses.
    int unreadable() const { return m_unreadable; }

private:
    void visitNext();
    // Adds the topic when its title and its page's bytes (if any) hold the words.
    void add(const QString &key, const QStringList &path, const QByteArray *page);

    QString m_dir;
    QStringList m_words;
    // Each word as a page's bytes would hold it, folded; empty when no byte
    // of the code page can stand for one of its characters.
    std::vector<QByteArray> m_folded;
    QByteArray m_pageFolded; // the page being searched, folded
    bool m_started = false;
    helpreader::Walk m_walk;
    QVector<Topic> m_found;
    int m_order = 0; // of the next topic found
    int m_unreadable = 0;
};

} // namespace topicsearch
