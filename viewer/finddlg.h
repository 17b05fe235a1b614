#pragma once

#include "viewer/topicsearch.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

// The viewer's Find window: a line for the words and the list of the topics
// that hold them all, best first (topicsearch::Rank), each shown as its path
// of titles over the line of its page where the words are, the words marked.
// The list follows the typing; a large help is read in short slices between
// key presses, and the topics found so far are shown at once, each in its
// place. Open (Return, or a double-click on a topic) accepts the dialog with
// that topic's key; Close and Escape reject it. The words stay set for the
// viewer's text (showPlace).
class TFindDlg : public QDialog {
    Q_OBJECT
public:
    // Shown in the list between two titles of a path.
    static inline const QString PathSeparator = QStringLiteral(" \u203A ");

    // helpDir: the help searched; rootName: how a root page is listed.
    TFindDlg(const QString &helpDir, const QString &rootName, QWidget *parent);
    ~TFindDlg() override;

    QLineEdit *Edit1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *Button1 = nullptr; // Open
    QPushButton *Button2 = nullptr; // Close

    // Shows the window centred on its parent, modal, with the last words
    // selected and searched again (the help may have changed meanwhile).
    void start();

    // The key of the topic opened, once the dialog was accepted.
    QString chosenKey() const { return m_chosen; }
    // True while a search has more of the help to read.
    bool searching() const;

    // The list's line for a topic.
    static QString pathText(const topicsearch::Topic &topic, const QString &rootName);
    // The list's line for node files passed over.
    static QString unreadableText(int count);
    static inline const QString NothingFound = QStringLiteral("Nothing found");

    // A row's data besides its path (the display role) and key (Qt::UserRole):
    // the line of the page where the words are (topicsearch::Topic::line).
    static constexpr int LineRole = Qt::UserRole + 1;

    // The words typed last; empty when none are.
    QStringList words() const;

    // In the viewer's text view, selects a place of the words and scrolls to
    // it: the first (topicsearch::firstPlace) when the topic opened last was
    // found in its text, the next or the previous one from the selection (or
    // the cursor). False, and nothing changes, when the text is not shown, no
    // words are set or there is no such place; for Next and Previous in a
    // text shown the reader then hears a beep.
    enum class Go { Chosen, Next, Previous };
    bool showPlace(QPlainTextEdit *text, Go go) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreOnParent();
    void restart();
    void goOn();
    void showFound();
    void openItem(QListWidgetItem *item);
    void openCurrent();

    QString m_helpDir;
    QString m_rootName;
    std::unique_ptr<topicsearch::Search> m_search;
    int m_shown = 0; // topics of m_search already in the list
    QTimer m_slice;
    QString m_chosen;
    bool m_chosenInText = false; // the topic opened holds words in its text
    QStringList m_words; // of the search shown, for the rows' marks
};
