#pragma once

#include <atomic>
#include <functional>
#include <thread>

// A thread of a test helper that runs a poll() loop until it is stopped: the
// loop polls wakeDescriptor() with its own descriptors, which becomes
// readable on wake() and as the loop is stopped, and goes round while
// !isStopping().
class PollLoopThread {
public:
    PollLoopThread();
    // Stops the loop, then waits for it.
    ~PollLoopThread();
    PollLoopThread(const PollLoopThread&) = delete;
    PollLoopThread& operator=(const PollLoopThread&) = delete;

    // Whether a loop can be started: its wake descriptor was made.
    bool isReady() const { return m_wake[0] >= 0; }
    void start(std::function<void()> loop);
    bool isRunning() const { return m_thread.joinable(); }
    // Stops the loop and waits until it has returned.
    void stop();

    int wakeDescriptor() const { return m_wake[0]; }
    void wake();
    // Reads what woke the loop, so that it polls for the next.
    void takeWakes();
    bool isStopping() const { return m_stop.load(); }

private:
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
