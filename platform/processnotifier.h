#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

class ProcessWatch;

// A program started without waiting, watched from the event loop: ended() is
// emitted once, after the program has ended. Like the watch it wraps, it
// never reaps or signals the program.
class ProcessNotifier : public QObject {
    Q_OBJECT
public:
    explicit ProcessNotifier(std::unique_ptr<ProcessWatch> watch, QObject *parent = nullptr);
    ~ProcessNotifier() override;

    bool finished() const;

signals:
    void ended();

private:
    void notify();

    std::unique_ptr<ProcessWatch> m_watch;
    QSocketNotifier *m_notifier = nullptr;
    bool m_told = false;
};

} // namespace platform
