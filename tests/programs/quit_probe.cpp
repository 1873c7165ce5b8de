// Ends its event loop, then does one thing of the way out, and prints how it
// went ("<what> <outcome> <milliseconds>"):
// - "teardown <port>": a worker of the global pool sends a request to
//   127.0.0.1:<port> while the application object is being destroyed (that
//   destruction waits for the pool);
// - "in-flight": a request to a server that never answers is under way when
//   the quit begins;
// - "deadline": the quit's deadline is made ready at 500 ms with status 0,
//   the status changed to 7 (as when the display goes) and the quit asked
//   for, and a worker of the global pool never ends; the deadline's last
//   step prints "last step".
#include "Platform/ApplicationQuit.h"
#include "Platform/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char* outcomeName(HttpResponse::Outcome outcome)
{
    switch (outcome) {
    case HttpResponse::Outcome::completed: return "completed";
    case HttpResponse::Outcome::timedOut: return "timedOut";
    case HttpResponse::Outcome::cancelled: return "cancelled";
    case HttpResponse::Outcome::networkError: return "networkError";
    case HttpResponse::Outcome::tooLarge: return "tooLarge";
    }
    return "?";
}

void report(const char* what, HttpResponse::Outcome outcome, const QElapsedTimer& clock)
{
    std::printf("%s %s %lld\n", what, outcomeName(outcome), static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
}

HttpRequest requestTo(quint16 port)
{
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    request.timeoutSeconds = 0; // only its end or the quit ends it
    request.deadlineSeconds = 0;
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    QCoreApplication app(argc, argv);
    HttpClient::shared(); // made while the application runs, as the program's is
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();

    if (std::strcmp(mode, "teardown") == 0 && argc > 2) {
        const quint16 port = quint16(QByteArray(argv[2]).toUShort());
        QThreadPool::globalInstance()->start([port] {
            while (QCoreApplication::instance())
                QThread::msleep(5);
            QElapsedTimer clock;
            clock.start();
            report("teardown", HttpClient::shared().send(requestTo(port)).outcome, clock);
        });
        return 0;
    }
    if (std::strcmp(mode, "in-flight") == 0) {
        QTcpServer silent; // accepts connections (the kernel does) and never answers
        if (!silent.listen(QHostAddress::LocalHost))
            return 2;
        QElapsedTimer clock;
        clock.start();
        std::thread caller([&] { report("in-flight", HttpClient::shared().send(requestTo(silent.serverPort())).outcome, clock); });
        QThread::msleep(300);
        ApplicationQuit::begin();
        caller.join();
        clock.restart();
        report("after", HttpClient::shared().send(requestTo(silent.serverPort())).outcome, clock);
        return 0;
    }
    if (std::strcmp(mode, "deadline") == 0) {
        ApplicationQuit::prepareDeadline(std::chrono::milliseconds(500), 0, [] {
            std::puts("last step");
            std::fflush(stdout);
        });
        ApplicationQuit::setDeadlineStatus(7);
        ApplicationQuit::request();
        QThreadPool::globalInstance()->start([] {
            while (true)
                QThread::sleep(1);
        });
        return 0;
    }
    return 2;
}
