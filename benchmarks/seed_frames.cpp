// Writes a batch of captures showing the pictures of a folder into the
// folders the built program reads, and routes its analysis to the Claude
// command-line agent, for the scripts that run the program on a batch of
// real screen content (round-five.sh):
//
//   ./build/benchmarks/seed_frames APPLICATION_FOLDER SETTINGS_FILE FRAMES_FOLDER [captures]
//
// The captures (90 by default: a quarter hour, one per 10 s) end an hour
// before now (a batch the analysis takes up at once) and show the folder's PNG files in name order, each for an
// equal share of them, stored as the recorder stores them (one segment).

#include "Core/AI/LLMProviderRouting.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        QTextStream(stderr) << "usage: seed_frames APPLICATION_FOLDER SETTINGS_FILE FRAMES_FOLDER [captures]\n";
        return 2;
    }
    const int count = args.size() > 4 ? args.at(4).toInt() : 90;
    const QDir folder(args.at(3));
    QList<QImage> pictures;
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        pictures.append(QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32));
    if (pictures.isEmpty() || count < 1) {
        QTextStream(stderr) << "no pictures in " << folder.path() << "\n";
        return 1;
    }
    SettingsStore settings(args.at(2));
    settings.setData(LLMProviderRoutingStore::storageKey(),
                     LLMProviderRoutingStore::encode(LLMProviderRouting(2, LLMProviderID::claude)));
    StorageEnvironment environment;
    environment.applicationFolder = args.at(1);
    environment.settings = &settings;
    environment.clock = &Clock::system();
    StorageManager storage(environment);
    storage.waitForMaintenance();
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600 - qint64(count) * 10);
    int stored = 0;
    {
        FrameStore frames(storage);
        for (int i = 0; i < count; ++i)
            stored += frames.append(pictures.at(qsizetype(i) * pictures.size() / count), start.addSecs(qint64(i) * 10),
                                    std::nullopt)
                          .has_value();
        frames.finishCurrentSegment();
    }
    storage.checkpoint(CheckpointMode::Truncate);
    QTextStream(stdout) << "seeded " << stored << " captures of " << pictures.size() << " pictures\n";
    return stored == count ? 0 : 1;
}
