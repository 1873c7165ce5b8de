#include "Platform/ApplicationQuit.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace ApplicationQuit {

namespace {
std::atomic<bool> g_begun{false};
} // namespace

bool hasBegun()
{
    return g_begun.load() || QCoreApplication::closingDown();
}

void begin()
{
    g_begun = true;
}

void armDeadline(std::chrono::milliseconds bound, int status, std::function<void()> lastStep)
{
    static std::atomic<bool> armed{false};
    if (armed.exchange(true))
        return;
    std::thread([bound, status, lastStep = std::move(lastStep)] {
        std::this_thread::sleep_for(bound);
        // Straight to standard error: by now the process may be destroying
        // its statics, the log's among them.
        std::fprintf(stderr, "[Quit] Still running %lld ms after the quit: ending the process now\n",
                     static_cast<long long>(bound.count()));
        if (lastStep)
            lastStep();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }).detach();
}

} // namespace ApplicationQuit
