#include "Platform/CriticalAlert.h"

#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
QMutex g_mutex;
CriticalAlert::Presenter g_presenter;
std::function<void()> g_lastStep;

CriticalAlert::Outcome presentNow(const CriticalAlert::Alert& alert)
{
    CriticalAlert::Presenter presenter;
    {
        QMutexLocker lock(&g_mutex);
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(alert);
    const QByteArray text = (alert.message + QStringLiteral("\n") + alert.informativeText + QStringLiteral("\n")).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
    return CriticalAlert::Outcome::dismissed;
}
} // namespace

namespace CriticalAlert {

void setPresenter(Presenter presenter)
{
    QMutexLocker lock(&g_mutex);
    g_presenter = std::move(presenter);
}

Outcome show(const Alert& alert, std::chrono::milliseconds maxWait)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (isMainThread() || !app)
        return presentNow(alert);
    auto gone = std::make_shared<QSemaphore>(0);
    auto outcome = std::make_shared<std::atomic<Outcome>>(Outcome::dismissed);
    QMetaObject::invokeMethod(
        app, [alert, gone, outcome] {
            outcome->store(presentNow(alert));
            gone->release();
        },
        Qt::QueuedConnection);
    gone->tryAcquire(1, static_cast<int>(maxWait.count()));
    return outcome->load();
}

void setLastStep(std::function<void()> step)
{
    QMutexLocker lock(&g_mutex);
    g_lastStep = std::move(step);
}

void terminateProcess(int status)
{
    std::function<void()> lastStep;
    {
        QMutexLocker lock(&g_mutex);
        lastStep = g_lastStep;
    }
    if (lastStep)
        lastStep();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace CriticalAlert
