// The reader's double-click on a title in quorvel2, in a real window, until
// the list of the index under it is painted; beside reading and splitting the
// same file, measured in the same run and interleaved with it. Indexes of
// 1,000, 100,000 and 400,000 titles. Run under an X server.

#include "benchcommon.h"
#include "nodefile.h"
#include "quorvel1.h"
#include "realwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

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

        std::vector<double> measured, floors;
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

            // Back to the root's list, untimed.
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QApplication::processEvents();
        }
        const double m = bench::median(measured), f = bench::median(floors);
        bench::row("1 double-click to the list's paint, " + QLocale(QLocale::English).toString(titles)
                       + " titles: quorvel2 (floor: read+split of the file)",
                   bench::ms(m), bench::ms(f), m / f, 2.0);
    }
    return 0;
}
