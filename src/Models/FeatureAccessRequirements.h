#pragma once

#include <QString>

class StorageManaging;

// How much analysed recording the Daily page and the chat need before they
// open. Each analysis batch stands for 15 minutes of recording.
namespace FeatureAccessRequirements {
constexpr int requiredBatchCount(int hours) { return hours * 60 / 15; }
constexpr int dailyRequiredBatchCount = requiredBatchCount(5);
constexpr int chatRequiredBatchCount = requiredBatchCount(10);

// Completed or analysed batches; 0 when the storage cannot be read.
int completedBatchCount(StorageManaging& storage);
int completedBatchCount();
constexpr bool hasRequiredBatches(int completed, int requiredBatchCount) { return completed >= requiredBatchCount; }
// "1h 15m / 5h": the analysed time, capped at the requirement, over it.
QString progressText(int completedBatchCount, int requiredHours);
} // namespace FeatureAccessRequirements

// Seconds as localized hours and minutes ("1h 15m", "1 hour, 15 minutes").
namespace LocalizedDuration {
enum class Style { positional, abbreviated, shortStyle, full, spellOut, brief };
QString string(double seconds, Style style);
} // namespace LocalizedDuration
