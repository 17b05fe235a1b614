#include "viewer/quorvel1.h"

#include "platform/appenv.h"
#include "platform/errorreport.h"
#include "platform/nativename.h"

#include <QStringList>

using quorvel::TForm1;

int main(int argc, char *argv[])
{
    // Qt takes the options it knows (-reverse, -style, -qwindowtitle, ...) out
    // of the command line it is handed. It is handed one of its own holding
    // only the program's name, so that every parameter reaches the caption
    // and test mode as given, byte for byte, and none changes how Qt behaves.
    static char fallbackName[] = "quorvel2";
    int qtArgc = 1;
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    platform::Application app(qtArgc, qtArgv);
    // Without a display name Qt gives an empty title the program's name; with
    // an empty one the window system shows an empty caption as empty.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));

    QStringList params;
    for (int i = 1; i < argc; ++i)
        params << platform::decodeNativeName(argv[i]);
    TForm1 Form1(platform::executableDir(), params);
    // A help without a root has already asked to end; its window never shows.
    if (!platform::endRequested())
        Form1.show();
    return app.exec();
}
