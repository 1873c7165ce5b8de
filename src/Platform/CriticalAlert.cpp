#include "Platform/CriticalAlert.h"

#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
QMutex g_mutex;
CriticalAlert::Presenter g_presenter;

void presentNow(const CriticalAlert::Alert& alert)
{
    CriticalAlert::Presenter presenter;
    {
        QMutexLocker lock(&g_mutex);
        presenter = g_presenter;
    }
    if (presenter) {
        presenter(alert);
        return;
    }
    const QByteArray text = (alert.message + QStringLiteral("\n") + alert.informativeText + QStringLiteral("\n")).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}
} // namespace

namespace CriticalAlert {

void setPresenter(Presenter presenter)
{
    QMutexLocker lock(&g_mutex);
    g_presenter = std::move(presenter);
}

void show(const Alert& alert, std::chrono::milliseconds maxWait)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (isMainThread() || !app) {
        presentNow(alert);
        return;
    }
    auto dismissed = std::make_shared<QSemaphore>(0);
    QMetaObject::invokeMethod(
        app, [alert, dismissed] {
            presentNow(alert);
            dismissed->release();
        },
        Qt::QueuedConnection);
    dismissed->tryAcquire(1, static_cast<int>(maxWait.count()));
}

void terminateProcess(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace CriticalAlert
