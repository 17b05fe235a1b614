// Opening an index of 100,000 titles in the authoring program's item list
// (Showindex1Click), beside reading and splitting the file in one process.

#include "authoring/fennick1.h"
#include "openlist.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QTemporaryDir>

#include <cstdio>

using fennick::TForm1;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    // The viewer only has to be present for the start-up check.
    if (!dir.isValid() || !bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray())
        || !QDir().mkpath(appDir + QStringLiteral("demo")) || !bench::makeBigIndex(appDir + QStringLiteral("demo/")))
        return 1;

    TForm1 form(appDir);
    form.show();
    bench::settle(form.ListBox2);

    QStringList kept;
    const std::vector<double> t = bench::interleavedMs(
        bench::ListReps,
        {[&] {
             form.Showindex1Click();
             bench::settle(form.ListBox2);
         },
         bench::readFloor(appDir + QStringLiteral("demo/hlp#0#1i"), &kept)},
        {[&] {
             // From the editor view on another node, as after Next.
             form.CurrentKey = QStringLiteral("hlp#0#1");
             form.Goedit1Click();
             QApplication::processEvents();
         },
         [&] { kept.clear(); }});
    const double open = t[0], floor = t[1];
    if (kept.size() != bench::ListTitles || form.ListBox2->count() != bench::ListTitles || !form.GroupBox2->isVisible()) {
        std::fprintf(stderr, "bench_open_fennick: the list does not hold the titles\n");
        return 1;
    }
    bench::row(QStringLiteral("1 open 100,000 titles: fennick item list"), bench::ms(open), bench::ms(floor),
               open / floor, 5.0);
    return 0;
}
