#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Starting other programs: one command line in, a separate process out.
namespace platform {

// Launcher error codes that the system errors map to. An errno without a
// counterpart maps to its negative, a code that has no text of its own.
enum : int {
    LaunchFileNotFound = 2,  // ENOENT
    LaunchPathNotFound = 3,  // ENOTDIR
    LaunchAccessDenied = 5,  // EACCES, EPERM
    LaunchOutOfMemory = 8,   // ENOMEM
    LaunchBadFormat = 11,    // ENOEXEC
};
int launchErrorCode(int err);

// The system's own description of an errno value; never empty.
QString systemErrorText(int err);

// Splits a command line the way the viewer splits its own: characters up to
// and including the blank separate words, double quotes group and are removed.
QStringList splitCommandLine(const QString &line);

// word as one word of such a command line: in double quotes when it holds a
// blank or a control character. A word holding a double quote cannot be
// carried whole; it is returned as it is.
QString quoteCommandWord(const QString &word);

// The file to run for a program name: a name holding "/" is used as it is;
// otherwise ownDir, then currentDir, then each folder of pathList (":" between
// folders, an empty entry meaning the current folder) is tried, and the first
// executable regular file wins. Empty when there is none; *err then tells why
// (ENOENT, or EACCES when only files that may not be run were found).
QString resolveProgram(const QString &name, const QString &ownDir, const QString &currentDir,
                       const QString &pathList, int *err);

// Nice values for the priority classes. Raising above the current priority
// may be refused by the system; the program then starts at its old priority.
enum class ProcessPriority { Idle, Normal, High, Realtime };
int niceValue(ProcessPriority priority);

// Lets the calling thread give way to the program's other threads (and to
// other programs) when the processors are busy; it cannot be raised again.
void lowerThisThreadPriority();

// Watches a program that was started without waiting, to tell when it has
// ended. It never reaps or signals the program.
class ProcessWatch {
public:
    explicit ProcessWatch(int pidfd) : m_fd(pidfd) {}
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    bool finished() const;
    // Readable once the program has ended (for a notifier); -1 when unknown.
    int fd() const { return m_fd; }
    // Returns once the program has ended, handling pending GUI events
    // meanwhile without spinning.
    void waitFinished() const;

private:
    int m_fd;
};

struct StartResult {
    pid_t pid = -1;  // set only when the caller is to wait for the child
    int error = 0;   // errno; 0 when the program runs
    int pidfd = -1;  // without waiting: a descriptor that tells when the program ends (-1 if the system has none)
};

// Starts the program that the command line names, in a session of its own,
// with the launcher's environment and current folder. The program is searched
// in this program's own folder, the current folder, then PATH.
//
// forWait false: the child belongs to no one here (it is handed to init), so
// it outlives this program and never stays behind as a zombie. pidfd then
// lets the caller learn when it has ended (the caller owns and closes it).
// forWait true: the caller must collect it with waitForExit().
// Failures of exec itself are reported back, not only failures to create the
// process. The start copies nothing of this process's memory, so its cost
// does not grow with this program's size.
StartResult startProcess(const QString &commandLine, ProcessPriority priority, bool forWait);

struct WaitResult {
    int exitCode = 0; // exit status, or 128 + signal for a killed program
    int error = 0;    // errno when the child could not be collected
};

// Waits for a child of startProcess(..., true) to end, handling pending GUI
// events meanwhile and sleeping between checks instead of spinning. The end is
// told by the system, not by the exit code, so any exit code ends the wait.
WaitResult waitForExit(pid_t pid);

// Makes path the current folder; on failure false, with the system's reason
// in *reason.
bool changeCurrentDir(const QString &path, QString *reason);

} // namespace platform
