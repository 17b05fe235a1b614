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
#include "common/titlematch.h"
#include "authoring/writeguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString &Starter = renbatch::StarterName;
const QString &BatchName = renbatch::BatchName;

// What went wrong with a batch that failed, or ended without a report.
QString whatFailed(const std::optional<renbatch::Report> &report)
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
    return what;
}

// Where the report is, when there is one to look at.
QString reportNote(const QString &reportPath)
{
    if (!platform::filePresent(reportPath))
        return QString();
    return QStringLiteral("\n\nThe report is kept in %1.").arg(QDir::toNativeSeparators(reportPath));
}

// What the author is told of a batch that failed, or ended without a report.
QString failureText(const std::optional<renbatch::Report> &report, const QString &project, const QString &key,
                    const QString &reportPath)
{
    return QStringLiteral("Renumbering the node files of index %1 in the project \"%2\" failed. The node files may "
                          "no longer match the titles of that index.\n\n%3")
               .arg(key, project.chopped(1), whatFailed(report)) +
           reportNote(reportPath);
}

// The report beside the batch; nothing when there is none, or it is no report.
std::optional<renbatch::Report> readReport(const QString &reportPath)
{
    try {
        return renbatch::parseReport(nodefile::readBytes(reportPath, batchformat::ReportReadLimit));
    } catch (const StoreError &) {
        return std::nullopt;
    }
}

// What a batch that was cut off renumbered, for the author.
QString subjectOf(const renbatch::UnfinishedBatch &cut)
{
    QStringList names;
    for (const QString &project : cut.projects)
        names << QLatin1Char('"') + project.chopped(1) + QLatin1Char('"');
    if (names.size() == 1)
        return QStringLiteral("the project ") + names.first();
    if (!names.isEmpty())
        return QStringLiteral("the projects ") + names.join(QStringLiteral(", "));
    if (!cut.otherFolders.isEmpty())
        return QStringLiteral("the folder ") + QDir::toNativeSeparators(cut.otherFolders.first());
    return QStringLiteral("the app folder");
}

QString interruptedText(const renbatch::UnfinishedBatch &cut)
{
    return QStringLiteral("A renumbering of %1 was interrupted after %2 of its %3 lines (the program was ended, or "
                          "the power failed), which leaves titles and node files out of step.")
        .arg(subjectOf(cut))
        .arg(cut.done)
        .arg(cut.lines);
}

// The refusal of a command whose batch would reach files that are no node
// files (see renbatch::strayFiles), naming them so that the author can move
// them aside; empty when there are none.
QString straysRefusal(const QString &refused, const QString &helpDir, const QStringList &strays)
{
    if (strays.isEmpty())
        return QString();
    constexpr int Shown = 10;
    QString names = strays.mid(0, Shown).join(QStringLiteral(", "));
    if (strays.size() > Shown)
        names += QStringLiteral(" and %1 more").arg(strays.size() - Shown);
    return refused + QStringLiteral(": the folder %1 holds files that are no node files but that the renumbering "
                                    "batch would delete or rename with the node files: %2. Move them out of the "
                                    "folder or rename them, then try again. Nothing was changed.")
                         .arg(QDir::toNativeSeparators(helpDir), names);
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

Renumbering::~Renumbering()
{
    if (m_stampThread)
        m_stampThread->wait();
}

QString Renumbering::deleteItem(const QString &projectDir, const QString &key, const QStringList &items, int p,
                                const std::optional<NodeFingerprint> &loaded)
{
    m_lines.clear();
    checkItem(items, p);
    const int n = int(items.size());
    return apply(projectDir, key, [&](const QString &helpDir) {
        Change change;
        change.items = items;
        change.items.removeAt(p - 1);
        change.to = QList<int>(n);
        for (int m = 1; m <= n; ++m)
            (*change.to)[m - 1] = m < p ? m : m == p ? 0 : m - 1;
        if (batchformat::needsListing(n, n - 1))
            change.fileNames = renbatch::folderFileNames(helpDir);
        change.lines = renbatch::deleteLines(helpDir, key, p, n, change.fileNames.value_or(QStringList()));
        return change;
    }, loaded);
}

QString Renumbering::insertItem(const QString &projectDir, const QString &key, const QStringList &items, int p,
                                const std::optional<NodeFingerprint> &loaded)
{
    m_lines.clear();
    checkItem(items, p);
    const int n = int(items.size());
    return apply(projectDir, key, [&](const QString &helpDir) {
        Change change;
        change.items = items;
        change.items.insert(p - 1, NewItem);
        change.to = QList<int>(n);
        for (int m = 1; m <= n; ++m)
            (*change.to)[m - 1] = m < p ? m : m + 1;
        if (batchformat::needsListing(n, n + 1))
            change.fileNames = renbatch::folderFileNames(helpDir);
        change.lines = renbatch::insertLines(helpDir, key, p, n, change.fileNames.value_or(QStringList()));
        return change;
    }, loaded);
}

QString Renumbering::apply(const QString &projectDir, const QString &key, const Plan &plan,
                           const std::optional<NodeFingerprint> &loaded)
{
    return applyAs(QStringLiteral("Items cannot be deleted or inserted here"), projectDir, key, plan, loaded);
}

QString Renumbering::moveItem(const QString &projectDir, const QString &key, const QStringList &items, int p, int q,
                              const std::optional<NodeFingerprint> &loaded)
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
        Change change;
        change.items = items;
        change.items.swapItemsAt(p - 1, q - 1);
        change.to = to;
        if (renbatch::movesNeedFileNames(to, n))
            change.fileNames = renbatch::folderFileNames(helpDir);
        change.lines = renbatch::moveLines(helpDir, key, to, n, change.fileNames.value_or(QStringList()));
        return change;
    }, loaded);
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
                       Change change;
                       change.items = items;
                       change.bytes = indexBytes;
                       change.to = to;
                       if (renbatch::movesNeedFileNames(to, n))
                           change.fileNames = renbatch::folderFileNames(helpDir);
                       change.lines =
                           renbatch::moveLines(helpDir, key, to, n, change.fileNames.value_or(QStringList()));
                       return change;
                   });
}

Renumbering::TitleMoves Renumbering::titleMoves(const QString &projectDir, const QString &key,
                                                const QByteArray &indexBytes) const
{
    const QString helpDir = m_appDir + projectDir;
    const QString path = helpDir + key + nodekey::IndexSuffix;
    TitleMoves moves;
    if (!nodefile::isPresent(path))
        return moves;
    QStringList before;
    try {
        before = nodefile::splitItems(nodefile::readBytes(path, MaxIndexBytes));
    } catch (const StoreError &) {
        // What the file held cannot be told: the titles are saved as they are.
        return moves;
    }
    const titlematch::Match match = titlematch::match(before, nodefile::splitItems(indexBytes));
    if (!match.moved)
        return moves;
    const titlematch::PageMoves pages = titlematch::pageMoves(
        match, renbatch::itemsWithFiles(key, int(before.size()), renbatch::folderFileNames(helpDir)));
    if (!pages.ask)
        return moves;
    moves.to = match.to;
    moves.question = titlematch::question(before, match, pages);
    return moves;
}

QString Renumbering::applyAs(const QString &refused, const QString &projectDir, const QString &key, const Plan &plan,
                             const std::optional<NodeFingerprint> &loaded)
{
    m_lines.clear();
    m_indexChanged = false;
    // A batch of this object's own still running would renumber the tree the
    // plan is formed from.
    waitForBatch();
    // The author hears of a batch that was cut off and finished here once
    // this command has gone through or stopped, not while it holds the lock.
    QString notice;
    bool noticeOk = false;
    QString refusal;
    try {
        refusal = applyLocked(refused, projectDir, key, plan, loaded, &notice, &noticeOk);
    } catch (...) {
        if (!notice.isEmpty())
            emit interruptedBatchFinished(notice, noticeOk);
        throw;
    }
    if (!notice.isEmpty())
        emit interruptedBatchFinished(notice, noticeOk);
    return refusal;
}

QString Renumbering::applyLocked(const QString &refused, const QString &projectDir, const QString &key, const Plan &plan,
                                 const std::optional<NodeFingerprint> &loaded, QString *notice, bool *noticeOk)
{
    const QString helpDir = m_appDir + projectDir;
    const QString indexPath = helpDir + key + nodekey::IndexSuffix;

    // Nothing changes unless the whole command can be carried out: first every
    // check, then the files.
    const QString cannot = checkCanRun(refused, helpDir);
    if (!cannot.isEmpty())
        return cannot;

    takeLock();
    std::unique_ptr<platform::FileLock, void (*)(platform::FileLock *)> unlockOnFailure(
        m_lock.get(), [](platform::FileLock *lock) { lock->release(); });
    // A batch that was cut off is finished first: the plan is formed from a
    // tree whose titles and node files are in step.
    if (!finishInterruptedLocked(notice, noticeOk)) {
        const QString why = *notice;
        notice->clear(); // said here, once
        return why + QStringLiteral("\n\nItems were not deleted or inserted: nothing was changed.");
    }
    // The index as it is now: it must be the one the window showed, and it
    // is put back should the batch not start.
    const WriteGuard::IndexNow now = WriteGuard::indexAsLoaded(indexPath, loaded, MaxIndexBytes);
    const std::optional<QByteArray> &oldIndex = now.bytes;
    if (now.changed) {
        m_indexChanged = true;
        return QStringLiteral("The list of index %1 was changed in another window since it was shown here. Nothing "
                              "was changed; the list is shown as it now is.")
            .arg(key);
    }

    const Change change = plan(helpDir);
    if (!change.refused.isEmpty())
        return change.refused;
    // A file beside the node files that only looks like one (another letter
    // case, a suffix) would be deleted or renamed into a node's name.
    std::optional<QStringList> fileNames = change.fileNames;
    if (change.to) {
        if (!fileNames)
            fileNames = renbatch::folderFileNames(helpDir);
        const QString strays = straysRefusal(
            refused, helpDir, renbatch::strayFiles(key, *change.to, int(change.items.size()), *fileNames));
        if (!strays.isEmpty()) {
            if (change.rollback)
                change.rollback();
            return strays;
        }
    }
    const QByteArray newIndex = change.bytes ? *change.bytes : nodefile::fromItems(change.items);
    std::optional<undolog::Record> record;
    std::function<void()> putBack = change.rollback;
    bool indexWritten = false;
    try {
        if (change.to && oldIndex)
            record = keepRemoved(projectDir, key, *change.to, int(change.items.size()), fileNames, &putBack);
        renbatch::writeBatch(m_appDir + BatchName, change.lines);
        indexWritten = true;
        nodefile::writeBytes(indexPath, newIndex);
        // The report left by an earlier batch is not this one's.
        platform::removeFile(m_appDir + renbatch::ReportName);
        m_lines = change.lines;
        start(projectDir, key);
    } catch (...) {
        // No batch runs: the index goes back to the titles its files have,
        // and the files kept aside go back beside it.
        if (indexWritten) {
            if (oldIndex)
                nodefile::writeBytes(indexPath, *oldIndex);
            else
                platform::removeFile(indexPath);
        }
        if (putBack)
            putBack();
        throw;
    }
    m_writtenIndex = NodeFingerprint::of(newIndex);
    m_writtenItems = change.items;
    if (record) {
        record->indexBefore = *oldIndex;
        record->indexAfter = m_writtenIndex;
    }
    m_pendingUndo = change.undoing ? std::nullopt : record;
    setUndo(std::nullopt);
    unlockOnFailure.release();
    return QString();
}

std::optional<undolog::Record> Renumbering::keepRemoved(const QString &projectDir, const QString &key,
                                                       const QList<int> &to, int newN,
                                                       const std::optional<QStringList> &fileNames,
                                                       std::function<void()> *putBack)
{
    const QString helpDir = m_appDir + projectDir;
    undolog::Record record;
    record.projectDir = projectDir;
    record.key = key;
    record.to = to;
    record.newN = newN;
    // Insert and the moves remove nothing: the folder is not listed for them.
    if (!to.contains(0))
        return record;
    const QStringList removed =
        undolog::removedFiles(key, to, fileNames ? *fileNames : renbatch::folderFileNames(helpDir));
    if (removed.isEmpty())
        return record;
    record.trashDir = undolog::makeTrashDir(m_appDir, projectDir);
    // Only the removed files are looked at here: the rest is stamped once the
    // batch has ended.
    record.parked = undolog::treeBelow(helpDir, key, removed);
    // Deleted files are kept, and can be taken back (Undo) or found by hand.
    undolog::moveFiles(helpDir, record.trashDir, removed);
    const QString trashDir = record.trashDir;
    *putBack = [helpDir, trashDir, removed, outer = *putBack] {
        undolog::moveFiles(trashDir, helpDir, removed);
        undolog::removeTrashDir(trashDir);
        if (outer)
            outer();
    };
    return record;
}

void Renumbering::setUndo(std::optional<undolog::Record> record)
{
    const bool had = canUndo();
    m_typeUndo.reset();
    m_undo = std::move(record);
    if (had != canUndo())
        emit undoAvailable(canUndo());
}

void Renumbering::typeChanged(std::optional<undolog::TypeRecord> record)
{
    const bool had = canUndo();
    m_undo.reset();
    m_typeUndo = std::move(record);
    if (had != canUndo())
        emit undoAvailable(canUndo());
}

QString Renumbering::undo()
{
    m_lines.clear();
    m_indexChanged = false;
    waitForBatch();
    if (!m_undo)
        return QStringLiteral("There is no command to undo.");
    const undolog::Record record = *m_undo;
    bool stale = false;
    const int n = int(record.to.size());
    const QString refusal = applyAs(
        QStringLiteral("The last command cannot be undone"), record.projectDir, record.key,
        [&](const QString &helpDir) {
            Change change;
            const QStringList names = renbatch::folderFileNames(helpDir);
            const QString why = undolog::changedSince(record, helpDir);
            if (!why.isEmpty()) {
                stale = true;
                change.refused = QStringLiteral("The last command cannot be undone: %1 Nothing was changed.").arg(why);
                return change;
            }
            const QList<int> back = undolog::inverse(record.to, record.newN);
            change.refused = straysRefusal(QStringLiteral("The last command cannot be undone"), helpDir,
                                           renbatch::strayFiles(record.key, back, n, names));
            if (!change.refused.isEmpty())
                return change;
            QStringList kept;
            for (const auto &entry : record.parked)
                kept << entry.first;
            // The kept files come back under a name the key scheme never
            // forms, and the batch gives them their own once their numbers
            // are free again.
            const QString mark = renbatch::freeParkMark(record.key, names);
            const qsizetype tail = record.key.size() + 1;
            for (const QString &name : kept)
                if (mark.isEmpty() || !renbatch::lineCanCarry(name)) {
                    change.refused = QStringLiteral("The last command cannot be undone: the deleted file %1 cannot "
                                                    "be put back by the renumbering batch. It is kept in %2. "
                                                    "Nothing was changed.")
                                         .arg(name, QDir::toNativeSeparators(record.trashDir));
                    return change;
                }
            const auto parkedName = [&](const QString &name) { return record.key + mark + name.mid(tail); };
            undolog::moveFiles(record.trashDir, helpDir, kept, parkedName);
            QStringList parked;
            for (const QString &name : kept)
                parked << parkedName(name);
            const QString key = record.key;
            const QString trashDir = record.trashDir;
            change.rollback = [helpDir, trashDir, parked, key, tail] {
                undolog::moveFiles(helpDir, trashDir, parked,
                                   [&](const QString &name) { return key + QLatin1Char('#') + name.mid(tail); });
            };
            const QStringList namesNow = names + parked;
            change.lines = renbatch::moveLines(helpDir, record.key, back, n,
                                               renbatch::movesNeedFileNames(back, n) ? namesNow : QStringList());
            for (const QString &name : kept)
                change.lines << renbatch::renameLine(helpDir, parkedName(name), name);
            change.bytes = record.indexBefore;
            change.items = nodefile::splitItems(record.indexBefore);
            change.undoing = true;
            return change;
        },
        record.indexAfter);
    if (refusal.isEmpty()) {
        if (!record.trashDir.isEmpty())
            undolog::removeTrashDir(record.trashDir);
        return refusal;
    }
    if (m_indexChanged) {
        stale = true;
        m_indexChanged = false;
        setUndo(std::nullopt);
        return QStringLiteral("The last command cannot be undone: the list of index %1 in the project \"%2\" was "
                              "changed since. Nothing was changed.")
            .arg(record.key, record.projectDir.chopped(1));
    }
    if (stale)
        setUndo(std::nullopt);
    return refusal;
}

void Renumbering::finishInterrupted()
{
    // Without a record there is nothing to finish, and no lock is needed.
    if (!platform::entryExists(renbatch::journalPathFor(m_appDir + BatchName)))
        return;
    waitForBatch();
    if (!m_lock)
        m_lock = std::make_unique<platform::FileLock>(m_appDir + renbatch::LockName);
    releaseReadHold();
    // A batch that runs at this moment was not cut off; it holds the lock.
    QString why;
    if (m_lock->tryLock(true, &why) != platform::FileLock::Result::Taken)
        return;
    QString notice;
    bool ok = false;
    try {
        finishInterruptedLocked(&notice, &ok);
    } catch (...) {
        m_lock->release();
        throw;
    }
    m_lock->release();
    if (!notice.isEmpty())
        emit interruptedBatchFinished(notice, ok);
}

bool Renumbering::finishInterruptedLocked(QString *notice, bool *ok)
{
    *ok = false;
    const std::optional<renbatch::UnfinishedBatch> cut = renbatch::unfinishedBatch(m_appDir);
    if (!cut)
        return true;
    const QString what = interruptedText(*cut);
    const platform::PathInfo starter = platform::pathInfo(m_appDir + Starter);
    QString missing = interpreterMissing();
    if (!starter.isFile || !starter.runnable)
        missing = QStringLiteral("the starter %1 is missing or may not be run.")
                      .arg(QDir::toNativeSeparators(m_appDir + Starter));
    if (!missing.isEmpty()) {
        *notice = what + QStringLiteral(" It cannot be finished now: ") + missing;
        return false;
    }
    const QString reportPath = m_appDir + renbatch::ReportName;
    platform::removeFile(reportPath);
    std::unique_ptr<platform::ProcessWatch> watch;
    try {
        watch = launch();
    } catch (const EAppExec &e) {
        *notice = what + QStringLiteral(" It could not be finished: ") + QString::fromUtf8(e.what());
        return false;
    }
    if (!watch) {
        *notice = what + QStringLiteral(" It was started again, but its end cannot be followed here; check the "
                                        "project once it has ended.");
        return false;
    }
    {
        platform::ProcessNotifier batch(std::move(watch));
        beginWait();
        while (!batch.finished() && !platform::endRequested())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        endWait();
    }
    stopIfEnding();
    const std::optional<renbatch::Report> report = readReport(reportPath);
    if (report && report->ok() && !renbatch::unfinishedBatch(m_appDir)) {
        *notice = what + QStringLiteral(" It is finished now.");
        *ok = true;
        return true;
    }
    *notice = what + QStringLiteral(" Finishing it failed; the node files may no longer match the titles.\n\n") +
              whatFailed(report) + reportNote(reportPath);
    return false;
}

QString Renumbering::checkBeforeAsking(const QString &projectDir) const
{
    return checkCanRun(QStringLiteral("Items cannot be deleted or inserted here"), m_appDir + projectDir);
}

bool Renumbering::projectNameFits(const QString &name)
{
    return renbatch::pathFits(name);
}

QString Renumbering::checkCanRun(const QString &refused, const QString &helpDir) const
{
    if (!renbatch::pathFits(helpDir))
        return refused + QStringLiteral(": the folder %1 holds a double quote or a control character in its path, "
                                        "which the renumbering batch cannot carry. Nothing was changed.")
                             .arg(QDir::toNativeSeparators(helpDir));
    const platform::PathInfo starter = platform::pathInfo(m_appDir + Starter);
    if (!starter.isFile)
        throw EAppExecWinExec(TAppExec::ErrorTextFor(platform::LaunchFileNotFound));
    if (!starter.runnable)
        throw EAppExecWinExec(TAppExec::ErrorTextFor(platform::LaunchAccessDenied));
    const QString missing = interpreterMissing();
    if (!missing.isEmpty())
        return QStringLiteral("Items cannot be deleted or inserted: %1 Nothing was changed.").arg(missing);
    return QString();
}

QString Renumbering::interpreterMissing() const
{
    const QString path = m_appDir + renbatch::InterpreterName;
    const platform::PathInfo interpreter = platform::pathInfo(path);
    if (!interpreter.isFile)
        return QStringLiteral("the renumbering interpreter %1 is missing.").arg(QDir::toNativeSeparators(path));
    if (!interpreter.runnable)
        return QStringLiteral("the renumbering interpreter %1 may not be run (its run permission is not set).")
            .arg(QDir::toNativeSeparators(path));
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
    if (!m_batch || m_waiting) {
        if (!m_waiting)
            stampTaken();
        return;
    }
    if (!m_batch->finished()) {
        beginWait();
        // The batch's end wakes the loop.
        while (m_batch && !m_batch->finished() && !platform::endRequested())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        endWait();
        stopIfEnding();
    }
    batchEnded();
    stampTaken();
}

void Renumbering::stopIfEnding() const
{
    // Shown by no one: a message after the end request closes unseen.
    if (platform::endRequested())
        throw std::runtime_error("The program is ending.");
}

Renumbering::ReadScope::~ReadScope()
{
    if (--m_owner->m_readScopes == 0)
        m_owner->releaseReadHold();
}

void Renumbering::releaseReadHold()
{
    if (m_readLock)
        m_readLock->release();
}

bool Renumbering::tryHoldForReading()
{
    if (running())
        return false;
    // This object's own lock is still held while the tree is stamped.
    stampTaken();
    if (m_readLock && m_readLock->held())
        return true;
    if (!m_readLock)
        m_readLock = std::make_unique<platform::FileLock>(m_appDir + renbatch::LockName);
    const platform::FileLock::Result r = m_readLock->tryLock(false);
    if (r == platform::FileLock::Result::Busy)
        return false;
    if (r == platform::FileLock::Result::Taken)
        holdUntilScopesEnd();
    return true;
}

void Renumbering::holdForReading()
{
    waitForBatch();
    if (tryHoldForReading())
        return;
    // Another window's batch renumbers the app folder's trees: what is read
    // now could be half renamed.
    QString why;
    beginWait();
    const bool taken = m_readLock->lockWaiting([] { return platform::endRequested(); }, &why, false);
    endWait();
    stopIfEnding();
    if (taken)
        holdUntilScopesEnd();
}

void Renumbering::holdUntilScopesEnd()
{
    if (m_readScopes > 0)
        return;
    // Outside any command (a test, the start): held until events are handled.
    QTimer::singleShot(0, this, [this] {
        if (m_readScopes == 0)
            releaseReadHold();
    });
}

void Renumbering::takeLock()
{
    // This window's own hold as a reader would keep its batch from starting.
    releaseReadHold();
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

std::unique_ptr<platform::ProcessWatch> Renumbering::launch()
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
    return m_launcher->TakeStartedProcess();
}

void Renumbering::start(const QString &projectDir, const QString &key)
{
    std::unique_ptr<platform::ProcessWatch> watch = launch();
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
    const QString reportPath = m_appDir + renbatch::ReportName;
    const std::optional<renbatch::Report> report = readReport(reportPath);
    QString failure;
    if (!report || !report->ok()) {
        failure = failureText(report, m_batchProject, m_batchKey, reportPath);
        // Ended before its last line (killed): it is finished on the next occasion.
        std::optional<renbatch::UnfinishedBatch> cut;
        try {
            cut = renbatch::unfinishedBatch(m_appDir);
        } catch (const StoreError &) {
        }
        if (cut)
            failure += QStringLiteral("\n\nThe batch stopped after %1 of its %2 lines. It is finished before the next "
                                      "Delete Item or Insert Item, or when the program starts again.")
                           .arg(cut->done)
                           .arg(cut->lines);
    }
    // What the command left, for Undo, before any other batch can change it.
    std::optional<undolog::Record> done = std::move(m_pendingUndo);
    m_pendingUndo.reset();
    if (done && failure.isEmpty()) {
        // A stat of each of 20,000 files kept the author waiting after the
        // batch: it is taken aside, and the lock held until it is.
        m_stamping = std::move(done);
        const QString helpDir = m_appDir + m_stamping->projectDir;
        undolog::Stamps *after = &m_stamping->after;
        m_stampThread = QThread::create([helpDir, key = m_stamping->key, after] {
            *after = undolog::stampsBelow(helpDir, key);
        });
        connect(m_stampThread, &QThread::finished, this, [this, thread = m_stampThread] {
            if (m_stampThread == thread)
                platform::guarded([this] { stampTaken(); });
        });
        m_stampThread->start();
    } else if (m_lock) {
        // The report is read: the next batch, of any window, may run.
        m_lock->release();
    }
    emit finished(failure);
}

void Renumbering::stampTaken()
{
    if (!m_stampThread)
        return;
    m_stampThread->wait();
    delete m_stampThread;
    m_stampThread = nullptr;
    std::optional<undolog::Record> done = std::move(m_stamping);
    m_stamping.reset();
    setUndo(std::move(done));
    // The tree is stamped: the next batch, of any window, may run.
    if (m_lock)
        m_lock->release();
}
