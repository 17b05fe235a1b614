#pragma once

#include <QString>

// A lock shared between processes through a file (flock). The lock belongs to
// the open file: a program started while the lock is held and allowed to
// inherit it holds it too, until both have let it go or ended. A process that
// ends, however, lets its locks go.
namespace platform {

class FileLock {
public:
    explicit FileLock(const QString &path) : m_path(path) {}
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Result { Taken, Busy, Failed };
    // Tries once, without waiting. The file is made when missing. Failed: the
    // file cannot be opened (*error says why).
    Result tryLock(bool exclusive, QString *error = nullptr);

    // Returns once the lock is held (exclusive, or shared with other
    // readers), handling GUI events meanwhile without spinning; gives up
    // (false) when stop() turns true or the file cannot be opened (*error
    // then says why).
    template <typename Stop>
    bool lockWaiting(Stop stop, QString *error = nullptr, bool exclusive = true)
    {
        for (;;) {
            const Result r = tryLock(exclusive, error);
            if (r != Result::Busy)
                return r == Result::Taken;
            if (stop())
                return false;
            pause();
        }
    }

    // Lets the lock go (this program's hold on it).
    void release();
    bool held() const { return m_fd >= 0; }

    // Whether programs started from now on inherit the hold.
    void setInherited(bool on);

    const QString &path() const { return m_path; }

private:
    static void pause();

    QString m_path;
    int m_fd = -1;
};

} // namespace platform
