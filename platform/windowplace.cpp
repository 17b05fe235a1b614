#include "platform/windowplace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace platform {

namespace {

QString keyOf(const QString &name)
{
    return name + QStringLiteral("/geometry");
}

// Saves the window's place when it is hidden (closed, or destroyed while
// shown), and when the program ends with the window still shown.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget *window, const QString &name) : QObject(window), m_window(window), m_name(name)
    {
        window->installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_window->isVisible())
                save();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            save();
        return QObject::eventFilter(watched, event);
    }

private:
    void save()
    {
        QSettings s(windowPlaceFile(), QSettings::IniFormat);
        s.setValue(keyOf(m_name), m_window->saveGeometry());
        s.sync();
    }

    QWidget *m_window;
    QString m_name;
};

} // namespace

QString windowPlaceFile()
{
    // GenericConfigLocation is XDG_CONFIG_HOME when set, else ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/fennick/windows.conf");
}

void keepWindowPlace(QWidget *window, const QString &name)
{
    const QByteArray saved = QSettings(windowPlaceFile(), QSettings::IniFormat).value(keyOf(name)).toByteArray();
    // restoreGeometry moves a window that would lie off every screen back
    // onto one, and shrinks one larger than the screen.
    if (!saved.isEmpty())
        window->restoreGeometry(saved);
    new PlaceKeeper(window, name);
}

} // namespace platform
