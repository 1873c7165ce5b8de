#include "Core/Recording/TimelapseStorageManager.h"

TimelapseStorageManager& TimelapseStorageManager::shared()
{
    static TimelapseStorageManager* store = new TimelapseStorageManager();
    return *store;
}

void TimelapseStorageManager::purgeIfNeeded(std::optional<qint64>)
{
    // Timelapses are not written yet, so the folder has nothing to purge.
}
