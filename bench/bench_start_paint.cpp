// fennick's start with 20,000 project folders, in a real window: from making
// the form (which lists the projects) to the first paint of its editor; beside
// a window with one label made and shown until it paints, measured in the
// same run and interleaved with it. In one process, after one untimed start of
// each, so that what every Qt program loads once is left out of both. Run
// under an X server.

#include "benchcommon.h"
#include "fennick1.h"
#include "realwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int Reps = 7;
constexpr int Projects = 20000;

// Milliseconds from making the window to the first paint of the widget paintOf picks.
template <typename W, typename Make>
double startMs(Make make, QWidget *(*paintOf)(W *), bool *painted)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<W> w = make();
    bench::PaintCounter counter(paintOf(w.get()));
    w->show();
    while (counter.paints == 0 && t.elapsed() < bench::PaintTimeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    *painted = counter.paints > 0;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // In memory where there is a tmpfs: removing 20,000 folders from the disk
    // took over a minute here, which would leave the run unbounded.
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir dir(QFileInfo(shm).isWritable() ? shm + QStringLiteral("/bench_start_paint-XXXXXX")
                                                  : QDir::tempPath() + QStringLiteral("/bench_start_paint-XXXXXX"));
    const QString appDir = dir.path() + QLatin1Char('/');
    // The viewer only has to be present for the start-up check.
    if (!dir.isValid() || !bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray()))
        return 1;
    for (int i = 1; i <= Projects; ++i)
        if (!QDir().mkdir(appDir + QStringLiteral("Project %1").arg(i)))
            return 1;

    const auto form = [&] { return std::make_unique<TForm1>(appDir); };
    const auto label = [] { return std::make_unique<QLabel>(QStringLiteral("Help")); };
    QWidget *(*editorOf)(TForm1 *) = [](TForm1 *f) -> QWidget * { return f->Memo2->viewport(); };
    QWidget *(*itself)(QLabel *) = [](QLabel *l) -> QWidget * { return l; };

    std::vector<double> measured, floors;
    for (int i = -1; i < Reps; ++i) {
        bool formPainted = false, labelPainted = false;
        const double m = startMs<TForm1>(form, editorOf, &formPainted);
        const double f = startMs<QLabel>(label, itself, &labelPainted);
        if (!formPainted || !labelPainted) {
            std::fprintf(stderr, "bench_start_paint: a window did not paint\n");
            return 1;
        }
        if (i >= 0) {
            measured.push_back(m);
            floors.push_back(f);
        }
    }
    const double m = bench::median(measured), f = bench::median(floors);
    bench::row(QStringLiteral("3 start to first paint, 20,000 project folders: fennick (floor: a window with one label)"),
               bench::ms(m), bench::ms(f), m / f, 1.3);
    return 0;
}
