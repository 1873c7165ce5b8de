#pragma once

#include <QHash>
#include <QObject>

#include <functional>

// One-shot timers on the main thread, behind an interface so that tests fire
// them by hand on a manual clock.
class FlowTimers {
public:
    using Handle = quint64;
    virtual ~FlowTimers() = default;
    // Runs `action` once after `seconds`; handle 0 is never given.
    virtual Handle schedule(double seconds, std::function<void()> action) = 0;
    // Drops a timer that has not fired; 0 and fired handles are ignored.
    virtual void cancel(Handle handle) = 0;
};

class QtFlowTimers final : public QObject, public FlowTimers {
public:
    explicit QtFlowTimers(QObject* parent = nullptr) : QObject(parent) {}
    Handle schedule(double seconds, std::function<void()> action) override;
    void cancel(Handle handle) override;

private:
    Handle m_next = 0;
    QHash<Handle, class QTimer*> m_timers;
};
