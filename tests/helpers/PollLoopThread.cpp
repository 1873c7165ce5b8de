#include "helpers/PollLoopThread.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

PollLoopThread::PollLoopThread()
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

PollLoopThread::~PollLoopThread()
{
    stop();
    for (const int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void PollLoopThread::start(std::function<void()> loop)
{
    if (isReady() && !isRunning())
        m_thread = std::thread(std::move(loop));
}

void PollLoopThread::stop()
{
    m_stop.store(true);
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void PollLoopThread::wake()
{
    if (m_wake[1] >= 0)
        (void)::write(m_wake[1], "x", 1);
}

void PollLoopThread::takeWakes()
{
    char buffer[64];
    while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
    }
}
