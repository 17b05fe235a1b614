// A program whose one handler lets an exception escape, unguarded, under the
// application object: the program must end where it was thrown.

#include "platform/errorreport.h"

#include <QTimer>

#include <stdexcept>

int main(int argc, char *argv[])
{
    platform::Application app(argc, argv);
    QTimer::singleShot(0, [] { throw std::runtime_error("left unguarded"); });
    return app.exec();
}
