#pragma once

#include "viewer/topicsearch.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The viewer's Find window: a line for the words and the list of the topics
// that hold them all, each shown as its path of titles. The list follows the
// typing; a large help is read in short slices between key presses, and the
// topics found so far are shown at once. Open (Return, or a double-click on a
// topic) accepts the dialog with that topic's key; Close and Escape reject it.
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
};
