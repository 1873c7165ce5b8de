// Raises termination signals in itself, in a fresh process each time (a quit
// asked for stays asked for), and prints what it saw, one "<what> <value>"
// line each:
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
// - "hangup": raises SIGHUP (the test starts it ignored) and prints whether
//   it was known, delivered and still ignored;
// - "deadline": makes the quit's deadline ready at 500 ms with status 7,
//   catches the signals, raises SIGTERM and keeps its only thread busy: the
//   deadline ends it, after its last step ("last step").
#include "Platform/ApplicationQuit.h"
#include "Platform/UnixSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void print(const char* what, long long value)
{
    std::printf("%s %lld\n", what, value);
    std::fflush(stdout);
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
        ::raise(number);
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
        ::raise(SIGTERM);
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 20000) { } // a window being built, say
        return 0;
    }

    QCoreApplication app(argc, argv);
    if (std::strcmp(mode, "each") == 0) {
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        for (int i = 0; i < 3; ++i)
            ::raise(number);
        print("known", quitSignals.quitRequested());
        print("asked", ApplicationQuit::wasRequested());
        runFor(300);
        print("delivered", deliveries.last);
        ::raise(number);
        runFor(200);
        print("deliveries", deliveries.count);
        return 0;
    }
    if (std::strcmp(mode, "flood") == 0) {
        std::make_unique<UnixSignals>().reset();
        for (int i = 0; i < 20000; ++i)
            ::raise(i % 2 ? SIGTERM : SIGHUP);
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        runFor(300);
        print("deliveries", deliveries.count);
        return 0;
    }
    if (std::strcmp(mode, "hangup") == 0) {
        UnixSignals quitSignals;
        Deliveries deliveries(quitSignals);
        ::raise(SIGHUP);
        runFor(200);
        struct sigaction now{};
        ::sigaction(SIGHUP, nullptr, &now);
        print("known", quitSignals.quitRequested());
        print("deliveries", deliveries.count);
        print("ignored", now.sa_handler == SIG_IGN);
        return 0;
    }
    return 2;
}
