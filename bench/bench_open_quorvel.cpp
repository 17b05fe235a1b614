// Opening an index of 100,000 titles in the viewer (a double-click on its
// title), beside reading and splitting the file in one process.

#include "openlist.h"
#include "viewer/quorvel1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

using quorvel::TForm1;

int main(int argc, char *argv[])
{
    // Must come before QApplication, whose constructor picks the platform; a value already set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The slash at the end matters, since file names are appended to this string as it is.
    const QString helpDir = dir.path() + QLatin1Char('/');
    if (!dir.isValid() || !bench::makeBigIndex(helpDir))
        return 1;

    TForm1 form(helpDir, {});
    form.show();
    bench::settle(form.ListBox2);

    // Filled by the floor's run and checked after the last one, so it is emptied in the
    // preparation step, not after a run.
    QStringList kept;
    const std::vector<double> t = bench::interleavedMs(
        bench::ListReps,
        {[&] {
             form.ListBox2DblClick();
             bench::settle(form.ListBox2);
         },
         bench::readFloor(helpDir + QStringLiteral("hlp#0#1i"), &kept)},
        {[&] {
             // Back at the root's one title, selected.
             if (form.CurrentKey != QLatin1String("hlp#0"))
                 form.Button1Click();
             // The timed step calls the handler directly, with no mouse event to select a title,
             // so the row is set here.
             form.ListBox2->setCurrentRow(0);
             QApplication::processEvents();
         },
         [&] { kept.clear(); }});
    const double open = t[0], floor = t[1];
    // A run that failed to open the index would look fast, so no figure is printed unless both
    // sides hold all titles.
    if (kept.size() != bench::ListTitles || form.ListBox2->count() != bench::ListTitles || form.CurrentKey != QLatin1String("hlp#0#1")) {
        std::fprintf(stderr, "bench_open_quorvel: the list does not hold the titles (%s)\n",
                     qPrintable(form.Memo1->toPlainText().left(300)));
        return 1;
    }
    // With 200 ms against 50 ms the ratio is 4, within the 5.0 allowed.
    bench::row(QStringLiteral("1 open 100,000 titles: quorvel2 list"), bench::ms(open), bench::ms(floor),
               open / floor, 5.0);
    return 0;
}
