#pragma once

#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "helpers/TestEnvironment.h"

#include <memory>

// A storage in a fresh temporary application folder with its own settings.
// `open()` runs the whole start-up sequence, as the first access in the
// application does; it can be called again after `close()` for a second start.
class StorageFixture {
public:
    StorageFixture();

    TestEnvironment env;
    SettingsStore settings;
    const Clock* clock = &Clock::system();
    // Adjusts the environment the storage is built from (hooks of other services).
    std::function<void(StorageEnvironment&)> configure;

    StorageManager& open();
    void close();
    StorageManager& storage() { return *m_storage; }
    StorageManager* operator->() { return m_storage.get(); }

    QString appFolder() const { return env.applicationFolder(); }
    QString dbPath() const;

    StorageEnvironment environment() const;

private:
    std::unique_ptr<StorageManager> m_storage;
};
