// The author's way to an index in fennick, in a real window: a double-click on
// its title in the parent's list, then Next, until the new list is painted.
// Beside its floor, measured in the same run and interleaved with it: the same
// file read and given to a bare QPlainTextEdit until it paints, then its titles
// given to a bare list view until it paints. Indexes of 1,000, 100,000 and
// 400,000 titles. Run under an X server.

#include "benchcommon.h"
#include "authoring/fennick1.h"
#include "common/nodefile.h"
#include "realwindow.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using fennick::TForm1;

namespace {

constexpr int Reps = 7;

bool fail(const char *why)
{
    std::fprintf(stderr, "bench_author_index: %s\n", why);
    return false;
}

// The bare widgets: the text read from the file and shown, then its titles.
double floorMs(const QString &path, QPlainTextEdit &edit, QListView &list, QStringListModel &model)
{
    edit.clear();
    model.setStringList({});
    QApplication::processEvents();
    const double text = bench::untilPainted(edit.viewport(), [&] {
        edit.setPlainText(nodefile::toEditorText(nodefile::readBytes(path, TForm1::MaxNodeBytes)));
    });
    const double titles = bench::untilPainted(list.viewport(), [&] {
        model.setStringList(nodefile::splitItems(nodefile::readBytes(path, TForm1::MaxNodeBytes)));
    });
    return text + titles;
}

// From the parent's list (title 1 shown): double-click it, then Next.
bool authorMs(TForm1 &form, int titles, double *ms)
{
    if (!form.GroupBox2->isVisible() || form.ListBox2->count() < 1)
        return fail("the parent's list is not shown");
    const QPoint at = form.ListBox2->visualRect(form.ListBox2->model()->index(0, 0)).center();
    bool painted = false;
    *ms = bench::untilPainted(
        form.Memo2->viewport(), [&] { QTest::mouseDClick(form.ListBox2->viewport(), Qt::LeftButton, {}, at); },
        &painted);
    if (!painted || !form.GroupBox1->isVisible())
        return fail("the double-click did not show the editor");
    *ms += bench::untilPainted(
        form.ListBox2->viewport(), [&] { QTest::mouseClick(form.Button2, Qt::LeftButton); }, &painted);
    if (!painted || !form.GroupBox2->isVisible() || form.ListBox2->count() != titles)
        return fail("Next did not show the titles");
    // Back to the parent's list, untimed.
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QApplication::processEvents();
    return form.ListBox2->count() == 1 || fail("Back did not return to the parent's list");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    for (const int titles : {1000, 100000, 400000}) {
        QTemporaryDir dir;
        const QString appDir = dir.path() + QLatin1Char('/');
        const QString index = appDir + QStringLiteral("demo/hlp#0#1i");
        // The viewer only has to be present for the start-up check.
        if (!dir.isValid() || !bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray())
            || !QDir().mkpath(appDir + QStringLiteral("demo"))
            || !bench::writeFile(appDir + QStringLiteral("demo/hlp#0i"), "All topics\r\n")
            || !bench::writeFile(index, bench::shortTitles(titles)))
            return 1;

        TForm1 form(appDir);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        // From the root's text, Next shows the root's list with its one title.
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QApplication::processEvents();

        // The same size and font as the form's; the list with uniform item
        // sizes, the cheapest a long list can be laid out in.
        QPlainTextEdit edit;
        edit.resize(form.Memo2->size());
        edit.setFont(form.Memo2->font());
        QListView list;
        QStringListModel model;
        bench::bareListLike(list, model, form.ListBox2, QPoint(form.width() + 20, 0));
        edit.move(form.width() + 20, list.height() + 40);
        edit.show();
        list.show();
        if (!QTest::qWaitForWindowExposed(&edit) || !QTest::qWaitForWindowExposed(&list))
            return 1;

        std::vector<double> measured, floors;
        for (int i = 0; i < Reps; ++i) {
            double ms = 0;
            form.activateWindow();
            if (!authorMs(form, titles, &ms))
                return 1;
            measured.push_back(ms);
            floors.push_back(floorMs(index, edit, list, model));
            if (model.rowCount() != titles)
                return fail("the bare list does not hold the titles"), 1;
        }
        const double m = bench::median(measured), f = bench::median(floors);
        bench::row("1 double-click + Next to the list's paint, " + QLocale(QLocale::English).toString(titles)
                       + " titles: fennick (floor: bare QPlainTextEdit + bare list view)",
                   bench::ms(m), bench::ms(f), m / f, 1.5);
    }
    return 0;
}
