#pragma once

#include <QMutex>

#include <deque>
#include <functional>

// A first-in-first-out mutex for the card-generation stage: one batch at a time
// passes, in the order the batches asked. A release hands the gate straight to
// the oldest waiter, so no newcomer can get in between. Not re-entrant; every
// path out of the stage must release.
class TimelineCardGenerationGate {
public:
    // Calls `resume` once the caller holds the gate: at once when the gate is
    // free, otherwise from the release that hands it over.
    void acquire(std::function<void()> resume);
    // Blocks the calling worker thread until it holds the gate. Never call it
    // on the GUI thread.
    void acquireAndWait();
    // Leaves the stage; a release on a free gate leaves it free.
    void release();

    bool isHeld() const;

private:
    mutable QMutex m_lock;
    bool m_isHeld = false;
    std::deque<std::function<void()>> m_waiters;
};
