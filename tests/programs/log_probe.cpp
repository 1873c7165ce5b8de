// Installs the program's log handler (for the console, or with "stderr" for
// standard error only), logs one status line and one warning, and writes
// "answer" on standard output itself, as a tool's reply would be.
#include "Platform/Logging.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool toStandardError = argc > 1 && std::strcmp(argv[1], "stderr") == 0;
    Logging::installMessageHandler(toStandardError ? Logging::Destination::standardError
                                                   : Logging::Destination::console);
    QCoreApplication app(argc, argv);
    qCInfo(lcStorage).noquote() << QStringLiteral("[Probe] status line");
    qCWarning(lcStorage, "[Probe] warning %d", 7);
    std::fputs("answer\n", stdout);
    return 0;
}
