// Sends termination signals to itself (to the process, as others send them),
// in a fresh process each time (a quit asked for stays asked for), and
// prints what it saw, one "<what> <value>" line each:
// - "each <number>": catches the signals with an object and raises the
//   signal three times; prints whether the request was known at once
//   ("known"), whether the quit was marked as asked for ("asked"), then runs
//   its event loop and prints the signal delivered ("delivered") and, after
//   one more signal, how many deliveries came in all ("deliveries");
// - "before <number>": catches the signals before any application object,
//   raises the signal, then makes the application and the object and prints
//   what the event loop delivered;
// - "flood": an object comes and goes, then 20000 hang-ups and SIGTERMs come
//   while none listens; a new object delivers them as one request;
// - "ignored <number>": raises the signal (the test starts it ignored) and
//   prints whether it was known, delivered and still ignored;
// - "deadline": makes the quit's deadline ready at 500 ms with status 7,
//   catches the signals, raises SIGTERM and keeps its only thread busy: the
//   deadline ends it, after its last step ("last step");
// - "held": catches the signals, starts a thread of its own that prints
//   "asked 1" once the quit is asked for, prints "ready <pid>" and sleeps on
//   its main thread until then (at most 20 s): the test sends the signal as
//   it holds that main thread.
#include "Platform/ApplicationQuit.h"
#include "Platform/UnixSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

void print(const char* what, long long value)
{
    std::printf("%s %lld\n", what, value);
    std::fflush(stdout);
}

// Sends the signal to this process and, when it is one caught, waits (at
// most 5 s) until its handler, on a thread of its own, has run.
void signalItself(int number, bool caught = true)
{
    ::kill(::getpid(), number);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (caught && !ApplicationQuit::wasRequested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs the event loop for `milliseconds`.
void runFor(int milliseconds)
{
    QTimer::singleShot(milliseconds, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Delivers what the object receives: the last signal number and the count.
struct Deliveries {
    int last = 0;
    int count = 0;
    explicit Deliveries(UnixSignals& quitSignals)
    {
        QObject::connect(&quitSignals, &UnixSignals::terminationRequested, [this](int number) {
            last = number;
            ++count;
        });
    }
};

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const int number = argc > 2 ? std::atoi(argv[2]) : 0;

    if (std::strcmp(mode, "before") == 0) {
        UnixSignals::catchQuitSignals();
        signalItself(number);
        print("asked", ApplicationQuit::wasRequested());
        QCoreApplication app(argc, argv);
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        print("known", quitSignals.quitRequested());
        runFor(300);
        print("delivered", deliveries.last);
        print("deliveries", deliveries.count);
        return 0;
    }
    if (std::strcmp(mode, "deadline") == 0) {
        ApplicationQuit::prepareDeadline(std::chrono::milliseconds(500), 7, [] {
            std::puts("last step");
            std::fflush(stdout);
        });
        UnixSignals::catchQuitSignals();
        signalItself(SIGTERM);
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 20000) { } // a window being built, say
        return 0;
    }

    if (std::strcmp(mode, "held") == 0) {
        UnixSignals::catchQuitSignals();
        // Told with a write of its own: the held main thread may hold the
        // lock of standard output.
        std::thread watcher([] {
            while (!ApplicationQuit::wasRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            static const char asked[] = "asked 1\n";
            [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, asked, sizeof asked - 1);
        });
        print("ready", ::getpid());
        // Waits as an event loop waits, in poll.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ApplicationQuit::wasRequested() && std::chrono::steady_clock::now() < until)
            ::poll(nullptr, 0, 10);
        watcher.detach();
        return 0;
    }

    QCoreApplication app(argc, argv);
    if (std::strcmp(mode, "each") == 0) {
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        for (int i = 0; i < 3; ++i)
            signalItself(number);
        print("known", quitSignals.quitRequested());
        print("asked", ApplicationQuit::wasRequested());
        runFor(300);
        print("delivered", deliveries.last);
        signalItself(number);
        runFor(200);
        print("deliveries", deliveries.count);
        return 0;
    }
    if (std::strcmp(mode, "flood") == 0) {
        std::make_unique<UnixSignals>().reset();
        for (int i = 0; i < 20000; ++i)
            ::kill(::getpid(), i % 2 ? SIGTERM : SIGHUP);
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        runFor(300);
        print("deliveries", deliveries.count);
        return 0;
    }
    if (std::strcmp(mode, "ignored") == 0) {
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        signalItself(number, false);
        runFor(200);
        struct sigaction now{};
        ::sigaction(number, nullptr, &now);
        print("known", quitSignals.quitRequested());
        print("deliveries", deliveries.count);
        print("ignored", now.sa_handler == SIG_IGN);
        return 0;
    }
    return 2;
}
