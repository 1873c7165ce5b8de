#include "Utilities/SandboxMigrators.h"

#include "Platform/SettingsStore.h"

void UserDefaultsMigrator::migrateIfNeeded(SettingsStore& defaults)
{
    const QString key = QStringLiteral("didMigrateFromSandboxDefaults");
    if (!defaults.boolValue(key, false))
        defaults.setBool(key, true);
}

void StoragePathMigrator::migrateIfNeeded(SettingsStore& defaults)
{
    const QString key = QStringLiteral("didMigrateFromSandbox");
    if (!defaults.boolValue(key, false))
        defaults.setBool(key, true);
}
