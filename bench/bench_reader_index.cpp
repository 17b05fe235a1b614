// The reader's double-click on a title in quorvel2, in a real window, until
// the list of the index under it is painted; beside two floors measured in the
// same run and interleaved with it: reading and splitting the same file, and
// the same read and split given to a bare list view with uniform rows until it
// paints. Indexes of 1,000, 100,000 and 400,000 titles. Run under an X server.

#include "benchcommon.h"
#include "common/nodefile.h"
#include "viewer/quorvel1.h"
#include "realwindow.h"

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using quorvel::TForm1;

namespace {

constexpr int Reps = 7;

int fail(const char *why)
{
    std::fprintf(stderr, "bench_reader_index: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    for (const int titles : {1000, 100000, 400000}) {
        QTemporaryDir dir;
        const QString helpDir = dir.path() + QLatin1Char('/');
        const QString index = helpDir + QStringLiteral("hlp#0#1i");
        if (!dir.isValid() || !bench::writeFile(helpDir + QStringLiteral("hlp#0i"), "All topics\r\n")
            || !bench::writeFile(index, bench::shortTitles(titles)))
            return 1;

        TForm1 form(helpDir, {});
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        QApplication::processEvents();

        // The bare list: the same size and font as the form's, beside it.
        QListView list;
        QStringListModel model;
        bench::bareListLike(list, model, form.ListBox2, QPoint(form.width() + 20, 0));
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            return 1;

        std::vector<double> measured, floors, paintFloors;
        QStringList kept;
        for (int i = 0; i < Reps; ++i) {
            if (form.ListBox2->count() != 1)
                return fail("the root's list is not shown");
            const QPoint at = form.ListBox2->visualRect(form.ListBox2->model()->index(0, 0)).center();
            bool painted = false;
            measured.push_back(bench::untilPainted(
                form.ListBox2->viewport(),
                [&] { QTest::mouseDClick(form.ListBox2->viewport(), Qt::LeftButton, {}, at); }, &painted));
            if (!painted || form.ListBox2->count() != titles)
                return fail(qPrintable(form.Memo1->toPlainText().left(300)));

            // The titles of the last run are freed outside the timing.
            kept.clear();
            QElapsedTimer t;
            t.start();
            kept = nodefile::splitItems(nodefile::readBytes(index, TForm1::MaxIndexBytes));
            floors.push_back(t.nsecsElapsed() / 1e6);
            if (kept.size() != titles)
                return fail("read+split does not give the titles");

            // The same work given to the bare list, to its paint; its old
            // titles are freed outside the timing.
            kept.clear();
            model.setStringList({});
            QApplication::processEvents();
            paintFloors.push_back(bench::untilPainted(list.viewport(), [&] {
                model.setStringList(nodefile::splitItems(nodefile::readBytes(index, TForm1::MaxIndexBytes)));
            }, &painted));
            if (!painted || model.rowCount() != titles)
                return fail("the bare list does not show the titles");

            // Back to the root's list, untimed.
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QApplication::processEvents();
        }
        const double m = bench::median(measured), f = bench::median(floors), p = bench::median(paintFloors);
        const QString size = QLocale(QLocale::English).toString(titles);
        bench::row("1 double-click to the list's paint, " + size
                       + " titles: quorvel2 (floor: read+split given to a bare list view, to its paint)",
                   bench::ms(m), bench::ms(p), m / p, 1.5);
        // The issue's own target, read+split alone, is set for 100,000 titles.
        if (titles == 100000)
            bench::row("1 double-click to the list's paint, " + size + " titles: quorvel2 (floor: read+split of the file)",
                       bench::ms(m), bench::ms(f), m / f, 2.0);
    }
    return 0;
}
