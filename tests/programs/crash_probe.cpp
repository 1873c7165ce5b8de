// Starts a run in the state folder given as the first argument, with the
// fatal-signal report installed, and then dies of SIGABRT.
#include "System/CrashRunMarker.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    CrashRunMarker marker(QString::fromLocal8Bit(argv[1]));
    marker.begin();
    marker.installFatalSignalHandlers(QStringLiteral("9.9.9"));
    std::abort();
}
