#pragma once

#include "Core/Storage/StorageModels.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class SettingsStore;
class StorageManaging;

// The last start-up or run-time failures of the Agents tab's local dashboard,
// kept in the settings under "tracemillFailureDiagnostics" (at most three,
// oldest first) for the support log.
class TracemillDiagnostics {
public:
    // Appends one record: the time, the properties (sorted by key), the
    // message and the last 4000 characters of the output, the home folder
    // written as "~", the whole capped at 8000 characters. Safe to call from
    // several threads at once.
    static void record(SettingsStore& settings, const QString& message, const QString& output,
                       const QVariantMap& properties);
    static QString snapshot(const SettingsStore& settings);
};

// The storage part of the support log: cards, model calls and analysis
// batches, in the order given. Bodies and errors of model calls go out to
// support, so they are redacted like telemetry, image data is elided and
// each body is capped.
namespace DebugLogFormatter {
QString makeLog(const QList<TimelineCardDebugEntry>& timeline, const QList<LLMCallDebugEntry>& llmCalls,
                const QList<AnalysisBatchDebugEntry>& batches);
// A request or response body as the log prints it.
std::optional<QString> formatPayload(const std::optional<QString>& text);
constexpr qsizetype maxPayloadCharacters = 4096;
} // namespace DebugLogFormatter

// One support log: the failures section and the storage sections, with
// analytics properties that describe it.
struct DebugLogSnapshot {
    QString text;
    QVariantMap properties;

    static DebugLogSnapshot makeCurrent();
    static DebugLogSnapshot make(StorageManaging& storage, const SettingsStore& settings);
};
