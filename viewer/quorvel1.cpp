/*
 * Shows a help of index files and text pages in one window, as a list of titles or as a text in
 * its place. CurrentKey is the key of the index in the list, and the children's keys come from it
 * and the row number. A double-click goes down, Back in the list goes up one level, and OpenKey
 * jumps to a topic chosen in the Find window by opening its parent index first. HelpDir must be
 * set before any of this, since file paths are built from it.
 */
#include "viewer/quorvel1.h"

#include "components/Qmdlg.h"
#include "platform/appenv.h"
#include "platform/errorreport.h"
#include "viewer/finddlg.h"
#include "platform/nativename.h"
#include "platform/windowplace.h"
#include "widgets/anchoring.h"
#include "common/nodefile.h"
#include "common/helpreader.h"
#include "common/nodekey.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace quorvel {

namespace {

// Counts everything up to the space, 0x20, so tabs and line breaks as well; a no-break space,
// 0xA0, stays.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

TForm1::TForm1(const QString &exeDir, const QStringList &params, QWidget *parent)
    : QWidget(parent), m_exeDir(exeDir), m_params(params)
{
    // The order matters: growWithWindow needs the controls and the window's first size, and
    // FormCreate reads the root at once and shows it in them.
    createControls();
    growWithWindow();
    FormCreate();
}

void TForm1::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Help"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    move(193, 102);
    resize(360, 292);

    auto button = [this](QWidget *parent, const char *name, const char *caption, int x, int y, int w, int h) {
        auto *b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(true); // Return presses the button that has the focus, as Space does
        b->setGeometry(x, y, w, h);
        return b;
    };

    // Both group boxes have the same rectangle and start hidden; N1up1Click and N2up1Click decide
    // which one is seen.
    GroupBox1 = new QGroupBox(QString(), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 329, 225);
    GroupBox1->hide();

    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 16, 313, 177);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // ListBox2DblClick writes no text of its own for a missing topic, so this notice is what the
    // reader sees until another text replaces it.
    Memo1->setPlainText(QStringLiteral("Topic not found"));

    Button2 = button(GroupBox1, "Button2", "Back", 56, 200, 65, 17);
    Button4 = button(GroupBox1, "Button4", "Exit Help", 192, 200, 65, 17);

    GroupBox2 = new QGroupBox(QStringLiteral("Double-click to select topic"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 8, 329, 225);
    GroupBox2->hide();

    ListBox2 = new TListBox(GroupBox2);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setGeometry(8, 16, 305, 169);
    ListBox2->setToolTip(QStringLiteral("Double-click to select"));

    Button1 = button(GroupBox2, "Button1", "Back", 16, 200, 57, 17);
    Button3 = button(GroupBox2, "Button3", "Exit Help", 104, 200, 65, 17);

    QMDlg1 = new TQMDlg(this);
    QMDlg1->setObjectName(QStringLiteral("QMDlg1"));

    // Never shown: its items only name subroutines of the form.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Init1 = PopupMenu2->addAction(QStringLiteral("Init"));
    Init1->setObjectName(QStringLiteral("Init1"));
    N1up1 = PopupMenu2->addAction(QStringLiteral("1up"));
    N1up1->setObjectName(QStringLiteral("N1up1"));
    N2up1 = PopupMenu2->addAction(QStringLiteral("2up"));
    N2up1->setObjectName(QStringLiteral("N2up1"));

    auto guard = [this](void (TForm1::*handler)()) {
        return [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Init1, &QAction::triggered, this, guard(&TForm1::Init1Click));
    connect(N1up1, &QAction::triggered, this, guard(&TForm1::N1up1Click));
    connect(N2up1, &QAction::triggered, this, guard(&TForm1::N2up1Click));
    connect(ListBox2, &TListBox::dblClick, this, guard(&TForm1::ListBox2DblClick));
    connect(Button1, &QPushButton::clicked, this, guard(&TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guard(&TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guard(&TForm1::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guard(&TForm1::Button3Click));

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(QStringLiteral("FindShortcut"));
    connect(find, &QShortcut::activated, this, guard(&TForm1::FindTopic));
}

void TForm1::growWithWindow()
{
    auto *anchoring = new Anchoring(this, size());
    for (QWidget *w : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(Memo1),
                       static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(ListBox2)})
        anchoring->anchor(w, Anchoring::All);
    for (QWidget *w : {Button1, Button2, Button3, Button4})
        anchoring->anchor(w, Anchoring::Edges(Anchoring::Left | Anchoring::Bottom));
    platform::keepWindowPlace(this, QStringLiteral("quorvel2"));
}

QString TForm1::captionFrom(const QStringList &params)
{
    QString joined;
    for (const QString &p : params)
        joined += QLatin1Char(' ') + p;
    // Trims both ends of the joined text. "My" and "Help" join to " My Help", from stops at 1 and
    // to stays at 8, leaving "My Help"; with no parameters, or blank ones, the two meet and the
    // caption is empty.
    qsizetype from = 0;
    qsizetype to = joined.size();
    while (from < to && isBlankOrControl(joined[from]))
        ++from;
    while (to > from && isBlankOrControl(joined[to - 1]))
        --to;
    return joined.mid(from, to - from);
}

void TForm1::FormCreate()
{
    HelpDir = m_exeDir;
    setWindowTitle(captionFrom(m_params));
    // In test mode the third parameter is added to the directory as it stands, without a
    // separator, so it must bring its own if one is needed. Two parameters or fewer leave the
    // program's directory.
    if (m_params.size() > 2 && m_params[0] == QLatin1String("#Testing"))
        HelpDir += m_params[2];
    platform::guarded([this] { Init1Click(); });
}

void TForm1::Init1Click()
{
    CurrentKey = nodekey::RootKey;
    const helpreader::Node root = helpreader::readNode(HelpDir, CurrentKey);
    if (root.file.status == helpreader::File::Missing) {
        QMDlg1->Msg = QStringLiteral("HELP NOT FOUND");
        QMDlg1->Execute();
        platform::requestEnd();
    } else if (root.file.kind == helpreader::Kind::Index) {
        // The list is turned to before it is filled, because showList turns to the text view when
        // the index cannot be read, and the reverse order would hide the reason.
        N2up1Click();
        showList(root.file);
    } else {
        N1up1Click();
        showText(root.file);
    }
}

void TForm1::N1up1Click()
{
    GroupBox1->show();
    GroupBox2->hide();
}

void TForm1::N2up1Click()
{
    GroupBox2->show();
    GroupBox1->hide();
}

void TForm1::ListBox2DblClick()
{
    const int selected = ListBox2->selectedRow();
    // Rows count from 0 and children from 1, so row 2 opens child 3.
    const int n = selected + 1; // child 0 when nothing is selected
    const QString title = selected < 0 ? QString() : ListBox2->title(selected);
    const QString child = nodekey::childKey(CurrentKey, n);

    const helpreader::Node node = helpreader::readNode(HelpDir, child);
    if (node.file.status == helpreader::File::Missing) {
        N1up1Click();
    } else if (node.file.kind == helpreader::Kind::Index) {
        // Read before moving down, so that a child that cannot be read leaves
        // the reader where they were.
        if (node.file.status == helpreader::File::Refused) {
            GroupBox1->setTitle(title);
            showUnreadable(node.file.refused);
            return;
        }
        // CurrentKey moves for an index alone. A page leaves it at the index it was opened from,
        // whose titles stay in the list, so Back in the text view has nothing to read again.
        CurrentKey = child;
        ListBox2->setTitles(node.file.titles());
    } else {
        N1up1Click();
        showText(node.file);
        GroupBox1->setTitle(title);
    }
}

void TForm1::Button1Click()
{
    // A key this short is the root's, which has no parent, so Back ends the program there.
    if (CurrentKey.size() <= nodekey::MinKeyLength) {
        platform::requestEnd();
        return;
    }
    CurrentKey = nodekey::parentKey(CurrentKey);
    showList(helpreader::loadFile(helpreader::Kind::Index, nodePath(CurrentKey, nodekey::IndexSuffix)));
}

void TForm1::Button2Click()
{
    // Without a root index the root is a page with no list to return to, so Back ends the program.
    if (!nodefile::isPresent(nodePath(nodekey::RootKey, nodekey::IndexSuffix))) {
        platform::requestEnd();
        return;
    }
    // Puts the notice back for a topic missing next, as ListBox2DblClick would otherwise show the
    // page just left.
    Memo1->clear();
    Memo1->setPlainText(QStringLiteral("Topic not found."));
    N2up1Click();
}

void TForm1::Button3Click()
{
    platform::requestEnd();
}

void TForm1::FindTopic()
{
    if (!m_find) {
        m_find = new TFindDlg(HelpDir, windowTitle(), this);
        connect(m_find, &QDialog::accepted, this, [this] {
            platform::guarded([this] {
                // OpenKey goes first: it fills Memo1, in which showPlace then looks for the words.
                OpenKey(m_find->chosenKey());
                m_find->showPlace(Memo1, TFindDlg::Go::Chosen);
            });
        });
        addPlaceKeys();
    }
    m_find->start();
}

// F3 and Shift+F3 go through the places of the Find window's words in the
// text view; they mean nothing before Find was opened.
void TForm1::addPlaceKeys()
{
    auto key = [this](const QKeySequence &keys, const char *name, TFindDlg::Go go) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QString::fromLatin1(name));
        connect(shortcut, &QShortcut::activated, this, [this, go] {
            platform::guarded([this, go] { m_find->showPlace(Memo1, go); });
        });
    };
    key(QKeySequence(Qt::Key_F3), "NextPlaceShortcut", TFindDlg::Go::Next);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), "PreviousPlaceShortcut", TFindDlg::Go::Previous);
}

void TForm1::OpenKey(const QString &key)
{
    if (key.size() <= nodekey::MinKeyLength) {
        Init1Click();
        return;
    }
    const QString parent = nodekey::parentKey(key);
    // The child's number follows the parent key and one separator character. With a parent key of
    // 4 characters the number starts at 5, and "3" there gives row 2; what is not a number gives 0
    // and so row -1, which is turned away below.
    const int row = key.mid(parent.size() + 1).toInt() - 1;
    CurrentKey = parent;
    N2up1Click();
    // A help changed since it was searched may no longer hold the title.
    if (!showList(helpreader::loadFile(helpreader::Kind::Index, nodePath(CurrentKey, nodekey::IndexSuffix))) ||
        row < 0 || row >= ListBox2->count())
        return;
    // The topic is opened as if double-clicked, which handles titles, missing and unreadable files
    // the same way and leaves Back working from its index.
    ListBox2->setCurrentRow(row);
    ListBox2DblClick();
}

QString TForm1::nodePath(const QString &key, const QString &suffix) const
{
    return HelpDir + key + suffix;
}

// An index that cannot be read leaves an empty list behind and says why in
// the text view; Back from there goes on as usual.
bool TForm1::showList(const helpreader::File &index)
{
    if (index.status != helpreader::File::Read) {
        ListBox2->clear();
        showUnreadable(index.refused);
        return false;
    }
    ListBox2->setTitles(index.titles());
    return true;
}

// Sets the text without turning to the text view, which callers do first; showUnreadable turns to
// it itself, because showList needs it while the list is in view.
void TForm1::showText(const helpreader::File &page)
{
    if (page.status != helpreader::File::Read)
        showUnreadable(page.refused);
    else
        Memo1->setPlainText(page.text());
}

void TForm1::showUnreadable(const QString &reason)
{
    N1up1Click();
    Memo1->setPlainText(QStringLiteral("This topic cannot be shown.\n\n") + reason);
}

} // namespace quorvel
