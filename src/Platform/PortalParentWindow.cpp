#include "Platform/PortalParentWindow.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

PortalParentWindow& PortalParentWindow::shared()
{
    static PortalParentWindow parent;
    return parent;
}

void PortalParentWindow::expectWindow()
{
    QMutexLocker lock(&m_mutex);
    if (m_handle.isEmpty())
        m_coming = true;
}

void PortalParentWindow::set(const QString& handle)
{
    QMutexLocker lock(&m_mutex);
    m_handle = handle;
    m_coming = false;
    m_changed.wakeAll();
}

void PortalParentWindow::clear() { set(QString()); }

QString PortalParentWindow::handle(QDeadlineTimer deadline, const std::function<bool()>& stop)
{
    // The window's name comes on the GUI thread: waiting there would only
    // hold it back.
    const QCoreApplication* application = QCoreApplication::instance();
    const bool mayWait = !application || QThread::currentThread() != application->thread();
    QMutexLocker lock(&m_mutex);
    while (mayWait && m_coming && !(stop && stop())) {
        if (!m_changed.wait(&m_mutex, deadline))
            break;
    }
    return m_handle;
}

void PortalParentWindow::wake()
{
    QMutexLocker lock(&m_mutex);
    m_changed.wakeAll();
}
