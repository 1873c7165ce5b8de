#include "Core/Daily/DailyRecapRun.h"

#include "Core/Daily/DailyRecapPrompts.h"
#include "Core/Storage/DailyStandupWrites.h"
#include "Core/Storage/StorageManager.h"
#include "Utilities/TextCounting.h"

#include <QElapsedTimer>

QString DailyRecapPayloadStats::inputMode() const
{
    return hosted ? QStringLiteral("cards_observations_prior") : QStringLiteral("cards_only");
}

QVariantMap DailyRecapPayloadStats::properties() const
{
    return {{QStringLiteral("input_mode"), inputMode()},
            {QStringLiteral("cards_count"), cards},
            {QStringLiteral("observations_count"), observations},
            {QStringLiteral("prior_daily_count"), priorEntries},
            {QStringLiteral("cards_text_chars"), cardsTextChars},
            {QStringLiteral("observations_text_chars"), observationsTextChars},
            {QStringLiteral("prior_daily_text_chars"), priorTextChars},
            {QStringLiteral("preferences_text_chars"), preferencesTextChars}};
}

qsizetype DailyRecapRunResult::blockersCount() const { return DailyRecapPrompts::nonEmptyLines(draft.blockersBody).size(); }

DailyRecapRunResult DailyRecapRun::run(const DailyRecapRunRequest& request, const DailyRecapRunHooks& hooks) const
{
    StorageManager& storage = *m_env.storage;
    const QString& day = request.target.dayString;
    const QString& sourceDay = request.source.dayString;
    DailyRecapRunResult result;
    QElapsedTimer latency;
    latency.start();
    // Where the run ends: a cancelled one tells nothing.
    const auto end = [&](DailyRecapRunResult::Outcome outcome) {
        const bool cancelled = request.cancellation && request.cancellation->isCancelled();
        result.outcome = cancelled ? DailyRecapRunResult::Outcome::cancelled : outcome;
        return result;
    };

    // The row as it is now: what replaceIfUnchanged may replace.
    const std::optional<DailyStandupEntry> before = storage.fetchDailyStandup(day);
    DailyRecapGenerationContext context{day, sourceDay, storage.fetchTimelineCards(sourceDay), {}, {},
                                        request.highlightsTitle, request.tasksTitle, request.blockersTitle};
    if (context.cards.isEmpty())
        return end(DailyRecapRunResult::Outcome::noCards);
    DailyRecapPayloadStats& payload = result.payload;
    payload.hosted = request.provider == DailyRecapProvider::ombrix;
    if (payload.hosted) {
        context.observations = storage.fetchObservations(request.source.startOfDay.toSecsSinceEpoch(),
                                                         request.source.endOfDay.toSecsSinceEpoch());
        context.priorEntries = storage.fetchRecentDailyStandups(priorStandupHistoryLimit, sourceDay);
        payload.observationsTextChars =
            graphemeCount(DailyRecapPrompts::makeObservationsText(sourceDay, context.observations, m_env.zone));
        payload.priorTextChars = graphemeCount(DailyRecapPrompts::makePriorDailyText(context.priorEntries));
        payload.preferencesTextChars = graphemeCount(
            DailyRecapPrompts::makePreferencesText(request.highlightsTitle, request.tasksTitle, request.blockersTitle));
    }
    payload.cards = context.cards.size();
    payload.observations = context.observations.size();
    payload.priorEntries = context.priorEntries.size();
    payload.cardsTextChars = graphemeCount(DailyRecapPrompts::makeCardsText(sourceDay, context.cards));
    if (hooks.payloadBuilt)
        hooks.payloadBuilt(payload);

    QElapsedTimer generation;
    generation.start();
    try {
        result.draft = m_env.generate(context, request.cancellation);
    } catch (...) {
        result.error = DailyRecapGenerator::describe(std::current_exception());
        return end(DailyRecapRunResult::Outcome::generationFailed);
    }
    const QString json = result.draft.toPayloadJSON();
    if (json.isEmpty())
        return end(DailyRecapRunResult::Outcome::encodingFailed);

    const DailyRecapStoreRule rule = request.storeRule ? request.storeRule() : DailyRecapStoreRule::insertIfAbsent;
    using Written = DailyStandupWrites::Result;
    Written written = Written::failed;
    switch (rule) {
    case DailyRecapStoreRule::replace:
        written = storage.saveDailyStandup(day, json) ? Written::stored : Written::failed;
        break;
    case DailyRecapStoreRule::insertIfAbsent: written = DailyStandupWrites::insertIfAbsent(storage, day, json); break;
    case DailyRecapStoreRule::replaceIfUnchanged:
        written = DailyStandupWrites::replaceIfUnchanged(
            storage, day, before ? std::optional<QString>(before->payloadJSON) : std::nullopt, json);
        break;
    }
    // Refused: the row is (or became) the person's.
    if (written == Written::refused)
        return end(DailyRecapRunResult::Outcome::keptExistingRow);
    if (written == Written::failed)
        return end(DailyRecapRunResult::Outcome::writeFailed);
    result.latencyMs = latency.elapsed();
    result.generationLatencyMs = generation.elapsed();
    if (end(DailyRecapRunResult::Outcome::stored).outcome != DailyRecapRunResult::Outcome::stored)
        return result;
    if (hooks.stored)
        hooks.stored(result);
    if (m_env.notifyReady)
        m_env.notifyReady(day);
    return result;
}
