#include "Core/Notifications/MainQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace {

QCoreApplication* mainApplication()
{
    return QCoreApplication::instance();
}

} // namespace

void MainQueue::async(std::function<void()> work)
{
    QCoreApplication* app = mainApplication();
    if (!app) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void MainQueue::sync(const std::function<void()>& work)
{
    QCoreApplication* app = mainApplication();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}
