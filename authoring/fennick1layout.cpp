// The authoring window's layout: its frame, controls, menus and keys, each
// with the name, place, size and caption the handlers and the author know.
#include "authoring/fennick1.h"

#include "authoring/nodetype.h"
#include "authoring/renumbering.h"
#include "common/nodekey.h"
#include "components/Qmdlg.h"
#include "components/appexec.h"
#include "platform/appenv.h"
#include "platform/errorreport.h"
#include "platform/windowplace.h"
#include "widgets/anchoring.h"

#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>

#include <initializer_list>

namespace fennick {

namespace {

QFont formFont(int points, bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// The requested face is narrow; the fallback face may not fit a label's fixed
// width, so the text is narrowed (same point size) rather than cut off.
void shrinkToFit(QLabel *label)
{
    const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text());
    if (advance <= label->width())
        return;
    // One try with a small margin: every other stretch tried would load another
    // font engine, which shows in the start-up time.
    QFont f = label->font();
    f.setStretch(qMax(50, label->width() * 97 / advance));
    label->setFont(f);
}

void setTextColor(QWidget *w, QPalette::ColorRole role, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, int x, int y)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The heading labels of the two views.
QLabel *makeHeading(QWidget *parent, const char *name, const QString &caption, int x, int y)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(formFont(12, true));
    setTextColor(l, QPalette::WindowText, Qt::red);
    l->setText(caption);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &r)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(true); // Return presses the button that has the focus, as Space does
    b->setGeometry(r);
    return b;
}

// The fallback face may not fit a button's fixed width either. The captions of
// a row of buttons are narrowed together (same point size), one stretch for
// all, so that they load one more font engine between them, not one each.
void fitCaptions(std::initializer_list<QPushButton *> row)
{
    int stretch = 100;
    for (QPushButton *b : row) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.features |= QStyleOptionButton::AutoDefaultButton;
        const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
        const int advance = QFontMetrics(b->font()).horizontalAdvance(b->text());
        if (advance > room)
            stretch = qMin(stretch, qMax(50, room * 97 / advance));
    }
    if (stretch == 100)
        return;
    for (QPushButton *b : row) {
        QFont f = b->font();
        f.setStretch(stretch);
        b->setFont(f);
    }
}

QGroupBox *makeFrame(QWidget *parent, const char *name, const QRect &r)
{
    auto *g = new QGroupBox(parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    g->setAutoFillBackground(true); // the views overlap: the one shown hides what lies below it
    return g;
}

TListBox *makeList(QWidget *parent, const char *name, const QRect &r)
{
    auto *l = new TListBox(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

} // namespace

void TForm1::createWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(formFont(8));
    move(155, 86);
    resize(386, 334);

    QMDlg1 = new TQMDlg(this);
    QMDlg1->setObjectName(QStringLiteral("QMDlg1"));
    // Creating a launcher loads its default (French) texts; the stored
    // settings below then bring the English ones.
    AppExec1 = new TAppExec(this);
    AppExec1->setObjectName(QStringLiteral("AppExec1"));
    AppExec1->setExeName(platform::ViewerExe);
    AppExec1->setLangType(ltEnglish);
    AppExec1->setWait(false);
    AppExec1->setWindowState(wsNormal);
}

void TForm1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Label2 = makeLabel(client, "Label2", QStringLiteral("File Ref: "), 8, 8);

    // The editor view.
    GroupBox1 = makeFrame(client, "GroupBox1", QRect(8, 32, 329, 225));
    Label4 = makeHeading(GroupBox1, "Label4", QStringLiteral("EDIT THIS VIEW"), 16, 8);
    Memo2 = new TMemo(GroupBox1);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(8, 32, 313, 153);
    Memo2->setFont(formFont(8));
    setTextColor(Memo2, QPalette::Text, Qt::black);
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button2 = makeButton(GroupBox1, "Button2", QStringLiteral("Next"), QRect(8, 192, 73, 25));
    Button6 = makeButton(GroupBox1, "Button6", QStringLiteral("Back"), QRect(88, 192, 65, 25));
    Button5 = makeButton(GroupBox1, "Button5", QStringLiteral("Save"), QRect(160, 192, 73, 25));
    Button5->setEnabled(false);

    // The item list view.
    GroupBox2 = makeFrame(client, "GroupBox2", QRect(0, 8, 337, 241));
    Label1 = makeHeading(GroupBox2, "Label1", QStringLiteral("SELECT ITEM TO EDIT"), 8, 8);
    ListBox2 = makeList(GroupBox2, "ListBox2", QRect(8, 32, 313, 145));
    ListBox2->setToolTip(QStringLiteral("Double-click to select"));
    ListBox2->addItem(QStringLiteral(" "));
    Label3 = makeLabel(GroupBox2, "Label3", QStringLiteral("Double-click to select"), 8, 184);
    Button4 = makeButton(GroupBox2, "Button4", QStringLiteral("Back"), QRect(8, 200, 65, 17));
    Button8 = makeButton(GroupBox2, "Button8", QStringLiteral("Delete Item"), QRect(88, 200, 65, 17));
    Button9 = makeButton(GroupBox2, "Button9", QStringLiteral("Insert Item"), QRect(168, 200, 59, 17));
    fitCaptions({Button8, Button9});
    Button8->hide();
    Button9->hide();
    GroupBox2->hide();

    // The new-project panel.
    GroupBox3 = makeFrame(client, "GroupBox3", QRect(8, 8, 169, 105));
    Label5 = new QLabel(QStringLiteral("Enter new project name"), GroupBox3);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setTextFormat(Qt::PlainText);
    Label5->setFont(formFont(10));
    setTextColor(Label5, QPalette::WindowText, Qt::black);
    Label5->setGeometry(8, 16, 139, 16);
    shrinkToFit(Label5);
    MaskEdit1 = new QLineEdit(GroupBox3);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setGeometry(8, 40, 113, 21);
    // Fifteen positions, each an optional letter or digit; "_" marks an empty one.
    MaskEdit1->setInputMask(QStringLiteral("nnnnnnnnnnnnnnn;_"));
    Button1 = makeButton(GroupBox3, "Button1", QStringLiteral("OK"), QRect(8, 72, 75, 25));
    Button3 = makeButton(GroupBox3, "Button3", QStringLiteral("Cancel"), QRect(88, 72, 75, 25));
    GroupBox3->hide();

    // The open-project panel.
    GroupBox4 = makeFrame(client, "GroupBox4", QRect(8, 16, 177, 225));
    Label6 = new QLabel(QStringLiteral("DOUBLE CLICK TO SELECT"), GroupBox4);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setTextFormat(Qt::PlainText);
    Label6->setGeometry(8, 16, 139, 13);
    shrinkToFit(Label6);
    ListBox1 = makeList(GroupBox4, "ListBox1", QRect(8, 32, 137, 153));
    Button7 = makeButton(GroupBox4, "Button7", QStringLiteral("Cancel"), QRect(32, 192, 65, 17));
    GroupBox4->hide();

    // Text buffer for rewriting an index; never shown.
    GroupBox7 = makeFrame(client, "GroupBox7", QRect(0, 88, 369, 65));
    Memo4 = new QPlainTextEdit(GroupBox7);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setGeometry(8, 16, 353, 41);
    GroupBox7->hide();

    // Lists the program folder's subfolders once, at start; never shown.
    DirectoryListBox1 = new QListWidget(client);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(256, -24, 89, 49);
    DirectoryListBox1->hide();

    // Main menu, without shortcut keys.
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    Project1 = bar->addMenu(QStringLiteral("Project"));
    Project1->setObjectName(QStringLiteral("Project1"));
    New1 = Project1->addAction(QStringLiteral("New"));
    New1->setObjectName(QStringLiteral("New1"));
    Open1 = Project1->addAction(QStringLiteral("Open"));
    Open1->setObjectName(QStringLiteral("Open1"));
    Test1 = Project1->addAction(QStringLiteral("Test"));
    Test1->setObjectName(QStringLiteral("Test1"));
    Exit1 = Project1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Help1 = bar->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help2 = Help1->addAction(QStringLiteral("Help"));
    Help2->setObjectName(QStringLiteral("Help2"));
}

void TForm1::createListMenu()
{
    ListMenu = new QMenu(ListBox2);
    ListMenu->setObjectName(QStringLiteral("ListMenu"));
    auto add = [this](const char *name, const QString &caption, void (TForm1::*handler)()) {
        QAction *action = ListMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { command(handler); });
        return action;
    };
    InsertItem1 = add("InsertItem1", QStringLiteral("Insert Item"), &TForm1::Button9Click);
    DeleteItem1 = add("DeleteItem1", QStringLiteral("Delete Item"), &TForm1::Button8Click);
    MoveUp1 = add("MoveUp1", QStringLiteral("Move Up"), &TForm1::MoveUp1Click);
    MoveDown1 = add("MoveDown1", QStringLiteral("Move Down"), &TForm1::MoveDown1Click);
    // The keys work while the list has the focus, in place of the list's own
    // Ctrl+arrow, which would only select the neighbour.
    MoveUp1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    MoveDown1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    for (QAction *action : {MoveUp1, MoveDown1}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        ListBox2->addAction(action);
    }
    // Only what can be done on the item as it stands is offered.
    connect(ListMenu, &QMenu::aboutToShow, this, [this] {
        const int row = ListBox2->itemIndex();
        const bool chosen = m_itemChosen && row >= 0;
        InsertItem1->setEnabled(chosen);
        DeleteItem1->setEnabled(chosen);
        MoveUp1->setEnabled(chosen && row > 0);
        MoveDown1->setEnabled(chosen && row + 1 < ListBox2->count());
    });
    connect(ListMenu, &QMenu::aboutToHide, this, [this] {
        // The keys stay on for whatever row is selected then.
        MoveUp1->setEnabled(true);
        MoveDown1->setEnabled(true);
    });
    ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ListMenu->popup(ListBox2->viewport()->mapToGlobal(at)); });
}

void TForm1::createUndoAction()
{
    ListMenu->addSeparator();
    Undo1 = ListMenu->addAction(QStringLiteral("Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    // Shown in the menu; the key itself is the shortcut below.
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Undo1->setShortcutContext(Qt::WidgetShortcut);
    Undo1->setEnabled(false);
    connect(Undo1, &QAction::triggered, this, [this] { command(&TForm1::Undo1Click); });
    connect(m_renumbering, &Renumbering::undoAvailable, Undo1, &QAction::setEnabled);
    // The key works while the item list is shown, wherever the focus is (on
    // Delete Item just pressed, say), and beeps with nothing to undo, which
    // a disabled action could not. A shortcut of a hidden frame is off.
    auto *undoKey = new QShortcut(Undo1->shortcut(), GroupBox2);
    undoKey->setObjectName(QStringLiteral("UndoShortcut"));
    undoKey->setContext(Qt::WindowShortcut);
    connect(undoKey, &QShortcut::activated, this, [this] { command(&TForm1::Undo1Click); });
}

void TForm1::createEditorMenu()
{
    auto add = [this](const char *name, const QString &caption, void (TForm1::*handler)()) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { command(handler); });
        return action;
    };
    // offerTypeChange tells in the caption what the change does to the node shown.
    MakeIndex1 = add("MakeIndex1", nodetype::caption(nodekey::FinalSuffix), &TForm1::MakeIndex1Click);
    MakePage1 = add("MakePage1", nodetype::caption(nodekey::IndexSuffix), &TForm1::MakePage1Click);
    UndoType1 = add("UndoType1", QStringLiteral("Undo the change of type"), &TForm1::UndoType1Click);
    connect(Memo2, &TMemo::menuRequested, this,
            [this](QMenu *menu) { platform::guarded([this, menu] { offerTypeChange(menu); }); });
}

void TForm1::createKeyboardAccess()
{
    // Shortcuts rather than "&" in the captions, which the style would show
    // underlined at all times.
    auto opener = [this](const QKeySequence &keys, QMenu *menu, const char *name) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        connect(shortcut, &QShortcut::activated, this, [this, menu] {
            menuBar()->setActiveAction(menu->menuAction());
        });
    };
    opener(QKeySequence(Qt::Key_F10), Project1, "F10Shortcut");
    opener(QKeySequence(Qt::ALT | Qt::Key_P), Project1, "AltPShortcut");
    opener(QKeySequence(Qt::ALT | Qt::Key_H), Help1, "AltHShortcut");
    // End in a list with no current row (see eventFilter).
    ListBox2->installEventFilter(this);
}

void TForm1::growWithWindow()
{
    auto *anchoring = new Anchoring(this, size());
    const auto all = Anchoring::All;
    const auto bottomLeft = Anchoring::Edges(Anchoring::Left | Anchoring::Bottom);
    const auto column = Anchoring::Edges(Anchoring::Left | Anchoring::Top | Anchoring::Bottom);
    for (QWidget *w : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(Memo2),
                       static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(ListBox2)})
        anchoring->anchor(w, all);
    for (QWidget *w : {Button2, Button6, Button5, Button4, Button8, Button9, Button7})
        anchoring->anchor(w, bottomLeft);
    anchoring->anchor(Label3, bottomLeft);
    // The project list grows downwards only: its names are short.
    anchoring->anchor(GroupBox4, column);
    anchoring->anchor(ListBox1, column);
    platform::keepWindowPlace(this, QStringLiteral("fennick"));
}

} // namespace fennick
