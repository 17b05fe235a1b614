#pragma once

#include "authoring/undolog.h"
#include "common/nodefingerprint.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class TAppExec;

namespace platform {
class FileLock;
class ProcessNotifier;
class ProcessWatch;
}

// Renumbering the node files below an index. Delete Item and Insert Item
// rewrite the index file themselves and leave the node files to a batch,
// "ren.bat" in the app folder, that "ren.pif" runs in a process of its own.
//
// Each command is one transaction: every check first, and nothing changes
// unless the batch starts. The object then follows the batch it started until
// its report has been read. The batches of every window on one app folder run
// one after another, each once: the app folder's lock is held from writing
// ren.bat until the report has been read, and the batch inherits it, so it
// holds even if this program ends first.
//
// A batch that was cut off (killed, the power lost) leaves the tree half
// renumbered; it is finished, under the lock, before any command goes on (and
// by finishInterrupted() at start), and interruptedBatchFinished tells how.
class Renumbering : public QObject {
    Q_OBJECT
public:
    // The title of an inserted item.
    static inline const QString NewItem = QStringLiteral("New item");

    // What a command makes of an index: its titles afterwards, and the batch
    // lines that bring its children's node files in step with them.
    struct Change {
        QStringList items;
        QStringList lines;
        // The index file's bytes, where they are the author's own rather than
        // the items each followed by CR LF.
        std::optional<QByteArray> bytes;
        // Where each item goes: to[m - 1] is the new number of item m, 0 when
        // it is removed (its files are then kept in the app folder's holding
        // folder, see undolog). Without it, the command cannot be undone.
        std::optional<QList<int>> to;
        // The files of the help folder, where the plan listed them: the removed
        // items' files are found among them rather than by a listing of its own.
        std::optional<QStringList> fileNames;
        // Set when the plan finds that the command cannot go on: why. Nothing
        // is changed then.
        QString refused;
        // Puts back what the plan itself changed on disk, should the command
        // not go on.
        std::function<void()> rollback;
        // The command is an Undo: it leaves nothing to undo.
        bool undoing = false;
    };
    // Forms the change from the help folder (ending in "/") as it stands once
    // the lock is held, so that no other batch changes the folder meanwhile.
    using Plan = std::function<Change(const QString &helpDir)>;

    // appDir: the app folder, ending in "/". ren.pif is started through
    // launcher, whose other settings (its parameters among them) are left as
    // they are; without one, through a launcher of this object's own.
    explicit Renumbering(const QString &appDir, TAppExec *launcher = nullptr, QObject *parent = nullptr);
    ~Renumbering() override;

    // Delete: item p (from 1) of the index key of the project projectDir
    // (ending in "/"), whose titles are items, goes with its subtree; the items
    // after it move up one number. Insert: NewItem goes before item p.
    //
    // Both return an empty text once the index file holds the new titles and
    // the batch has started. Otherwise nothing has changed, and the text tells
    // the author why: among others when the interpreter that ren.pif starts is
    // missing or may not be run, and when the index file is no longer the one
    // loaded (indexChanged() then tells). Failures of the system are thrown
    // (StoreError: the lock or the index file; EAppExecWinExec: ren.pif is
    // missing or does not start), with the index and the node files as they
    // were. p outside 1..items.size() throws std::out_of_range before anything
    // is done.
    //
    // loaded: the index file as the window read it when it showed items (no
    // file: none). Without it the index is taken as it stands (up to
    // MaxIndexBytes).
    QString deleteItem(const QString &projectDir, const QString &key, const QStringList &items, int p,
                       const std::optional<NodeFingerprint> &loaded = std::nullopt);
    QString insertItem(const QString &projectDir, const QString &key, const QStringList &items, int p,
                       const std::optional<NodeFingerprint> &loaded = std::nullopt);

    // The transaction both are built on, for any change of an index's titles
    // that renumbers the node files below it. Returns and throws as they do.
    QString apply(const QString &projectDir, const QString &key, const Plan &plan,
                  const std::optional<NodeFingerprint> &loaded = std::nullopt);

    // The largest index file renumbered without a fingerprint: what the
    // editor takes (TForm1::MaxNodeBytes).
    static constexpr qint64 MaxIndexBytes = 16 * 1024 * 1024;

    // The last command was refused because the index file on disk was not
    // the one loaded: another window changed it.
    bool indexChanged() const { return m_indexChanged; }
    // The index file as the last command that started a batch wrote it.
    const NodeFingerprint &writtenIndex() const { return m_writtenIndex; }

    // Finishes a batch of the app folder that was cut off before it ended,
    // if there is one and no batch runs at this moment: ren.pif runs again on
    // the same ren.bat under the lock, and this returns once it has ended,
    // handling events meanwhile (see waitingChanged). Throws as waitForBatch
    // does when the program is asked to end meanwhile.
    void finishInterrupted();

    // Move: item p (from 1) and its subtree swap places with item q, its
    // neighbour. Returns and throws as Delete and Insert do; p or q outside
    // 1..items.size(), or not neighbours, throws std::out_of_range first.
    QString moveItem(const QString &projectDir, const QString &key, const QStringList &items, int p, int q,
                      const std::optional<NodeFingerprint> &loaded = std::nullopt);

    // Titles moved by the author in the index's text: the index file gets
    // indexBytes, whose lines are its new titles; to[m - 1] is the new number
    // of title m before (0: removed, and its subtree deleted). Returns and
    // throws as Delete and Insert do; to that is no permutation onto the new
    // titles throws std::invalid_argument first.
    QString moveTitles(const QString &projectDir, const QString &key, const QList<int> &to,
                       const QByteArray &indexBytes);

    // Save of an index whose titles the author moved in its text: what
    // writing indexBytes over the index key of projectDir would do to the
    // pages below it, planned from the index file and the folder as they are.
    struct TitleMoves {
        // For each title of the index file (from 1): its number in
        // indexBytes, 0 when it was removed (see moveTitles).
        QList<int> to;
        // What the author is asked before the pages move with their titles.
        // Empty when no page would show under another title, or the index
        // file cannot be read: the text is then saved as it is.
        QString question;
    };
    TitleMoves titleMoves(const QString &projectDir, const QString &key, const QByteArray &indexBytes) const;

    // Undo of the last command of this object that renumbered (Delete,
    // Insert, a move), once its batch has ended well: the index file and every
    // node file below it go back to what they were before, byte for byte,
    // through a batch as the command's own; the files of removed items come
    // back from the holding folder. Refused with nothing changed (the text
    // says why) when anything below that index, the index itself or the kept
    // files changed since: another command, another window. Returns and
    // throws as Delete and Insert do.
    QString undo();
    // There is a command to undo (see undoAvailable): one of this object, or
    // the type change below.
    bool canUndo() const { return m_undo.has_value() || m_typeUndo.has_value(); }
    // A change of a node's type (nodetype) is the window's last command now:
    // Undo takes it back rather than the command before it, which is then no
    // longer undone; nullopt, once it is undone, leaves nothing to undo. Any
    // command of this object that renumbers forgets it.
    void typeChanged(std::optional<undolog::TypeRecord> record);
    // The type change that Undo would take back.
    const std::optional<undolog::TypeRecord> &typeUndo() const { return m_typeUndo; }
    // The project folder and key of the index that undo() would put back.
    QString undoTarget() const { return m_undo ? m_undo->projectDir + m_undo->key : QString(); }
    // The titles that the last command that started a batch wrote.
    const QStringList &writtenItems() const { return m_writtenItems; }
    // The checks of a Delete or Insert on projectDir that need neither the
    // lock nor the tree, with the refusal they would give: the folder's path
    // and the interpreter. Empty when they pass; a missing ren.pif throws as
    // the commands do. A command asks the author only once they pass.
    QString checkBeforeAsking(const QString &projectDir) const;

    // A project folder called name can be renumbered: a batch line can carry its path.
    static bool projectNameFits(const QString &name);

    // The lines of the batch that the last command wrote; empty when it wrote none.
    const QStringList &batchLines() const { return m_lines; }

    // A batch that this object started has not ended yet.
    bool running() const;
    // A wait, for this object's batch or for another window's, goes on.
    bool waiting() const { return m_waiting; }

    // Returns once the batch this object started has ended and finished() has
    // been emitted, handling events meanwhile (see waitingChanged). When the
    // program is asked to end meanwhile, it stops waiting and throws, so that
    // the command stops there; the batch goes on in its own process.
    void waitForBatch();

    // Readers. A command of the window that reads or writes node files does
    // so within a ReadScope, and calls holdForReading() before it touches
    // them: that waits (see waitingChanged) for this object's batch and for
    // any other window's on the app folder, then holds the app folder's lock
    // shared, so that no batch starts until the outermost scope ends (outside
    // any scope, until events are next handled). A command of this object
    // lets the hold go before it takes the lock for its own batch.
    class ReadScope {
    public:
        explicit ReadScope(Renumbering *owner) : m_owner(owner) { ++m_owner->m_readScopes; }
        ~ReadScope();
        ReadScope(const ReadScope &) = delete;
        ReadScope &operator=(const ReadScope &) = delete;

    private:
        Renumbering *m_owner;
    };
    // Throws as waitForBatch does when the program is asked to end meanwhile.
    // Where the lock file cannot be made, no batch can run either: it returns.
    void holdForReading();
    // The hold without waiting: false when a batch runs now.
    bool tryHoldForReading();

signals:
    // Whether undo() has a command to undo changed.
    void undoAvailable(bool available);
    // A wait begins (true) or ends (false); meanwhile the window is to take no
    // command, since it would act on a tree that is half renumbered.
    void waitingChanged(bool waiting);
    // The batch this object started has ended, its report has been read and
    // the lock let go. failure: what the author is to be told when the batch
    // failed, empty when it went well.
    void finished(const QString &failure);
    // A batch that had been cut off was found: message tells the author which
    // project it renumbered and whether it is finished now (ok) or could not
    // be finished, in which case the command that found it did not go on.
    // Emitted once the lock has been passed on or let go.
    void interruptedBatchFinished(const QString &message, bool ok);

private:
    // apply, with what the author is told of a folder that a batch line
    // cannot carry: refused, the start of that text.
    QString applyAs(const QString &refused, const QString &projectDir, const QString &key, const Plan &plan,
                    const std::optional<NodeFingerprint> &loaded = std::nullopt);
    void beginWait();
    void endWait();
    // Throws when the program has been asked to end (a wait was cut short).
    void stopIfEnding() const;
    // Holds the app folder's lock, waiting while another window's batch runs.
    void takeLock();
    // Starts ren.pif with the lock handed on to it; throws when it cannot start.
    void start(const QString &projectDir, const QString &key);
    void batchEnded();
    // The stamp of the tree a batch left, for Undo, is taken on a thread of
    // its own while the lock is still held; this takes it in (waiting for it
    // when it is not ready), makes the command undoable and lets the lock go.
    void stampTaken();

    // Why the batch cannot run: the interpreter beside ren.pif is missing or
    // may not be run; empty when it can. ren.pif itself is the launcher's to
    // report (it throws).
    QString interpreterMissing() const;
    // Every check before the lock, as a command's refusal (see refused).
    QString checkCanRun(const QString &refused, const QString &helpDir) const;
    // Starts ren.pif with the lock handed on to it; the watch of its end,
    // null when that cannot be told. Throws when it cannot start.
    std::unique_ptr<platform::ProcessWatch> launch();
    // With the lock held: finishes a batch that was cut off, if there is one.
    // False when one was found and could not be finished. *notice: what the
    // author is to be told (empty when there was none), *ok how it went.
    bool finishInterruptedLocked(QString *notice, bool *ok);
    QString applyLocked(const QString &refused, const QString &projectDir, const QString &key, const Plan &plan,
                        const std::optional<NodeFingerprint> &loaded, QString *notice, bool *noticeOk);

    // Before a command's batch is written: the files of the items that to
    // removes go to the holding folder; *putBack gets what moves them back.
    std::optional<undolog::Record> keepRemoved(const QString &projectDir, const QString &key, const QList<int> &to,
                                               int newN, const std::optional<QStringList> &fileNames,
                                               std::function<void()> *putBack);
    void releaseReadHold();
    void holdUntilScopesEnd();

    QString m_appDir;
    TAppExec *m_launcher = nullptr;
    std::unique_ptr<platform::FileLock> m_lock;
    // The readers' hold on the same lock file, shared.
    std::unique_ptr<platform::FileLock> m_readLock;
    int m_readScopes = 0;
    platform::ProcessNotifier *m_batch = nullptr;
    bool m_waiting = false;
    QStringList m_lines;
    // The project and index that the running batch renumbers, for its report.
    QString m_batchProject;
    QString m_batchKey;
    bool m_indexChanged = false;
    NodeFingerprint m_writtenIndex;
    QStringList m_writtenItems;
    // The command whose batch runs, once it has ended well; the command to undo.
    std::optional<undolog::Record> m_pendingUndo;
    // The record whose stamp the thread takes, and the thread.
    std::optional<undolog::Record> m_stamping;
    class QThread *m_stampThread = nullptr;
    std::optional<undolog::Record> m_undo;
    std::optional<undolog::TypeRecord> m_typeUndo;
    // Either record replaces both.
    void setUndo(std::optional<undolog::Record> record);
};
