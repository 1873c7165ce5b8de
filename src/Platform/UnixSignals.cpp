#include "Platform/UnixSignals.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/Logging.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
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

bool ignoredByTheStarter(int number)
{
    struct sigaction current{};
    return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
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
    for (const int number : kQuitSignals) {
        if (number == SIGHUP && ignoredByTheStarter(SIGHUP))
            continue;
        ::sigaction(number, &action, nullptr);
    }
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
