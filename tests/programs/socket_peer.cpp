// A peer of a local socket, run by tests as a separate process (as another
// user, or to hold many connections outside the test's own descriptor limit).
// Plain system calls only.
//
//   socket_peer send  <socket> <message>  connects, sends the message and a
//                                         newline, prints the answer; exit 0
//                                         only when the answer is "ok"
//   socket_peer serve <socket>            listens, prints "ready", answers "ok"
//                                         to every line and prints "received
//                                         <line>"; ends when standard input ends
//   socket_peer flood <socket> <count>    opens up to <count> connections at
//                                         once, prints "connected <n>" and
//                                         holds them until standard input ends
//   socket_peer hold  <socket> <count>    keeps <count> silent connections
//                                         open, a new one in place of each the
//                                         other side closes; prints "holding
//                                         <n>" once all are open; ends when
//                                         standard input ends
//   socket_peer block <socket> <count>    keeps <count> silent connections
//                                         open as <count> threads, each with
//                                         a blocking connect (waiting in it
//                                         while the listen queue is full) and
//                                         connecting again as soon as the
//                                         other side closes; prints "blocking
//                                         <n>" once every thread has called
//                                         connect; ends when standard input
//                                         ends
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool address(const char* path, sockaddr_un& out)
{
    out = {};
    out.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof out.sun_path)
        return false;
    std::strcpy(out.sun_path, path);
    return true;
}

void waitForEndOfInput()
{
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

int send(const char* path, const char* message)
{
    sockaddr_un to{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (!address(path, to) || fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        std::printf("connect failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::string line = std::string(message) + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
        std::printf("send failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::string answer;
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    while (answer.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, std::size_t(n));
    }
    std::printf("answer: %s\n", answer.empty() ? "(none)" : answer.c_str());
    return answer == "ok\n" ? 0 : 1;
}

int serve(const char* path)
{
    sockaddr_un at{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (!address(path, at) || fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0
        || ::chmod(path, 0666) != 0 || ::listen(fd, 16) != 0) {
        std::printf("listen failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return 1;
        if (p[1].revents) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
        if (!(p[0].revents & POLLIN))
            continue;
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            continue;
        std::string line;
        char c = 0;
        pollfd q{peer, POLLIN, 0};
        while (::poll(&q, 1, 2000) > 0 && ::recv(peer, &c, 1, 0) == 1 && c != '\n')
            line += c;
        ::send(peer, "ok\n", 3, MSG_NOSIGNAL);
        ::close(peer);
        std::printf("received %s\n", line.c_str());
        std::fflush(stdout);
    }
    ::unlink(path);
    return 0;
}

// A connection that sends nothing; -1 when the listener cannot take one now
// (its queue is full) or at all.
int connectSilently(const sockaddr_un& to)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Opens connections until `count` are held or the listener stops taking them;
// false when it refused outright.
bool connectUpTo(const sockaddr_un& to, std::vector<int>& held, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (held.size() < count && std::chrono::steady_clock::now() < deadline) {
        const int fd = connectSilently(to);
        if (fd >= 0) {
            held.push_back(fd);
            continue;
        }
        if (errno != EAGAIN)
            return false;
        ::usleep(1000); // the listen queue is full: the listener is draining it
    }
    return true;
}

// Enough descriptors for every connection, whatever limit this started with.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int flood(const char* path, int count)
{
    raiseDescriptorLimit();
    sockaddr_un to{};
    if (!address(path, to))
        return 1;
    std::vector<int> held;
    connectUpTo(to, held, std::size_t(count));
    std::printf("connected %zu\n", held.size());
    std::fflush(stdout);
    waitForEndOfInput();
    for (const int fd : held)
        ::close(fd);
    return 0;
}

int hold(const char* path, int count)
{
    sockaddr_un to{};
    std::vector<int> held;
    if (!address(path, to) || count <= 0 || !connectUpTo(to, held, std::size_t(count))) {
        std::printf("connect failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("holding %zu\n", held.size());
    std::fflush(stdout);
    std::vector<pollfd> watched;
    for (;;) {
        watched.assign(1, pollfd{STDIN_FILENO, POLLIN, 0});
        for (const int fd : held)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (watched[0].revents) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
        // Whatever the other side does to a connection (it only ever closes
        // them), the connection is replaced.
        std::vector<int> kept;
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents)
                ::close(watched[i].fd);
            else
                kept.push_back(watched[i].fd);
        }
        held.swap(kept);
        connectUpTo(to, held, std::size_t(count));
    }
    for (const int fd : held)
        ::close(fd);
    return 0;
}

struct BlockedConnects {
    sockaddr_un to{};
    std::atomic<int> started{0};
};

// One thread of "block": connects (waiting in connect() for as long as the
// listener's queue is full), says nothing, and connects again once the other
// side has closed.
void* connectBlockingAndHold(void* shared)
{
    auto& block = *static_cast<BlockedConnects*>(shared);
    bool counted = false;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ::usleep(10000);
            continue;
        }
        if (!std::exchange(counted, true))
            block.started.fetch_add(1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&block.to), sizeof block.to) != 0) {
            ::close(fd); // nothing listens (yet, or any more)
            ::usleep(10000);
            continue;
        }
        char buffer[256];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }
    return nullptr;
}

int block(const char* path, int count)
{
    raiseDescriptorLimit();
    static BlockedConnects shared;
    if (!address(path, shared.to) || count <= 0)
        return 1;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    for (int i = 0; i < count; ++i) {
        pthread_t thread;
        if (const int error = ::pthread_create(&thread, &attributes, connectBlockingAndHold, &shared); error != 0) {
            std::printf("thread failed: %s\n", std::strerror(error));
            return 1;
        }
    }
    while (shared.started.load() < count)
        ::usleep(1000);
    std::printf("blocking %d\n", count);
    std::fflush(stdout);
    waitForEndOfInput();
    std::_Exit(0); // the threads may be inside connect()
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "send" && argc == 4)
        return send(argv[2], argv[3]);
    if (mode == "serve" && argc == 3)
        return serve(argv[2]);
    if (mode == "flood" && argc == 4)
        return flood(argv[2], std::atoi(argv[3]));
    if (mode == "hold" && argc == 4)
        return hold(argv[2], std::atoi(argv[3]));
    if (mode == "block" && argc == 4)
        return block(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: socket_peer send|serve|flood|hold|block <socket> ...\n");
    return 2;
}
