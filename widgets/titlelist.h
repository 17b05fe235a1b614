#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStringList>

// The titles of one index, read-only, one row each. A list of strings costs a
// few bytes per title where an item object per title would cost hundreds, so
// an index of 100,000 titles shows about as fast as it is read.
class TTitleModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setTitles(QStringList titles);
    const QStringList &titles() const { return m_titles; }
    // One row in or out, keeping the selection and the rows around it.
    void insertTitle(int row, const QString &title) { insertTitles(row, {title}); }
    void insertTitles(int row, const QStringList &titles);
    void removeTitle(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_titles;
};

// A list box of titles in rows 13 pixels high, one selectable at a time,
// never edited. A left double-click anywhere in it, on a title or not, is
// reported as dblClick; the keyboard opens nothing.
class TTitleList : public QListView {
    Q_OBJECT
public:
    explicit TTitleList(QWidget *parent = nullptr);

    // Replaces the titles; nothing is selected or current afterwards.
    void setTitles(QStringList titles);
    void clear() { setTitles({}); }
    int count() const { return m_model->rowCount(); }
    QString title(int row) const { return m_model->titles().value(row); }
    const QStringList &titles() const { return m_model->titles(); }
    TTitleModel *titleModel() const { return m_model; }
    // The selected row, -1 when nothing is selected.
    int selectedRow() const;
    int currentRow() const { return currentIndex().row(); }
    // Makes row current and selects it, as a click on it does.
    void setCurrentRow(int row) { setCurrentIndex(m_model->index(row, 0)); }
    // Makes row current (-1: none) with the given change of the selection.
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command);

signals:
    void dblClick();
    // The selection changed, by the user or by the program.
    void itemSelectionChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    TTitleModel *m_model;
};
