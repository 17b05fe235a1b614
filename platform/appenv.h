#pragma once

#include <QString>

namespace platform {

// The running executable's folder, ending in "/".
QString executableDir();
// The same, found before the application object exists; empty if unknown.
QString executableDirBeforeStart();

// Ending a program: a quit is posted to the event loop and the request is
// remembered, so that message dialogs shown after it close unseen with Cancel.
void requestEnd();
bool endRequested();
void clearEndRequestForTesting();

} // namespace platform
