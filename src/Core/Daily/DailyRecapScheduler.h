#pragma once

#include "Core/Daily/DailyRecapModels.h"
#include "Platform/CancellationToken.h"
#include "Platform/SerialQueue.h"

#include <QDeadlineTimer>
#include <QTimeZone>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class Clock;
class SettingsStore;
class StorageManager;

// The automatic attempts of the current target day, kept under
// "dailyRecapAutomaticAttempts_v1" as {"day": …, "count": …}.
class DailyRecapAttemptBudget {
public:
    explicit DailyRecapAttemptBudget(SettingsStore& settings) : m_settings(settings) {}
    static constexpr int maxAttempts = 3;
    static QString settingsKey() { return QStringLiteral("dailyRecapAutomaticAttempts_v1"); }
    // The reserved attempt (1 to 3), or none when the day's are used up.
    std::optional<int> reserveAttempt(const QString& day);

private:
    SettingsStore& m_settings;
};

// What the scheduler is built from; standard() gives the process's own.
struct DailyRecapSchedulerEnvironment {
    StorageManager* storage = nullptr;
    SettingsStore* settings = nullptr;
    const Clock* clock = nullptr;
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::function<DailyRecapProvider()> selectedProvider;
    std::function<DailyRecapAvailabilityMap()> availability;
    // Blocks while the provider writes; ends early (throwing its cancellation)
    // once the token is cancelled.
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&, const std::shared_ptr<CancellationToken>&)>
        generate;
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // Asks for the "recap ready" notice of a target day (from the check's thread).
    std::function<void(const QString& day)> notifyReady;
    std::chrono::milliseconds interval = std::chrono::seconds(300);

    static DailyRecapSchedulerEnvironment standard();
};

// Writes today's stand-up by itself: from 04:00, at start and every 300 s,
// while Daily is unlocked and the day has no row, at most three attempts a
// day. Its timer and running flag live on its own serial queue; a check runs
// on a worker of its own, one at a time (ticks during a check are dropped).
class DailyRecapScheduler {
public:
    enum class Outcome {
        notUnlocked,
        beforeFourAM,
        alreadyStored,
        noSourceDay,
        noProvider,
        providerUnavailable,
        attemptsExhausted,
        generationFailed,
        encodingFailed,
        keptExistingRow,
        writeFailed,
        stored,
        cancelled,
    };

    explicit DailyRecapScheduler(DailyRecapSchedulerEnvironment environment);
    ~DailyRecapScheduler();
    static DailyRecapScheduler& shared();

    void start();
    // Stops the timer; a check already running goes on.
    void stop();
    // Cancels the check under way (at quit): its provider call ends, and it
    // stores and announces nothing. Later checks are not affected.
    void cancelRunningCheck();
    // Blocks until the queue is idle and no check runs (tests, quit).
    void waitUntilIdle();
    // The same, giving up at `deadline`: false when a check still ran then.
    bool waitUntilIdle(QDeadlineTimer deadline);

    // One check, run on the calling thread; it ends as cancelled once
    // `cancellation` is.
    Outcome runCheck(const QString& reason, const std::shared_ptr<CancellationToken>& cancellation = {});

    static constexpr int minimumActivityMinutes = 180;

private:
    void startOnQueue();
    void stopOnQueue();
    void triggerCheckOnQueue(const QString& reason);

    DailyRecapSchedulerEnvironment m_env;
    DailyRecapAttemptBudget m_budget;
    SerialQueue m_queue;
    std::unique_ptr<RepeatingTimer> m_timer;   // on m_queue
    bool m_isRunningCheck = false;             // on m_queue
    std::shared_ptr<std::atomic<int>> m_runningChecks = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The cancellation handed to the checks started since the last
    // cancelRunningCheck().
    std::mutex m_cancellationMutex;
    std::shared_ptr<CancellationToken> m_cancellation = std::make_shared<CancellationToken>();
};
