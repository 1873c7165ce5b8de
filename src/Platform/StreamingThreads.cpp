#include "Platform/StreamingThreads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace StreamingThreads {

namespace {

struct Running {
    std::thread thread;
    std::function<void()> cancel;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

std::mutex& lock()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::list<Running>& running()
{
    static auto* list = new std::list<Running>;
    return *list;
}

// Takes the finished threads out of the list, to be joined outside the lock.
std::list<Running> takeFinished()
{
    std::list<Running> finished;
    std::lock_guard guard(lock());
    for (auto it = running().begin(); it != running().end();) {
        if (it->done->load()) {
            auto next = std::next(it);
            finished.splice(finished.end(), running(), it);
            it = next;
        } else {
            ++it;
        }
    }
    return finished;
}

void join(std::list<Running>& threads)
{
    for (Running& entry : threads)
        if (entry.thread.joinable() && entry.thread.get_id() != std::this_thread::get_id())
            entry.thread.join();
        else if (entry.thread.joinable())
            entry.thread.detach();
}

} // namespace

void start(std::function<void()> work, std::function<void()> cancel)
{
    std::list<Running> finished = takeFinished();
    join(finished);
    Running entry;
    entry.cancel = std::move(cancel);
    entry.thread = std::thread([work = std::move(work), done = entry.done] {
        work();
        done->store(true);
    });
    std::lock_guard guard(lock());
    running().push_back(std::move(entry));
}

void cancelAndJoinAll()
{
    std::list<Running> all;
    {
        std::lock_guard guard(lock());
        all.splice(all.end(), running());
    }
    for (Running& entry : all)
        if (entry.cancel && !entry.done->load())
            entry.cancel();
    join(all);
}

int count()
{
    std::lock_guard guard(lock());
    return int(running().size());
}

} // namespace StreamingThreads
