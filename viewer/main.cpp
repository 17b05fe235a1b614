#include "quorvel1.h"

#include "appenv.h"
#include "errorreport.h"

#include <QStringList>

int main(int argc, char *argv[])
{
    platform::Application app(argc, argv);
    QStringList params = QCoreApplication::arguments();
    params.removeFirst();
    TForm1 Form1(platform::executableDir(), params);
    // A help without a root has already asked to end; its window never shows.
    if (!platform::endRequested())
        Form1.show();
    return app.exec();
}
