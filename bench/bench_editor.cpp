// The author's key press and Save button in fennick, in a real window, beside
// their floors measured in the same run and interleaved with them: a key press
// in a bare QPlainTextEdit holding the same text, and the store's own write of
// the same bytes. Nodes of 1 KB, 1 MB and 10 MB. Run under an X server.

#include "benchcommon.h"
#include "authoring/fennick1.h"
#include "platform/messagedlg.h"
#include "common/nodefile.h"
#include "realwindow.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

using fennick::TForm1;

namespace {

constexpr int Reps = 15;

QByteArray page(qint64 size)
{
    return bench::repeated("A line of help text as an author writes it, with words and blanks.\r\n", size);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Save asks before it writes the 10 MB page, which no reader can open; answered Yes at once,
    // so that the figure is Save's own.
    platform::setMessageDlgResponder([](const MessageDlgCall &) { return int(mrYes); });
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    if (!dir.isValid() || !bench::writeFile(appDir + QStringLiteral("quorvel2"), QByteArray())
        || !QDir().mkpath(appDir + QStringLiteral("demo")))
        return 1;

    const std::vector<std::pair<const char *, qint64>> sizes = {{"1 KB", 1000}, {"1 MB", 1000000}, {"10 MB", 10000000}};
    for (const auto &[label, size] : sizes) {
        const QByteArray bytes = page(size);
        if (!bench::writeFile(appDir + QStringLiteral("demo/hlp#0h"), bytes))
            return 1;
        TForm1 form(appDir);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        // The floor is the same widget with the same text, size and font.
        QPlainTextEdit bare;
        bare.resize(form.Memo2->size());
        bare.setFont(form.Memo2->font());
        bare.setPlainText(nodefile::toEditorText(bytes));
        bare.show();
        if (!QTest::qWaitForWindowExposed(&bare))
            return 1;
        QApplication::processEvents();

        // Key presses as the author types them: Save is already on after the
        // first, and stays on.
        std::vector<double> key, keyFloor, save, saveFloor;
        QTest::keyClick(form.Memo2, Qt::Key_X);
        // Figure and floor take turns going first, so that neither always
        // follows the other's work.
        for (int i = 0; i < Reps; ++i) {
            auto formKey = [&] {
                form.activateWindow();
                key.push_back(bench::untilPainted(form.Memo2->viewport(), [&] { QTest::keyClick(form.Memo2, Qt::Key_X); }));
            };
            auto bareKey = [&] {
                bare.activateWindow();
                keyFloor.push_back(bench::untilPainted(bare.viewport(), [&] { QTest::keyClick(&bare, Qt::Key_X); }));
            };
            if (i % 2) {
                bareKey();
                formKey();
            } else {
                formKey();
                bareKey();
            }
        }

        const QString floorPath = appDir + QStringLiteral("floor#0h");
        for (int i = 0; i < Reps; ++i) {
            QTest::keyClick(form.Memo2, Qt::Key_X);
            QApplication::processEvents();
            const QByteArray stored = nodefile::fromEditorText(form.editorText());
            auto formSave = [&] {
                QElapsedTimer t;
                t.start();
                QTest::mouseClick(form.Button5, Qt::LeftButton);
                save.push_back(t.nsecsElapsed() / 1e6);
            };
            auto storeSave = [&] {
                QElapsedTimer t;
                t.start();
                nodefile::writeBytes(floorPath, stored);
                saveFloor.push_back(t.nsecsElapsed() / 1e6);
            };
            if (i % 2) {
                storeSave();
                formSave();
            } else {
                formSave();
                storeSave();
            }
            if (form.Button5->isEnabled() || nodefile::readBytes(appDir + QStringLiteral("demo/hlp#0h")) != stored) {
                std::fprintf(stderr, "bench_editor: Save did not write the text\n");
                return 1;
            }
        }
        const double k = bench::median(key), kf = bench::median(keyFloor);
        const double s = bench::median(save), sf = bench::median(saveFloor);
        bench::row(std::string("5 key press to paint, ") + label + " node (floor: bare QPlainTextEdit)", bench::ms(k),
                   bench::ms(kf), k / kf, 1.5);
        bench::row(std::string("5 Save button, ") + label + " node (floor: the store's write of the bytes)",
                   bench::ms(s), bench::ms(sf), s / sf, 1.3);
    }
    return 0;
}
