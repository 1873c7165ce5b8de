#pragma once

#include "Core/Daily/DailyRecapRun.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;

// What an on-demand regeneration runs with. `capture` and `notifyReady` are
// called on the GUI thread.
struct DailyStandupRegenerationEnvironment {
    StorageManager* storage = nullptr;
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&, const std::shared_ptr<CancellationToken>&)> generate;
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    std::function<void(const QString& day)> notifyReady;
};

// The Daily page's Regenerate: the shared recap run (DailyRecapRun) for the
// shown day, started on a worker, with the regeneration's own trail: log
// lines that begin "[Daily] Regenerate" and share one run id, and events
// with the source "regenerate_button" and the provider's base properties.
// Events and the "ready" notice go out for every run that is not cancelled,
// whether or not its day is still shown; a run's day is where it stores.
namespace DailyStandupRegeneration {

// How a run ended, for the page.
enum class Outcome { noCards, failed, keptExistingRow, stored };

struct Finished {
    Outcome outcome = Outcome::failed;
    DailyStandupDraft draft; // stored: the new stand-up
};

// The base properties of every event of a run with `provider`.
QVariantMap baseProperties(DailyRecapProvider provider, const std::optional<QString>& modelOrTool);

// The error text of a failure line: redacted, at most 200 characters.
QString failureLogText(const QString& message);

// A run that could not start for want of a source day: its failure event.
void reportNoRecentActivity(const DailyStandupRegenerationEnvironment& environment, const QVariantMap& base,
                            const QString& targetDay);

// Starts a run of `request` (its cancellation and store rule included):
// sends the start event and log line at once, then reads, generates and
// stores on a worker. `finished` comes on the GUI thread, after the run's
// events and notice, unless the run was cancelled or `context` is gone.
void start(const DailyStandupRegenerationEnvironment& environment, const DailyRecapRunRequest& request,
           const std::optional<QString>& modelOrTool, QObject* context, std::function<void(const Finished&)> finished);

} // namespace DailyStandupRegeneration
