#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStringList>

#include <functional>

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

    // What a row shows beyond its title (a colour, a tooltip), asked only for
    // the rows on the screen; none by default.
    using RoleData = std::function<QVariant(int row, int role)>;
    void setRoleData(RoleData roleData) { m_roleData = std::move(roleData); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_titles;
    RoleData m_roleData;
};

// A list box of titles in rows 13 pixels high, one selectable at a time,
// never edited. A left double-click anywhere in it, on a title or not, is
// reported as dblClick, and so are Return and Enter while a title is
// selected. Only the left button selects: a right or middle click leaves the
// selection as it is (the context menu opens on what is selected).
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
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    TTitleModel *m_model;
};
