// Appends numbered pattern captures through a capture segment store over the
// storage in the given application folder, reporting each stored one, then
// waits to be killed. Tests kill it to see what the next launch keeps.
//
//   frame_store_probe <application folder> <count>
#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "helpers/FramePattern.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    SettingsStore settings(QDir(args.at(1)).filePath(QStringLiteral("probe-settings.json")));
    StorageEnvironment environment;
    environment.applicationFolder = args.at(1);
    environment.settings = &settings;
    environment.clock = &Clock::system();
    StorageManager storage(environment);
    FrameStore store(storage);
    const int count = args.at(2).toInt();
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        if (!store.append(FramePattern::image(i, 320, 240), start.addSecs(i), std::nullopt))
            return 4;
        std::printf("stored %d\n", i + 1);
        std::fflush(stdout);
    }
    for (;;)
        QThread::sleep(1);
}
