// The floor for start-up time and memory: a Qt Widgets program that shows one
// empty window of the viewer's size. With the argument "label" the window
// holds one line of text, so that the font system is loaded as in any window
// that shows words.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(360, 292);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0)
        (new QLabel(QStringLiteral("Double-click to select"), &w))->move(8, 8);
    w.show();
    return app.exec();
}
