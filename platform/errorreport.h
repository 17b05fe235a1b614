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

// The application object. Besides QApplication's work it reports exceptions
// that escape event delivery, as a last line behind guarded().
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace platform
