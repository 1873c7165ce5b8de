// Reads or writes one item of the Secret Service on the session bus it is
// given, through the application's own secret store, so that tests of the
// whole program put keys where the program looks for them.
//
//   secret_store_probe write SERVICE ACCOUNT   (the secret on standard input)
//   secret_store_probe read SERVICE ACCOUNT    (prints the secret)
#include "Platform/SecretStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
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
