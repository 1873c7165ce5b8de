#include "Platform/CancellationToken.h"

#include <chrono>

void CancellationToken::cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
    }
    m_condition.notify_all();
}

bool CancellationToken::waitFor(double seconds) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (seconds > 0)
        m_condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_cancelled.load(); });
    return !m_cancelled.load();
}
