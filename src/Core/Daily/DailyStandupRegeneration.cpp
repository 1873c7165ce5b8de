#include "Core/Daily/DailyStandupRegeneration.h"

#include "Platform/Logging.h"
#include "Utilities/TelemetryErrorSanitizer.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace DailyStandupRegeneration {

namespace {

const QString kSource = QStringLiteral("regenerate_button");

// Runs `work` on the GUI thread, after what was posted before it.
void onGuiThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

QVariantMap with(QVariantMap properties, const QVariantMap& extra)
{
    properties.insert(extra);
    return properties;
}

} // namespace

QVariantMap baseProperties(DailyRecapProvider provider, const std::optional<QString>& modelOrTool)
{
    return {{QStringLiteral("daily_provider"), DailyRecapProviders::rawValue(provider)},
            {QStringLiteral("daily_provider_label"), DailyRecapProviders::displayName(provider)},
            {QStringLiteral("daily_runtime"), DailyRecapProviders::runtimeLabel(provider)},
            {QStringLiteral("daily_model_or_tool"), modelOrTool ? QVariant(*modelOrTool) : QVariant()}};
}

QString failureLogText(const QString& message)
{
    return graphemePrefix(TelemetryErrorSanitizer::sanitize(message).value_or(QString()), 200);
}

void reportNoRecentActivity(const DailyStandupRegenerationEnvironment& environment, const QVariantMap& base,
                            const QString& targetDay)
{
    if (environment.capture)
        environment.capture(QStringLiteral("daily_generation_failed"),
                            with(base, {{QStringLiteral("timeline_day"), targetDay},
                                        {QStringLiteral("source"), kSource},
                                        {QStringLiteral("reason"), QStringLiteral("not_enough_recent_activity")}}));
}

void start(const DailyStandupRegenerationEnvironment& environment, const DailyRecapRunRequest& request,
           const std::optional<QString>& modelOrTool, QObject* context, std::function<void(const Finished&)> finished)
{
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QVariantMap base = baseProperties(request.provider, modelOrTool);
    const QString targetDay = request.target.dayString;
    const QString sourceDay = request.source.dayString;
    const auto capture = environment.capture;
    const auto send = [capture](const QString& event, const QVariantMap& properties) {
        if (capture)
            capture(event, properties);
    };
    send(QStringLiteral("daily_standup_regenerate_clicked"),
         with(base, {{QStringLiteral("timeline_day"), targetDay}, {QStringLiteral("source"), kSource}}));
    qCInfo(lcDaily).noquote() << QStringLiteral("[Daily] Regenerate started run_id=%1 day=%2 provider=%3 model=%4")
                                     .arg(runId, sourceDay, DailyRecapProviders::rawValue(request.provider),
                                          modelOrTool.value_or(QStringLiteral("default")));

    const QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([=] {
        const auto tell = [guard, finished](const Finished& result) {
            onGuiThread([guard, finished, result] {
                if (guard)
                    finished(result);
            });
        };
        const auto fail = [&](const QString& reason, const QString& logged, const QVariantMap& extra, Outcome outcome) {
            qCInfo(lcDaily).noquote() << QStringLiteral("[Daily] Regenerate failed run_id=%1 day=%2 reason=%3").arg(runId, sourceDay, logged);
            onGuiThread([send, base, targetDay, reason, extra] {
                send(QStringLiteral("daily_generation_failed"),
                     with(base, with({{QStringLiteral("timeline_day"), targetDay},
                                      {QStringLiteral("source"), kSource},
                                      {QStringLiteral("reason"), reason}},
                                     extra)));
            });
            tell({outcome, {}});
        };

        DailyRecapRunHooks hooks;
        hooks.payloadBuilt = [&](const DailyRecapPayloadStats& payload) {
            // The payload is the source day's: its event says so.
            onGuiThread([send, base, sourceDay, payload] {
                send(QStringLiteral("daily_generation_payload_built"),
                     with(with(base, {{QStringLiteral("timeline_day"), sourceDay}, {QStringLiteral("source"), kSource}}),
                          payload.properties()));
            });
            qCInfo(lcDaily).noquote() << QStringLiteral("[Daily] Regenerate payload run_id=%1 day=%2 cards=%3 observations=%4 prior_daily=%5 input_mode=%6")
                                             .arg(runId, sourceDay)
                                             .arg(payload.cards)
                                             .arg(payload.observations)
                                             .arg(payload.priorEntries)
                                             .arg(payload.inputMode());
        };
        hooks.stored = [&](const DailyRecapRunResult& result) {
            const qsizetype blockers = result.blockersCount();
            qCInfo(lcDaily).noquote() << QStringLiteral("[Daily] Regenerate succeeded run_id=%1 day=%2 cards=%3 observations=%4 highlights=%5 tasks=%6 blockers=%7 latency_ms=%8")
                                             .arg(runId, sourceDay)
                                             .arg(result.payload.cards)
                                             .arg(result.payload.observations)
                                             .arg(result.draft.highlights.size())
                                             .arg(result.draft.tasks.size())
                                             .arg(blockers)
                                             .arg(result.latencyMs);
            const QVariantMap counts = with(base, {{QStringLiteral("timeline_day"), targetDay},
                                                   {QStringLiteral("highlights_count"), result.draft.highlights.size()},
                                                   {QStringLiteral("tasks_count"), result.draft.tasks.size()},
                                                   {QStringLiteral("blockers_count"), blockers}});
            const qint64 latencyMs = result.latencyMs;
            onGuiThread([send, counts, latencyMs, runId, targetDay] {
                send(QStringLiteral("daily_standup_regenerated"), counts);
                send(QStringLiteral("daily_generation_succeeded"),
                     with(counts, {{QStringLiteral("source"), kSource}, {QStringLiteral("latency_ms"), latencyMs}}));
                qCInfo(lcDaily).noquote() << QStringLiteral("[Daily] Regenerate notification enqueue run_id=%1 day=%2").arg(runId, targetDay);
            });
        };
        const auto notifyReady = environment.notifyReady;
        const DailyRecapRun run({environment.storage, environment.zone, environment.generate, [notifyReady](const QString& day) {
                                     onGuiThread([notifyReady, day] {
                                         if (notifyReady)
                                             notifyReady(day);
                                     });
                                 }});
        const DailyRecapRunResult result = run.run(request, hooks);
        using Run = DailyRecapRunResult::Outcome;
        switch (result.outcome) {
        case Run::cancelled: return;
        case Run::stored: tell({Outcome::stored, result.draft}); return;
        case Run::noCards: fail(QStringLiteral("no_cards"), QStringLiteral("no_cards"), {}, Outcome::noCards); return;
        case Run::generationFailed:
            fail(QStringLiteral("api_error"),
                 QStringLiteral("api_error error_domain=%1 error_code=%2 error_message=%3")
                     .arg(result.error.domain)
                     .arg(result.error.code)
                     .arg(failureLogText(result.error.message)),
                 {{QStringLiteral("error_domain"), result.error.domain}, {QStringLiteral("error_code"), result.error.code}},
                 Outcome::failed);
            return;
        case Run::encodingFailed:
            fail(QStringLiteral("encode_failed"), QStringLiteral("encode_failed"), {}, Outcome::failed);
            return;
        // A write that failed is no success: nothing is announced.
        case Run::writeFailed:
            fail(QStringLiteral("db_write_failed"), QStringLiteral("db_write_failed"), {}, Outcome::failed);
            return;
        case Run::keptExistingRow:
            // The person saved this day's stand-up while the run went on.
            qCInfo(lcDaily).noquote() << QStringLiteral("[Daily] Regenerate kept run_id=%1 day=%2 reason=saved_meanwhile").arg(runId, targetDay);
            tell({Outcome::keptExistingRow, {}});
            return;
        }
    });
}

} // namespace DailyStandupRegeneration
