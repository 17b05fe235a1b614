#include "platform/appenv.h"

#include "platform/fileops.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {
namespace {
bool g_endRequested = false;

// The system's own record of the program file, by its exact bytes (Qt's
// would turn a folder name that is not UTF-8 into another); taken once, as
// the file may be replaced while the program runs.
QString programFolder()
{
    static const QString dir = [] {
        const QString exe = canonicalPath(QStringLiteral("/proc/self/exe"));
        const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : exe.left(slash + 1);
    }();
    return dir;
}

} // namespace

QString executableDir()
{
    QString dir = programFolder();
    if (!dir.isEmpty())
        return dir;
    dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString executableDirBeforeStart()
{
    return programFolder();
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
