#include "quorvel1.h"

#include "Qmdlg.h"
#include "appenv.h"
#include "errorreport.h"
#include "finddlg.h"
#include "nativename.h"
#include "nodefile.h"
#include "nodekey.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <utility>
#include <cstring>

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// Reads a node file whole through the store, telling the reader of a file
// beyond the limit in the viewer's own words.
QByteArray readNode(const QString &path, qint64 limit)
{
    try {
        return nodefile::readBytes(path, limit);
    } catch (const NodeTooLarge &e) {
        throw StoreError(QStringLiteral("The file %1 holds %2 bytes; the viewer shows topics of up to %3 bytes.")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(e.size)
                             .arg(e.limit)
                             .toStdString());
    }
}

// Number of lines and the longest line, by the rules the store splits by: CR
// LF, lone CR or lone LF end a line, a break at the very end adds none, a NUL
// ends the text. Counted on the bytes, before anything is built from them.
struct LineCount {
    qsizetype lines = 0;
    qsizetype longest = 0;
};

LineCount countLines(const QByteArray &bytes)
{
    LineCount count;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    if (const void *nul = std::memchr(p, '\0', bytes.size()))
        end = static_cast<const char *>(nul);
    const char *start = p;
    for (; p < end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        ++count.lines;
        count.longest = std::max(count.longest, qsizetype(p - start));
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        start = p + 1;
    }
    if (start < end) {
        ++count.lines;
        count.longest = std::max(count.longest, qsizetype(end - start));
    }
    return count;
}

// An index whose titles the list can show in a moment.
QStringList readIndex(const QString &path)
{
    const QByteArray bytes = readNode(path, TForm1::MaxIndexBytes);
    const LineCount count = countLines(bytes);
    const QString shown = QDir::toNativeSeparators(path);
    if (count.lines > TForm1::MaxTitles)
        throw StoreError(QStringLiteral("The file %1 holds %2 titles; the viewer shows lists of up to %3 titles.")
                             .arg(shown)
                             .arg(count.lines)
                             .arg(TForm1::MaxTitles)
                             .toStdString());
    if (count.longest > TForm1::MaxTitleChars)
        throw StoreError(
            QStringLiteral("The file %1 holds a title of %2 characters; the viewer shows titles of up to %3.")
                .arg(shown)
                .arg(count.longest)
                .arg(TForm1::MaxTitleChars)
                .toStdString());
    return nodefile::splitItems(bytes);
}

// A page that the text view can show in a moment.
QString readPage(const QString &path)
{
    const QByteArray bytes = readNode(path, TForm1::MaxNodeBytes);
    const LineCount count = countLines(bytes);
    const QString shown = QDir::toNativeSeparators(path);
    if (count.lines > TForm1::MaxPageLines)
        throw StoreError(QStringLiteral("The file %1 holds %2 lines; the viewer shows topics of up to %3 lines.")
                             .arg(shown)
                             .arg(count.lines)
                             .arg(TForm1::MaxPageLines)
                             .toStdString());
    if (count.longest > TForm1::MaxLineChars)
        throw StoreError(
            QStringLiteral("The file %1 holds a line of %2 characters; the viewer shows lines of up to %3.")
                .arg(shown)
                .arg(count.longest)
                .arg(TForm1::MaxLineChars)
                .toStdString());
    return nodefile::toEditorText(bytes);
}

} // namespace

TForm1::TForm1(const QString &exeDir, const QStringList &params, QWidget *parent)
    : QWidget(parent), m_exeDir(exeDir), m_params(params)
{
    createControls();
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

QString TForm1::captionFrom(const QStringList &params)
{
    QString joined;
    for (const QString &p : params)
        joined += QLatin1Char(' ') + p;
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
    if (m_params.size() > 2 && m_params[0] == QLatin1String("#Testing"))
        HelpDir += m_params[2];
    platform::guarded([this] { Init1Click(); });
}

void TForm1::Init1Click()
{
    CurrentKey = nodekey::RootKey;
    if (nodefile::isPresent(nodePath(CurrentKey, nodekey::IndexSuffix))) {
        N2up1Click();
        loadList(nodePath(CurrentKey, nodekey::IndexSuffix));
    } else if (nodefile::isPresent(nodePath(CurrentKey, nodekey::FinalSuffix))) {
        N1up1Click();
        loadText(nodePath(CurrentKey, nodekey::FinalSuffix));
    } else {
        QMDlg1->Msg = QStringLiteral("HELP NOT FOUND");
        QMDlg1->Execute();
        platform::requestEnd();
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
    const int n = selected + 1; // child 0 when nothing is selected
    const QString title = selected < 0 ? QString() : ListBox2->title(selected);
    const QString child = nodekey::childKey(CurrentKey, n);

    if (nodefile::isPresent(nodePath(child, nodekey::IndexSuffix))) {
        // Read before moving down, so that a child that cannot be read leaves
        // the reader where they were.
        QStringList titles;
        try {
            titles = readIndex(nodePath(child, nodekey::IndexSuffix));
        } catch (const StoreError &e) {
            GroupBox1->setTitle(title);
            showUnreadable(QString::fromLocal8Bit(e.what()));
            return;
        }
        CurrentKey = child;
        ListBox2->setTitles(std::move(titles));
    } else if (nodefile::isPresent(nodePath(child, nodekey::FinalSuffix))) {
        N1up1Click();
        loadText(nodePath(child, nodekey::FinalSuffix));
        GroupBox1->setTitle(title);
    } else {
        N1up1Click();
    }
}

void TForm1::Button1Click()
{
    if (CurrentKey.size() <= nodekey::MinKeyLength) {
        platform::requestEnd();
        return;
    }
    CurrentKey = nodekey::parentKey(CurrentKey);
    loadList(nodePath(CurrentKey, nodekey::IndexSuffix));
}

void TForm1::Button2Click()
{
    if (!nodefile::isPresent(nodePath(nodekey::RootKey, nodekey::IndexSuffix))) {
        platform::requestEnd();
        return;
    }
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
        m_find = new TFindDlg(HelpDir, MaxNodeBytes, MaxIndexBytes, windowTitle(), this);
        connect(m_find, &QDialog::accepted, this, [this] {
            platform::guarded([this] { OpenKey(m_find->chosenKey()); });
        });
    }
    m_find->start();
}

void TForm1::OpenKey(const QString &key)
{
    if (key.size() <= nodekey::MinKeyLength) {
        Init1Click();
        return;
    }
    const QString parent = nodekey::parentKey(key);
    const int row = key.mid(parent.size() + 1).toInt() - 1;
    CurrentKey = parent;
    N2up1Click();
    // A help changed since it was searched may no longer hold the title.
    if (!loadList(nodePath(CurrentKey, nodekey::IndexSuffix)) || row < 0 || row >= ListBox2->count())
        return;
    ListBox2->setCurrentRow(row);
    ListBox2DblClick();
}

QString TForm1::nodePath(const QString &key, const QString &suffix) const
{
    return HelpDir + key + suffix;
}

// An index that cannot be read leaves an empty list behind and says why in
// the text view; Back from there goes on as usual.
bool TForm1::loadList(const QString &path)
{
    try {
        ListBox2->setTitles(readIndex(path));
        return true;
    } catch (const StoreError &e) {
        ListBox2->clear();
        showUnreadable(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool TForm1::loadText(const QString &path)
{
    try {
        Memo1->setPlainText(readPage(path));
        return true;
    } catch (const StoreError &e) {
        showUnreadable(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TForm1::showUnreadable(const QString &reason)
{
    N1up1Click();
    Memo1->setPlainText(QStringLiteral("This topic cannot be shown.\n\n") + reason);
}
