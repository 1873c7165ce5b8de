// Reads or writes one item of the Secret Service on the session bus it is
// given, through the application's own secret store, so that tests of the
// whole program put keys where the program looks for them.
//
//   secret_store_probe write SERVICE ACCOUNT   (the secret on standard input)
//   secret_store_probe read SERVICE ACCOUNT    (prints the secret)
//
// It leaves as the application does, through the quit's steps, and ends
// with status 3 when the store's thread still runs after them: returning
// with it running crashed the process now and then, after the write had been
// made.
#include "Platform/ApplicationQuit.h"
#include "Platform/SecretStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

int run(const QStringList& arguments)
{
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: secret_store_probe write|read SERVICE ACCOUNT\n");
        return 2;
    }
    QtKeychainSecretStore store(std::chrono::seconds(30));
    if (arguments[1] == QLatin1String("write")) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 1;
        return store.write(arguments[2], arguments[3], QString::fromUtf8(input.readAll())) ? 0 : 1;
    }
    if (arguments[1] == QLatin1String("read")) {
        const std::optional<QString> secret = store.read(arguments[2], arguments[3]);
        if (!secret)
            return 1;
        std::fputs(secret->toUtf8().constData(), stdout);
        return 0;
    }
    return 2;
}

// Whether a thread named as the store's (the kernel keeps 15 bytes) is there.
bool keychainThreadIsThere()
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "com.kelvane.omb")
            return true;
    }
    return false;
}

// Whether the store's thread still runs. One that has ended its loop is gone
// from the process a moment after its end was seen; one still in its loop
// never goes.
bool keychainThreadRuns()
{
    const QDeadlineTimer deadline(10000);
    while (keychainThreadIsThere()) {
        if (deadline.hasExpired())
            return true;
        QThread::msleep(5);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        status = run(app.arguments());
        ApplicationQuit::cancelWork();
        ApplicationQuit::begin();
        ApplicationQuit::waitForWork(QDeadlineTimer(10000));
    }
    if (keychainThreadRuns()) {
        std::fprintf(stderr, "secret_store_probe: the keyring thread outlived the application\n");
        return 3;
    }
    return status;
}
