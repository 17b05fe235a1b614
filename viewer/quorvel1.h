#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/helpreader.h"
#include "common/readerlimits.h"
#include "widgets/titlelist.h"

class QAction;
class QGroupBox;
class TFindDlg;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TQMDlg;

namespace quorvel {

// The viewer's list of titles: a left double-click anywhere in it, on an item
// or not, is the reader's one way to open a title (the keyboard has none).
class TListBox : public TTitleList {
    Q_OBJECT
public:
    using TTitleList::TTitleList;
};

// The viewer's window: an item list view (GroupBox2) and a text view
// (GroupBox1) in the same place, one of them visible at a time.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // What a reader can be shown (readerlimits), under the viewer's names.
    static constexpr qint64 MaxNodeBytes = readerlimits::MaxPageBytes;
    static constexpr qint64 MaxIndexBytes = readerlimits::MaxIndexBytes;
    static constexpr qsizetype MaxTitles = readerlimits::MaxTitles;
    static constexpr qsizetype MaxTitleChars = readerlimits::MaxTitleChars;
    static constexpr qsizetype MaxPageLines = readerlimits::MaxPageLines;
    static constexpr qsizetype MaxLineChars = readerlimits::MaxLineChars;

    // exeDir: the viewer's own folder, ending in "/"; params: the command-line
    // parameters without the program name. Start-up (FormCreate, Init1Click)
    // runs here, so a help without a root has ended the program on return.
    TForm1(const QString &exeDir, const QStringList &params, QWidget *parent = nullptr);

    // Working state.
    QString HelpDir;
    QString CurrentKey;

    // Controls and components, owned by the form.
    QGroupBox *GroupBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button4 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    TListBox *ListBox2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button3 = nullptr;
    TQMDlg *QMDlg1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Init1 = nullptr;
    QAction *N1up1 = nullptr;
    QAction *N2up1 = nullptr;

    // The caption from the parameters: each preceded by one space, the whole
    // trimmed of characters up to the space.
    static QString captionFrom(const QStringList &params);

    // Handlers.
    void FormCreate();
    void Init1Click();
    void N1up1Click();
    void N2up1Click();
    void ListBox2DblClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // Ctrl+F: the Find window; the topic chosen there is opened by OpenKey.
    void FindTopic();
    // Opens the node key as the reader would by walking down to it: the
    // parent's titles in the list with the key's title selected, then what a
    // double-click on it does. Back goes on from there as after a walk.
    void OpenKey(const QString &key);

private:
    void createControls();
    // Text, list and their frames grow with the window; its place is kept
    // between runs.
    void growWithWindow();
    QString nodePath(const QString &key, const QString &suffix) const;
    // What a file read holds, in the list or the text view; false when it
    // could not be shown and the reason is shown instead.
    bool showList(const helpreader::File &index);
    void showText(const helpreader::File &page);
    void showUnreadable(const QString &reason);

    QString m_exeDir;
    QStringList m_params;
    TFindDlg *m_find = nullptr; // made at the first Ctrl+F

    void addPlaceKeys();
};

} // namespace quorvel
