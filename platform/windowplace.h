#pragma once

#include <QString>

class QWidget;

namespace platform {

// Keeps a program's window size and position between runs, in the user's
// configuration folder (XDG_CONFIG_HOME, else ~/.config: fennick/windows.conf),
// never beside the program or in a project. The place saved under name is
// taken now, if there is one, kept on the screen it can be shown on; the place
// the window has when it is hidden (closed) is saved.
void keepWindowPlace(QWidget *window, const QString &name);

// The file the places are kept in.
QString windowPlaceFile();

} // namespace platform
