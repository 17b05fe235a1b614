// The list box of titles both programs show an index in: rows in and out one
// place at a time keep the other rows and the selection where the user sees them.

#include "widgets/titlelist.h"

#include <QSignalSpy>
#include <QTest>

class TestTitleList : public QObject {
    Q_OBJECT
private slots:
    void insertAndRemove_data();
    void insertAndRemove();
    void selectionReported();
    void oneRowHeight();
};

void TestTitleList::insertAndRemove_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("change"); // "+row:a,b" inserts, "-row" removes
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("selectedAfter");

    const QStringList abcd{"A", "B", "C", "D"};
    QTest::newRow("one in before the selection") << 2 << "+1:new" << QStringList{"A", "new", "B", "C", "D"} << 3;
    QTest::newRow("one in after the selection") << 1 << "+3:new" << QStringList{"A", "B", "C", "new", "D"} << 1;
    QTest::newRow("one in at the end") << 0 << "+4:new" << QStringList{"A", "B", "C", "D", "new"} << 0;
    QTest::newRow("several in the middle")
        << 3 << "+2:x,y,z" << QStringList{"A", "B", "x", "y", "z", "C", "D"} << 6;
    QTest::newRow("out before the selection") << 2 << "-0" << QStringList{"B", "C", "D"} << 1;
    // As in any item view, the selection passes to the title that takes its place.
    QTest::newRow("the selected one out") << 2 << "-2" << QStringList{"A", "B", "D"} << 2;
    QTest::newRow("the last one out, selected") << 3 << "-3" << QStringList{"A", "B", "C"} << 2;
    QTest::newRow("out of range: nothing") << 1 << "-4" << abcd << 1;
}

void TestTitleList::insertAndRemove()
{
    QFETCH(int, selected);
    QFETCH(QString, change);
    QFETCH(QStringList, titles);
    QFETCH(int, selectedAfter);

    TTitleList list;
    list.setTitles({"A", "B", "C", "D"});
    list.setCurrentRow(selected);
    QCOMPARE(list.selectedRow(), selected);

    const int row = change.mid(1, change.indexOf(QLatin1Char(':')) - 1).toInt();
    if (change.startsWith(QLatin1Char('+')))
        list.titleModel()->insertTitles(row, change.section(QLatin1Char(':'), 1).split(QLatin1Char(',')));
    else
        list.titleModel()->removeTitle(change.mid(1).toInt());

    // What the view shows, row by row.
    QStringList shown;
    for (int i = 0; i < list.model()->rowCount(); ++i)
        shown << list.model()->index(i, 0).data().toString();
    QCOMPARE(shown, titles);
    QCOMPARE(list.titles(), titles);
    QCOMPARE(list.selectedRow(), selectedAfter);
}

void TestTitleList::selectionReported()
{
    TTitleList list;
    list.resize(200, 100);
    list.setTitles({"A", "B"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changed(&list, &TTitleList::itemSelectionChanged);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
    QCOMPARE(list.selectedRow(), 1);
    QCOMPARE(changed.size(), 1);
    // A click beside the titles or on the selected one keeps the selection.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 3));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
    QCOMPARE(list.selectedRow(), 1);
    QCOMPARE(changed.size(), 1);
    // New titles: nothing selected or current.
    list.setTitles({"C"});
    QCOMPARE(list.selectedRow(), -1);
    QCOMPARE(list.currentRow(), -1);
    QCOMPARE(list.count(), 1);
}

void TestTitleList::oneRowHeight()
{
    TTitleList list;
    QFont big = list.font();
    big.setPointSize(30);
    list.setFont(big);
    list.setTitles({"A tall title"});
    QCOMPARE(list.sizeHintForRow(0), 13);
    QVERIFY(list.uniformItemSizes());
    QCOMPARE(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list.model()->flags(list.model()->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

QTEST_MAIN(TestTitleList)
#include "tst_titlelist.moc"
