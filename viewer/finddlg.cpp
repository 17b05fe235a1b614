/*
 * Searches the help for the words typed and offers the topics found in a list, the words drawn in
 * bold. Each change of the words goes through restart, which empties the list and, if there are
 * words, makes a new Search; goOn reads one slice, lets showFound add the new topics and starts
 * the zero timer while more is left. Opening a topic's row keeps its key and accepts the dialog,
 * after which the owner reads chosenKey and may call showPlace to select the words in its text
 * view. m_search, m_shown and the list's rows change together.
 */
#include "viewer/finddlg.h"

#include "platform/beep.h"
#include "platform/errorreport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextCursor>

#include <algorithm>

namespace {

// How long one slice of a search may keep the window from the reader's keys.
constexpr qint64 SliceMs = 15;

// Holds a topic's key; the notes under the topics have none, which is how openItem tells them
// apart.
constexpr int KeyRole = Qt::UserRole;

// Draws text in one line of rect, the places marked in bold, cut with an
// ellipsis where it does not fit.
void drawMarked(QPainter *painter, const QRect &rect, const QString &text, const QVector<topicsearch::Place> &places)
{
    const QFont plain = painter->font();
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetrics plainMetrics(plain);
    const QFontMetrics boldMetrics(bold);
    // The baseline comes from the plain font for both fonts, so bold and plain pieces stand level.
    // In a rect 20 high, a font 14 high with an ascent of 11 puts it at 3 + 11 = 14 below the top.
    const int baseline = rect.top() + (rect.height() - plainMetrics.height()) / 2 + plainMetrics.ascent();
    const int right = rect.left() + rect.width();
    int x = rect.left();
    qsizetype at = 0;
    qsizetype next = 0; // the place not drawn yet
    // Each turn draws one piece, a place or the text up to the next one, so places must come in
    // rising order without overlap. For "a red car" with a place at 2 of length 3, at goes 0, 2,
    // 5, 9 and the pieces are "a ", "red" in bold and " car".
    while (at < text.size() && x < right) {
        const bool marked = next < places.size() && places[next].start == at;
        const qsizetype end = marked ? at + places[next].length
                                     : (next < places.size() ? places[next].start : text.size());
        if (marked)
            ++next;
        const QFontMetrics &metrics = marked ? boldMetrics : plainMetrics;
        QString piece = text.mid(at, end - at);
        int width = metrics.horizontalAdvance(piece);
        // The cut piece is given all the width left, which brings x to right and ends the loop, so
        // nothing is drawn after the ellipsis.
        if (x + width > right) {
            piece = metrics.elidedText(piece, Qt::ElideRight, right - x);
            width = right - x;
        }
        painter->setFont(marked ? bold : plain);
        painter->drawText(x, baseline, piece);
        x += width;
        at = end;
    }
    // paint draws a second line with the same painter, and drawMarked takes the font it finds
    // there as the plain one.
    painter->setFont(plain);
}

// A topic's row: its path of titles, below it the line of its page where the
// words are; the words marked in both.
class FoundDelegate : public QStyledItemDelegate {
public:
    FoundDelegate(const QStringList *words, QObject *parent) : QStyledItemDelegate(parent), m_words(words) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(size.height() + option.fontMetrics.height());
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString path = opt.text;
        // With its text taken out, the style draws the background, selection and focus, and the
        // two lines then go on top.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect inner = opt.rect.adjusted(margin, 0, -margin, 0);
        const int lineHeight = inner.height() / 2;
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        const bool selected = opt.state & QStyle::State_Selected;
        QColor ink = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(ink);
        drawMarked(painter, QRect(inner.left(), inner.top(), inner.width(), lineHeight), path,
                   topicsearch::placesIn(*m_words, path));
        const QString line = index.data(TFindDlg::LineRole).toString();
        if (!line.isEmpty()) {
            // The line is the lesser part of the row.
            if (!selected)
                ink.setAlphaF(0.7f);
            painter->setPen(ink);
            const int indent = opt.fontMetrics.averageCharWidth() * 2;
            drawMarked(painter, QRect(inner.left() + indent, inner.top() + lineHeight, inner.width() - indent,
                                      inner.height() - lineHeight),
                       line, topicsearch::placesIn(*m_words, line));
        }
        painter->restore();
    }

private:
    const QStringList *m_words;
};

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
    // The view measures one row and uses its height for the rest, which fits because
    // FoundDelegate::sizeHint adds the second line's height whether or not a topic has a line.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setItemDelegate(new FoundDelegate(&m_words, ListBox1));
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
    // An interval of 0 fires once the events waiting have been handled, so keys typed meanwhile
    // come before the next slice.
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
    // The last choice is forgotten first, so a window closed without opening a topic leaves no key
    // behind and Go::Chosen finds nothing to do.
    m_chosen.clear();
    m_chosenInText = false;
    Edit1->selectAll();
    Edit1->setFocus();
    // selectAll changes no text and so sends no textChanged; the search has to be started by hand.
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
    // The frame is what the outer rectangle has over the inner one. With a viewer of 360 x 292 in
    // a frame of 368 x 320 it is 8 x 28; a window of 300 x 230 then counts as 308 x 258 and goes
    // 30 right of and 31 below the viewer's corner. move takes the frame's corner, not the
    // content's.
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

QStringList TFindDlg::words() const
{
    return topicsearch::wordsOf(Edit1->text());
}

bool TFindDlg::showPlace(QPlainTextEdit *text, Go go) const
{
    if (!text->isVisible() || (go == Go::Chosen && !m_chosenInText))
        return false;
    const QStringList words = this->words();
    if (words.isEmpty()) {
        if (go != Go::Chosen)
            platform::beep();
        return false;
    }
    const QString all = text->toPlainText();
    QTextCursor cursor = text->textCursor();
    // The start of a selection stands for the place the reader is at, so the search goes on from
    // that place and not from its end. With a bare cursor at 0, Next searches from -1 and can
    // still find a word that starts the text.
    const qsizetype from = cursor.hasSelection() ? cursor.selectionStart() : cursor.position();
    topicsearch::Place place;
    switch (go) {
    case Go::Chosen:
        place = topicsearch::firstPlace(words, all);
        break;
    case Go::Next:
        // A place where the cursor stands counts as the next one.
        place = topicsearch::nextPlace(words, all, cursor.hasSelection() ? from : from - 1);
        break;
    case Go::Previous:
        place = topicsearch::previousPlace(words, all, from);
        break;
    }
    if (!place.found()) {
        if (go != Go::Chosen)
            platform::beep();
        return false;
    }
    cursor.setPosition(int(place.start));
    cursor.setPosition(int(place.start + place.length), QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    text->ensureCursorVisible();
    return true;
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
    // m_shown returns to 0 together with the emptied list; otherwise showFound would take the
    // first topics of the new search for rows already there.
    m_shown = 0;
    ListBox1->clear();
    m_words = words();
    if (m_words.isEmpty())
        return;
    m_search = std::make_unique<topicsearch::Search>(m_helpDir, m_words);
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
    if (found.size() > m_shown) {
        // While the reader stays on the first row, the best topic is chosen;
        // a row chosen further down stays chosen as others come before it.
        const bool atTop = ListBox1->currentRow() <= 0;
        // Each new topic goes to its place in the list, the rows before it
        // being in theirs already.
        for (int i = 0; i < found.size(); ++i) {
            // found is in list order, while order counts the topics as they came. With m_shown at
            // 2 and the orders 2, 0, 3, 1 in found, rows 0 and 2 are inserted and the old rows end
            // up at 1 and 3.
            const topicsearch::Topic &topic = found[i];
            if (topic.order < m_shown)
                continue;
            auto *item = new QListWidgetItem(pathText(topic, m_rootName));
            item->setData(KeyRole, topic.key);
            item->setData(LineRole, topic.line);
            item->setToolTip(topic.line.isEmpty() ? item->text() : item->text() + QLatin1Char('\n') + topic.line);
            ListBox1->insertItem(i, item);
        }
        m_shown = int(found.size());
        if (atTop)
            ListBox1->setCurrentRow(0);
    }
    // A search gets past this point once: goOn starts no slice after the last one, and openCurrent
    // calls showFound only for an unfinished search. So no note appears twice, and no topic is
    // inserted after a note.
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
    // Both are set before accept, because the accepted signal reaches the owner inside that call
    // and the owner reads them there.
    m_chosen = key;
    m_chosenInText = !item->data(LineRole).toString().isEmpty();
    m_slice.stop();
    accept();
}
