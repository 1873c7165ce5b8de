#include "Platform/PortalParentWindow.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

PortalParentWindow& PortalParentWindow::shared()
{
    static PortalParentWindow parent;
    return parent;
}

void PortalParentWindow::expectWindow()
{
    QMutexLocker lock(&m_mutex);
    if (m_handle.isEmpty())
        m_naming = true;
    if (!m_focused)
        m_focusComing = true;
}

void PortalParentWindow::set(const QString& handle)
{
    QMutexLocker lock(&m_mutex);
    m_handle = handle;
    m_naming = false;
    m_changed.wakeAll();
}

void PortalParentWindow::setFocused(bool focused)
{
    QMutexLocker lock(&m_mutex);
    m_focused = focused;
    m_focusComing = false;
    m_changed.wakeAll();
}

void PortalParentWindow::clear()
{
    QMutexLocker lock(&m_mutex);
    m_handle.clear();
    m_naming = false;
    m_focusComing = false;
    m_focused = false;
    m_changed.wakeAll();
}

QString PortalParentWindow::handle(QDeadlineTimer deadline, const std::function<bool()>& stop)
{
    // The window's name and focus come on the GUI thread: waiting there
    // would only hold them back.
    const QCoreApplication* application = QCoreApplication::instance();
    const bool mayWait = !application || QThread::currentThread() != application->thread();
    const auto stopped = [&] { return stop && stop(); };
    QMutexLocker lock(&m_mutex);
    while (mayWait && m_naming && !stopped()) {
        if (!m_changed.wait(&m_mutex, deadline))
            break;
    }
    if (mayWait && !m_naming && m_focusComing && !m_handle.isEmpty()) {
        // Named, and about to be given the focus as it shows: a desktop
        // focuses a window it maps a moment later.
        const QDeadlineTimer focusDeadline(std::min(deadline.remainingTimeAsDuration(),
                                                    std::chrono::nanoseconds(m_focusWait)));
        while (m_focusComing && !stopped()) {
            if (!m_changed.wait(&m_mutex, focusDeadline)) {
                // Not given after all: later requests do not wait for it.
                m_focusComing = false;
                break;
            }
        }
    }
    return m_focused ? m_handle : QString();
}

void PortalParentWindow::wake()
{
    QMutexLocker lock(&m_mutex);
    m_changed.wakeAll();
}
