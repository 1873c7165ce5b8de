#pragma once

#include "Core/Storage/StorageManaging.h"
#include "Core/Surveys/SurveyEventReporter.h"
#include "Core/Surveys/SurveyModels.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class SettingsStore;

// Decides whether an in-app survey comes up now and holds the one on screen.
// A check reads whether any timeline card exists and the activity summary
// off the main thread, fetches the live queue (kept 15 minutes), keeps the
// surveys that suit this user and presents the first that is due. Main
// thread only.
class SurveyCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeSurvey READ activeSurveyId NOTIFY activeSurveyChanged)
    Q_PROPERTY(bool isShowingSurvey READ isShowingSurvey NOTIFY activeSurveyChanged)

public:
    static QString lastShownAtKey() { return QStringLiteral("surveyLastShownAt"); }
    static QString shownAskNowIdsKey() { return QStringLiteral("surveyShownAskNowIds"); }
    static QString finishedIdsKey() { return QStringLiteral("surveyFinishedIds"); }
    static QString eligibleReportedIdsKey() { return QStringLiteral("surveyEligibleReportedIds"); }
    static QString selectedRoleKey() { return QStringLiteral("onboardingSelectedRole"); }
    static constexpr double queueCacheSeconds = 900;
    static constexpr double daySeconds = 86400;
    static constexpr double starPromptGapSeconds = 72000;
    static constexpr qint64 redesignSecondsSinceEpoch = 1788739200; // 2026-09-07 00:00 UTC

    struct Dependencies {
        SettingsStore* settings = nullptr;
        const Clock* clock = nullptr;
        SurveyEventReporter* reporter = nullptr;
        SurveyHttp http;                                // none: no queue is fetched
        std::function<bool()> hasAnyTimelineCards;      // off the main thread; a failed read answers false
        std::function<SurveyActivitySummary(const QDateTime& now)> activitySummary; // off the main thread
        std::function<std::optional<QString>()> currentProviderId;
        std::function<bool()> isOptedIn;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        QString appVersion;
        // Runs storage reads; the thread pool unless a test says otherwise.
        std::function<void(std::function<void()> work)> runInBackground;
    };

    static SurveyCenter& shared();
    static void setShared(SurveyCenter* center);
    explicit SurveyCenter(Dependencies dependencies, QObject* parent = nullptr);
    // A centre that fetches no queue (for hosts that only pace around it).
    SurveyCenter(SettingsStore& settings, const Clock& clock, std::function<bool()> hasAnyTimelineCards,
                 QObject* parent = nullptr);

    std::optional<Survey> activeSurvey() const { return m_activeSurvey; }
    QString activeSurveyId() const { return m_activeSurvey ? m_activeSurvey->id : QString(); }
    bool isShowingSurvey() const { return m_activeSurvey.has_value(); }
    bool isChecking() const { return m_isChecking; }

    // When a survey was last shown, or none.
    static std::optional<QDateTime> lastShownAt(const SettingsStore& settings);

    // Unless a survey is up, a check runs or `canShow()` is false, starts a
    // check; returns at once. `canShow` is asked again before presenting.
    void checkForSurvey(const QString& source, std::function<bool()> canShow);

    // The last call of checkForSurvey: its source and whether a check started.
    struct CheckRequest {
        QString source;
        bool started = false;
    };
    std::optional<CheckRequest> lastCheckRequest() const { return m_lastCheckRequest; }

    void recordAnswer(const SurveyAnswer& answer, const SurveyQuestion& question, const Survey& survey);
    void recordCompleted(const Survey& survey);
    void dismiss(const Survey& survey, const SurveyQuestion& question);
    void close();

    // Puts a survey on screen and records when.
    void present(const Survey& survey, const QString& source);

    // The targeting rules, with `now` and the user's current provider.
    static bool qualifies(const Survey& survey, const SurveyActivitySummary& activity, qint64 protectionDays,
                          const QDateTime& now, const std::optional<QString>& providerId);
    bool isDue(const Survey& survey, qint64 pacingDays) const;

signals:
    void activeSurveyChanged();
    // A check ended (whether or not it presented a survey).
    void checkFinished();

private:
    void continueCheck(const QString& source, const std::function<bool()>& canShow);
    void loadQueue(std::function<void(std::optional<SurveyQueue>)> done);
    void choose(const SurveyQueue& queue, const SurveyActivitySummary& activity, const QString& source,
                const std::function<bool()>& canShow);
    void finishCheck();
    void reportEligibility(const QList<Survey>& candidates);
    void record(const QString& step, const Survey& survey, std::optional<QString> questionId = std::nullopt,
                std::optional<SurveyJSONValue> answer = std::nullopt, SurveyContext extra = {});
    SurveyContext eventContext() const;
    QStringList storedSet(const QString& key) const;
    void addToSet(const QString& key, const QString& id);
    void capture(const QString& event, const QVariantMap& properties) const;
    bool optedIn() const { return m_deps.isOptedIn && m_deps.isOptedIn(); }
    void runInBackground(std::function<void()> work);

    Dependencies m_deps;
    std::optional<Survey> m_activeSurvey;
    std::optional<SurveyQueue> m_cachedQueue;
    std::optional<QDateTime> m_cachedQueueAt;
    std::optional<SurveyActivitySummary> m_lastActivity;
    bool m_isChecking = false;
    std::optional<CheckRequest> m_lastCheckRequest;
};
