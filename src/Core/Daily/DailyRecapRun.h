#pragma once

#include "Core/Daily/DailyRecapGenerator.h"
#include "Core/Daily/DailyRecapModels.h"
#include "Platform/CancellationToken.h"

#include <QTimeZone>
#include <QVariantMap>

#include <functional>
#include <memory>

class StorageManager;

// How a recap run stores its stand-up.
enum class DailyRecapStoreRule {
    // Only a day that has no row yet is written: a stand-up the person saved
    // while the model ran is kept (the automatic recap).
    insertIfAbsent,
    // The day's row is replaced (the person asked for a new one and sees it).
    replace,
    // The row is replaced only while it is still as it was when the run
    // began: an edit saved since then is kept.
    replaceIfUnchanged,
};

// What a run handed the provider: the numbers of its payload events.
struct DailyRecapPayloadStats {
    bool hosted = false;
    qsizetype cards = 0;
    qsizetype observations = 0;
    qsizetype priorEntries = 0;
    // Lengths in grapheme clusters.
    qsizetype cardsTextChars = 0;
    qsizetype observationsTextChars = 0;
    qsizetype priorTextChars = 0;
    qsizetype preferencesTextChars = 0;

    // "cards_observations_prior" for the hosted provider, else "cards_only".
    QString inputMode() const;
    // "input_mode", "cards_count", "observations_count", "prior_daily_count"
    // and the four "…_text_chars".
    QVariantMap properties() const;
};

// One recap to write: the day it is stored under, the earlier day it sums up,
// and the section titles the provider writes under.
struct DailyRecapRunRequest {
    DailyStandupDayInfo target;
    DailyStandupDayInfo source;
    // The hosted provider also gets the source day's observations and the
    // earlier stand-ups; every other one gets the cards only.
    DailyRecapProvider provider = DailyRecapProvider::none;
    QString highlightsTitle;
    QString tasksTitle;
    QString blockersTitle;
    // Asked just before the write, so that the caller may change it while
    // the provider works. Unset: insertIfAbsent.
    std::function<DailyRecapStoreRule()> storeRule;
    // Checked where the run ends: a cancelled run announces nothing (what it
    // already stored stays). May be null.
    std::shared_ptr<CancellationToken> cancellation;
};

struct DailyRecapRunResult {
    enum class Outcome {
        cancelled,
        noCards,
        generationFailed,
        encodingFailed,
        keptExistingRow,
        writeFailed,
        stored,
    };
    Outcome outcome = Outcome::cancelled;
    DailyRecapPayloadStats payload;
    // The provider's draft (from generationFailed on: what it returned).
    DailyStandupDraft draft;
    // generationFailed: the provider's error.
    DailyRecapGenerator::ErrorInfo error;
    // Whole milliseconds to the end of the write: from the first read, and
    // from just before the provider was asked.
    qint64 latencyMs = 0;
    qint64 generationLatencyMs = 0;

    // The draft's non-empty blocker lines, unsanitised.
    qsizetype blockersCount() const;
};

// What a run reads, asks and announces with.
struct DailyRecapRunEnvironment {
    StorageManager* storage = nullptr;
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Blocks: the provider writes the draft (throws on failure).
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&, const std::shared_ptr<CancellationToken>&)> generate;
    // Asks for the "recap ready" notice of a day; called on the run's thread.
    std::function<void(const QString& day)> notifyReady;
};

// What the caller hears while a run goes, on the run's thread.
struct DailyRecapRunHooks {
    // The inputs are read; the provider is asked next.
    std::function<void(const DailyRecapPayloadStats&)> payloadBuilt;
    // The stand-up is stored; the "ready" notice is asked for next.
    std::function<void(const DailyRecapRunResult&)> stored;
};

// The recap pipeline that the automatic recap and the Daily page's
// Regenerate share: read the source day's cards (and, for the hosted
// provider, its observations and up to three earlier stand-ups), have the
// chosen provider write the draft, store it under the target day by the
// request's rule, and ask for the "recap ready" notice. Blocks its thread
// (the database and the provider): never call it on the GUI thread.
class DailyRecapRun {
public:
    static constexpr int priorStandupHistoryLimit = 3;

    explicit DailyRecapRun(DailyRecapRunEnvironment environment) : m_env(std::move(environment)) {}

    DailyRecapRunResult run(const DailyRecapRunRequest& request, const DailyRecapRunHooks& hooks = {}) const;

private:
    DailyRecapRunEnvironment m_env;
};
