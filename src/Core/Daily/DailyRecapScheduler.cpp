#include "Core/Daily/DailyRecapScheduler.h"

#include "Core/Daily/DailyRecapGenerator.h"
#include "Core/Daily/DailyRecapRun.h"
#include "Core/Daily/DailyRecapSourceDays.h"
#include "Core/Daily/DailyStandupRegeneration.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/ShiftedClock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>

// MARK: Attempts

std::optional<int> DailyRecapAttemptBudget::reserveAttempt(const QString& day)
{
    const QJsonObject record = m_settings.value(settingsKey()).toObject();
    int used = 0;
    const QJsonValue storedDay = record.value(QStringLiteral("day"));
    const QJsonValue count = record.value(QStringLiteral("count"));
    if (storedDay.isString() && storedDay.toString() == day && count.isDouble()
        && count.toDouble() == double(qint64(count.toDouble())))
        used = int(count.toDouble());
    if (used >= maxAttempts)
        return std::nullopt;
    m_settings.setValue(settingsKey(), QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("count"), used + 1}});
    return used + 1;
}

// MARK: Environment

DailyRecapSchedulerEnvironment DailyRecapSchedulerEnvironment::standard()
{
    DailyRecapSchedulerEnvironment env;
    env.storage = &StorageManager::shared();
    env.settings = &SettingsStore::standard();
    // End-to-end tests start the program on a moved clock.
    static const std::unique_ptr<ShiftedClock> testClock = ShiftedClock::fromTestStartVariable();
    env.clock = testClock ? testClock.get() : &Clock::system();
    env.selectedProvider = [] { return DailyRecapGenerator::shared().selectedProvider(); };
    env.availability = [] { return DailyRecapGenerator::shared().availabilitySnapshot(); };
    env.generate = [](const DailyRecapGenerationContext& context, const std::shared_ptr<CancellationToken>& cancellation) {
        return DailyRecapGenerator::shared().generate(context, cancellation);
    };
    env.capture = [](const QString& event, const QVariantMap& properties) {
        AnalyticsService::shared().capture(event, properties);
    };
    // The notification service lives on the GUI thread.
    env.notifyReady = [](const QString& day) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [day] {
                if (NotificationService* service = NotificationService::shared())
                    service->scheduleDailyRecapReadyNotification(day);
            },
            Qt::QueuedConnection);
    };
    return env;
}

// MARK: Scheduler

DailyRecapScheduler::DailyRecapScheduler(DailyRecapSchedulerEnvironment environment)
    : m_env(std::move(environment)), m_budget(*m_env.settings),
      m_queue(QStringLiteral("com.ombrix.dailyRecapScheduler"), QualityOfService::Utility)
{
}

DailyRecapScheduler::~DailyRecapScheduler()
{
    stop();
    waitUntilIdle();
    m_queue.sync([this] { m_timer.reset(); });
}

DailyRecapScheduler& DailyRecapScheduler::shared()
{
    // Never destroyed: a check still running at exit must not outlive it.
    static auto* scheduler = [] {
        auto* created = new DailyRecapScheduler(DailyRecapSchedulerEnvironment::standard());
        ApplicationQuit::addWork({QStringLiteral("the daily recap check"),
                                  [created] {
                                      created->stop();
                                      created->cancelRunningCheck();
                                  },
                                  [created](QDeadlineTimer deadline) { return created->waitUntilIdle(deadline); }});
        return created;
    }();
    return *scheduler;
}

void DailyRecapScheduler::start()
{
    m_queue.async([this] { startOnQueue(); });
}

void DailyRecapScheduler::stop()
{
    m_queue.async([this] { stopOnQueue(); });
}

void DailyRecapScheduler::cancelRunningCheck()
{
    std::lock_guard lock(m_cancellationMutex);
    m_cancellation->cancel();
    m_cancellation = std::make_shared<CancellationToken>();
}

void DailyRecapScheduler::waitUntilIdle()
{
    waitUntilIdle(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool DailyRecapScheduler::waitUntilIdle(QDeadlineTimer deadline)
{
    if (!m_queue.waitUntilIdle(deadline))
        return false;
    while (m_runningChecks->load() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return m_queue.waitUntilIdle(deadline);
}

void DailyRecapScheduler::startOnQueue()
{
    stopOnQueue();
    m_timer = std::make_unique<RepeatingTimer>(m_queue, m_env.interval, m_env.interval,
                                               [this] { triggerCheckOnQueue(QStringLiteral("interval")); });
    triggerCheckOnQueue(QStringLiteral("startup"));
}

void DailyRecapScheduler::stopOnQueue()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

void DailyRecapScheduler::triggerCheckOnQueue(const QString& reason)
{
    if (m_isRunningCheck)
        return;
    std::shared_ptr<CancellationToken> cancellation;
    {
        std::lock_guard lock(m_cancellationMutex);
        cancellation = m_cancellation;
    }
    m_isRunningCheck = true;
    m_runningChecks->fetch_add(1);
    QThreadPool::globalInstance()->start([this, reason, cancellation, running = m_runningChecks] {
        try {
            runCheck(reason, cancellation);
        } catch (...) {
        }
        m_queue.async([this, running] {
            m_isRunningCheck = false;
            running->fetch_sub(1);
        });
    });
}

DailyRecapScheduler::Outcome DailyRecapScheduler::runCheck(const QString& reason,
                                                           const std::shared_ptr<CancellationToken>& cancellation)
{
    if (cancellation && cancellation->isCancelled())
        return Outcome::cancelled;
    SettingsStore& settings = *m_env.settings;
    StorageManager& storage = *m_env.storage;
    if (!settings.boolValue(DailyRecapProviders::unlockedKey(), false))
        return Outcome::notUnlocked;
    const QDateTime now = m_env.clock->now().toTimeZone(m_env.zone);
    if (now.time().hour() < 4)
        return Outcome::beforeFourAM;
    const DailyStandupDayInfo target = dailyDayInfo(now, m_env.zone);
    if (storage.fetchDailyStandup(target.dayString))
        return Outcome::alreadyStored;
    const std::optional<DailyStandupDayInfo> source =
        findRecapSourceDay(storage, target, minimumActivityMinutes, m_env.zone);
    if (!source)
        return Outcome::noSourceDay;

    const DailyRecapProvider provider = m_env.selectedProvider();
    const DailyRecapAvailabilityMap availability = m_env.availability();
    const DailyRecapProviderAvailability available = availability.value(
        provider, {true, DailyRecapProviders::pickerSubtitle(provider)});
    const std::optional<QString> modelOrTool = DailyRecapProviders::modelOrTool(provider, settings);
    QVariantMap properties = DailyStandupRegeneration::baseProperties(provider, modelOrTool);
    properties.insert(QStringLiteral("trigger"), reason);
    properties.insert(QStringLiteral("target_day"), target.dayString);
    properties.insert(QStringLiteral("source_day"), source->dayString);
    const auto send = [&](const QString& event, QVariantMap extra) {
        if (!m_env.capture)
            return;
        QVariantMap all = properties;
        all.insert(extra);
        m_env.capture(event, all);
    };
    if (provider == DailyRecapProvider::none) {
        send(QStringLiteral("daily_auto_generation_check_skipped"),
             {{QStringLiteral("reason"), QStringLiteral("no_provider_selected")}});
        return Outcome::noProvider;
    }
    if (!available.isAvailable) {
        send(QStringLiteral("daily_auto_generation_check_skipped"),
             {{QStringLiteral("reason"), QStringLiteral("provider_unavailable")},
              {QStringLiteral("provider_detail"), available.detail}});
        return Outcome::providerUnavailable;
    }
    const std::optional<int> attempt = m_budget.reserveAttempt(target.dayString);
    if (!attempt)
        return Outcome::attemptsExhausted;
    properties.insert(QStringLiteral("attempt_number"), *attempt);
    properties.insert(QStringLiteral("max_attempts"), DailyRecapAttemptBudget::maxAttempts);

    DailyRecapRunRequest request{target, *source, provider, QStringLiteral("Yesterday's highlights"),
                                 QStringLiteral("Today's tasks"), QStringLiteral("Blockers"),
                                 [] { return DailyRecapStoreRule::insertIfAbsent; }, cancellation};
    DailyRecapRunHooks hooks;
    hooks.payloadBuilt = [&](const DailyRecapPayloadStats& payload) {
        send(QStringLiteral("daily_auto_generation_check_started"), {});
        send(QStringLiteral("daily_auto_generation_payload_built"), payload.properties());
    };
    hooks.stored = [&](const DailyRecapRunResult& result) {
        send(QStringLiteral("daily_auto_generation_succeeded"),
             {{QStringLiteral("latency_ms"), result.generationLatencyMs},
              {QStringLiteral("highlights_count"), result.draft.highlights.size()},
              {QStringLiteral("tasks_count"), result.draft.tasks.size()},
              {QStringLiteral("unfinished_count"), result.draft.tasks.size()},
              {QStringLiteral("blockers_count"), result.blockersCount()}});
    };
    const auto generate = m_env.generate;
    const DailyRecapRun run({&storage, m_env.zone,
                             [generate](const DailyRecapGenerationContext& context,
                                        const std::shared_ptr<CancellationToken>& token) { return generate(context, token); },
                             m_env.notifyReady});
    const DailyRecapRunResult result = run.run(request, hooks);
    using Run = DailyRecapRunResult::Outcome;
    switch (result.outcome) {
    case Run::stored: return Outcome::stored;
    case Run::keptExistingRow: return Outcome::keptExistingRow;
    // The cards went between the source-day search and the read.
    case Run::noCards: return Outcome::noSourceDay;
    case Run::cancelled: return Outcome::cancelled;
    case Run::generationFailed:
        send(QStringLiteral("daily_auto_generation_failed"),
             {{QStringLiteral("failure_reason"), QStringLiteral("api_error")},
              {QStringLiteral("error_domain"), result.error.domain},
              {QStringLiteral("error_code"), result.error.code}});
        return Outcome::generationFailed;
    case Run::encodingFailed:
        send(QStringLiteral("daily_auto_generation_failed"),
             {{QStringLiteral("failure_reason"), QStringLiteral("payload_encoding_failed")}});
        return Outcome::encodingFailed;
    case Run::writeFailed:
        send(QStringLiteral("daily_auto_generation_failed"),
             {{QStringLiteral("failure_reason"), QStringLiteral("db_save_verification_failed")}});
        return Outcome::writeFailed;
    }
    return Outcome::writeFailed;
}
