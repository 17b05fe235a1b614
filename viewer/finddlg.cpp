#include "viewer/finddlg.h"

#include "platform/errorreport.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// How long one slice of a search may keep the window from the reader's keys.
constexpr qint64 SliceMs = 15;

constexpr int KeyRole = Qt::UserRole;

} // namespace

TFindDlg::TFindDlg(const QString &helpDir, const QString &rootName, QWidget *parent)
    : QDialog(parent), m_helpDir(helpDir), m_rootName(rootName)
{
    setObjectName(QStringLiteral("FindDlg"));
    setWindowTitle(QStringLiteral("Find"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(300, 230);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Button1 = new QPushButton(QStringLiteral("Open"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Close"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    layout->addWidget(ListBox1);
    layout->addLayout(buttons);

    // The arrow and page keys move through the topics while the words keep
    // the keyboard.
    Edit1->installEventFilter(this);

    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, [this] { platform::guarded([this] { goOn(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { platform::guarded([this] { restart(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { platform::guarded([this] { openCurrent(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { platform::guarded([this, item] { openItem(item); }); });
    // A closed window reads nothing more.
    connect(this, &QDialog::finished, &m_slice, &QTimer::stop);
}

TFindDlg::~TFindDlg() = default;

void TFindDlg::start()
{
    m_chosen.clear();
    Edit1->selectAll();
    Edit1->setFocus();
    restart();
    centreOnParent();
    open();
}

// Qt's own placement guesses a frame size when no window manager draws one;
// here the window's frame is taken to be like the viewer's, which holds on
// screen and without a window manager alike.
void TFindDlg::centreOnParent()
{
    const QWidget *viewer = parentWidget() ? parentWidget()->window() : nullptr;
    if (!viewer)
        return;
    resize(size().expandedTo(minimumSizeHint()));
    const QRect outer = viewer->frameGeometry();
    const QSize frame = outer.size() - viewer->geometry().size();
    const QSize mine = size() + frame;
    move(outer.x() + (outer.width() - mine.width()) / 2, outer.y() + (outer.height() - mine.height()) / 2);
}

bool TFindDlg::searching() const
{
    return m_search && !m_search->finished();
}

QString TFindDlg::pathText(const topicsearch::Topic &topic, const QString &rootName)
{
    return topic.titles.isEmpty() ? rootName : topic.titles.join(PathSeparator);
}

QString TFindDlg::unreadableText(int count)
{
    return count == 1 ? QStringLiteral("1 topic could not be searched")
                      : QStringLiteral("%1 topics could not be searched").arg(count);
}

bool TFindDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QCoreApplication::sendEvent(ListBox1, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFindDlg::restart()
{
    m_slice.stop();
    m_search.reset();
    m_shown = 0;
    ListBox1->clear();
    const QStringList words = topicsearch::wordsOf(Edit1->text());
    if (words.isEmpty())
        return;
    m_search = std::make_unique<topicsearch::Search>(m_helpDir, words);
    // The first slice at once: a small help is searched before the next key.
    goOn();
}

void TFindDlg::goOn()
{
    if (!m_search)
        return;
    const bool done = m_search->step(SliceMs);
    showFound();
    if (!done)
        m_slice.start();
}

void TFindDlg::showFound()
{
    const QVector<topicsearch::Topic> &found = m_search->found();
    const bool wasEmpty = m_shown == 0;
    for (; m_shown < found.size(); ++m_shown) {
        auto *item = new QListWidgetItem(pathText(found[m_shown], m_rootName));
        item->setData(KeyRole, found[m_shown].key);
        ListBox1->addItem(item);
    }
    if (wasEmpty && m_shown > 0)
        ListBox1->setCurrentRow(0);
    if (!m_search->finished())
        return;
    // Notes, not topics: they cannot be chosen.
    auto note = [this](const QString &text) {
        auto *item = new QListWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        ListBox1->addItem(item);
    };
    if (found.isEmpty())
        note(NothingFound);
    if (m_search->unreadable() > 0)
        note(unreadableText(m_search->unreadable()));
}

void TFindDlg::openCurrent()
{
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item && searching()) {
        // Return typed before the first topic came: the reader wants it.
        m_slice.stop();
        m_search->run();
        showFound();
        item = ListBox1->currentItem();
    }
    openItem(item);
}

void TFindDlg::openItem(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString key = item->data(KeyRole).toString();
    if (key.isEmpty())
        return;
    m_chosen = key;
    m_slice.stop();
    accept();
}
