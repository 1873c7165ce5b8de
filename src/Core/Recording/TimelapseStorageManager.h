#pragma once

#include <QtGlobal>

#include <optional>

// Owner of the "timelapses" folder of the application folder. The storage asks
// it to keep the folder within its cap at launch and every hour.
class TimelapseStorageManager {
public:
    static TimelapseStorageManager& shared();

    // Returns at once; the purge runs later on the store's own queue. With no
    // cap given the stored timelapse cap applies.
    void purgeIfNeeded(std::optional<qint64> limit = std::nullopt);
};
