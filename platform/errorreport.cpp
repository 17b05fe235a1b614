#include "platform/errorreport.h"

#include "platform/messagedlg.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// An exception that escaped every handler's edge. Qt's event code cannot be
// unwound safely (it would leave the event it was delivering half handled and
// leak it), so nothing on the way catches it: the program ends where it was
// thrown, saying why.
[[noreturn]] void endOnEscapedException()
{
    QByteArray what = "an exception of unknown kind";
    if (const std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
    }
    std::fprintf(stderr, "An error escaped its event handler: %s\n", what.constData());
    std::abort();
}

} // namespace

void reportException(const std::exception &e)
{
    MessageDlg(QString::fromLocal8Bit(e.what()), mtError, {mbOK}, 0);
}

void guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        reportException(e);
    } catch (...) {
        MessageDlg(QStringLiteral("An unexpected error occurred."), mtError, {mbOK}, 0);
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    std::set_terminate(endOnEscapedException);
}

} // namespace platform
