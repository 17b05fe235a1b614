#include "errorreport.h"

#include "messagedlg.h"

namespace platform {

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
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportException(e);
    }
    return false;
}

} // namespace platform
