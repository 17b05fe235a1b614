// The order the viewer's Find gives the table of searches that the exported
// site's search is held to as well (tst_helptool_browser runs the same table
// in the browser).
#include "fixture.h"
#include "rankcases.h"
#include "viewer/topicsearch.h"

#include <QTest>

class TestSearchRank : public QObject {
    Q_OBJECT
private slots:
    void findOrder_data() { rankcases::addRows(); }
    void findOrder();
};

void TestSearchRank::findOrder()
{
    QFETCH(int, at);
    const rankcases::Case &c = rankcases::cases().at(at);
    AppFixture fx;
    QVERIFY(fx.writeNodes(rankcases::files(c), fx.project));
    topicsearch::Search search(fx.project, topicsearch::wordsOf(c.words));
    search.run();
    QStringList order;
    for (const topicsearch::Topic &t : search.found())
        order << t.titles.last();
    QCOMPARE(order, c.order);
    if (!order.isEmpty())
        QCOMPARE(search.found().first().line, c.line);
}

QTEST_GUILESS_MAIN(TestSearchRank)
#include "tst_searchrank.moc"
