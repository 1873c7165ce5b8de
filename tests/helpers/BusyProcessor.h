#pragma once

#include <QProcess>

#include <memory>
#include <sched.h>
#include <vector>

// One processor of those this test may use, kept busy by `busy` other
// programs (`yes`), on which the program under test then runs with all its
// threads: its start and its window then take seconds. Test programs that
// run at the same time each take a processor of their own while they can
// (one no other holds), so that their busy programs do not add up.
class BusyProcessor {
public:
    explicit BusyProcessor(int busy);
    ~BusyProcessor();
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

    bool isBusy(int busy) const;

    // Runs `start`, which starts a program, from this thread held to the
    // processor: the program and every thread it makes inherit it.
    template <typename Start>
    bool startOnIt(Start start) const
    {
        if (m_cpu < 0)
            return false;
        cpu_set_t before;
        CPU_ZERO(&before);
        ::sched_getaffinity(0, sizeof before, &before);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(m_cpu, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0)
            return false;
        const bool started = start();
        ::sched_setaffinity(0, sizeof before, &before);
        return started;
    }

private:
    int m_cpu = -1;
    int m_claim = -1; // the lock file held while this runs on m_cpu
    std::vector<std::unique_ptr<QProcess>> m_busy;
};
