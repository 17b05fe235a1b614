#include "platform/processnotifier.h"

#include "platform/process.h"

#include <QSocketNotifier>
#include <QTimer>

namespace platform {

ProcessNotifier::ProcessNotifier(std::unique_ptr<ProcessWatch> watch, QObject *parent)
    : QObject(parent), m_watch(std::move(watch))
{
    if (m_watch && m_watch->fd() >= 0) {
        // The descriptor turns readable when the program ends, and stays so.
        m_notifier = new QSocketNotifier(m_watch->fd(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ProcessNotifier::notify);
    } else {
        // An end the system cannot tell is taken as having come already,
        // told from the event loop like any other.
        QTimer::singleShot(0, this, &ProcessNotifier::notify);
    }
}

ProcessNotifier::~ProcessNotifier()
{
    // Before the watch closes the descriptor it looks at.
    delete m_notifier;
}

bool ProcessNotifier::finished() const
{
    return !m_watch || m_watch->finished();
}

void ProcessNotifier::notify()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_told)
        return;
    m_told = true;
    emit ended();
}

} // namespace platform
