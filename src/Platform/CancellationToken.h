#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// A cancellation flag shared by the one who starts a piece of work and the
// worker doing it. The worker checks it between steps and may wait on it
// instead of sleeping, so that a cancel ends the wait at once. Thread-safe.
class CancellationToken {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Waits up to `seconds`; false when the token was (or becomes) cancelled.
    bool waitFor(double seconds) const;

private:
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_condition;
};
