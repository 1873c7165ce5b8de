#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// How urgent the work of a thread is. Linux schedules background queues with a
// lower priority; the label is also reported in diagnostics.
enum class QualityOfService { UserInteractive, UserInitiated, Default, Utility, Background, Unspecified };

// Quality of service of the calling thread: the main thread is user-interactive,
// a SerialQueue's worker has its queue's, any other thread is unspecified.
QualityOfService currentQualityOfService();

// True on the process's main thread (the thread that runs the application
// object, or the thread that loaded the program when there is none).
bool isMainThread();

// A named queue that runs its work items one at a time, in order, on one
// worker thread of its own. Destroying the queue cancels pending delayed work,
// lets already queued items finish, and joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label, QualityOfService qos = QualityOfService::Default);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    QualityOfService qualityOfService() const { return m_qos; }

    void async(std::function<void()> work);
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work);

    // Runs `work` on the queue and waits for its result. Called from the queue's
    // own thread it runs inline instead of deadlocking.
    template <typename F>
    auto sync(F&& work) -> decltype(work())
    {
        using R = decltype(work());
        if (isCurrent())
            return work();
        std::packaged_task<R()> task(std::forward<F>(work));
        auto result = task.get_future();
        async([&task] { task(); });
        return result.get();
    }

    // True when called from this queue's worker thread.
    bool isCurrent() const;

    // Blocks until every item queued before the call has run.
    void waitUntilIdle();
    // The same, giving up at `deadline`: false when those items had not all
    // run by then (they still run later). Called from the queue's own
    // thread, true at once.
    bool waitUntilIdle(QDeadlineTimer deadline);

private:
    friend class RepeatingTimer;
    using TimePoint = std::chrono::steady_clock::time_point;
    void run();
    void schedule(TimePoint when, std::function<void()> work);

    QString m_label;
    QualityOfService m_qos;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_items;
    std::multimap<TimePoint, std::function<void()>> m_delayed;
    bool m_stopping = false;
    std::thread m_thread;
};

// A repeating timer whose handler runs on a SerialQueue: first after
// `firstDelay`, then every `interval`. It stops when cancelled or destroyed;
// destroy it before its queue.
class RepeatingTimer {
public:
    RepeatingTimer(SerialQueue& queue, std::chrono::milliseconds firstDelay,
                   std::chrono::milliseconds interval, std::function<void()> handler);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void cancel();

private:
    struct State;
    static void arm(const std::shared_ptr<State>& state, SerialQueue::TimePoint when);
    std::shared_ptr<State> m_state;
};
