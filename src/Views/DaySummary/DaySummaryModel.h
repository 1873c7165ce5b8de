#pragma once

#include "Core/DaySummary/DaySummaryStats.h"
#include "Models/DayGoalFlowPresentation.h"
#include "Platform/LatestResultRunner.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class Clock;
class SerialQueue;
class SettingsStore;
class StorageManaging;

// The day panel beside the day timeline: the shown logical day's figures
// (time per category, captured, focused and distracted time, focus blocks,
// the review split), its goal plan, the goal flow it opens, and the plans it
// stores. Main thread only. Its three kinds of request (full load, review
// reload, recomputation after a category change) run on the thread pool and
// come back by queued calls; only the newest of each kind is published.
// Plans are written in the order they are made on one serial queue, each
// carrying the whole plan; a failed write is reported (goalSaveFailed) and
// the day is loaded again.
class DaySummaryModel : public QObject {
    Q_OBJECT
    // Inputs, set by the window.
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(int cardsToReviewCount READ cardsToReviewCount WRITE setCardsToReviewCount NOTIFY cardsToReviewCountChanged)
    Q_PROPERTY(int reviewRefreshToken READ reviewRefreshToken WRITE setReviewRefreshToken NOTIFY reviewRefreshTokenChanged)
    Q_PROPERTY(QString goalPromptDay READ goalPromptDayText WRITE setGoalPromptDayText NOTIFY goalPromptDayChanged)
    // Loading.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasCompletedInitialLoad READ hasCompletedInitialLoad NOTIFY loadingChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY loadingChanged)
    // "Your day so far".
    Q_PROPERTY(QVariantList categoryDurations READ categoryDurationsList NOTIFY statsChanged)
    Q_PROPERTY(bool hasCategoryDurations READ hasCategoryDurations NOTIFY statsChanged)
    Q_PROPERTY(QString donutHoursText READ donutHoursText NOTIFY statsChanged)
    Q_PROPERTY(QString donutMinutesText READ donutMinutesText NOTIFY statsChanged)
    // The ring's sectors: [{startAngle, sweepAngle (degrees), color}].
    Q_PROPERTY(QVariantList donutSectors READ donutSectors NOTIFY statsChanged)
    // Review.
    Q_PROPERTY(bool reviewHasData READ reviewHasData NOTIFY reviewChanged)
    Q_PROPERTY(QString reviewStatusText READ reviewStatusText NOTIFY reviewChanged)
    Q_PROPERTY(QString reviewInvitationText READ reviewInvitationText NOTIFY reviewChanged)
    Q_PROPERTY(bool reviewIsActionable READ reviewIsActionable NOTIFY reviewChanged)
    Q_PROPERTY(QVariantList reviewMetrics READ reviewMetrics NOTIFY reviewChanged)
    // Focus.
    Q_PROPERTY(QString totalFocusText READ totalFocusText NOTIFY statsChanged)
    Q_PROPERTY(QString longestFocusText READ longestFocusText NOTIFY statsChanged)
    Q_PROPERTY(QVariantList longestFocusBars READ longestFocusBars NOTIFY statsChanged)
    Q_PROPERTY(bool hasLongestFocusBlock READ hasLongestFocusBlock NOTIFY statsChanged)
    Q_PROPERTY(QString longestFocusStartText READ longestFocusStartText NOTIFY statsChanged)
    Q_PROPERTY(QString longestFocusEndText READ longestFocusEndText NOTIFY statsChanged)
    Q_PROPERTY(bool isFocusSelectionEmpty READ isFocusSelectionEmpty NOTIFY planChanged)
    // Distractions.
    Q_PROPERTY(QString totalCapturedText READ totalCapturedText NOTIFY statsChanged)
    Q_PROPERTY(QString totalDistractedText READ totalDistractedText NOTIFY statsChanged)
    Q_PROPERTY(double distractedRatio READ distractedRatio NOTIFY statsChanged)
    Q_PROPERTY(QVariantMap distractionDisc READ distractionDiscMap NOTIFY statsChanged)
    Q_PROPERTY(bool isDistractionSelectionEmpty READ isDistractionSelectionEmpty NOTIFY planChanged)
    // Category editors.
    Q_PROPERTY(QVariantList selectableCategories READ selectableCategoriesList NOTIFY planChanged)
    Q_PROPERTY(bool isEditingFocusCategories READ isEditingFocusCategories NOTIFY editingChanged)
    Q_PROPERTY(bool isEditingDistractionCategories READ isEditingDistractionCategories NOTIFY editingChanged)
    // What the goal header shows.
    Q_PROPERTY(double headerHeight READ headerHeight CONSTANT)
    // The header's and the summary's titles for the shown day ("Today’s
    // targets" / "Your day so far" only on today).
    Q_PROPERTY(QString targetsTitle READ targetsTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY titlesChanged)
    Q_PROPERTY(double focusTargetDuration READ focusTargetDuration NOTIFY planChanged)
    Q_PROPERTY(double distractionLimitDuration READ distractionLimitDuration NOTIFY planChanged)
    Q_PROPERTY(double focusDuration READ totalFocusTime NOTIFY statsChanged)
    Q_PROPERTY(double distractedDuration READ totalDistractedTime NOTIFY statsChanged)
    Q_PROPERTY(QVariantList targetFocusCategories READ targetFocusCategoriesList NOTIFY headerChanged)
    Q_PROPERTY(bool showsDisabledState READ showsDisabledState NOTIFY planChanged)

public:
    struct Dependencies {
        StorageManaging* storage = nullptr;
        SettingsStore* settings = nullptr;   // "dayGoalReviewShownTimelineDay"
        AnalyticsService* analytics = nullptr;
        const Clock* clock = nullptr;        // the system clock when none
        // Shows the goal flow over the window; none leaves prompts pending.
        std::function<void(const DayGoalFlowPresentation&)> showGoalFlow;
        // Where plans are written, in order; the model makes its own when none
        // is given. Panels made one after another should share one.
        std::shared_ptr<SerialQueue> planWrites;
        // Follows "timelineDataUpdated" on the process's notifications.
        bool observeTimelineNotifications = true;
    };

    explicit DaySummaryModel(Dependencies dependencies, QObject* parent = nullptr);
    ~DaySummaryModel() override;

    // MARK: Inputs

    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime& date);
    const QList<TimelineCategory>& categories() const { return m_categories; }
    void setCategories(const QList<TimelineCategory>& categories);
    int cardsToReviewCount() const { return m_cardsToReviewCount; }
    void setCardsToReviewCount(int count);
    int reviewRefreshToken() const { return m_reviewRefreshToken; }
    void setReviewRefreshToken(int token);
    std::optional<QString> goalPromptDay() const { return m_goalPromptDay; }
    void setGoalPromptDay(const std::optional<QString>& day);
    QString goalPromptDayText() const { return m_goalPromptDay.value_or(QString()); }
    void setGoalPromptDayText(const QString& day);

    // MARK: Lifecycle

    // The panel came on screen: the first full load. Input changes before it
    // only set the inputs.
    Q_INVOKABLE void start();
    // The panel went away: every request is forgotten.
    Q_INVOKABLE void stop() { cancelLoadTasks(); }
    void loadData();
    void loadReviewSummary();
    void recomputeCachedStatsForCategoryChange();
    void cancelLoadTasks();
    // "timelineDataUpdated": a full load unless it names another day.
    void handleTimelineDataUpdated(const QVariantMap& userInfo);

    // MARK: State

    DayInfo timelineDayInfo() const;
    DayInfo previousTimelineDayInfo() const;
    bool isLoading() const { return m_isLoading; }
    bool hasCompletedInitialLoad() const { return m_hasCompletedInitialLoad; }
    bool showsProgress() const { return m_isLoading && !m_hasCompletedInitialLoad; }
    const QList<TimelineCard>& timelineCards() const { return m_timelineCards; }
    std::optional<DayGoalPlan> dayGoalPlan() const { return m_dayGoalPlan; }
    bool hasExplicitDayGoalPlan() const { return m_hasExplicitDayGoalPlan; }
    std::optional<DayGoalPlan> explicitYesterdayGoalPlan() const { return m_explicitYesterdayGoalPlan; }
    std::optional<DayGoalReviewSnapshot> yesterdayGoalReview() const { return m_yesterdayGoalReview; }
    const DayGoalSetupReferenceStats& goalSetupReferenceStats() const { return m_goalSetupReferenceStats; }
    const QSet<QUuid>& focusCategoryIDs() const { return m_focusCategoryIDs; }
    const QSet<QUuid>& distractionCategoryIDs() const { return m_distractionCategoryIDs; }
    const QList<CategoryTimeData>& cachedCategoryDurations() const { return m_cachedCategoryDurations; }
    double totalCapturedTime() const { return m_cachedTotalCapturedTime; }
    double totalFocusTime() const { return m_cachedTotalFocusTime; }
    double totalDistractedTime() const { return m_cachedTotalDistractedTime; }
    const QList<FocusBlock>& focusBlocks() const { return m_cachedFocusBlocks; }
    const TimelineReviewSummarySnapshot& reviewSummary() const { return m_reviewSummary; }

    // MARK: Goal plan

    // The plan of the shown day: the stored one carried forward to the
    // categories, or the default plan. Made again only after the categories,
    // the plan or the day changed.
    DayGoalPlan effectiveGoalPlan() const;
    // How many times the effective plan was made (tests).
    int goalPlanResolutions() const { return m_goalPlanResolutions; }
    void applyGoalPlan(const DayGoalPlan& plan);
    // Neither system nor idle nor named "system", by order.
    const QList<TimelineCategory>& selectableCategories() const;
    DayGoalCategorySnapshot resolveSnapshot(const DayGoalCategorySnapshot& snapshot) const;
    DayGoalPlan normalizedPlan(const DayGoalPlan& plan) const;
    // The header's rows: the plan's first four focus categories by sort order.
    QList<TargetCategoryProgress> targetFocusCategories() const;
    bool canShowYesterdayGoalReview() const;
    void handleGoalPromptIfReady();
    void presentGoalFlow(std::optional<DayGoalFlowInitialScreen> initialScreen, const QString& source);
    void confirmGoalPlan(const DayGoalPlan& plan);
    void skipGoalPlan();
    void toggleFocusCategory(const TimelineCategory& category);
    void toggleDistractionCategory(const TimelineCategory& category);
    struct SaveResult {
        DayGoalPlan plan;
        bool hadExistingPlan = false;
    };
    SaveResult saveGoalPlan(const DayGoalPlan& plan, const QString& updateSource, const QString& updateKind);
    // Blocks until the plan writes started so far have run (tests).
    void waitForPlanWrites();

    // MARK: Actions from the view

    // The header's set-goals control.
    Q_INVOKABLE void setGoals() { presentGoalFlow(std::nullopt, QStringLiteral("right_panel_set_goals")); }
    Q_INVOKABLE void toggleFocusCategoryById(const QString& id);
    Q_INVOKABLE void toggleDistractionCategoryById(const QString& id);
    Q_INVOKABLE void editFocusCategories();
    Q_INVOKABLE void editDistractionCategories();
    Q_INVOKABLE void doneEditingFocusCategories();
    Q_INVOKABLE void doneEditingDistractionCategories();
    // A click on the panel that no control took.
    Q_INVOKABLE void closeEditors();
    Q_INVOKABLE void reportScroll(const QString& direction);

    // MARK: What the view binds to

    QVariantList categoryDurationsList() const;
    bool hasCategoryDurations() const { return !m_cachedCategoryDurations.isEmpty(); }
    QString donutHoursText() const;
    QString donutMinutesText() const;
    // Sectors of the ring at that outer radius, with the 1.5-point gaps.
    QVariantList donutSectors() const;
    bool reviewHasData() const { return m_reviewSummary.hasData; }
    QString reviewStatusText() const;
    QString reviewInvitationText() const;
    bool reviewIsActionable() const { return m_cardsToReviewCount > 0; }
    QVariantList reviewMetrics() const;
    // The status line was clicked: true when the review should open.
    Q_INVOKABLE bool reviewTapOpensReview() const { return m_cardsToReviewCount >= 1; }
    QString totalFocusText() const;
    QString longestFocusText() const;
    QVariantList longestFocusBars() const;
    bool hasLongestFocusBlock() const;
    QString longestFocusStartText() const;
    QString longestFocusEndText() const;
    bool isFocusSelectionEmpty() const { return m_focusCategoryIDs.isEmpty(); }
    QString totalCapturedText() const;
    QString totalDistractedText() const;
    double distractedRatio() const;
    QVariantMap distractionDiscMap() const;
    bool isDistractionSelectionEmpty() const { return m_distractionCategoryIDs.isEmpty(); }
    QVariantList selectableCategoriesList() const;
    bool isEditingFocusCategories() const { return m_isEditingFocusCategories; }
    bool isEditingDistractionCategories() const { return m_isEditingDistractionCategories; }
    double headerHeight() const { return 213; }
    QString targetsTitle() const;
    QString summaryTitle() const;
    double focusTargetDuration() const { return effectiveGoalPlan().focusTargetDuration(); }
    double distractionLimitDuration() const { return effectiveGoalPlan().distractionLimitDuration(); }
    QVariantList targetFocusCategoriesList() const;
    bool showsDisabledState() const { return effectiveGoalPlan().isSkipped; }

signals:
    void selectedDateChanged();
    void cardsToReviewCountChanged();
    void reviewRefreshTokenChanged();
    void goalPromptDayChanged();
    void loadingChanged();
    void statsChanged();
    void reviewChanged();
    void planChanged();
    void headerChanged();
    void editingChanged();
    void titlesChanged();
    // The daily prompt for that day was shown.
    void goalPromptHandled(const QString& day);
    // A plan could not be stored; the day is being loaded again.
    void goalSaveFailed();
    // A full load was published (tests, benchmarks).
    void dataLoaded();
    // The statistics after a category or plan change were published.
    void statsRecomputed();

private:
    struct FullLoad;
    struct Stats;
    QDateTime now() const;
    QString selectedDayString() const { return timelineDayInfo().dayString; }
    void publishFullLoad(const FullLoad& result);
    void publishStats(const Stats& stats);
    void toggleCategory(const TimelineCategory& category, DayGoalCategoryKind kind);
    std::optional<TimelineCategory> categoryById(const QString& id) const;
    void markYesterdayGoalReviewShownIfNeeded(DayGoalFlowInitialScreen screen);
    void forgetEffectiveGoalPlan();
    void writePlan(const DayGoalPlan& plan);
    QVariantMap goalAnalyticsPayload(const DayGoalPlan& plan, const QString& source, bool hadExistingPlan) const;
    void capture(const QString& event, const QVariantMap& properties) const;
    void trackGoalSetupStarted(const QString& source, const QString& entryPoint);
    void trackGoalCategoryToggled(DayGoalCategoryKind kind, const QString& action, const QString& source,
                                  const DayGoalPlan& plan, bool hadExistingPlan);
    void setEditing(bool focus, bool distraction);

    Dependencies m_deps;
    std::shared_ptr<SerialQueue> m_planWrites;
    bool m_started = false;

    QDateTime m_selectedDate;
    QList<TimelineCategory> m_categories;
    // The selectable categories and where each id text and each normalised
    // name first occurs among them, made again only when the categories
    // change: a resolve looks them up instead of filtering and sorting them.
    QList<TimelineCategory> m_selectableCategories;
    QHash<QString, qsizetype> m_selectableByID;
    QHash<QString, qsizetype> m_selectableByName;
    int m_cardsToReviewCount = 0;
    int m_reviewRefreshToken = 0;
    std::optional<QString> m_goalPromptDay;

    QList<TimelineCard> m_timelineCards;
    bool m_isLoading = true;
    bool m_hasCompletedInitialLoad = false;
    QSet<QUuid> m_focusCategoryIDs;
    bool m_isEditingFocusCategories = false;
    QSet<QUuid> m_distractionCategoryIDs;
    bool m_isEditingDistractionCategories = false;
    std::optional<DayGoalPlan> m_dayGoalPlan;
    // effectiveGoalPlan() as last made, for m_effectivePlanDay.
    mutable std::optional<DayGoalPlan> m_effectivePlan;
    mutable QString m_effectivePlanDay;
    mutable int m_goalPlanResolutions = 0;
    bool m_hasExplicitDayGoalPlan = false;
    std::optional<DayGoalPlan> m_explicitYesterdayGoalPlan;
    std::optional<DayGoalReviewSnapshot> m_yesterdayGoalReview;
    DayGoalSetupReferenceStats m_goalSetupReferenceStats;
    std::optional<QString> m_handledGoalPromptDay;
    QList<DaySummaryStats::CardWithDuration> m_cardsWithDurations;
    QList<CategoryTimeData> m_cachedCategoryDurations;
    double m_cachedTotalFocusTime = 0;
    double m_cachedTotalCapturedTime = 0;
    QList<FocusBlock> m_cachedFocusBlocks;
    double m_cachedTotalDistractedTime = 0;
    TimelineReviewSummarySnapshot m_reviewSummary;

    // Each load replaces the one of its kind still running; a full load
    // replaces the review and figures loads too.
    LatestResultRunner m_dataLoads;
    LatestResultRunner m_reviewLoads;
    LatestResultRunner m_statsRuns;
};
