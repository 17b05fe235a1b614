// Opening an index of 100,000 titles in the viewer (a double-click on its
// title), beside reading and splitting the file in one process.

#include "openlist.h"
#include "quorvel1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString helpDir = dir.path() + QLatin1Char('/');
    if (!dir.isValid() || !bench::makeBigIndex(helpDir))
        return 1;

    const double floor = bench::readFloorMs(helpDir + QStringLiteral("hlp#0#1i"));
    TForm1 form(helpDir, {});
    form.show();
    bench::settle(form.ListBox2);

    const double open = bench::medianMs(
        bench::ListReps,
        [&] {
            form.ListBox2DblClick();
            bench::settle(form.ListBox2);
        },
        [&] {
            // Back at the root's one title, selected.
            if (form.CurrentKey != QLatin1String("hlp#0"))
                form.Button1Click();
            form.ListBox2->setCurrentRow(0);
            QApplication::processEvents();
        });
    if (floor < 0 || form.ListBox2->count() != bench::ListTitles || form.CurrentKey != QLatin1String("hlp#0#1")) {
        std::fprintf(stderr, "bench_open_quorvel: the list does not hold the titles (%s)\n",
                     qPrintable(form.Memo1->toPlainText().left(300)));
        return 1;
    }
    bench::row(QStringLiteral("1 open 100,000 titles: quorvel2 list"), bench::ms(open), bench::ms(floor),
               open / floor, 5.0);
    return 0;
}
