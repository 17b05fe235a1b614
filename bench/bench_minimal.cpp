// The floor for start-up time and memory: a Qt Widgets program that shows one
// empty window of the viewer's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(360, 292);
    w.show();
    return app.exec();
}
