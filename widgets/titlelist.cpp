#include "widgets/titlelist.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

#include <utility>

namespace {

// Rows are 13 pixels high whatever the font says.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

// Only the left button selects and opens: another button's press, release or
// double-click is taken here and goes no further.
bool takenUnlessLeft(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        return false;
    event->accept();
    return true;
}

} // namespace

void TTitleModel::setTitles(QStringList titles)
{
    beginResetModel();
    m_titles = std::move(titles);
    endResetModel();
}

void TTitleModel::insertTitles(int row, const QStringList &titles)
{
    if (titles.isEmpty())
        return;
    row = std::clamp(row, 0, int(m_titles.size()));
    beginInsertRows(QModelIndex(), row, row + int(titles.size()) - 1);
    if (m_titles.isEmpty())
        m_titles = titles; // shared, not copied
    else if (titles.size() == 1)
        m_titles.insert(row, titles.first());
    else
        m_titles = m_titles.first(row) + titles + m_titles.sliced(row);
    endInsertRows();
}

void TTitleModel::removeTitle(int row)
{
    if (row < 0 || row >= m_titles.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_titles.removeAt(row);
    endRemoveRows();
}

int TTitleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant TTitleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.at(index.row());
    if (m_roleData && (role == Qt::ForegroundRole || role == Qt::ToolTipRole))
        return m_roleData(index.row(), role);
    return {};
}

Qt::ItemFlags TTitleModel::flags(const QModelIndex &index) const
{
    // Selectable and enabled only: never edited, dragged or dropped on.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

TTitleList::TTitleList(QWidget *parent) : QListView(parent), m_model(new TTitleModel(this))
{
    setModel(m_model);
    setItemDelegate(new FixedRowDelegate(13, this));
    // Every row the same height: the view lays out a long list without asking each title.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TTitleList::setTitles(QStringList titles)
{
    m_model->setTitles(std::move(titles));
}

int TTitleList::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TTitleList::setCurrentRow(int row, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(m_model->index(row, 0), command);
}

QItemSelectionModel::SelectionFlags TTitleList::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // As in a plain list box, a click on an empty spot or on the selected item
    // never leaves the list without a selection.
    if (!index.isValid() || selectionModel()->isSelected(index))
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void TTitleList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    emit itemSelectionChanged();
}

void TTitleList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (takenUnlessLeft(event))
        return;
    QListView::mouseDoubleClickEvent(event);
    emit dblClick();
}

// The view's own handling would select the row under a right or middle
// click, and the author's caption and buttons follow the selection. Only the
// left button selects; the context menu comes with an event of its own.
void TTitleList::mousePressEvent(QMouseEvent *event)
{
    if (takenUnlessLeft(event))
        return;
    QListView::mousePressEvent(event);
}

void TTitleList::mouseReleaseEvent(QMouseEvent *event)
{
    if (takenUnlessLeft(event))
        return;
    QListView::mouseReleaseEvent(event);
}

void TTitleList::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void TTitleList::keyPressEvent(QKeyEvent *event)
{
    const bool open = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                      !(event->modifiers() & ~Qt::KeypadModifier);
    if (open && selectedRow() >= 0) {
        event->accept();
        emit dblClick();
        return;
    }
    QListView::keyPressEvent(event);
}
