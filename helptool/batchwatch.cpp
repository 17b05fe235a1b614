/*
 * Finds out whether a renumbering batch is or was at work in an app folder, from its lock, batch
 * file and report. A reader gets the folder from appFolderOf, calls look before and after reading,
 * and hands both looks to batchBetween. An empty folder name passes through as "no batches".
 */
#include "helptool/batchwatch.h"

#include "helptool/helpcheck.h"
#include "platform/lockprobe.h"
#include "common/renbatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace batchwatch {
namespace {

QString withSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

bool sameFile(bool there, const platform::FileStamp &stamp, bool thereNow, const platform::FileStamp &stampNow)
{
    // Stamps count only when the file was there both times.
    return there == thereNow && (!there || stamp == stampNow);
}

} // namespace

QString appFolderOf(const QString &folder)
{
    const QString path = platform::absolutePath(withSlash(folder));
    // Keeps at least one character: "/app/proj" gives "/app", "/proj" gives "/".
    const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
    if (helpcheck::isAppFolder(folder) || !helpcheck::isAppFolder(parent))
        return QString();
    return parent;
}

Look look(const QString &appDir)
{
    Look seen;
    if (appDir.isEmpty())
        return seen;
    const QString dir = withSlash(appDir);
    seen.running = platform::exclusivelyLocked(dir + renbatch::LockName);
    seen.batch = platform::fileStamp(dir + renbatch::BatchName, &seen.batchStamp);
    seen.report = platform::fileStamp(dir + renbatch::ReportName, &seen.reportStamp);
    return seen;
}

bool batchBetween(const Look &before, const Look &after)
{
    return before.running || after.running || !sameFile(before.batch, before.batchStamp, after.batch, after.batchStamp) ||
           !sameFile(before.report, before.reportStamp, after.report, after.reportStamp);
}

Look waitWhileRunning(const QString &appDir, int timeoutMs)
{
    // The first look precedes the time check, so a timeout of 0 still yields one; -1 sets no
    // limit.
    const QDeadlineTimer deadline(timeoutMs);
    Look seen = look(appDir);
    while (seen.running && !deadline.hasExpired()) {
        QThread::msleep(20);
        seen = look(appDir);
    }
    return seen;
}

std::optional<renbatch::UnfinishedBatch> interruptedFor(const QString &appDir, const QString &folder)
{
    if (appDir.isEmpty())
        return std::nullopt;
    std::optional<renbatch::UnfinishedBatch> cut = renbatch::unfinishedBatch(appDir);
    // Projects are listed with a slash, so "/app/proj" is sought as "proj/".
    const QString project = QDir(platform::absolutePath(folder)).dirName() + QLatin1Char('/');
    if (cut && !cut->projects.contains(project))
        cut.reset();
    return cut;
}

} // namespace batchwatch
