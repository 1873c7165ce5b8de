#pragma once

#include <QtGlobal>

#include <limits>

class SettingsStore;

// The size caps of the recordings and timelapses folders, kept in the user
// settings store as numbers. A missing value, one that is not a number, or one
// of 0 or below reads as the default of 10^10 bytes. The largest 64-bit value
// means "no cap".
namespace StoragePreferences {

inline constexpr qint64 defaultLimitBytes = 10'000'000'000;
inline constexpr qint64 unlimitedBytes = std::numeric_limits<qint64>::max();

qint64 recordingsLimitBytes(const SettingsStore& settings);
void setRecordingsLimitBytes(SettingsStore& settings, qint64 bytes);
qint64 timelapsesLimitBytes(const SettingsStore& settings);
void setTimelapsesLimitBytes(SettingsStore& settings, qint64 bytes);

// The same on the process's settings store.
qint64 recordingsLimitBytes();
void setRecordingsLimitBytes(qint64 bytes);
qint64 timelapsesLimitBytes();
void setTimelapsesLimitBytes(qint64 bytes);

} // namespace StoragePreferences
