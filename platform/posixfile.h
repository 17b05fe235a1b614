#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

// File calls on names in their own bytes, without Qt: the batch interpreter
// is built on these alone, so that it starts without loading the toolkit, and
// fileops hands the rest of the programs the same calls in Qt's types.
// Failures are errno values (0: none).
namespace platform::posix {

// The system's text for an errno value.
std::string reasonOf(int err);

// How a failed file operation is told: "Cannot <what> file <path>: <reason>".
std::string storeMessage(const char *what, const std::string &path, const std::string &reason);

// open(2), tried again when a signal cuts it short.
int openRetrying(const char *path, int flags, mode_t mode = 0);

// Every byte, or false with errno set.
bool writeAll(int fd, const char *data, size_t size);

// Each entry of a folder but "." and "..", as readdir(3) gives it, with the
// open folder's descriptor to look at it through. False (errno set) when the
// folder cannot be opened.
bool forEachRawEntry(const char *dir, const std::function<void(int dirFd, const char *name, unsigned char type)> &take);

// Each entry of a folder but "." and ".."; a link to a folder counts as a
// folder. Entries gone since the listing are left out.
void forEachEntry(const char *dir, const std::function<void(const char *name, bool isDir)> &take);

// Renames a file without ever replacing what is at to, not even an entry
// that appears there at the last moment.
int renameNoReplace(const char *from, const char *to);
int renameReplacing(const char *from, const char *to);

// Deletes a file, never a folder.
int removeFile(const char *path);

// Something (a file, folder or link, even a broken one) has this name.
bool entryExists(const char *path);

// What a name holds, the name itself looked at: a link is a link, whatever it
// points to and whether it points anywhere.
enum class EntryType { None, File, Link, Folder, Pipe, Device, Socket, Other, Failed };
// Failed: the name could not be looked at, *error (when given) says why as
// an errno value. A path through a file (ENOTDIR) names nothing.
EntryType entryType(const char *path, int *error = nullptr);

// A folder's device and inode, links followed; false when path is no folder.
bool folderId(const char *path, std::uint64_t *device, std::uint64_t *inode);

// A file's permissions as this program compares and hands them on: its mode
// bits, and what this user may do with it (root may read and write anything).
struct Permissions {
    mode_t bits = 0;
    mode_t user = 0; // S_IRUSR, S_IWUSR, S_IXUSR where this user may
    bool operator==(const Permissions &o) const { return bits == o.bits && user == o.user; }
};
Permissions permissionsOf(const char *path, mode_t mode);
// What this user may do with the original, the owner of the copy may.
inline mode_t modeFor(const Permissions &p)
{
    return p.bits | p.user;
}

// Opens a new file in name's folder for writing: a file without a name where
// the system offers that; otherwise one under a name of its own beside name
// (*tempName), never through a link. -1 with errno set when it cannot be made.
int openBeside(const std::string &name, mode_t mode, std::string *tempName);

// Gives the file opened by openBeside the name, replacing what has it (a
// link itself, not its target). False with errno set.
bool putInPlace(int fd, const std::string &tempName, const std::string &name);

// What a ReplacingFile may take the place of.
enum class Replaces {
    Anything,    // a file, or the file at the end of a chain of links
    RegularOnly, // a regular file or nothing: a link, a folder, a pipe or a device stays untouched
};

// See platform::ReplacingFile. error gets the reason of a failure in bytes.
class ReplacingFile {
public:
    ReplacingFile(std::string path, bool synced, Replaces replaces = Replaces::Anything)
        : m_path(std::move(path)), m_synced(synced), m_replaces(replaces)
    {
    }
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool open(std::string *error);
    bool write(const char *data, size_t size, std::string *error);
    bool commit(std::string *error);
    // RegularOnly: what stood at the name when open or commit refused it;
    // None when nothing was refused.
    EntryType refused() const { return m_refused; }

private:
    void discard();
    // RegularOnly: false (m_refused set) when something else has the name.
    bool mayReplace(std::string *error);

    std::string m_path;
    bool m_synced;
    Replaces m_replaces;
    EntryType m_refused = EntryType::None;
    std::string m_final;    // the name replaced, links resolved
    std::string m_tempName; // empty while the file has no name at all
    int m_fd = -1;
};

// Writes bytes as the whole of the file at path (see ReplacingFile); on
// failure *message says so as storeMessage words it.
bool writeReplacing(const std::string &path, const char *data, size_t size, bool synced, std::string *message);

// Reading one regular file whole (see platform::FileRead).
enum class ReadStatus { Ok, NotAFile, TooLarge, Failed };
struct ReadOutcome {
    ReadStatus status = ReadStatus::Failed;
    std::int64_t size = 0;
    int error = 0;        // errno; 0 with NotAFile: something other than a regular file
    bool opened = false;
};
// Where the bytes go: resize(n) makes room for n bytes and returns it.
class ReadBuffer {
public:
    virtual char *resize(std::int64_t n) = 0;

protected:
    ~ReadBuffer() = default;
};
ReadOutcome readRegular(const char *path, std::int64_t limit, ReadBuffer &into);
// Why a read found no file or failed: the system's reason, or "not a regular file".
std::string readReason(const ReadOutcome &r);
// The same read a fixed piece at a time, never held whole.
ReadOutcome readRegularInPieces(const char *path, std::int64_t limit, std::int64_t pieceBytes, char *buffer,
                                const std::function<void(const char *data, std::int64_t size)> &piece);

} // namespace platform::posix
