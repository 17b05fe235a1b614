#pragma once

#include "platform/fileops.h"

#include "common/renbatch.h"

#include <QString>

#include <optional>

// Whether fennick renumbers a help's node files while helptool reads them.
// fennick holds the app folder's batch lock from writing ren.bat until its
// batch has ended; helptool only looks at the lock, never takes it and never
// makes the file, and tells a batch that came and went meanwhile by the
// batch and its report, which every run writes anew.
namespace batchwatch {

// The app folder whose batches renumber the help in folder: the folder that
// holds a project folder. Empty for the app folder's own help and for a
// folder that lies in no app folder (a help handed on).
QString appFolderOf(const QString &folder);

// What the app folder shows of its batches at one moment.
struct Look {
    bool running = false; // a batch holds the lock
    bool batch = false;   // ren.bat is there, with batchStamp
    platform::FileStamp batchStamp;
    bool report = false;  // ren.log is there, with reportStamp
    platform::FileStamp reportStamp;
};

// An empty appDir gives the look of a folder without batches.
Look look(const QString &appDir);

// A batch ran, or began, between the two looks, or ran at either: what was
// read in between may be half renumbered.
bool batchBetween(const Look &before, const Look &after);

// Waits while a batch holds appDir's lock, looking again every few
// milliseconds, for at most timeoutMs; the look once none runs, or the last
// one (running) when the time is up.
Look waitWhileRunning(const QString &appDir, int timeoutMs);

// A batch that was cut off (killed, the power lost) before it finished, and
// whose lines name the project folder folder in appDir (see
// renbatch::unfinishedBatch): its node files are half renumbered until
// fennick finishes it. Throws StoreError as unfinishedBatch does.
std::optional<renbatch::UnfinishedBatch> interruptedFor(const QString &appDir, const QString &folder);

} // namespace batchwatch
