#include "authoring/renumbering.h"

#include "platform/appenv.h"
#include "components/appexec.h"
#include "platform/errorreport.h"
#include "platform/filelock.h"
#include "platform/fileops.h"
#include "common/nodefile.h"
#include "common/nodekey.h"
#include "platform/process.h"
#include "platform/processnotifier.h"
#include "common/renbatch.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString Starter = QStringLiteral("ren.pif");
const QString BatchName = QStringLiteral("ren.bat");

// What the author is told of a batch that failed, or ended without a report.
QString failureText(const std::optional<renbatch::Report> &report, const QString &project, const QString &key,
                    const QString &reportPath)
{
    QString what;
    if (!report) {
        what = QStringLiteral("The renumbering batch ended without a report.");
    } else if (!report->read) {
        what = QStringLiteral("The renumbering batch could not be read: ") + report->messages.join(QLatin1Char(' '));
    } else {
        // Every failed line, within reason: the file keeps them all.
        constexpr int Shown = 8;
        QStringList lines = report->messages.mid(0, Shown);
        if (report->messages.size() > Shown)
            lines << QStringLiteral("... and %1 more").arg(report->messages.size() - Shown);
        what = QStringLiteral("%1 of its %2 lines failed:\n").arg(report->failed).arg(report->lines) +
               lines.join(QLatin1Char('\n'));
    }
    return QStringLiteral("Renumbering the node files of index %1 in the project \"%2\" failed. The node files may "
                          "no longer match the titles of that index.\n\n%3\n\nThe report is kept in %4.")
        .arg(key, project.chopped(1), what, QDir::toNativeSeparators(reportPath));
}

void checkItem(const QStringList &items, int p)
{
    if (p < 1 || p > items.size())
        throw std::out_of_range("There is no item " + std::to_string(p) + " to renumber.");
}

} // namespace

Renumbering::Renumbering(const QString &appDir, TAppExec *launcher, QObject *parent)
    : QObject(parent), m_appDir(appDir), m_launcher(launcher)
{
    if (!m_launcher) {
        // Set up as the window's own launcher is.
        m_launcher = new TAppExec(this);
        m_launcher->setLangType(ltEnglish);
        m_launcher->setWait(false);
        m_launcher->setWindowState(wsNormal);
    }
}

Renumbering::~Renumbering() = default;

QString Renumbering::deleteItem(const QString &projectDir, const QString &key, const QStringList &items, int p)
{
    m_lines.clear();
    checkItem(items, p);
    const int n = int(items.size());
    return apply(projectDir, key, [&](const QString &helpDir) {
        Change change{items, {}, std::nullopt};
        change.items.removeAt(p - 1);
        // Past nine items a pattern would reach siblings, so lines name files.
        change.lines = renbatch::deleteLines(helpDir, key, p, n,
                                             n > 9 ? renbatch::folderFileNames(helpDir) : QStringList());
        return change;
    });
}

QString Renumbering::insertItem(const QString &projectDir, const QString &key, const QStringList &items, int p)
{
    m_lines.clear();
    checkItem(items, p);
    const int n = int(items.size());
    return apply(projectDir, key, [&](const QString &helpDir) {
        Change change{items, {}, std::nullopt};
        change.items.insert(p - 1, NewItem);
        // Past eight items the renumbered list reaches ten, and patterns would reach siblings.
        change.lines = renbatch::insertLines(helpDir, key, p, n,
                                             n > 8 ? renbatch::folderFileNames(helpDir) : QStringList());
        return change;
    });
}

QString Renumbering::apply(const QString &projectDir, const QString &key, const Plan &plan)
{
    return applyAs(QStringLiteral("Items cannot be deleted or inserted here"), projectDir, key, plan);
}

QString Renumbering::moveItem(const QString &projectDir, const QString &key, const QStringList &items, int p, int q)
{
    m_lines.clear();
    checkItem(items, p);
    checkItem(items, q);
    if (q != p - 1 && q != p + 1)
        throw std::out_of_range("Item " + std::to_string(p) + " has no neighbour " + std::to_string(q) + ".");
    const int n = int(items.size());
    QList<int> to(n);
    for (int m = 1; m <= n; ++m)
        to[m - 1] = m;
    to[p - 1] = q;
    to[q - 1] = p;
    return applyAs(QStringLiteral("Items cannot be moved here"), projectDir, key, [&](const QString &helpDir) {
        Change change{items, {}, std::nullopt};
        change.items.swapItemsAt(p - 1, q - 1);
        change.lines = renbatch::moveLines(helpDir, key, to, n,
                                           renbatch::movesNeedFileNames(to, n) ? renbatch::folderFileNames(helpDir)
                                                                               : QStringList());
        return change;
    });
}

QString Renumbering::moveTitles(const QString &projectDir, const QString &key, const QList<int> &to,
                                const QByteArray &indexBytes)
{
    m_lines.clear();
    const QStringList items = nodefile::splitItems(indexBytes);
    const int n = int(items.size());
    std::vector<bool> taken(size_t(n) + 1, false);
    for (int t : to) {
        if (t < 0 || t > n || (t > 0 && taken[size_t(t)]))
            throw std::invalid_argument("The titles' new numbers are no permutation of the titles.");
        taken[size_t(t)] = true;
    }
    return applyAs(QStringLiteral("Pages cannot be moved with their titles here"), projectDir, key,
                   [&](const QString &helpDir) {
                       Change change{items, {}, indexBytes};
                       change.lines = renbatch::moveLines(helpDir, key, to, n,
                                                          renbatch::movesNeedFileNames(to, n)
                                                              ? renbatch::folderFileNames(helpDir)
                                                              : QStringList());
                       return change;
                   });
}

QString Renumbering::applyAs(const QString &refused, const QString &projectDir, const QString &key, const Plan &plan)
{
    m_lines.clear();
    // A batch of this object's own still running would renumber the tree the
    // plan is formed from.
    waitForBatch();
    const QString helpDir = m_appDir + projectDir;
    const QString indexPath = helpDir + key + nodekey::IndexSuffix;

    // Nothing changes unless the whole command can be carried out: first every
    // check, then the files.
    if (!renbatch::pathFits(helpDir))
        return refused + QStringLiteral(": the folder %1 holds a double quote or a control character in its path, "
                                        "which the renumbering batch cannot carry. Nothing was changed.")
                             .arg(QDir::toNativeSeparators(helpDir));
    const platform::PathInfo starter = platform::pathInfo(m_appDir + Starter);
    if (!starter.isFile)
        throw EAppExecWinExec(TAppExec::ErrorTextFor(platform::LaunchFileNotFound));
    if (!starter.runnable)
        throw EAppExecWinExec(TAppExec::ErrorTextFor(platform::LaunchAccessDenied));
    // The index as it is, to put back should the batch not start.
    std::optional<QByteArray> oldIndex;
    if (platform::entryExists(indexPath))
        oldIndex = nodefile::readBytes(indexPath);

    takeLock();
    std::unique_ptr<platform::FileLock, void (*)(platform::FileLock *)> unlockOnFailure(
        m_lock.get(), [](platform::FileLock *lock) { lock->release(); });
    const Change change = plan(helpDir);
    renbatch::writeBatch(m_appDir + BatchName, change.lines);
    if (change.bytes)
        nodefile::writeBytes(indexPath, *change.bytes);
    else
        nodefile::writeItems(indexPath, change.items);
    // The report left by an earlier batch is not this one's.
    platform::removeFile(m_appDir + renbatch::ReportName);
    m_lines = change.lines;
    try {
        start(projectDir, key);
    } catch (...) {
        // No batch runs: the index goes back to the titles its files have.
        if (oldIndex)
            nodefile::writeBytes(indexPath, *oldIndex);
        else
            platform::removeFile(indexPath);
        throw;
    }
    unlockOnFailure.release();
    return QString();
}

bool Renumbering::running() const
{
    return m_batch && !m_batch->finished();
}

void Renumbering::beginWait()
{
    m_waiting = true;
    emit waitingChanged(true);
}

void Renumbering::endWait()
{
    emit waitingChanged(false);
    m_waiting = false;
}

void Renumbering::waitForBatch()
{
    if (!m_batch || m_waiting)
        return;
    if (!m_batch->finished()) {
        beginWait();
        // The batch's end wakes the loop.
        while (m_batch && !m_batch->finished() && !platform::endRequested())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        endWait();
        stopIfEnding();
    }
    batchEnded();
}

void Renumbering::stopIfEnding() const
{
    // Shown by no one: a message after the end request closes unseen.
    if (platform::endRequested())
        throw std::runtime_error("The program is ending.");
}

void Renumbering::takeLock()
{
    if (!m_lock)
        m_lock = std::make_unique<platform::FileLock>(m_appDir + renbatch::LockName);
    QString why;
    platform::FileLock::Result r = m_lock->tryLock(true, &why);
    if (r == platform::FileLock::Result::Busy) {
        // Another window's batch on this app folder runs: this one comes after it.
        beginWait();
        const bool taken = m_lock->lockWaiting([] { return platform::endRequested(); }, &why);
        endWait();
        stopIfEnding();
        r = taken ? platform::FileLock::Result::Taken : platform::FileLock::Result::Failed;
    }
    if (r != platform::FileLock::Result::Taken)
        throw StoreError(QStringLiteral("Cannot open file %1: %2")
                             .arg(QDir::toNativeSeparators(m_lock->path()), why)
                             .toStdString());
}

void Renumbering::start(const QString &projectDir, const QString &key)
{
    // The started batch holds the lock too: should this program end before
    // the batch does, the next batch still waits for it.
    m_launcher->setExeName(Starter);
    m_launcher->setExePath(m_appDir);
    m_lock->setInherited(true);
    try {
        m_launcher->Execute();
    } catch (...) {
        m_lock->setInherited(false);
        throw;
    }
    m_lock->setInherited(false);
    std::unique_ptr<platform::ProcessWatch> watch = m_launcher->TakeStartedProcess();
    if (!watch) {
        // Its end cannot be told here; the batch keeps the lock as long as it runs.
        m_lock->release();
        return;
    }
    m_batchProject = projectDir;
    m_batchKey = key;
    m_batch = new platform::ProcessNotifier(std::move(watch), this);
    connect(m_batch, &platform::ProcessNotifier::ended, this, [this] {
        // A wait goes on by itself once the batch has ended.
        if (!m_waiting)
            platform::guarded([this] { batchEnded(); });
    });
}

void Renumbering::batchEnded()
{
    if (!m_batch)
        return;
    m_batch->deleteLater();
    m_batch = nullptr;
    std::optional<renbatch::Report> report;
    const QString reportPath = m_appDir + renbatch::ReportName;
    try {
        report = renbatch::parseReport(nodefile::readBytes(reportPath));
    } catch (const StoreError &) {
    }
    // The report is read: the next batch, of any window, may run.
    if (m_lock)
        m_lock->release();
    emit finished(report && report->ok() ? QString() : failureText(report, m_batchProject, m_batchKey, reportPath));
}
