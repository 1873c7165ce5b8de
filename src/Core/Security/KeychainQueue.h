#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

// The one queue on which the window's secret-store work runs: one job at a
// time, in the order asked, never on the asking thread. A Secret Service may
// take up to its time-out to answer (or never answer), so views ask here and
// show a checking state until the answer comes back to the GUI thread by a
// queued call. Writes and the reads asked after them stay in order. The queue
// lives as long as the process; at quit, jobs still waiting are not waited for.
namespace KeychainQueue {

// Runs `work` on the queue after everything queued before it.
void async(std::function<void()> work);

// Blocks until everything queued before the call has run (tests only; never
// on the GUI thread of the program).
void waitUntilIdle();

// Runs `work` on the queue and hands its result to `done` on the GUI thread,
// unless `context` is gone by then.
template <typename T>
void run(QObject* context, std::function<T()> work, std::function<void(const T&)> done)
{
    const QPointer<QObject> guard(context);
    async([guard, work = std::move(work), done = std::move(done)] {
        const T result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, result] {
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace KeychainQueue
