#include "Core/Recording/StorageManager.h"
#include "Platform/CriticalAlert.h"
#include "Platform/UnixSignals.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setQuitOnLastWindowClosed(false);

    CriticalAlert::setPresenter([](const CriticalAlert::Alert& alert) {
        QMessageBox box(QMessageBox::Critical, alert.message, alert.message);
        box.setInformativeText(alert.informativeText);
        box.addButton(alert.buttonTitle, QMessageBox::AcceptRole);
        box.exec();
    });

    // The storage opens, checks and migrates the database on first access.
    StorageManager& storage = StorageManager::shared();

    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&storage] { storage.checkpoint(CheckpointMode::Truncate); });

    return app.exec();
}
