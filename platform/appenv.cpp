#include "appenv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace platform {
namespace {
bool g_endRequested = false;
}

QString executableDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString executableDirBeforeStart()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).path() + QLatin1Char('/');
}

void requestEnd()
{
    g_endRequested = true;
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool endRequested()
{
    return g_endRequested;
}

void clearEndRequestForTesting()
{
    g_endRequested = false;
}

} // namespace platform
