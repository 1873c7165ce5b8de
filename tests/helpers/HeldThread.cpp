#include "helpers/HeldThread.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

bool HeldThread::waitsInTheKernel(pid_t thread)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool isNumber = false;
    const long call = file.readAll().split(' ').constFirst().trimmed().toLong(&isNumber);
    if (!isNumber)
        return false;
    for (const long wait : {SYS_poll, SYS_ppoll, SYS_read, SYS_pread64, SYS_openat, SYS_newfstatat, SYS_statx,
                            SYS_getdents64, SYS_readlink, SYS_access, SYS_faccessat, SYS_close})
        if (call == wait)
            return true;
    return false;
}

HeldThread::HeldThread(pid_t thread, int withSignal, const AtRest& atRest)
{
    if (::ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0)
        return;
    m_thread = thread;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (withSignal != 0) {
            // Sent while it waits, so that it takes it there.
            while (!atRest(thread) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (::kill(thread, withSignal) != 0)
                return;
        }
        int status = 0;
        if (::ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 || ::waitpid(thread, &status, __WALL) != thread
            || !WIFSTOPPED(status))
            return;
        // Stopped as it took the signal (not by the interruption): the signal
        // goes on with it when it is released.
        if (withSignal != 0 && WSTOPSIG(status) == withSignal && (status >> 16) == 0)
            m_signalTaken = withSignal;
        if (withSignal != 0 || atRest(thread) || std::chrono::steady_clock::now() >= until) {
            m_held = true;
            return;
        }
        // Stopped on its way elsewhere: let it run on a moment, and try again.
        ::ptrace(PTRACE_CONT, thread, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

HeldThread::~HeldThread() { release(); }

void HeldThread::release()
{
    if (m_thread > 0)
        ::ptrace(PTRACE_DETACH, std::exchange(m_thread, 0), nullptr,
                 reinterpret_cast<void*>(static_cast<std::intptr_t>(std::exchange(m_signalTaken, 0))));
    m_held = false;
}
