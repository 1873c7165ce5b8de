#include "helpers/StorageFixture.h"

#include <QDir>

StorageFixture::StorageFixture()
    : settings(QDir(env.configHome()).filePath(QStringLiteral("Ombrix/settings.json")))
{
}

StorageEnvironment StorageFixture::environment() const
{
    StorageEnvironment e;
    e.applicationFolder = env.applicationFolder();
    e.settings = const_cast<SettingsStore*>(&settings);
    e.clock = clock;
    if (configure)
        configure(e);
    return e;
}

StorageManager& StorageFixture::open()
{
    m_storage.reset();
    m_storage = std::make_unique<StorageManager>(environment());
    m_storage->waitForMaintenance();
    return *m_storage;
}

void StorageFixture::close()
{
    m_storage.reset();
}

QString StorageFixture::dbPath() const
{
    return QDir(appFolder()).filePath(QStringLiteral("chunks.sqlite"));
}
