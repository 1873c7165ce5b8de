#include "Platform/ApplicationQuit.h"

#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QList>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>
#include <semaphore.h>
#include <unistd.h>

namespace ApplicationQuit {

namespace {
std::atomic<bool> g_begun{false};

struct Registry {
    std::mutex mutex;
    QList<Work> work;
    bool cancelled = false;
};

// Never destroyed: work may register from a thread still running at exit.
Registry& registry()
{
    static Registry* shared = new Registry;
    return *shared;
}

// The registered work, the latest first.
QList<Work> latestFirst()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    QList<Work> work = r.work;
    std::reverse(work.begin(), work.end());
    return work;
}
} // namespace

bool hasBegun()
{
    return g_begun.load() || QCoreApplication::closingDown();
}

void begin()
{
    g_begun = true;
}

namespace {
[[noreturn]] void endAtDeadline(std::chrono::milliseconds bound, int status, const std::function<void()>& lastStep)
{
    // Straight to standard error: by now the process may be destroying
    // its statics, the log's among them.
    std::fprintf(stderr, "[Quit] Still running %lld ms after the quit: ending the process now\n",
                 static_cast<long long>(bound.count()));
    if (lastStep)
        lastStep();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

std::atomic<bool> g_requested{false};
std::atomic<bool> g_deadlineReady{false};
std::atomic<int> g_deadlineStatus{0};
std::atomic<int> g_statusBeforeOrderlySteps{0};
// Posted (from a signal handler too) once the quit is asked for.
sem_t g_requestedSignal;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
} // namespace

void request()
{
    // Only atomics and sem_post: a signal handler calls this.
    if (!g_requested.exchange(true) && g_deadlineReady.load())
        ::sem_post(&g_requestedSignal);
}

bool wasRequested()
{
    return g_requested.load();
}

void prepareDeadline(std::chrono::milliseconds bound, int status, std::function<void()> lastStep,
                     std::optional<int> statusBeforeOrderlySteps)
{
    static std::atomic<bool> prepared{false};
    if (prepared.exchange(true) || ::sem_init(&g_requestedSignal, 0, 0) != 0)
        return;
    g_deadlineStatus.store(status);
    g_statusBeforeOrderlySteps.store(statusBeforeOrderlySteps.value_or(status));
    std::thread([bound, lastStep = std::move(lastStep)] {
        while (::sem_wait(&g_requestedSignal) != 0) { } // interrupted by a signal
        std::this_thread::sleep_for(bound);
        endAtDeadline(bound, orderlyStepsFinished() ? g_deadlineStatus.load() : g_statusBeforeOrderlySteps.load(),
                      lastStep);
    }).detach();
    g_deadlineReady.store(true);
    // A request that came before the deadline was ready starts it now.
    if (g_requested.load())
        ::sem_post(&g_requestedSignal);
}

void setDeadlineStatus(int status)
{
    g_deadlineStatus.store(status);
    g_statusBeforeOrderlySteps.store(status);
}

namespace {
std::atomic<bool> g_orderlyStepsFinished{false};
std::atomic<bool> g_mustEndProcess{false};
} // namespace

void finishOrderlySteps()
{
    g_orderlyStepsFinished.store(true);
}

bool orderlyStepsFinished()
{
    return g_orderlyStepsFinished.load();
}

void endProcessAfterOrderlySteps()
{
    g_mustEndProcess.store(true);
}

bool mustEndProcess()
{
    return g_mustEndProcess.load();
}

void addWork(Work work)
{
    Registry& r = registry();
    bool cancelNow = false;
    {
        std::lock_guard lock(r.mutex);
        r.work.append(work);
        cancelNow = r.cancelled;
    }
    // Made after the quit began: it stops at once too.
    if (cancelNow && work.cancel)
        work.cancel();
}

void addPool(const QString& name, QThreadPool& pool, QueuedJobs queued)
{
    std::function<void()> cancel;
    if (queued == QueuedJobs::drop)
        cancel = [&pool] { pool.clear(); };
    addWork({name, std::move(cancel), [&pool](QDeadlineTimer deadline) {
                 return pool.waitForDone(int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
             }});
}

void addQueue(const QString& name, SerialQueue& queue)
{
    addWork({name, {}, [&queue](QDeadlineTimer deadline) { return queue.waitUntilIdle(deadline); }});
}

void cancelWork()
{
    request();
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (std::exchange(r.cancelled, true))
            return;
    }
    for (const Work& work : latestFirst()) {
        if (work.cancel)
            work.cancel();
    }
}

bool waitForWork(QDeadlineTimer deadline)
{
    bool allEnded = true;
    for (const Work& work : latestFirst()) {
        // What is left of the deadline, but never less than a short grace:
        // work that has ended (an idle queue) says so within it, even after
        // work waited for before it used the whole deadline up.
        const bool graceLeft = deadline.isForever() || deadline.remainingTime() >= kWaitGrace.count();
        const QDeadlineTimer own = graceLeft ? deadline : QDeadlineTimer(kWaitGrace);
        if (!work.wait || work.wait(own))
            continue;
        allEnded = false;
        qCWarning(lcApp).noquote() << QStringLiteral("[Quit] Still running at the quit's deadline: ") + work.name;
    }
    return allEnded;
}

void endProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace ApplicationQuit
