#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <pthread.h>
#include <sys/resource.h>

namespace {
thread_local QualityOfService t_qos = QualityOfService::Unspecified;
thread_local const SerialQueue* t_currentQueue = nullptr;

// The thread that loaded the program; used when there is no application object.
const std::thread::id g_loadThread = std::this_thread::get_id();
} // namespace

bool isMainThread()
{
    if (auto* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == g_loadThread;
}

QualityOfService currentQualityOfService()
{
    if (t_currentQueue)
        return t_qos;
    if (isMainThread())
        return QualityOfService::UserInteractive;
    return QualityOfService::Unspecified;
}

SerialQueue::SerialQueue(QString label, QualityOfService qos)
    : m_label(std::move(label)), m_qos(qos)
{
    m_thread = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_delayed.clear();
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_items.push_back(std::move(work));
    }
    m_cv.notify_all();
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    schedule(std::chrono::steady_clock::now() + delay, std::move(work));
}

void SerialQueue::schedule(TimePoint when, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_delayed.emplace(when, std::move(work));
    }
    m_cv.notify_all();
}

bool SerialQueue::isCurrent() const
{
    return t_currentQueue == this;
}

void SerialQueue::waitUntilIdle()
{
    sync([] {});
}

bool SerialQueue::waitUntilIdle(QDeadlineTimer deadline)
{
    if (isCurrent())
        return true;
    // Shared with the marker item, which may run after this wait gave up.
    struct Marker {
        std::mutex mutex;
        std::condition_variable reached;
        bool done = false;
    };
    auto marker = std::make_shared<Marker>();
    async([marker] {
        std::lock_guard lock(marker->mutex);
        marker->done = true;
        marker->reached.notify_all();
    });
    std::unique_lock lock(marker->mutex);
    const auto reached = [&marker] { return marker->done; };
    if (deadline.isForever()) {
        marker->reached.wait(lock, reached);
        return true;
    }
    return marker->reached.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()), reached);
}

void SerialQueue::run()
{
    t_qos = m_qos;
    t_currentQueue = this;
    const QByteArray name = m_label.right(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
    if (m_qos == QualityOfService::Background)
        setpriority(PRIO_PROCESS, 0, 10);
    else if (m_qos == QualityOfService::Utility)
        setpriority(PRIO_PROCESS, 0, 5);

    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
            m_items.push_back(std::move(m_delayed.begin()->second));
            m_delayed.erase(m_delayed.begin());
        }
        if (!m_items.empty()) {
            auto work = std::move(m_items.front());
            m_items.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (m_stopping)
            break;
        if (m_delayed.empty()) {
            m_cv.wait(lock);
        } else {
            // A copy: wait_until reads its deadline again on waking, and by then
            // the destructor may have dropped the item it came from.
            const TimePoint next = m_delayed.begin()->first;
            m_cv.wait_until(lock, next);
        }
    }
}

struct RepeatingTimer::State {
    SerialQueue* queue;
    std::chrono::milliseconds interval;
    std::function<void()> handler;
    std::mutex mutex;
    bool cancelled = false;
};

RepeatingTimer::RepeatingTimer(SerialQueue& queue, std::chrono::milliseconds firstDelay,
                               std::chrono::milliseconds interval, std::function<void()> handler)
    : m_state(std::make_shared<State>())
{
    m_state->queue = &queue;
    m_state->interval = interval;
    m_state->handler = std::move(handler);
    arm(m_state, std::chrono::steady_clock::now() + firstDelay);
}

RepeatingTimer::~RepeatingTimer()
{
    cancel();
}

void RepeatingTimer::cancel()
{
    std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
}

void RepeatingTimer::arm(const std::shared_ptr<State>& state, SerialQueue::TimePoint when)
{
    std::weak_ptr<State> weak = state;
    state->queue->schedule(when, [weak, when] {
        auto s = weak.lock();
        if (!s)
            return;
        {
            std::lock_guard lock(s->mutex);
            if (s->cancelled)
                return;
        }
        s->handler();
        std::lock_guard lock(s->mutex);
        if (!s->cancelled)
            arm(s, when + s->interval);
    });
}
