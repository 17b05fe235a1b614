#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace platform {

// The default error report: the exception's message in an error message box.
void reportException(const std::exception &e);

// Runs an event handler; an exception that escapes it is reported and the
// program goes on. Forms wrap every handler they connect in this.
void guarded(const std::function<void()> &handler);

// The application object. Exceptions are caught at the edge of each handler
// (guarded()), never on their way through Qt's event code: one that escapes
// a handler all the same ends the program where it was thrown, with its
// message on the error output.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
};

} // namespace platform
