#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;
class SettingsStore;

namespace TimelapsePreferences {

// Whether every card's timelapse is rendered and kept on disk
// ("saveAllTimelapsesToDisk"); false when unset.
bool saveAllTimelapsesToDisk(const SettingsStore& settings);
bool saveAllTimelapsesToDisk();

} // namespace TimelapsePreferences

// Owner of the "timelapses" folder of the application folder (one folder per
// day). It keeps the folder within the timelapse cap by deleting its oldest
// entries whole. All measuring and deleting runs on its own queue
// "com.ombrix.timelapse.purge"; callers never wait. Only entries directly in
// the folder are deleted, and links are removed themselves, never followed.
class TimelapseStorageManager {
public:
    static TimelapseStorageManager& shared();

    // A manager of `root` reading its cap from `settings`; `root` is created.
    TimelapseStorageManager(QString root, SettingsStore& settings);
    // Runs the purges already queued, then stops.
    ~TimelapseStorageManager();
    TimelapseStorageManager(const TimelapseStorageManager&) = delete;
    TimelapseStorageManager& operator=(const TimelapseStorageManager&) = delete;

    const QString& root() const { return m_root; }

    // Returns at once; the purge runs later on the store's own queue. With no
    // cap given the stored timelapse cap applies.
    void purgeIfNeeded(std::optional<qint64> limit = std::nullopt);
    // Stores a new cap; a lower one than before purges at once with it.
    void updateLimit(qint64 bytes);
    // Queues a purge with the stored cap; `completion` then runs on the main thread.
    void purgeNow(std::function<void()> completion = {});
    // Blocks until the purges queued so far have run.
    void waitUntilIdle();

private:
    void performPurge(qint64 limitBytes);

    QString m_root;
    SettingsStore& m_settings;
    std::unique_ptr<SerialQueue> m_queue;
};
