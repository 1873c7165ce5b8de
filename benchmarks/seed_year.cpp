// Writes the storage benchmarks' year of recording (see StorageYear.h) into
// the folders the built program reads, for the scripts that run the program
// on a year of data:
//
//   ./build/benchmarks/seed_year APPLICATION_FOLDER SETTINGS_FILE [days]
//
// APPLICATION_FOLDER is the program's ($XDG_DATA_HOME/Ombrix), SETTINGS_FILE
// its settings file ($XDG_CONFIG_HOME/Ombrix/settings.json), which keeps what
// it held and gains an unlimited recordings cap (no purge of the fake year).
// Each card's title names its day and start time.

#include "StorageYear.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: seed_year APPLICATION_FOLDER SETTINGS_FILE [days]\n";
        return 2;
    }
    const int days = args.size() > 3 ? args.at(3).toInt() : 365;
    if (days < 1) {
        QTextStream(stderr) << "days must be a positive number\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    SettingsStore settings(args.at(2));
    StoragePreferences::setRecordingsLimitBytes(settings, StoragePreferences::unlimitedBytes);
    StorageEnvironment environment;
    environment.applicationFolder = args.at(1);
    environment.settings = &settings;
    environment.clock = &Clock::system();
    StorageManager storage(environment);
    storage.waitForMaintenance();
    const bench::StorageYear year = bench::writeStorageYear(storage, days);
    // Each card named after its day and start, so that a script tells the
    // cards of one day from another's: "Card 2026-03-02 8:05 AM".
    storage.timedWrite(QStringLiteral("seedYear.cardTitles"), [](Connection& db) {
        db.execute(QStringLiteral("UPDATE timeline_cards SET title = 'Card ' || day || ' ' || start"));
    });
    storage.checkpoint(CheckpointMode::Truncate);
    QTextStream(stdout) << "seeded " << days << " days (" << year.firstDay.toString(Qt::ISODate) << " to "
                        << year.lastDay.toString(Qt::ISODate) << "): " << year.cardCount << " cards, "
                        << year.captureCount << " captures in " << timer.elapsed() / 1000 << " s\n";
    return 0;
}
