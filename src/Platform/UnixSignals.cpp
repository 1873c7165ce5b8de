#include "Platform/UnixSignals.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/ChildProcessStart.h"
#include "Platform/Logging.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// The handler's end [0] and the main thread's end [1]; both non-blocking, so
// that a flood of signals nobody reads any more never blocks the handler.
int g_fds[2] = {-1, -1};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number)
{
    const int savedErrno = errno;
    g_requested.store(true);
    ApplicationQuit::request();
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(g_fds[0], &byte, 1);
    errno = savedErrno;
}

// Reads what is waiting; the last signal number read, or 0.
int drain()
{
    int last = 0;
    char bytes[64];
    ssize_t count = 0;
    while ((count = ::read(g_fds[1], bytes, sizeof bytes)) > 0)
        last = static_cast<unsigned char>(bytes[count - 1]);
    return last;
}

// The signals caught, for the thread that takes them.
sigset_t g_caught;

// The one thread that takes the signals: it does nothing else, so the
// handler runs as soon as one comes.
void* takeSignals(void*)
{
    // Started with them unblocked, unless whoever started the program
    // blocked them.
    ::pthread_sigmask(SIG_UNBLOCK, &g_caught, nullptr);
    for (;;)
        ::pause();
    return nullptr;
}

// Linux hands a signal sent to the process to any thread that does not
// block it, the main thread first: one waiting for the disk (a settings
// write's sync on a busy machine) runs the handler only once the wait ends,
// a second or more later, and until then nothing knows that the quit was
// asked for. Blocked here once that one has started, before any other
// thread starts, they are blocked in every thread started from now on. A
// program started from any of those threads (by this program or by a
// library) does not inherit that: ChildProcessStart unblocks them as it
// starts.
void takeSignalsOnAThreadOfTheirOwn()
{
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    const int failure = ::pthread_create(&thread, &attributes, takeSignals, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (failure != 0) {
        // Taken by whichever thread is free then, as before.
        qCWarning(lcPlatform, "[UnixSignals] No thread of their own for termination signals: %s", std::strerror(failure));
        return;
    }
    // Named as it is made (it never ends), so that it is known by its name
    // from the first moment.
    ::pthread_setname_np(thread, "ombrix-signals");
    ::pthread_sigmask(SIG_BLOCK, &g_caught, nullptr);
}

} // namespace

void UnixSignals::catchQuitSignals()
{
    static bool caught = false;
    if (std::exchange(caught, true))
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        qCWarning(lcPlatform, "[UnixSignals] No channel for termination signals: %s", std::strerror(errno));
        return;
    }
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigemptyset(&g_caught);
    for (const int number : kQuitSignals) {
        // Ignored by whoever started the program, a hang-up or an interrupt
        // was meant for others (nohup; a script's own Ctrl+C).
        if (number != SIGTERM && ChildProcessStart::ignoredAtStart(number))
            continue;
        ::sigaction(number, &action, nullptr);
        sigaddset(&g_caught, number);
    }
    takeSignalsOnAThreadOfTheirOwn();
}

UnixSignals::UnixSignals(QObject* parent) : QObject(parent)
{
    catchQuitSignals();
    if (g_fds[1] < 0)
        return;
    // What came before this object waits in the channel: the notifier hands
    // it over as soon as an event loop runs.
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        const int number = drain();
        if (number != 0 && !std::exchange(m_delivered, true))
            emit terminationRequested(number);
    });
}

// The handler stays: the process is on its way out, and a request now only
// joins the quit under way instead of cutting it short.
UnixSignals::~UnixSignals() = default;

bool UnixSignals::quitRequested() const
{
    return g_requested.load();
}
