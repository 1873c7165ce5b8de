// Opens the process's storage the way the application does on first access,
// then exits 0. Tests run it to see the process-level outcomes of opening
// (the exit status of the database-unavailable path, its output).
#include "Core/Storage/StorageManager.h"
#include "Platform/Logging.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    Logging::installMessageHandler();
    QCoreApplication app(argc, argv);
    StorageManager::shared();
    qCInfo(lcStorage, "probe: storage ready");
    return 0;
}
