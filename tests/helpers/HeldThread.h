#pragma once

#include <functional>
#include <sys/types.h>

// One thread of a child process held stopped (ptrace), the process's other
// threads running on, until released, as a loaded machine holds a thread in
// a wait for the disk. It is held while it waits in the kernel (for a file,
// for events), where it holds none of its locks: stopped anywhere (inside
// the allocator, say), it would hold up the threads that need them, which a
// wait for the disk does not. Held "with a signal", the thread is held as the
// signal is sent to its process: where the signal comes to that thread, its
// handler does not run until the thread is released.
class HeldThread {
public:
    // Whether the thread waits where it may be held: by default in a system
    // call that holds none of the program's locks (the event loop's poll, a
    // file's open, read or status).
    using AtRest = std::function<bool(pid_t thread)>;
    static bool waitsInTheKernel(pid_t thread);

    explicit HeldThread(pid_t thread, int withSignal = 0, const AtRest& atRest = waitsInTheKernel);
    ~HeldThread();
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool isHeld() const { return m_held; }
    // The signal this thread took as it was held, whose handler waits for
    // the release; 0 when the signal went to another thread.
    int signalTaken() const { return m_signalTaken; }
    void release();

private:
    pid_t m_thread = 0;
    bool m_held = false;
    int m_signalTaken = 0;
};
