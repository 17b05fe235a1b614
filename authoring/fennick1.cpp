#include "authoring/fennick1.h"

#include "components/Qmdlg.h"
#include "platform/appenv.h"
#include "components/appexec.h"
#include "platform/beep.h"
#include "common/codec.h"
#include "platform/errorreport.h"
#include "platform/fileops.h"
#include "widgets/longlines.h"
#include "platform/messagedlg.h"
#include "widgets/nodebytes.h"
#include "common/nodefile.h"
#include "common/nodekey.h"
#include "platform/process.h"
#include "authoring/projectlist.h"
#include "authoring/nodetype.h"
#include "authoring/projectmark.h"
#include "authoring/renumbering.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace fennick {

namespace {

// The row an Undo changed back: where the titles now and those undone first
// differ, or the item that was current there when it moved up (it comes back
// one row below). -1 for an empty list.
int undoneRow(const QStringList &now, const QStringList &undone, int undoneCurrent)
{
    const auto differ = std::mismatch(now.cbegin(), now.cend(), undone.cbegin(), undone.cend());
    int row = int(std::min(differ.first - now.cbegin(), now.size() - 1));
    if (row < 0)
        return -1;
    if (undoneCurrent >= 0 && undoneCurrent < undone.size() && row + 1 < now.size() &&
        now[row] != undone[undoneCurrent] && now[row + 1] == undone[undoneCurrent])
        ++row;
    return row;
}

} // namespace

// ---------------------------------------------------------------------------

TForm1::TForm1(const QString &appDir, QWidget *parent) : QMainWindow(parent), AppDir(appDir)
{
    createWindow();
    m_renumbering = new Renumbering(AppDir, AppExec1, this);
    // A click during a wait would act on a tree that is half renumbered.
    // Disabled, the window drops its focus: the keys go on where they were.
    auto focusBeforeWait = std::make_shared<QPointer<QWidget>>();
    connect(m_renumbering, &Renumbering::waitingChanged, this, [this, focusBeforeWait](bool waiting) {
        if (waiting)
            *focusBeforeWait = focusWidget();
        setEnabled(!waiting);
        QWidget *kept = *focusBeforeWait;
        if (!waiting && kept && !focusWidget() && kept->isVisible() && kept->isEnabled())
            kept->setFocus();
    });
    connect(m_renumbering, &Renumbering::finished, this,
            [this](const QString &failure) { platform::guarded([&] { batchFinished(failure); }); });
    connect(m_renumbering, &Renumbering::interruptedBatchFinished, this,
            [this](const QString &message, bool ok) { tell(message, ok ? mtWarning : mtError); });
    m_projectMark = std::make_unique<ProjectMark>(AppDir);

    // The project folders are listed while the window is built (main may
    // have started that already); thousands of them once it is shown.
    m_listProjectsLater = manyProjects(AppDir);
    if (!m_listProjectsLater)
        startListingProjects(AppDir);

    createControls();
    connectHandlers();
    createListMenu();
    createUndoAction();
    createEditorMenu();
    createKeyboardAccess();
    growWithWindow();
    showWhereTitlesLead();

    CurrentKey = nodekey::RootKey;
    // A failure here is reported like any handler's, and the window still opens.
    platform::guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { command(handler); });
    };
    on(Memo2, &TMemo::changed, &TForm1::Memo2Change);
    on(Button5, &QPushButton::clicked, &TForm1::Button5Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Button6, &QPushButton::clicked, &TForm1::Button6Click);
    on(ListBox2, &TListBox::itemSelectionChanged, &TForm1::ListBox2Click);
    on(ListBox2, &TListBox::dblClick, &TForm1::ListBox2DblClick);
    on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    on(New1, &QAction::triggered, &TForm1::New1Click);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    // Return in the name field is the OK a user expects of a one-field panel.
    on(MaskEdit1, &QLineEdit::returnPressed, &TForm1::Button1Click);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(Open1, &QAction::triggered, &TForm1::Open1Click);
    on(ListBox1, &TListBox::dblClick, &TForm1::ListBox1DblClick);
    on(Button7, &QPushButton::clicked, &TForm1::Button7Click);
    on(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    on(Test1, &QAction::triggered, &TForm1::Test1Click);
    on(Help2, &QAction::triggered, &TForm1::Help2Click);
    on(Button8, &QPushButton::clicked, &TForm1::Button8Click);
    on(Button9, &QPushButton::clicked, &TForm1::Button9Click);
}

// ---------------------------------------------------------------------------
// Helpers

QString TForm1::nodePath(const QString &key, const QString &type) const
{
    return AppDir + ProjectDir + key + type;
}

QString TForm1::editorText() const
{
    // toPlainText would turn non-breaking spaces into blanks; the blocks of
    // one long line are joined again.
    return Memo2->lines();
}

void TForm1::loadEditor(const QString &path)
{
    waitForBatch();
    QByteArray bytes;
    try {
        bytes = m_written.readEditor(path);
    } catch (const NodeTooLarge &e) {
        lockEditor(QString::fromUtf8(e.what()));
        return;
    } catch (const NotANodeFile &e) {
        // Nothing of it in the editor; typed text is refused by Save.
        setSaveEnabled(false);
        tell(QString::fromUtf8(e.what()), mtError);
        return;
    } catch (...) {
        // The editor was cleared for this load; an empty editor that cannot
        // be read must not invite a save over the node's file.
        setSaveEnabled(false);
        throw;
    }
    QByteArray lines = nodefile::editorLines(bytes);
    bytes = QByteArray();
    const QString text = cp1252::decode(lines);
    const TMemo::TextShape shape = TMemo::shapeOf(text);
    const qsizetype longest = shape.longestLine;
    if (longest > MaxLineChars) {
        lockEditor(QStringLiteral("The file %1 holds a line of %2 characters, more than the %3 allowed.")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(longest)
                       .arg(MaxLineChars));
        return;
    }
    Memo2->setNodeText(text, std::move(lines), shape);
}

void TForm1::lockEditor(const QString &reason)
{
    Memo2->lock(reason);
    setSaveEnabled(false);
}

void TForm1::showKeyLabel()
{
    Label2->setText(QStringLiteral("File Ref: ") + CurrentKey);
    Label2->adjustSize();
}

void TForm1::setSaveEnabled(bool on)
{
    Button5->setEnabled(on && !Memo2->isLocked());
}

bool TForm1::editorIsBlank() const
{
    // As stored, a character above 32 is any but a control, a blank or a line
    // break (one the code page lacks is stored as '?'). Block by block, so that
    // a long text is not copied whole to find its first word.
    for (QTextBlock b = Memo2->document()->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() > 32 && !longlines::isBreak(c); }))
            return false;
    }
    return true;
}

int TForm1::itemNumber() const
{
    return ListBox2->itemIndex() + 1;
}

void TForm1::prepareDialog(const QString &msg, TMsgDlgType type)
{
    QMDlg1->Answer = mbIgnore;
    QMDlg1->Clear();
    QMDlg1->Msg = msg;
    QMDlg1->Msgtype = type;
}

// ---------------------------------------------------------------------------
// Start-up and routines

void TForm1::FormCreate()
{
    // 1. AppDir came with the constructor.
    // 2. Viewer check.
    const bool viewerPresent = platform::filePresent(AppDir + platform::ViewerExe);
    if (!viewerPresent) {
        QMDlg1->Answer = mbIgnore;
        QMDlg1->Clear();
        QMDlg1->Msg = QStringLiteral("The file \"QUORVELx.EXE\" is not found, or is corrupt. You must have all "
                                     "original files installed. Application will terminate.");
        QMDlg1->Msgtype = mtError;
        QMDlg1->QOK = true;
        QMDlg1->Execute();
        platform::requestEnd();
    }
    // 3.-5. The default project, with a viewer of its own.
    ProjectDir = QStringLiteral("demo/");
    platform::createDir(AppDir + ProjectDir);
    if (viewerPresent)
        platform::copyFileReplace(AppDir + platform::ViewerExe, AppDir + QStringLiteral("demo/") + platform::ViewerExe);

    // 6. Project list: every visible subfolder, by the user's collation,
    // ignoring case; listed while the window was built. The hidden folder
    // list is left empty: a second list of thousands of items that nobody
    // sees only costs time.
    fillProjectList();

    // A renumbering that was cut off is finished before any node is shown.
    finishInterruptedBatch();

    // 7.
    ResetToRoot();
}

void TForm1::fillProjectList()
{
    if (!m_listProjectsLater) {
        ListBox1->addItems(takeProjects(AppDir));
        return;
    }
    // Thousands of folders took the time of a third of the window's start,
    // most of it beside the window's own work, on a processor it needed too.
    // The list is not shown before Open: the listing starts once the window
    // is up, and the list is filled when it ends (or waited for by Open and
    // New, should they come first).
    m_projectsPending = true;
    connect(
        projectListing(), &ProjectListing::listed, this,
        [this](const QString &appDir) {
            if (appDir == AppDir)
                platform::guarded([this] { ensureProjectsListed(); });
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, this, [this] {
        // Not when Open or New have listed the projects already.
        if (m_projectsPending)
            startListingProjects(AppDir);
    });
}

void TForm1::ensureProjectsListed()
{
    if (!m_projectsPending)
        return;
    m_projectsPending = false;
    ListBox1->addItems(takeProjects(AppDir));
}

void TForm1::ResetToRoot()
{
    waitForBatch();
    platform::beep();
    GroupBox1->show();
    GroupBox2->hide();
    clearEditor();
    CurrentKey = nodekey::RootKey;
    NodeExists = false;
    const QString index = nodePath(CurrentKey, nodekey::IndexSuffix);
    const QString finalFile = nodePath(CurrentKey, nodekey::FinalSuffix);
    if (nodefile::entryAt(index) != nodefile::Entry::Missing) {
        loadEditor(index);
        NodeExists = true;
    } else if (nodefile::entryAt(finalFile) != nodefile::Entry::Missing) {
        loadEditor(finalFile);
        NodeExists = true;
    }
    showKeyLabel();
    setSaveEnabled(false);
    Memo2->setFocus();
    setWindowTitle(QStringLiteral("FENNICK  [Project: ") + ProjectDir.chopped(1) + QStringLiteral("]"));
    if (ProjectDir != m_projectMark->project())
        markProjectOpen();
}

void TForm1::Getsub1Click()
{
    waitForBatch();
    NodeExists = false;
    // A link or a pipe in a node file's place is no new node: Save is not
    // to write a file over it.
    if (nodefile::entryAt(nodePath(CurrentKey, nodekey::FinalSuffix)) != nodefile::Entry::Missing) {
        NodeExists = true;
        NodeType = nodekey::FinalSuffix;
    }
    if (nodefile::entryAt(nodePath(CurrentKey, nodekey::IndexSuffix)) != nodefile::Entry::Missing) {
        NodeExists = true;
        NodeType = nodekey::IndexSuffix;
    }
}

void TForm1::Createfile1Click()
{
    waitForBatch();
    const QString path = nodePath(CurrentKey, NodeType);
    if (Memo2->isLocked())
        throw StoreError(QStringLiteral("The node in %1 is too large to be edited here; its file is left as it is.")
                             .arg(QDir::toNativeSeparators(path))
                             .toStdString());
    nodefile::checkWritable(path);
    if (!saveMayReplace(path))
        return;
    if (!readersMayOpenSaved(path))
        return;
    const IndexSave how = movePagesWithTitles();
    if (how == IndexSave::Cancelled)
        return;
    if (how == IndexSave::AsWritten) {
        // The file holds what was written: it is not read back.
        m_written.editorSaved(path, Memo2->nodeBytes().save(path));
    } else {
        // Read back in pieces: the editor's bytes are never copied out whole.
        m_written.editorSavedOnDisk(path);
    }
    setSaveEnabled(false);
}

void TForm1::Showindex1Click()
{
    waitForBatch();
    Getsub1Click();
    const QString path = nodePath(CurrentKey, NodeType);
    QString refused;
    if (nodefile::entryAt(path) != nodefile::Entry::Missing) {
        QStringList items;
        m_listLocked = false;
        try {
            items = m_written.readList(path);
        } catch (const NodeTooLarge &e) {
            // The list then only says why: nothing in it can be chosen, so no
            // Delete or Insert can write a list over the index.
            m_listLocked = true;
            items = QStringList{QStringLiteral("This index is too large to be edited here."),
                                QString::fromUtf8(e.what())};
        } catch (const NotANodeFile &e) {
            // Likewise empty, and told once the list is shown.
            m_listLocked = true;
            refused = QString::fromUtf8(e.what());
        }
        // Loading is no selection by the author.
        const QSignalBlocker quiet(ListBox2);
        ListBox2->setTitles(std::move(items));
        ListBox2->setCurrentRow(-1);
        ListBox2->clearSelection();
        ListBox2->setEnabled(!m_listLocked);
        m_listOf = ProjectDir + CurrentKey;
    }
    m_itemChosen = false;
    Goselect1Click();
    setSaveEnabled(false);
    if (!refused.isEmpty())
        tell(refused, mtError);
}

// The keys go on in the view shown: a hidden view's control loses the focus
// to no one in particular.
void TForm1::Goselect1Click()
{
    GroupBox2->show();
    GroupBox1->hide();
    ListBox2->setFocus();
}

void TForm1::Goedit1Click()
{
    GroupBox1->show();
    GroupBox2->hide();
    Memo2->setFocus();
}

void TForm1::Memo2Change()
{
    setSaveEnabled(true);
}

// ---------------------------------------------------------------------------
// Editing and navigation

void TForm1::Button5Click()
{
    Getsub1Click();
    if (!NodeExists) {
        const int result = MessageDlg(QStringLiteral("Select YES if this is final text. Select NO if index."),
                                      mtInformation, {mbYes, mbNo}, 0);
        NodeType = result == mrYes ? nodekey::FinalSuffix : nodekey::IndexSuffix;
    }
    Createfile1Click();
}

void TForm1::Button2Click()
{
    Getsub1Click();
    bool stay = false;
    if (Button5->isEnabled()) {
        prepareDialog(QStringLiteral("Save changes?"), mtInformation);
        QMDlg1->QYes = QMDlg1->QNo = QMDlg1->QCancel = true;
        QMDlg1->Execute();
        switch (QMDlg1->Answer) {
        case mbYes:
            Button5Click();
            // Not saved (called off, or the file changed on disk meanwhile): the text stays.
            stay = Button5->isEnabled();
            break;
        case mbNo:
            clearEditor();
            if (NodeExists)
                loadEditor(nodePath(CurrentKey, NodeType));
            break;
        default:
            stay = true;
        }
    }
    if (editorIsBlank()) {
        prepareDialog(QStringLiteral("You must type in some text."), mtError);
        QMDlg1->QOK = true;
        QMDlg1->Execute();
        stay = true;
    }
    if (stay)
        return;
    setSaveEnabled(false);
    if (NodeType == nodekey::FinalSuffix)
        CurrentKey = nodekey::parentKey(CurrentKey);
    if (CurrentKey.size() >= nodekey::MinKeyLength)
        Showindex1Click();
    else
        ResetToRoot();
}

void TForm1::Button6Click()
{
    if (Button5->isEnabled()) {
        prepareDialog(QStringLiteral("There are unsaved changes that will be lost. Continue and loose changes?"),
                      mtWarning);
        QMDlg1->QOK = QMDlg1->QCancel = true;
        QMDlg1->Execute();
        if (QMDlg1->Answer != mbOK)
            return;
    }
    // No probe: the branch follows the type last found.
    if (NodeType == nodekey::IndexSuffix) {
        setSaveEnabled(false);
        CurrentKey = nodekey::parentKey(CurrentKey);
        if (CurrentKey.size() < nodekey::MinKeyLength) {
            ResetToRoot();
            return;
        }
        Goedit1Click();
        clearEditor();
        Getsub1Click();
        loadEditor(nodePath(CurrentKey, NodeType));
        showKeyLabel();
        setSaveEnabled(false);
    } else {
        // The author agreed to drop the changes, so Next asks nothing.
        setSaveEnabled(false);
        Button2Click();
    }
}

void TForm1::ListBox2Click()
{
    m_itemChosen = ListBox2->itemIndex() >= 0;
    SelectedKey = nodekey::childKey(CurrentKey, itemNumber());
    Button8->show();
    Button9->show();
    // No wait here: the window stays open to the second click of a
    // double-click. The item's node is looked at once the batch has ended.
    if (m_renumbering->running() || !m_renumbering->tryHoldForReading()) {
        m_probeAfterBatch = true;
        return;
    }
    waitForBatch();
    probeSelection();
}

void TForm1::probeSelection()
{
    m_probeAfterBatch = false;
    SelectedIsIndex = nodefile::isPresent(nodePath(SelectedKey, nodekey::IndexSuffix));
    setWindowTitle(SelectedIsIndex ? QStringLiteral("index") : QStringLiteral("final"));
}

void TForm1::ListBox2DblClick()
{
    // The titles shown must still be the index's: after another window's
    // renumbering, a title's number leads to another node.
    clearEditor();
    waitForBatch();
    if (!listStillOnDisk())
        return;
    Button8->hide();
    Button9->hide();
    Goedit1Click();
    clearEditor();
    CurrentKey = nodekey::childKey(CurrentKey, itemNumber());
    Getsub1Click();
    if (NodeExists)
        loadEditor(nodePath(CurrentKey, NodeType));
    showKeyLabel();
    setSaveEnabled(false);
}

void TForm1::Button4Click()
{
    Button8->hide();
    Button9->hide();
    CurrentKey = nodekey::parentKey(CurrentKey);
    if (CurrentKey.size() >= nodekey::MinKeyLength)
        Showindex1Click();
    else
        ResetToRoot();
}

// ---------------------------------------------------------------------------
// Projects and exit

bool TForm1::saveQuestion()
{
    QMDlg1->Msgtype = mtInformation;
    QMDlg1->Msg = QStringLiteral("Save changes?");
    QMDlg1->Answer = mbIgnore;
    QMDlg1->Clear();
    QMDlg1->QYes = QMDlg1->QNo = QMDlg1->QCancel = true;
    if (Button5->isEnabled())
        QMDlg1->Execute();
    if (QMDlg1->Answer == mbCancel)
        return false;
    if (QMDlg1->Answer == mbYes) {
        Button5Click();
        // Not saved (called off, or the file changed on disk meanwhile): the command stops.
        if (Button5->isEnabled())
            return false;
    }
    return true;
}

void TForm1::returnFromPanel(QGroupBox *panel)
{
    // New after Open records the panel, not a view, as what was shown: the
    // item list may then still hold another node's titles. It comes back
    // holding CurrentKey's, so that Delete and Insert act on what is shown.
    if (CurrentKey.size() >= 6 && Tag != 1 && m_listOf != ProjectDir + CurrentKey)
        showListOfCurrentKey();
    panel->hide();
    if (CurrentKey.size() < 6)
        ResetToRoot();
    else if (Tag == 1)
        Goedit1Click();
    else
        Goselect1Click();
}

void TForm1::showListOfCurrentKey()
{
    waitForBatch();
    const QString path = nodePath(CurrentKey, nodekey::IndexSuffix);
    QStringList items;
    if (nodefile::isPresent(path))
        items = m_written.readList(path);
    else
        m_written.listWithoutFile();
    const QSignalBlocker quiet(ListBox2);
    ListBox2->setTitles(std::move(items));
    ListBox2->setCurrentRow(-1);
    ListBox2->clearSelection();
    m_itemChosen = false;
    m_listOf = ProjectDir + CurrentKey;
}

QString TForm1::projectName() const
{
    // Qt's text() drops empty positions; here they read as blanks, so that a
    // name with a gap inside is seen as such.
    QString shown = MaskEdit1->displayText();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return shown.trimmed();
}

bool TForm1::projectFolderTaken(const QString &name) const
{
    // Folder names are compared without regard to case, so that a help folder
    // stays usable where file names ignore case.
    const QList<platform::FolderEntry> entries = platform::listFolder(AppDir);
    return std::any_of(entries.cbegin(), entries.cend(), [&name](const platform::FolderEntry &e) {
        return e.isDir && e.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

void TForm1::New1Click()
{
    Tag = GroupBox1->isHidden() ? 2 : 1;
    if (!saveQuestion())
        return;
    GroupBox1->hide();
    GroupBox2->hide();
    GroupBox4->hide();
    GroupBox3->show();
    MaskEdit1->setFocus();
}

void TForm1::Button1Click()
{
    prepareDialog(QStringLiteral("You must type in a project name."), mtError);
    QMDlg1->QOK = true;
    const QString name = projectName();
    if (name.isEmpty()) {
        QMDlg1->Execute();
        return;
    }
    // Its folder must fit into a renumbering batch line.
    if (!Renumbering::projectNameFits(name)) {
        prepareDialog(QStringLiteral("A project name cannot hold a double quote or a control character."), mtError);
        QMDlg1->QOK = true;
        QMDlg1->Execute();
        return;
    }
    // The viewer is started with the project's folder as one bare word.
    if (name.contains(QLatin1Char(' '))) {
        prepareDialog(QStringLiteral("A project name cannot have blanks between its characters."), mtError);
        QMDlg1->QOK = true;
        QMDlg1->Execute();
        return;
    }
    prepareDialog(QStringLiteral("The project \"") + name +
                      QStringLiteral("\" already exists. Go File/Open to open an existing project."),
                  mtError);
    QMDlg1->QOK = true;
    // Listed before the new folder is made, which is then added once.
    ensureProjectsListed();
    if (projectFolderTaken(name) || !platform::createDir(AppDir + name + QLatin1Char('/'))) {
        QMDlg1->Execute();
        return;
    }
    ProjectDir = name + QLatin1Char('/');
    ListBox1->addItem(name);
    GroupBox3->hide();
    ResetToRoot();
    platform::copyFileReplace(AppDir + platform::ViewerExe, AppDir + ProjectDir + platform::ViewerExe);
}

void TForm1::Button3Click()
{
    returnFromPanel(GroupBox3);
    setWindowTitle(CurrentKey + NodeType);
}

void TForm1::Open1Click()
{
    Tag = GroupBox1->isHidden() ? 2 : 1;
    if (!saveQuestion())
        return;
    GroupBox1->hide();
    GroupBox2->hide();
    GroupBox3->hide();
    ensureProjectsListed();
    GroupBox4->show();
    ListBox1->setFocus();
}

void TForm1::ListBox1DblClick()
{
    // A double-click beside the names with none selected picks no project.
    const int index = ListBox1->itemIndex();
    if (index < 0)
        return;
    ProjectDir = ListBox1->title(index) + QLatin1Char('/');
    GroupBox4->hide();
    ResetToRoot();
}

void TForm1::Button7Click()
{
    returnFromPanel(GroupBox4);
}

void TForm1::Exit1Click()
{
    if (!saveQuestion())
        return;
    Terminate1Click();
}

void TForm1::Terminate1Click()
{
    ResetToRoot();
    platform::requestEnd();
}

void TForm1::Test1Click()
{
    // The viewer is to see the tree whole, not half renumbered.
    waitForBatch();
    AppExec1->setExeName(platform::ViewerExe);
    AppExec1->setExePath(AppDir + ProjectDir);
    AppExec1->ExeParams().clear();
    // A folder made outside the program may hold a blank: quoted, it stays one word.
    AppExec1->ExeParams() << QStringLiteral("#Testing project:") << platform::quoteCommandWord(ProjectDir);
    AppExec1->Execute();
    // Viewers are left to run on their own; nothing here waits for them.
    AppExec1->TakeStartedProcess();
}

void TForm1::Help2Click()
{
    AppExec1->setExeName(platform::ViewerExe);
    AppExec1->setExePath(AppDir);
    AppExec1->ExeParams().clear();
    AppExec1->ExeParams() << QStringLiteral("Fennick HELP");
    AppExec1->Execute();
    AppExec1->TakeStartedProcess();
}

QStringList TForm1::listItems() const
{
    return ListBox2->titles();
}

void TForm1::clearListSelection()
{
    const QSignalBlocker quiet(ListBox2);
    ListBox2->clearSelection();
    ListBox2->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    m_itemChosen = false;
}

void TForm1::waitForBatch()
{
    m_renumbering->holdForReading();
    // A selection made while another window's batch ran is looked at now.
    if (m_probeAfterBatch && m_itemChosen)
        probeSelection();
}

void TForm1::command(void (TForm1::*handler)())
{
    // What the command reads or writes stays out of any batch's way until it ends.
    const Renumbering::ReadScope reading(m_renumbering);
    platform::guarded([this, handler] { (this->*handler)(); });
}

bool TForm1::listStillOnDisk()
{
    if (m_listOf != ProjectDir + CurrentKey)
        return true;
    if (!m_written.listReplaced(nodePath(CurrentKey, nodekey::IndexSuffix)))
        return true;
    showListOfCurrentKey();
    tell(QStringLiteral("The list of index %1 was changed in another window since it was shown here. Nothing was "
                        "opened; the list is shown as it now is.")
             .arg(CurrentKey),
         mtError);
    return false;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::showBatchLines()
{
    // Laying out thousands of lines while the batch runs took the processor
    // from the batch the user waits for.
    m_batchLinesPending = m_renumbering->running();
    if (!m_batchLinesPending)
        Memo4->setPlainText(m_renumbering->batchLines().join(QLatin1Char('\n')));
}

void TForm1::batchFinished(const QString &failure)
{
    if (m_batchLinesPending)
        showBatchLines();
    if (m_probeAfterBatch && m_itemChosen)
        probeSelection();
    m_probeAfterBatch = false;
    if (!failure.isEmpty())
        tell(failure, mtError);
}

void TForm1::tell(const QString &msg, TMsgDlgType type)
{
    prepareDialog(msg, type);
    QMDlg1->QOK = true;
    QMDlg1->Execute();
}

bool TForm1::listIsCurrent()
{
    if (m_listOf == ProjectDir + CurrentKey)
        return true;
    tell(QStringLiteral("The titles shown are not those of %1. Open that index again before deleting or inserting "
                        "items.")
             .arg(CurrentKey),
         mtError);
    return false;
}

void TForm1::renumber(bool insert)
{
    Memo4->clear();
    const int p = itemNumber();
    const auto showLines = qScopeGuard([this] { showBatchLines(); });
    const NodeFingerprint &shown = m_written.listFile();
    const QString refusal = insert ? m_renumbering->insertItem(ProjectDir, CurrentKey, listItems(), p, shown)
                                   : m_renumbering->deleteItem(ProjectDir, CurrentKey, listItems(), p, shown);
    if (!refusal.isEmpty()) {
        if (m_renumbering->indexChanged())
            showListOfCurrentKey();
        tell(refusal, mtError);
        return;
    }
    m_written.listWritten(m_renumbering->writtenIndex());

    SelectedKey = nodekey::siblingPrefix(SelectedKey);
    {
        const QSignalBlocker quiet(ListBox2);
        if (insert)
            ListBox2->insertItem(p - 1, Renumbering::NewItem);
        else
            ListBox2->removeItem(p - 1);
    }
    // The selection moved with its item; it no longer names what is selected.
    clearListSelection();
}

void TForm1::Button8Click()
{
    waitForBatch();
    // Only an item that the author picked in the list as it now stands.
    if (!m_itemChosen || ListBox2->itemIndex() < 0)
        return;
    if (!listIsCurrent())
        return;
    // What can be told without the tree is told before the question.
    const QString cannot = m_renumbering->checkBeforeAsking(ProjectDir);
    if (!cannot.isEmpty()) {
        tell(cannot, mtError);
        return;
    }
    prepareDialog(SelectedIsIndex
                      ? QStringLiteral("All decendants will be deleted along with this index item. Ok to delete?")
                      : QStringLiteral("Ok to delete this item?"),
                  mtWarning);
    QMDlg1->QYes = QMDlg1->QNo = true;
    if (QMDlg1->Execute() != mbYes)
        return;
    renumber(false);
}

void TForm1::Button9Click()
{
    waitForBatch();
    if (!m_itemChosen || ListBox2->itemIndex() < 0)
        return;
    if (!listIsCurrent())
        return;
    renumber(true);
}

void TForm1::markProjectOpen()
{
    const QString warning = m_projectMark->open(ProjectDir);
    if (!warning.isEmpty())
        tell(warning, mtWarning);
}

// ---------------------------------------------------------------------------
// Moving items, and titles with their pages

void TForm1::Undo1Click()
{
    waitForBatch();
    // Ctrl+Z works wherever the focus is: with nothing to undo it says so.
    if (!m_renumbering->canUndo()) {
        platform::beep();
        return;
    }
    if (m_renumbering->typeUndo()) {
        undoTypeChange();
        return;
    }
    // The command renumbered the titles of one index: only its list is put back.
    if (m_renumbering->undoTarget() != ProjectDir + CurrentKey || m_listOf != ProjectDir + CurrentKey) {
        tell(QStringLiteral("The last command changed the titles of another index. Open that index to undo it."),
             mtError);
        return;
    }
    Memo4->clear();
    const auto showLines = qScopeGuard([this] { showBatchLines(); });
    const QStringList undone = listItems();
    const int undoneCurrent = ListBox2->currentRow();
    const QString refusal = m_renumbering->undo();
    if (!refusal.isEmpty()) {
        showListOfCurrentKey();
        tell(refusal, mtError);
        return;
    }
    m_written.listWritten(m_renumbering->writtenIndex());
    {
        const QSignalBlocker quiet(ListBox2);
        ListBox2->setTitles(m_renumbering->writtenItems());
    }
    clearListSelection();
    // The keys go on from the row the undone command changed (End, arrows,
    // Insert): with no current row the list would start again at the top.
    // Selected as a click selects it, so that its node is looked at.
    const int row = undoneRow(ListBox2->titles(), undone, undoneCurrent);
    if (row >= 0) {
        ListBox2->setCurrentRow(row);
        ListBox2->scrollTo(ListBox2->model()->index(row, 0));
    }
}

void TForm1::undoTypeChange()
{
    const undolog::TypeRecord record = *m_renumbering->typeUndo();
    if (record.projectDir != ProjectDir) {
        tell(QStringLiteral("The last command changed the type of node %1 in the project \"%2\". Open that project "
                            "to undo it.")
                 .arg(record.key, record.projectDir.chopped(1)),
             mtError);
        return;
    }
    const QString refusal = nodetype::undo(record, AppDir);
    // Undone, or never to be: the files changed since.
    m_renumbering->typeChanged(std::nullopt);
    if (!refusal.isEmpty()) {
        tell(refusal, mtError);
        return;
    }
    const bool ownList = m_listOf == ProjectDir + record.key;
    if (ownList)
        m_listOf.clear();
    if (!(ownList && GroupBox2->isVisible()) && !(CurrentKey == record.key && GroupBox1->isVisible())) {
        // A list with the node among its items: only what its title leads to changed.
        m_rowKinds.clear();
        ListBox2->viewport()->update();
        if (m_itemChosen)
            probeSelection();
        return;
    }
    // The node's own list, or the node in the editor: the node is shown as it now is.
    Button8->hide();
    Button9->hide();
    Goedit1Click();
    clearEditor();
    CurrentKey = record.key;
    Getsub1Click();
    loadEditor(record.before);
    showKeyLabel();
    setSaveEnabled(false);
}

void TForm1::MoveUp1Click()
{
    moveSelectedItem(-1);
}

void TForm1::MoveDown1Click()
{
    moveSelectedItem(1);
}

void TForm1::moveSelectedItem(int step)
{
    // A wait disables the window, which takes the focus from the list; the
    // keys are to go on moving the item.
    const bool listHadFocus = focusWidget() == ListBox2;
    const auto keepFocus = qScopeGuard([this, listHadFocus] {
        if (listHadFocus && focusWidget() != ListBox2)
            ListBox2->setFocus();
    });
    waitForBatch();
    if (!m_itemChosen || ListBox2->itemIndex() < 0)
        return;
    const int p = itemNumber();
    const int q = p + step;
    if (q < 1 || q > ListBox2->count())
        return;
    if (!listIsCurrent())
        return;
    Memo4->clear();
    const auto showLines = qScopeGuard([this] { showBatchLines(); });
    const QString refusal = m_renumbering->moveItem(ProjectDir, CurrentKey, listItems(), p, q, m_written.listFile());
    if (!refusal.isEmpty()) {
        if (m_renumbering->indexChanged())
            showListOfCurrentKey();
        tell(refusal, mtError);
        return;
    }
    m_written.listWritten(m_renumbering->writtenIndex());
    // The selection follows the item; its node is the one it had, so what was
    // found of it still holds.
    {
        const QSignalBlocker quiet(ListBox2);
        const QString title = ListBox2->title(p - 1);
        ListBox2->removeItem(p - 1);
        ListBox2->insertItem(q - 1, title);
        ListBox2->setCurrentRow(q - 1);
    }
    ListBox2->scrollTo(ListBox2->model()->index(q - 1, 0));
    SelectedKey = nodekey::childKey(CurrentKey, q);
}

TForm1::IndexSave TForm1::movePagesWithTitles()
{
    if (NodeType != nodekey::IndexSuffix)
        return IndexSave::AsWritten;
    const QByteArray bytes = Memo2->nodeBytes().bytes();
    const Renumbering::TitleMoves moves = m_renumbering->titleMoves(ProjectDir, CurrentKey, bytes);
    if (moves.question.isEmpty())
        return IndexSave::AsWritten;
    prepareDialog(moves.question, mtConfirmation);
    QMDlg1->QYes = QMDlg1->QNo = QMDlg1->QCancel = true;
    switch (QMDlg1->Execute()) {
    case mbYes:
        break;
    case mbNo:
        return IndexSave::AsWritten;
    default:
        return IndexSave::Cancelled;
    }
    Memo4->clear();
    const auto showLines = qScopeGuard([this] { showBatchLines(); });
    const QString refusal = m_renumbering->moveTitles(ProjectDir, CurrentKey, moves.to, bytes);
    if (!refusal.isEmpty()) {
        tell(refusal, mtError);
        return IndexSave::Cancelled;
    }
    return IndexSave::Renumbered;
}

// ---------------------------------------------------------------------------
// What this window read, before it writes

void TForm1::clearEditor()
{
    Memo2->setNodeText(QString());
    m_written.editorWithoutFile();
}

bool TForm1::saveMayReplace(const QString &path)
{
    if (m_written.beforeSave(path) != WriteGuard::Before::Replaced)
        return true;
    if (NodeType == nodekey::IndexSuffix) {
        // Saved, a stale list would take titles from the node files they lead to.
        clearEditor();
        if (nodefile::isPresent(path))
            loadEditor(path);
        setSaveEnabled(false);
        tell(QStringLiteral("The list of index %1 was changed in another window since it was loaded here. Your "
                            "changes were not saved; the list is shown as it now is.")
                 .arg(CurrentKey),
             mtError);
        return false;
    }
    prepareDialog(QStringLiteral("The page %1 was changed on disk since it was loaded here, perhaps in another "
                                 "window. Replace it with the text shown?")
                      .arg(CurrentKey),
                  mtWarning);
    QMDlg1->QYes = QMDlg1->QNo = true;
    return QMDlg1->Execute() == mbYes;
}

void TForm1::finishInterruptedBatch()
{
    // A program about to end leaves the batch to its next start.
    if (platform::endRequested())
        return;
    // A failure is told, and the start goes on.
    platform::guarded([this] { m_renumbering->finishInterrupted(); });
}

// ---------------------------------------------------------------------------
// The close box, the reader's limits before a write, the type of a node

bool TForm1::confirmClose()
{
    // A wait for a batch ends at once, as does an end already asked for
    // (Exit has asked its question).
    if (m_renumbering->waiting() || platform::endRequested()) {
        platform::requestEnd();
        return true;
    }
    if (!Button5->isEnabled())
        return true;
    // The question Exit asks; a failure keeps the window and its text.
    bool close = false;
    const Renumbering::ReadScope reading(m_renumbering);
    platform::guarded([this, &close] { close = saveQuestion(); });
    return close;
}

bool TForm1::readersMayOpen(const QString &reason, const QString &action)
{
    if (reason.isEmpty())
        return true;
    prepareDialog(QStringLiteral("A reader cannot open node %1: %2\n\n%3").arg(CurrentKey, reason, action),
                  mtWarning);
    QMDlg1->QYes = QMDlg1->QNo = true;
    return QMDlg1->Execute() == mbYes;
}

bool TForm1::readersMayOpenSaved(const QString &path)
{
    // Judged in the pieces Save writes, never copied out whole.
    const NodeBytes &bytes = Memo2->nodeBytes();
    const QString reason = WriteGuard::readerRefusal(
        NodeType, Memo2->document()->characterCount(), [&bytes](const auto &put) { bytes.forEachPiece(put); }, path);
    return readersMayOpen(reason, QStringLiteral("Save it anyway?"));
}

void TForm1::offerTypeChange(QMenu *menu)
{
    // Not while a batch renames the files: the type found could be gone.
    if (m_renumbering->running())
        return;
    Getsub1Click();
    // A node without a file gets its type at its first Save.
    if (!NodeExists)
        return;
    menu->addSeparator();
    QAction *change = NodeType == nodekey::IndexSuffix ? MakePage1 : MakeIndex1;
    change->setEnabled(!Memo2->isLocked());
    // What becomes of the lines is told before anything is done: the text
    // as Save would write it, which the change starts from.
    change->setText(Memo2->isLocked() ? nodetype::caption(NodeType)
                                      : nodetype::caption(NodeType, Memo2->nodeBytes().bytes()));
    menu->addAction(change);
    if (typeUndoIsHere()) {
        UndoType1->setText(NodeType == nodekey::IndexSuffix ? QStringLiteral("Undo: back to the page it was")
                                                            : QStringLiteral("Undo: back to the index it was"));
        menu->addAction(UndoType1);
    }
}

bool TForm1::typeUndoIsHere() const
{
    const auto &record = m_renumbering->typeUndo();
    return record && record->projectDir == ProjectDir && record->key == CurrentKey;
}

void TForm1::UndoType1Click()
{
    waitForBatch();
    if (!typeUndoIsHere() || GroupBox1->isHidden())
        return;
    // The file goes back, not the text in the editor: changes are saved first
    // (Undo then finds the file changed), or dropped.
    if (!saveQuestion())
        return;
    undoTypeChange();
}

void TForm1::MakeIndex1Click()
{
    changeNodeType();
}

void TForm1::MakePage1Click()
{
    changeNodeType();
}

void TForm1::changeNodeType()
{
    waitForBatch();
    if (Memo2->isLocked() || GroupBox1->isHidden())
        return;
    // A node without a file gets its type at its first Save.
    Getsub1Click();
    if (!NodeExists)
        return;
    // The file changes, not the text in the editor: changes are saved first, or dropped.
    if (!saveQuestion())
        return;
    const nodetype::Change change = nodetype::plan(AppDir + ProjectDir, CurrentKey, NodeType, MaxNodeBytes);
    if (!change.refusal.isEmpty()) {
        tell(change.refusal, mtError);
        return;
    }
    if (!readersMayOpen(WriteGuard::readerRefusal(change.toSuffix, change.bytes, change.to),
                        QStringLiteral("Change its type anyway?")))
        return;
    nodetype::apply(change);
    m_renumbering->typeChanged(nodetype::record(change, AppDir, ProjectDir, CurrentKey));
    NodeType = change.toSuffix;
    // The item list no longer shows this node's titles as they are on disk.
    if (m_listOf == ProjectDir + CurrentKey)
        m_listOf.clear();
    clearEditor();
    loadEditor(change.to);
    showKeyLabel();
    setSaveEnabled(false);
}

// ---------------------------------------------------------------------------
// Where the author is

void TForm1::showWhereTitlesLead()
{
    Label2->installEventFilter(this);
    TTitleModel *model = ListBox2->titleModel();
    // A new list, or rows that moved: the files are looked up again.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { m_rowKinds.reset(AppDir + ProjectDir, CurrentKey); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { m_rowKinds.clear(); });
    connect(m_renumbering, &Renumbering::finished, this, [this] {
        m_rowKinds.clear();
        ListBox2->viewport()->update();
    });
    model->setRoleData([this](int row, int role) -> QVariant {
        if (m_listLocked || !m_rowKinds.isSet())
            return {};
        const titlefiles::Kind kind = m_rowKinds.kind(row);
        if (role == Qt::ToolTipRole)
            return titlefiles::describe(m_rowKinds.childKey(row), kind);
        if (role == Qt::ForegroundRole && kind == titlefiles::Kind::NotWritten)
            return ListBox2->palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Insert and Delete leave no row selected nor current; End then goes to
    // the last title, not to the first as a list without a current row does.
    if (watched == ListBox2 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_End && !ListBox2->currentIndex().isValid() &&
        ListBox2->count() > 0) {
        ListBox2->setCurrentRow(ListBox2->count() - 1);
        ListBox2->scrollTo(ListBox2->model()->index(ListBox2->count() - 1, 0));
        return true;
    }
    // The path is read only when the author asks for it, not on every step.
    if (watched == Label2 && event->type() == QEvent::ToolTip)
        Label2->setToolTip(titlefiles::joinPath(titlefiles::pathOf(AppDir + ProjectDir, CurrentKey, MaxNodeBytes)));
    return QMainWindow::eventFilter(watched, event);
}

} // namespace fennick
