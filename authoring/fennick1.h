#pragma once

#include <QListWidget>
#include <QMainWindow>
#include <QString>

#include <memory>

#include "authoring/titlefiles.h"
#include "authoring/writeguard.h"
#include "widgets/memo.h"
#include "platform/messagedlg.h"
#include "widgets/titlelist.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class ProjectMark;
class Renumbering;
class TAppExec;
class TQMDlg;

namespace fennick {

// A list box whose double-click fires anywhere in the list, on an item or not.
// The titles are held as one list of strings, not an item object each.
class TListBox : public TTitleList {
    Q_OBJECT
public:
    using TTitleList::TTitleList;

    // Position of the selected item, -1 when none is selected.
    int itemIndex() const { return selectedRow(); }
    // Items added or taken out one place at a time; the other rows and the
    // selection move with them.
    void addItem(const QString &item) { titleModel()->insertTitle(count(), item); }
    void addItems(const QStringList &items) { titleModel()->insertTitles(count(), items); }
    void insertItem(int row, const QString &item) { titleModel()->insertTitle(row, item); }
    void removeItem(int row) { titleModel()->removeTitle(row); }
};

// The authoring program's one window. The working state lives here, under the
// names the handlers use; every path is built from AppDir.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // appDir: the program's folder, ending in "/".
    explicit TForm1(const QString &appDir, QWidget *parent = nullptr);
    ~TForm1() override;

    // Working state.
    QString AppDir;
    QString ProjectDir;
    QString CurrentKey;
    QString NodeType;
    bool NodeExists = false;
    QString SelectedKey;
    bool SelectedIsIndex = false;
    int Tag = 0; // view shown when New or Open hid both views: 1 editor, 2 item list

    // Controls.
    QLabel *Label2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label4 = nullptr;
    TMemo *Memo2 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *Button5 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr;
    TListBox *ListBox2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button8 = nullptr;
    QPushButton *Button9 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button3 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QLabel *Label6 = nullptr;
    TListBox *ListBox1 = nullptr;
    QPushButton *Button7 = nullptr;
    QGroupBox *GroupBox7 = nullptr;
    QPlainTextEdit *Memo4 = nullptr;
    QListWidget *DirectoryListBox1 = nullptr;
    TQMDlg *QMDlg1 = nullptr;
    TAppExec *AppExec1 = nullptr;

    QMenu *Project1 = nullptr;
    QAction *New1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *Test1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Help2 = nullptr;

    // Largest node file the editor and the item list take. A larger node is
    // shown read-only, with a message in place of its text, and can be neither
    // changed nor saved: half a huge file in the editor would be saved over the
    // whole, and reading it whole could exhaust the memory.
    static constexpr qint64 MaxNodeBytes = 16 * 1024 * 1024;
    // Longest line the editor takes, likewise. The editor holds a long line as
    // several blocks (TMemo), so a key press lays out one of them; loading,
    // checking and saving still go over the line whole.
    static constexpr int MaxLineChars = 1024 * 1024;
    // A longer run without a blank is wrapped anywhere (TMemo's rule).
    static constexpr int LongestWord = TMemo::LongestWord;

    // The editor's text as it will be stored: "\n" between lines.
    QString editorText() const;

    // True while the editor shows, in place of the current node's text, why
    // that node is not edited here; the item list likewise.
    bool editorLocked() const { return Memo2->isLocked(); }
    bool listLocked() const { return m_listLocked; }

    // Start-up and the routines every command is built from.
    void FormCreate();
    void ResetToRoot();
    void Getsub1Click();
    void Createfile1Click();
    void Showindex1Click();
    void Goselect1Click();
    void Goedit1Click();
    void Memo2Change();

    // Editing and navigation.
    void Button5Click();     // Save
    void Button2Click();     // Next
    void Button6Click();     // Back from a text
    void ListBox2Click();    // select an item
    void ListBox2DblClick(); // open an item
    void Button4Click();     // Back from a list

    // Projects and exit.
    void New1Click();
    void Button1Click(); // OK in the new-project panel
    void Button3Click(); // Cancel in the new-project panel
    void Open1Click();
    void ListBox1DblClick();
    void Button7Click(); // Cancel in the open-project panel
    void Exit1Click();
    void Terminate1Click();

    // The name typed into MaskEdit1, empty positions read as blanks, outer blanks dropped.
    QString projectName() const;

    // Opening the current project, or the program's own help, in the viewer.
    void Test1Click();
    void Help2Click();
    // Item insertion and deletion, with the renumbering batch.
    void Button8Click(); // Delete Item
    void Button9Click(); // Insert Item

    // Returns once no renumbering batch on the app folder runs, this window's
    // or another's, handling events meanwhile with the window disabled; no
    // batch starts then until the command ends (Renumbering::holdForReading).
    // When the program is asked to end meanwhile (the close box), it stops
    // waiting and throws, so that the command stops there; the batch goes on
    // in its own process.
    void waitForBatch();

    // Moving items: Move Up and Move Down (Ctrl+Up, Ctrl+Down in the list),
    // and the list's context menu with them and Insert Item and Delete Item.
    QMenu *ListMenu = nullptr;
    QAction *InsertItem1 = nullptr;
    QAction *DeleteItem1 = nullptr;
    QAction *MoveUp1 = nullptr;
    QAction *MoveDown1 = nullptr;
    void MoveUp1Click();
    void MoveDown1Click();
    // Undo of the last renumbering command or change of type of this window
    // (Ctrl+Z anywhere in the window while the list is shown), offered while
    // there is one to undo.
    QAction *Undo1 = nullptr;
    void Undo1Click();

    // Changing the type of the node in the editor, from the editor's context
    // menu: a page becomes an index whose titles are its lines, an index
    // without nodes below it a page.
    QAction *MakeIndex1 = nullptr;
    QAction *MakePage1 = nullptr;
    void MakeIndex1Click();
    void MakePage1Click();
    // Undo of that change, offered in the same menu while it is the last
    // command and the node is in the editor: a root made a page has no list
    // to press Ctrl+Z in.
    QAction *UndoType1 = nullptr;
    void UndoType1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The layout (fennick1layout.cpp): the window's frame and components, its
    // controls, menus and keys, placed as they have always been.
    void createWindow();
    void createControls();
    void createListMenu();
    void createUndoAction();
    void createEditorMenu();
    // The keyboard beyond the mouse's commands: F10 and Alt+P open the
    // Project menu, Alt+H the Help menu (the captions stay as they are).
    void createKeyboardAccess();
    // Editor, lists and their frames grow with the window; its place is kept
    // between runs.
    void growWithWindow();

    void connectHandlers();
    QString nodePath(const QString &key, const QString &type) const;
    void loadEditor(const QString &path);
    // Shows why the current node is not edited, read-only, with Save off.
    void lockEditor(const QString &reason);
    void setSaveEnabled(bool on);
    void showKeyLabel();
    // "Save changes?" before New, Open and Exit; false when the command is to stop.
    bool saveQuestion();
    // Back from a project panel to the root, or to the view that was showing.
    void returnFromPanel(QGroupBox *panel);
    // Loads CurrentKey's titles (none without an index file) into the item
    // list, leaving the editor and Save as they are.
    void showListOfCurrentKey();
    bool projectFolderTaken(const QString &name) const;
    // The project list from the listing started at start-up: at once when it
    // is small or done, else filled in once the listing ends, so that the
    // window is shown meanwhile.
    void fillProjectList();
    // The project list is complete before it is shown or added to.
    void ensureProjectsListed();
    bool editorIsBlank() const;
    int itemNumber() const;
    // Sets QMDlg1 up for a question: no answer yet, no buttons, the text and kind.
    void prepareDialog(const QString &msg, TMsgDlgType type);

    // The items as they stand, for writing the index file.
    QStringList listItems() const;
    // Leaves the list with no selected item, without counting as the author's selection.
    void clearListSelection();
    // Delete (insert false) or Insert on the selected item, once confirmed:
    // the renumbering, then the list.
    void renumber(bool insert);
    // False (after telling the author) when the list shown is not CurrentKey's.
    bool listIsCurrent();
    // A batch has ended: a selection made meanwhile is probed, a failure shown.
    void batchFinished(const QString &failure);
    // Memo4 gets the batch's lines once the batch has ended (at once when none runs).
    void showBatchLines();
    // SelectedIsIndex and the caption for the selected item.
    void probeSelection();
    // Marks the current project as open in this window; warns when another
    // window has it open too.
    void markProjectOpen();
    // Shows msg through QMDlg1 with an OK button.
    void tell(const QString &msg, TMsgDlgType type);

    bool m_listLocked = false;
    // Thousands of project folders: listed once the window is up. The project
    // list waits for that listing while m_projectsPending is set.
    bool m_listProjectsLater = false;
    bool m_projectsPending = false;
    // An item was selected by the author since the list was last loaded or changed.
    bool m_itemChosen = false;
    // Delete and Insert on the node files, and the batch this window started.
    Renumbering *m_renumbering = nullptr;
    // The selection's node is probed once the running batch has ended.
    bool m_probeAfterBatch = false;
    bool m_batchLinesPending = false;
    // ProjectDir + key of the titles that ListBox2 holds.
    QString m_listOf;
    // This window's mark on the project it has open.
    std::unique_ptr<ProjectMark> m_projectMark;

    // Moving items and titles with their pages.
    // The selected item and its subtree swap places with the one step rows away.
    void moveSelectedItem(int step);
    // How Save writes an index whose titles moved.
    enum class IndexSave {
        AsWritten,  // the editor's bytes, the pages where they are
        Renumbered, // written, and the pages follow their titles
        Cancelled,  // nothing written
    };
    // Before the editor's index is written: when titles that have pages moved,
    // asks whether the pages move with them, and if so writes the index and
    // renumbers.
    IndexSave movePagesWithTitles();
    // What this window read, so that it never writes over what it did not
    // read (another window may have saved or renumbered meanwhile): the index
    // file of the item list, the node file of the editor.
    WriteGuard m_written{MaxNodeBytes};
    // Empties the editor for a node that has no file.
    void clearEditor();
    // Before Save writes path: true when the file there is still the one the
    // editor's text came from, or there is none. Otherwise an index is not
    // saved (the author is told and shown the list as it now is) and a page
    // only when the author agrees to replace it.
    bool saveMayReplace(const QString &path);
    // At start: a renumbering that was cut off is finished, and the author told.
    void finishInterruptedBatch();

    // Runs a handler as one command: readers' hold on the app folder's lock
    // (see Renumbering::ReadScope), failures reported.
    void command(void (TForm1::*handler)());
    // Before an item is opened: false (after telling the author and showing
    // the list as it now is) when the index file is no longer the one the
    // list was loaded from.
    bool listStillOnDisk();
    // The close box: false when the window is to stay open.
    bool confirmClose();

    // Before bytes are written to a node file that a reader refuses for
    // reason (empty: none): true when there is none, or the author writes
    // them all the same. action: what is asked, after the reason ("Save it
    // anyway?").
    bool readersMayOpen(const QString &reason, const QString &action);
    // The same for Save of the editor's text to path.
    bool readersMayOpenSaved(const QString &path);

    // Adds the type change that fits the node in the editor.
    void offerTypeChange(QMenu *menu);
    void changeNodeType();
    // Undo of a change of a node's type: its file as it was, shown as it now is.
    void undoTypeChange();
    // The last command changed the type of the node in the editor.
    bool typeUndoIsHere() const;
    // Where the author is: the path of titles as the "File Ref" label's
    // tooltip, titles without a node file greyed in the item list.
    void showWhereTitlesLead();
    bool eventFilter(QObject *watched, QEvent *event) override;
    titlefiles::RowKinds m_rowKinds;
};

} // namespace fennick
