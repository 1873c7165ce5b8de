#include "Core/Storage/StoragePreferences.h"

#include "Platform/SettingsStore.h"

namespace {

const QString kRecordingsKey = QStringLiteral("storageLimitRecordingsBytes");
const QString kTimelapsesKey = QStringLiteral("storageLimitTimelapsesBytes");

qint64 readLimit(const SettingsStore& settings, const QString& key)
{
    // A cap of 0 or below would make every purge delete everything.
    if (!settings.value(key).isDouble())
        return StoragePreferences::defaultLimitBytes;
    const qint64 value = settings.int64Value(key).value_or(0);
    return value > 0 ? value : StoragePreferences::defaultLimitBytes;
}

} // namespace

namespace StoragePreferences {

qint64 recordingsLimitBytes(const SettingsStore& settings) { return readLimit(settings, kRecordingsKey); }
void setRecordingsLimitBytes(SettingsStore& settings, qint64 bytes) { settings.setInt64(kRecordingsKey, bytes); }
qint64 timelapsesLimitBytes(const SettingsStore& settings) { return readLimit(settings, kTimelapsesKey); }
void setTimelapsesLimitBytes(SettingsStore& settings, qint64 bytes) { settings.setInt64(kTimelapsesKey, bytes); }

qint64 recordingsLimitBytes() { return recordingsLimitBytes(SettingsStore::standard()); }
void setRecordingsLimitBytes(qint64 bytes) { setRecordingsLimitBytes(SettingsStore::standard(), bytes); }
qint64 timelapsesLimitBytes() { return timelapsesLimitBytes(SettingsStore::standard()); }
void setTimelapsesLimitBytes(qint64 bytes) { setTimelapsesLimitBytes(SettingsStore::standard(), bytes); }

} // namespace StoragePreferences
