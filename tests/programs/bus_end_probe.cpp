// Lets the shared session bus deliver as the program's start does
// (BusDelivery::beginNow()), then, before any event loop runs, calls the bus
// and waits for each answer, again and again, as a start does on its GUI
// thread, until a call fails: prints "calling" once the first call was
// answered, then "failed after <n> calls" and ends with status 0. The test
// ends the bus meanwhile; a call left waiting for ever is a program that
// never ends.
#include "Platform/BusDelivery.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BusDelivery::beginNow();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 2;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
        << QStringLiteral("org.kde.StatusNotifierWatcher");
    for (long calls = 1;; ++calls) {
        const QDBusMessage answer = bus.call(call);
        // Nothing owns the name: the bus answers with that error while it runs.
        if (answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            std::printf("failed after %ld calls: %s\n", calls, qPrintable(answer.errorName()));
            std::fflush(stdout);
            return 0;
        }
        if (calls == 1) {
            std::printf("calling\n");
            std::fflush(stdout);
        }
    }
}
