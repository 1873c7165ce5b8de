#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Watches an object's thread (the GUI thread) for hangs: a thread of its own
// asks that thread's event loop to answer, and when no answer comes within
// `timeout` it calls `onHang` once, from its own thread; it watches again once
// the event loop has answered. Stops, and joins its thread, when destroyed.
class AppHangWatchdog {
public:
    AppHangWatchdog(QObject* watched, std::chrono::milliseconds timeout, std::function<void()> onHang);
    ~AppHangWatchdog();
    AppHangWatchdog(const AppHangWatchdog&) = delete;
    AppHangWatchdog& operator=(const AppHangWatchdog&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
