// fennick with a root page of 1 MiB that holds no line break (words and blanks,
// as an author pastes them), beside the same page broken every 80 bytes, in a
// real window: from making the form (which loads the root page) to the first
// paint of its editor, and one key press in the middle of the text to the
// editor's paint. The two are interleaved, medians of 15. Run under an X server.

#include "benchcommon.h"
#include "authoring/fennick1.h"
#include "realwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <cstdio>
#include <memory>
#include <vector>

using fennick::TForm1;

namespace {

constexpr int Reps = 15;
constexpr qint64 PageBytes = 1024 * 1024;
// A run that takes longer stops its row: the whole benchmark stays within a
// few minutes even where one long line costs seconds per step.
constexpr double CapMs = 15000;

QByteArray unbroken()
{
    return bench::repeated("A line of help text as an author writes it, with words and blanks. ", PageBytes);
}

QByteArray broken(const QByteArray &text)
{
    QByteArray out;
    out.reserve(PageBytes + 80);
    for (qsizetype i = 0; out.size() < PageBytes; i += 78)
        out += text.mid(i, 78) + "\r\n";
    out.truncate(PageBytes);
    return out;
}

struct Folder {
    QTemporaryDir dir;
    QString appDir;
    bool make(const QByteArray &page)
    {
        appDir = dir.path() + QLatin1Char('/');
        return dir.isValid() && bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray())
            && QDir().mkpath(appDir + QStringLiteral("demo"))
            && bench::writeFile(appDir + QStringLiteral("demo/hlp#0h"), page);
    }
};

// Lets the windows finish what a step left to do (a long line's scroll bars are
// laid out after the first paint), so that it is not timed with the next step.
void settle()
{
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        if (t.elapsed() < 2)
            return;
    }
}

// Milliseconds from making the form to the first paint of its editor; the form is kept in form.
double openMs(const QString &appDir, std::unique_ptr<TForm1> &form, bool *painted)
{
    form.reset();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    form = std::make_unique<TForm1>(appDir);
    bench::PaintCounter counter(form->Memo2->viewport());
    form->show();
    while (counter.paints == 0 && t.elapsed() < bench::PaintTimeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    *painted = counter.paints > 0;
    const double ms = t.nsecsElapsed() / 1e6;
    settle();
    return ms;
}

void cursorToMiddle(TForm1 &form)
{
    QTextCursor c = form.Memo2->textCursor();
    c.setPosition(form.Memo2->document()->characterCount() / 2);
    form.Memo2->setTextCursor(c);
    form.Memo2->ensureCursorVisible();
    QApplication::processEvents();
}

std::string figure(const std::vector<double> &v, bool capped)
{
    return capped ? "> " + bench::ms(CapMs) : bench::ms(bench::median(v));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray page = unbroken();
    Folder longLine, lines;
    if (!longLine.make(page) || !lines.make(broken(page)))
        return 1;

    std::unique_ptr<TForm1> formLong, formLines;
    std::vector<double> open, openFloor;
    bool capped = false;
    for (int i = -1; i < Reps; ++i) {
        bool paintedLong = true, paintedLines = false;
        double m = 0;
        if (!capped) {
            m = openMs(longLine.appDir, formLong, &paintedLong);
            capped = m > CapMs;
        }
        const double f = openMs(lines.appDir, formLines, &paintedLines);
        if (!paintedLong || !paintedLines) {
            std::fprintf(stderr, "bench_unbroken: an editor did not paint\n");
            return 1;
        }
        if (i >= 0) {
            open.push_back(m);
            openFloor.push_back(f);
        }
    }
    const double o = capped ? CapMs : bench::median(open), of = bench::median(openFloor);
    bench::row(std::string("5 start to the editor's paint, 1 MiB root page without a line break "
                           "(floor: the same page broken every 80 bytes)"),
               figure(open, capped), bench::ms(of), o / of, 2.0);

    if (!formLong)
        formLong = std::make_unique<TForm1>(longLine.appDir);
    if (formLong->editorLocked() || formLong->editorText().size() != PageBytes) {
        std::fprintf(stderr, "bench_unbroken: the page was not loaded whole\n");
        return 1;
    }
    formLong->show();
    formLines->show();
    if (!QTest::qWaitForWindowExposed(formLong.get()) || !QTest::qWaitForWindowExposed(formLines.get()))
        return 1;
    cursorToMiddle(*formLong);
    cursorToMiddle(*formLines);
    settle();
    std::vector<double> key, keyFloor;
    capped = false;
    for (int i = 0; i < Reps; ++i) {
        if (!capped) {
            formLong->activateWindow();
            const double m = bench::untilPainted(formLong->Memo2->viewport(),
                                                 [&] { QTest::keyClick(formLong->Memo2, Qt::Key_X); });
            capped = m > CapMs;
            key.push_back(m);
            settle();
        }
        formLines->activateWindow();
        keyFloor.push_back(bench::untilPainted(formLines->Memo2->viewport(),
                                               [&] { QTest::keyClick(formLines->Memo2, Qt::Key_X); }));
        settle();
    }
    const double k = capped ? CapMs : bench::median(key), kf = bench::median(keyFloor);
    bench::row(std::string("5 key press to paint, middle of a 1 MiB page without a line break "
                           "(floor: the same page broken every 80 bytes)"),
               figure(key, capped), bench::ms(kf), k / kf, 2.0);
    // The text typed is in the editor; nothing is saved.
    return formLong->editorText().count(QLatin1Char('x')) == page.count('x') + int(key.size()) ? 0 : 1;
}
