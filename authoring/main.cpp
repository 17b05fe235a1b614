#include "platform/appenv.h"
#include "platform/errorreport.h"
#include "authoring/fennick1.h"
#include "authoring/projectlist.h"

using fennick::TForm1;

int main(int argc, char *argv[])
{
    // The project folders are listed while the toolkit starts; thousands of
    // them once the window is up (see TForm1::fillProjectList).
    const QString appDir = platform::executableDirBeforeStart();
    if (!appDir.isEmpty() && !manyProjects(appDir))
        startListingProjects(appDir);
    platform::Application app(argc, argv);
    TForm1 Form1(platform::executableDir());
    // A failed start-up has asked to end; the window is not worth showing then.
    if (!platform::endRequested())
        Form1.show();
    return app.exec();
}
