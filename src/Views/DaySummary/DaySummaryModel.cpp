#include "Views/DaySummary/DaySummaryModel.h"

#include "Platform/Logging.h"
#include "Core/Storage/StorageManaging.h"
#include "Models/Categories/CategoryPickerRules.h"
#include "Models/DaySummary/DaySummaryLayout.h"
#include "Models/Goals/DayGoalHeaderRules.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/AppNotifications.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/TextTrimming.h"
#include "Utilities/TimelineWeekRange.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace {

const QString kReviewShownKey = QStringLiteral("dayGoalReviewShownTimelineDay");

QString kindText(DayGoalCategoryKind kind)
{
    return dayGoalCategoryKindText(kind);
}

QSet<QUuid> idsOf(const QList<DayGoalCategorySnapshot>& snapshots)
{
    QSet<QUuid> ids;
    for (const DayGoalCategorySnapshot& snapshot : snapshots) {
        if (const auto id = uuidFromText(snapshot.categoryID))
            ids.insert(*id);
    }
    return ids;
}

} // namespace

struct DaySummaryModel::Stats {
    QList<CategoryTimeData> categoryDurations;
    double captured = 0;
    double focus = 0;
    QList<FocusBlock> blocks;
    double distracted = 0;

    static Stats compute(const QList<DaySummaryStats::CardWithDuration>& durations,
                         const QList<TimelineCategory>& categories, const DayGoalPlan& plan, const QDateTime& base)
    {
        using namespace DaySummaryStats;
        return {computeCategoryDurations(durations, categories), computeTotalCapturedTime(durations, categories),
                computeTotalFocusTime(durations, plan.focusCategories, categories),
                computeFocusBlocks(durations, plan.focusCategories, base, categories),
                computeTotalDistractedTime(durations, plan.distractionCategories, categories)};
    }
};

struct DaySummaryModel::FullLoad {
    QList<TimelineCard> cards;
    bool hasExplicit = false;
    DayGoalPlan plan;
    TimelineReviewSummarySnapshot summary;
    QList<DaySummaryStats::CardWithDuration> durations;
    Stats stats;
    DayGoalReviewSnapshot review;
    std::optional<DayGoalPlan> explicitYesterday;
    DayGoalSetupReferenceStats setupStats;
};

DaySummaryModel::DaySummaryModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_planWrites(m_deps.planWrites ? m_deps.planWrites
                                     : std::make_shared<SerialQueue>(QStringLiteral("com.ombrix.daySummary.planWrites"),
                                                                     QualityOfService::Utility))
{
    m_selectedDate = now();
    if (m_deps.observeTimelineNotifications)
        connect(&AppNotifications::shared(), &AppNotifications::timelineDataUpdated, this,
                &DaySummaryModel::handleTimelineDataUpdated);
}

DaySummaryModel::~DaySummaryModel()
{
    cancelLoadTasks();
}

QDateTime DaySummaryModel::now() const
{
    return m_deps.clock ? m_deps.clock->now() : Clock::system().now();
}

// MARK: - Inputs

void DaySummaryModel::setSelectedDate(const QDateTime& date)
{
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    emit selectedDateChanged();
    emit titlesChanged();
    if (m_started)
        loadData();
}

void DaySummaryModel::setCategories(const QList<TimelineCategory>& categories)
{
    if (categories == m_categories)
        return;
    m_categories = categories;
    forgetEffectiveGoalPlan();
    m_selectableCategories.clear();
    for (const TimelineCategory& category : m_categories) {
        if (!category.isSystem && !category.isIdle
            && DaySummaryStats::normalizedCategoryName(category.name) != QLatin1String("system"))
            m_selectableCategories.append(category);
    }
    std::stable_sort(m_selectableCategories.begin(), m_selectableCategories.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    m_selectableByID.clear();
    m_selectableByName.clear();
    for (qsizetype i = m_selectableCategories.size() - 1; i >= 0; --i) { // the first one stays
        m_selectableByID.insert(uuidText(m_selectableCategories[i].id), i);
        m_selectableByName.insert(DaySummaryStats::normalizedCategoryName(m_selectableCategories[i].name), i);
    }
    emit planChanged();
    emit headerChanged();
    if (m_started)
        recomputeCachedStatsForCategoryChange();
}

void DaySummaryModel::setCardsToReviewCount(int count)
{
    if (count == m_cardsToReviewCount)
        return;
    m_cardsToReviewCount = count;
    emit cardsToReviewCountChanged();
    emit reviewChanged();
}

void DaySummaryModel::setReviewRefreshToken(int token)
{
    if (token == m_reviewRefreshToken)
        return;
    m_reviewRefreshToken = token;
    emit reviewRefreshTokenChanged();
    if (m_started)
        loadReviewSummary();
}

void DaySummaryModel::setGoalPromptDay(const std::optional<QString>& day)
{
    if (day == m_goalPromptDay)
        return;
    m_goalPromptDay = day;
    emit goalPromptDayChanged();
    if (m_started)
        handleGoalPromptIfReady();
}

void DaySummaryModel::setGoalPromptDayText(const QString& day)
{
    setGoalPromptDay(day.isEmpty() ? std::nullopt : std::optional<QString>(day));
}

// MARK: - Loading

DayInfo DaySummaryModel::timelineDayInfo() const
{
    return getDayInfoFor4AMBoundary(timelineDisplayDate(m_selectedDate, now()));
}

DayInfo DaySummaryModel::previousTimelineDayInfo() const
{
    const QDateTime previous = m_selectedDate.addDays(-1);
    return getDayInfoFor4AMBoundary(timelineDisplayDate(previous.isValid() ? previous : m_selectedDate, now()));
}

void DaySummaryModel::start()
{
    if (m_started)
        return;
    m_started = true;
    loadData();
}

namespace {
QDate dayOf(const DayInfo& info) { return QDate::fromString(info.dayString, QStringLiteral("yyyy-MM-dd")); }
} // namespace

QString DaySummaryModel::targetsTitle() const
{
    return DayGoalHeaderRules::dayPanelTitles(dayOf(timelineDayInfo()), dayOf(getDayInfoFor4AMBoundary(now()))).targets;
}

QString DaySummaryModel::summaryTitle() const
{
    return DayGoalHeaderRules::dayPanelTitles(dayOf(timelineDayInfo()), dayOf(getDayInfoFor4AMBoundary(now()))).summary;
}

void DaySummaryModel::loadData()
{
    // A load follows a change of day too (the clock passed 04:00).
    emit titlesChanged();
    m_reviewLoads.cancel();
    m_statsRuns.cancel();
    if (!m_isLoading) {
        m_isLoading = true;
        emit loadingChanged();
    }
    const DayInfo day = timelineDayInfo();
    const DayInfo yesterday = previousTimelineDayInfo();
    const QDateTime current = timelineDisplayDate(m_selectedDate, now());
    const QDateTime nowValue = now();
    const QList<TimelineCategory> categories = m_categories;
    StorageManaging* storage = m_deps.storage;
    m_dataLoads.run([=] {
        using namespace DaySummaryStats;
        FullLoad result;
        if (storage) {
            result.cards = storage->fetchTimelineCards(day.dayString);
            result.hasExplicit = storage->fetchDayGoalPlan(day.dayString).has_value();
            result.plan = carriedForwardGoalPlan(day.dayString, *storage, categories);
            const qint64 startTs = day.startOfDay.toSecsSinceEpoch();
            const qint64 endTs = day.endOfDay.toSecsSinceEpoch();
            result.summary = makeReviewSummary(storage->fetchReviewRatingSegments(startTs, endTs), startTs, endTs);
            result.durations = precomputeCardDurations(result.cards);
            result.stats = Stats::compute(result.durations, categories, result.plan, day.startOfDay);
            result.review = makeGoalReviewSnapshot(yesterday, *storage, categories);
            result.explicitYesterday = storage->fetchDayGoalPlan(yesterday.dayString);
            result.setupStats = makeGoalSetupReferenceStats(current, nowValue, *storage, categories);
        } else {
            result.plan = DayGoalPlan::defaultPlan(day.dayString, categories).carriedForward(day.dayString, categories);
            result.review = DayGoalReviewSnapshot::empty(yesterday.dayString, result.plan);
        }
        return result;
    }, [this](const FullLoad& result) { publishFullLoad(result); });
}

void DaySummaryModel::publishFullLoad(const FullLoad& result)
{
    m_reviewLoads.cancel();
    m_statsRuns.cancel();
    m_timelineCards = result.cards;
    applyGoalPlan(result.plan);
    m_hasExplicitDayGoalPlan = result.hasExplicit;
    m_cardsWithDurations = result.durations;
    m_cachedCategoryDurations = result.stats.categoryDurations;
    m_cachedTotalCapturedTime = result.stats.captured;
    m_cachedTotalFocusTime = result.stats.focus;
    m_cachedFocusBlocks = result.stats.blocks;
    m_cachedTotalDistractedTime = result.stats.distracted;
    m_isLoading = false;
    m_hasCompletedInitialLoad = true;
    m_reviewSummary = result.summary;
    m_explicitYesterdayGoalPlan = result.explicitYesterday;
    m_yesterdayGoalReview = result.review;
    m_goalSetupReferenceStats = result.setupStats;
    emit loadingChanged();
    emit statsChanged();
    emit reviewChanged();
    emit planChanged();
    emit headerChanged();
    emit dataLoaded();
    handleGoalPromptIfReady();
}

void DaySummaryModel::loadReviewSummary()
{
    const DayInfo day = timelineDayInfo();
    StorageManaging* storage = m_deps.storage;
    m_reviewLoads.run(
        [=] {
            const qint64 startTs = day.startOfDay.toSecsSinceEpoch();
            const qint64 endTs = day.endOfDay.toSecsSinceEpoch();
            const auto segments = storage ? storage->fetchReviewRatingSegments(startTs, endTs)
                                          : QList<TimelineReviewRatingSegment>{};
            return DaySummaryStats::makeReviewSummary(segments, startTs, endTs);
        },
        [this](const TimelineReviewSummarySnapshot& summary) {
            m_reviewSummary = summary;
            emit reviewChanged();
        });
}

void DaySummaryModel::recomputeCachedStatsForCategoryChange()
{
    const auto durations = m_cardsWithDurations.isEmpty() ? DaySummaryStats::precomputeCardDurations(m_timelineCards)
                                                          : m_cardsWithDurations;
    const QList<TimelineCategory> categories = m_categories;
    const DayGoalPlan plan = effectiveGoalPlan();
    const DayInfo day = timelineDayInfo();
    m_statsRuns.run([=] { return Stats::compute(durations, categories, plan, day.startOfDay); },
                    [this](const Stats& stats) { publishStats(stats); });
}

void DaySummaryModel::publishStats(const Stats& stats)
{
    m_cachedCategoryDurations = stats.categoryDurations;
    m_cachedTotalCapturedTime = stats.captured;
    m_cachedTotalFocusTime = stats.focus;
    m_cachedFocusBlocks = stats.blocks;
    m_cachedTotalDistractedTime = stats.distracted;
    emit statsChanged();
    emit headerChanged();
    emit statsRecomputed();
}

void DaySummaryModel::cancelLoadTasks()
{
    m_dataLoads.cancel();
    m_reviewLoads.cancel();
    m_statsRuns.cancel();
}

void DaySummaryModel::handleTimelineDataUpdated(const QVariantMap& userInfo)
{
    if (!m_started)
        return;
    const auto day = userInfo.constFind(QStringLiteral("dayString"));
    if (day != userInfo.constEnd() && day->typeId() == QMetaType::QString
        && day->toString() != timelineDayInfo().dayString)
        return;
    loadData();
}

// MARK: - Goal plan

DayGoalPlan DaySummaryModel::effectiveGoalPlan() const
{
    // The view reads the plan for several properties after each change, and
    // with many categories resolving it is the costly part: it is made once
    // per change of the categories, the plan or the shown day.
    const QString day = selectedDayString();
    const Clock& clock = m_deps.clock ? *m_deps.clock : Clock::system();
    if (!m_effectivePlan || m_effectivePlanDay != day) {
        m_effectivePlan = m_dayGoalPlan ? m_dayGoalPlan->carriedForward(day, m_categories)
                                        : DayGoalPlan::defaultPlan(day, m_categories, clock);
        m_effectivePlanDay = day;
        ++m_goalPlanResolutions;
    }
    if (m_dayGoalPlan)
        return *m_effectivePlan;
    // The default plan is made now, whenever it is asked for.
    DayGoalPlan plan = *m_effectivePlan;
    plan.createdAt = plan.updatedAt = static_cast<qint64>(clock.absoluteTime());
    return plan;
}

void DaySummaryModel::forgetEffectiveGoalPlan()
{
    m_effectivePlan.reset();
}

void DaySummaryModel::applyGoalPlan(const DayGoalPlan& plan)
{
    const DayGoalPlan resolved = plan.carriedForward(selectedDayString(), m_categories);
    m_dayGoalPlan = resolved;
    forgetEffectiveGoalPlan();
    m_focusCategoryIDs = idsOf(resolved.focusCategories);
    m_distractionCategoryIDs = idsOf(resolved.distractionCategories);
    emit planChanged();
    emit headerChanged();
}

const QList<TimelineCategory>& DaySummaryModel::selectableCategories() const
{
    return m_selectableCategories;
}

DayGoalCategorySnapshot DaySummaryModel::resolveSnapshot(const DayGoalCategorySnapshot& snapshot) const
{
    auto found = m_selectableByID.constFind(snapshot.categoryID);
    if (found == m_selectableByID.constEnd()) {
        found = m_selectableByName.constFind(DaySummaryStats::normalizedCategoryName(snapshot.name));
        if (found == m_selectableByName.constEnd())
            return snapshot;
    }
    return DayGoalCategorySnapshot::fromCategory(m_selectableCategories[*found], snapshot.sortOrder);
}

DayGoalPlan DaySummaryModel::normalizedPlan(const DayGoalPlan& plan) const
{
    DayGoalPlan carried = plan.carriedForward(selectedDayString(), selectableCategories());
    const auto renumbered = [this](const QList<DayGoalCategorySnapshot>& list) {
        QList<DayGoalCategorySnapshot> result;
        for (qsizetype i = 0; i < list.size(); ++i) {
            DayGoalCategorySnapshot snapshot = resolveSnapshot(list[i]);
            snapshot.sortOrder = i;
            result.append(snapshot);
        }
        return result;
    };
    carried.focusCategories = renumbered(carried.focusCategories);
    carried.distractionCategories = renumbered(carried.distractionCategories);
    return carried;
}

QList<TargetCategoryProgress> DaySummaryModel::targetFocusCategories() const
{
    // Resolving keeps a snapshot's sort order, so only the four shown are
    // resolved (a plan may hold every one of a thousand categories).
    QList<DayGoalCategorySnapshot> snapshots = effectiveGoalPlan().focusCategories;
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    snapshots = snapshots.mid(0, 4);
    for (DayGoalCategorySnapshot& snapshot : snapshots)
        snapshot = resolveSnapshot(snapshot);
    const DaySummaryStats::DurationMaps maps = [this] {
        DaySummaryStats::DurationMaps m;
        for (const CategoryTimeData& entry : m_cachedCategoryDurations) {
            m.byID.insert(entry.id, entry.duration);
            m.byName.insert(DaySummaryStats::normalizedCategoryName(entry.name), entry.duration);
        }
        return m;
    }();
    QList<TargetCategoryProgress> rows;
    for (const DayGoalCategorySnapshot& snapshot : snapshots) {
        const auto byID = maps.byID.constFind(snapshot.categoryID);
        const double duration = byID != maps.byID.constEnd()
                                    ? *byID
                                    : maps.byName.value(DaySummaryStats::normalizedCategoryName(snapshot.name), 0);
        rows.append({snapshot.categoryID, snapshot.name, snapshot.colorHex, duration});
    }
    return rows;
}

bool DaySummaryModel::canShowYesterdayGoalReview() const
{
    if (!m_explicitYesterdayGoalPlan || m_explicitYesterdayGoalPlan->isSkipped)
        return false;
    const std::optional<QString> shown = m_deps.settings ? m_deps.settings->stringValue(kReviewShownKey) : std::nullopt;
    return !shown || *shown != selectedDayString();
}

void DaySummaryModel::markYesterdayGoalReviewShownIfNeeded(DayGoalFlowInitialScreen screen)
{
    if (screen == DayGoalFlowInitialScreen::review && m_deps.settings)
        m_deps.settings->setString(kReviewShownKey, selectedDayString());
}

void DaySummaryModel::handleGoalPromptIfReady()
{
    if (!m_hasCompletedInitialLoad || !m_goalPromptDay)
        return;
    const QString day = *m_goalPromptDay;
    if (day != selectedDayString() || m_handledGoalPromptDay == day || !m_deps.showGoalFlow)
        return;
    m_handledGoalPromptDay = day;
    presentGoalFlow(canShowYesterdayGoalReview() ? DayGoalFlowInitialScreen::review : DayGoalFlowInitialScreen::setup,
                    QStringLiteral("daily_prompt"));
    emit goalPromptHandled(day);
}

void DaySummaryModel::presentGoalFlow(std::optional<DayGoalFlowInitialScreen> initialScreen, const QString& source)
{
    if (!m_deps.showGoalFlow)
        return;
    const DayGoalFlowInitialScreen screen = initialScreen.value_or(
        canShowYesterdayGoalReview() ? DayGoalFlowInitialScreen::review : DayGoalFlowInitialScreen::setup);
    DayGoalReviewSnapshot review;
    if (m_yesterdayGoalReview) {
        review = *m_yesterdayGoalReview;
    } else {
        const QString yesterday = previousTimelineDayInfo().dayString;
        review = DayGoalReviewSnapshot::empty(yesterday, DayGoalPlan::defaultPlan(yesterday, m_categories));
    }
    const DayGoalPlan plan = effectiveGoalPlan();
    const bool hadExistingPlan = m_hasExplicitDayGoalPlan;

    DayGoalFlowPresentation presentation;
    presentation.review = review;
    presentation.plan = plan;
    presentation.categories = selectableCategories();
    presentation.setupReferenceStats = m_goalSetupReferenceStats;
    presentation.initialScreen = screen;
    QPointer<DaySummaryModel> self(this);
    presentation.onSkip = [self] {
        if (self)
            self->skipGoalPlan();
    };
    presentation.onConfirm = [self](const DayGoalPlan& confirmed) {
        if (self)
            self->confirmGoalPlan(confirmed);
    };
    presentation.onSetupStarted = [self] {
        if (self)
            self->trackGoalSetupStarted(QStringLiteral("goal_flow"), QStringLiteral("review_continue"));
    };
    presentation.onCategoryToggled = [self, hadExistingPlan](DayGoalCategoryKind kind, const QString& action,
                                                             const DayGoalPlan& flowPlan) {
        if (self)
            self->trackGoalCategoryToggled(kind, action, QStringLiteral("goal_flow"), self->normalizedPlan(flowPlan),
                                           hadExistingPlan);
    };
    m_deps.showGoalFlow(presentation);

    QVariantMap opened = goalAnalyticsPayload(plan, source, hadExistingPlan);
    opened.insert(QStringLiteral("initial_screen"), dayGoalFlowInitialScreenText(screen));
    opened.insert(QStringLiteral("review_day"), review.day);
    capture(QStringLiteral("day_goal_flow_opened"), opened);
    if (screen == DayGoalFlowInitialScreen::setup) {
        trackGoalSetupStarted(source, QStringLiteral("initial_screen"));
    } else {
        QVariantMap shown = goalAnalyticsPayload(plan, source, hadExistingPlan);
        shown.insert(QStringLiteral("review_day"), review.day);
        capture(QStringLiteral("day_goal_review_shown"), shown);
    }
    markYesterdayGoalReviewShownIfNeeded(screen);
}

void DaySummaryModel::confirmGoalPlan(const DayGoalPlan& plan)
{
    const SaveResult saved = saveGoalPlan(plan, QStringLiteral("goal_flow"), QStringLiteral("confirmed"));
    capture(QStringLiteral("day_goal_plan_confirmed"),
            goalAnalyticsPayload(saved.plan, QStringLiteral("goal_flow"), saved.hadExistingPlan));
    if (m_deps.analytics)
        m_deps.analytics->setPersonProperties({{QStringLiteral("has_used_day_goals"), true},
                                               {QStringLiteral("has_confirmed_day_goal"), true},
                                               {QStringLiteral("last_day_goal_action"), QStringLiteral("confirmed")},
                                               {QStringLiteral("last_day_goal_target_day"), saved.plan.day}});
}

void DaySummaryModel::skipGoalPlan()
{
    DayGoalPlan plan = effectiveGoalPlan();
    const auto nowSeconds = static_cast<qint64>(now().toSecsSinceEpoch());
    if (plan.createdAt < 1)
        plan.createdAt = nowSeconds;
    plan.updatedAt = nowSeconds;
    plan.isSkipped = true;
    const SaveResult saved = saveGoalPlan(plan, QStringLiteral("goal_flow"), QStringLiteral("skipped"));
    capture(QStringLiteral("day_goal_plan_skipped"),
            goalAnalyticsPayload(saved.plan, QStringLiteral("goal_flow"), saved.hadExistingPlan));
    if (m_deps.analytics)
        m_deps.analytics->setPersonProperties({{QStringLiteral("has_used_day_goals"), true},
                                               {QStringLiteral("last_day_goal_action"), QStringLiteral("skipped")},
                                               {QStringLiteral("last_day_goal_target_day"), saved.plan.day}});
}

void DaySummaryModel::toggleFocusCategory(const TimelineCategory& category)
{
    toggleCategory(category, DayGoalCategoryKind::focus);
}

void DaySummaryModel::toggleDistractionCategory(const TimelineCategory& category)
{
    toggleCategory(category, DayGoalCategoryKind::distraction);
}

void DaySummaryModel::toggleCategory(const TimelineCategory& category, DayGoalCategoryKind kind)
{
    DayGoalPlan plan = effectiveGoalPlan();
    QList<DayGoalCategorySnapshot>& list =
        kind == DayGoalCategoryKind::focus ? plan.focusCategories : plan.distractionCategories;
    const QString id = uuidText(category.id);
    QString action;
    if (std::any_of(list.cbegin(), list.cend(), [&](const auto& s) { return s.categoryID == id; })) {
        list.removeIf([&](const DayGoalCategorySnapshot& s) { return s.categoryID == id; });
        action = QStringLiteral("removed");
    } else {
        list.append(DayGoalCategorySnapshot::fromCategory(category, list.size()));
        action = QStringLiteral("added");
    }
    const QString prefix = kind == DayGoalCategoryKind::focus ? QStringLiteral("focus_category_")
                                                              : QStringLiteral("distraction_category_");
    const SaveResult saved = saveGoalPlan(plan, QStringLiteral("right_panel"), prefix + action);
    trackGoalCategoryToggled(kind, action, QStringLiteral("right_panel"), saved.plan, saved.hadExistingPlan);
}

DaySummaryModel::SaveResult DaySummaryModel::saveGoalPlan(const DayGoalPlan& plan, const QString& updateSource,
                                                          const QString& updateKind)
{
    const DayGoalPlan normalized = normalizedPlan(plan);
    const bool hadExistingPlan = m_hasExplicitDayGoalPlan;
    applyGoalPlan(normalized);
    m_hasExplicitDayGoalPlan = true;
    recomputeCachedStatsForCategoryChange();
    QVariantMap updated = goalAnalyticsPayload(normalized, updateSource, hadExistingPlan);
    updated.insert(QStringLiteral("update_kind"), updateKind);
    capture(QStringLiteral("day_goal_plan_updated"), updated);
    writePlan(normalized);
    return {normalized, hadExistingPlan};
}

void DaySummaryModel::writePlan(const DayGoalPlan& plan)
{
    StorageManaging* storage = m_deps.storage;
    if (!storage)
        return;
    QPointer<DaySummaryModel> self(this);
    m_planWrites->async([storage, plan, self] {
        if (storage->saveDayGoalPlan(plan))
            return;
        qCWarning(lcViews, "[DaySummary] The goal plan of %s could not be saved", qPrintable(plan.day));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (!self)
                    return;
                emit self->goalSaveFailed();
                if (self->m_started)
                    self->loadData();
            },
            Qt::QueuedConnection);
    });
}

void DaySummaryModel::waitForPlanWrites()
{
    m_planWrites->waitUntilIdle();
}

QVariantMap DaySummaryModel::goalAnalyticsPayload(const DayGoalPlan& plan, const QString& source,
                                                  bool hadExistingPlan) const
{
    return {{QStringLiteral("target_day"), plan.day},
            {QStringLiteral("source"), source},
            {QStringLiteral("focus_target_minutes"), plan.focusTargetMinutes},
            {QStringLiteral("distraction_limit_minutes"), plan.distractionLimitMinutes},
            {QStringLiteral("focus_category_count"), qint64(plan.focusCategories.size())},
            {QStringLiteral("distraction_category_count"), qint64(plan.distractionCategories.size())},
            {QStringLiteral("is_skipped"), plan.isSkipped},
            {QStringLiteral("had_existing_plan"), hadExistingPlan}};
}

void DaySummaryModel::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_deps.analytics)
        m_deps.analytics->capture(event, properties);
}

void DaySummaryModel::trackGoalSetupStarted(const QString& source, const QString& entryPoint)
{
    QVariantMap properties = goalAnalyticsPayload(effectiveGoalPlan(), source, m_hasExplicitDayGoalPlan);
    properties.insert(QStringLiteral("entry_point"), entryPoint);
    capture(QStringLiteral("day_goal_setup_started"), properties);
}

void DaySummaryModel::trackGoalCategoryToggled(DayGoalCategoryKind kind, const QString& action, const QString& source,
                                               const DayGoalPlan& plan, bool hadExistingPlan)
{
    QVariantMap properties = goalAnalyticsPayload(plan, source, hadExistingPlan);
    properties.insert(QStringLiteral("category_kind"), kindText(kind));
    properties.insert(QStringLiteral("action"), action);
    capture(QStringLiteral("day_goal_category_toggled"), properties);
}

// MARK: - Actions from the view

std::optional<TimelineCategory> DaySummaryModel::categoryById(const QString& id) const
{
    for (const TimelineCategory& category : m_categories) {
        if (uuidText(category.id) == id.toUpper())
            return category;
    }
    return std::nullopt;
}

void DaySummaryModel::toggleFocusCategoryById(const QString& id)
{
    if (const auto category = categoryById(id))
        toggleFocusCategory(*category);
}

void DaySummaryModel::toggleDistractionCategoryById(const QString& id)
{
    if (const auto category = categoryById(id))
        toggleDistractionCategory(*category);
}

void DaySummaryModel::setEditing(bool focus, bool distraction)
{
    if (focus == m_isEditingFocusCategories && distraction == m_isEditingDistractionCategories)
        return;
    m_isEditingFocusCategories = focus;
    m_isEditingDistractionCategories = distraction;
    emit editingChanged();
}

void DaySummaryModel::editFocusCategories()
{
    setEditing(true, false);
}

void DaySummaryModel::editDistractionCategories()
{
    setEditing(false, true);
}

void DaySummaryModel::doneEditingFocusCategories()
{
    setEditing(false, m_isEditingDistractionCategories);
}

void DaySummaryModel::doneEditingDistractionCategories()
{
    setEditing(m_isEditingFocusCategories, false);
}

void DaySummaryModel::closeEditors()
{
    setEditing(false, false);
}

void DaySummaryModel::reportScroll(const QString& direction)
{
    capture(QStringLiteral("right_panel_scrolled"),
            {{QStringLiteral("panel"), QStringLiteral("day_summary")}, {QStringLiteral("direction"), direction}});
}

// MARK: - What the view binds to

QVariantList DaySummaryModel::categoryDurationsList() const
{
    QVariantList list;
    for (const CategoryTimeData& entry : m_cachedCategoryDurations) {
        const RgbaColor c = entry.color();
        list.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                {QStringLiteral("name"), elidedTitle(entry.name)},
                                {QStringLiteral("color"), toQColor(c)},
                                {QStringLiteral("duration"), entry.duration},
                                {QStringLiteral("formattedDuration"), entry.formattedDuration()}});
    }
    return list;
}

QString DaySummaryModel::donutHoursText() const
{
    double total = 0;
    for (const CategoryTimeData& entry : m_cachedCategoryDurations)
        total += entry.duration;
    const auto hours = DaySummaryLayout::totalHoursAndMinutes(total).first;
    return hours == 1 ? tr("1 hour") : tr("%1 hours").arg(hours);
}

QString DaySummaryModel::donutMinutesText() const
{
    double total = 0;
    for (const CategoryTimeData& entry : m_cachedCategoryDurations)
        total += entry.duration;
    const auto minutes = DaySummaryLayout::totalHoursAndMinutes(total).second;
    return minutes == 1 ? tr("1 minute") : tr("%1 minutes").arg(minutes);
}

QVariantList DaySummaryModel::donutSectors() const
{
    QVariantList list;
    const auto sectors = DaySummaryLayout::donutSectors(m_cachedCategoryDurations);
    for (qsizetype i = 0; i < sectors.size(); ++i) {
        list.append(QVariantMap{{QStringLiteral("startAngle"), sectors[i].startAngle},
                                {QStringLiteral("sweepAngle"), sectors[i].sweepAngle},
                                {QStringLiteral("color"), toQColor(m_cachedCategoryDurations[i].color())}});
    }
    return list;
}

QString DaySummaryModel::reviewStatusText() const
{
    if (!m_reviewSummary.hasData)
        return tr("No reviews yet.");
    const QString time = m_reviewSummary.lastReviewedAt
                             ? ClockText::time(*m_reviewSummary.lastReviewedAt)
                             : QStringLiteral("—");
    return tr("Last reviewed at %1.").arg(time);
}

QString DaySummaryModel::reviewInvitationText() const
{
    if (m_cardsToReviewCount < 1)
        return {};
    return m_cardsToReviewCount == 1 ? tr(" Review 1 card to update your data.")
                                     : tr(" Review %1 cards to update your data.").arg(m_cardsToReviewCount);
}

QVariantList DaySummaryModel::reviewMetrics() const
{
    const bool placeholder = !m_reviewSummary.hasData;
    struct Row {
        const char* id;
        const char* label;
        double ratio;
        double duration;
    };
    const Row rows[] = {{"distracted", "Distracted", m_reviewSummary.distractedRatio, m_reviewSummary.distractedDuration},
                        {"neutral", "Neutral", m_reviewSummary.neutralRatio, m_reviewSummary.neutralDuration},
                        {"productive", "Focused", m_reviewSummary.productiveRatio, m_reviewSummary.productiveDuration}};
    QVariantList list;
    for (const Row& row : rows) {
        list.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(row.id)},
                                {QStringLiteral("label"), tr(row.label)},
                                {QStringLiteral("ratio"), std::max(0.0, row.ratio)},
                                {QStringLiteral("durationText"), CategoryTimeData::formatShortDuration(row.duration)},
                                // Without data every segment takes the track's colour.
                                {QStringLiteral("usesTrackFill"), placeholder || QLatin1String(row.id) == "neutral"},
                                {QStringLiteral("showsDuration"), !placeholder}});
    }
    return list;
}

QString DaySummaryModel::totalFocusText() const
{
    return DaySummaryLayout::formattedDuration(m_cachedTotalFocusTime);
}

QString DaySummaryModel::longestFocusText() const
{
    const auto longest = DaySummaryLayout::longestBlock(m_cachedFocusBlocks);
    return DaySummaryLayout::formattedDuration(longest ? longest->duration() : 0);
}

QVariantList DaySummaryModel::longestFocusBars() const
{
    QVariantList list;
    for (const DaySummaryLayout::FocusBar& bar : DaySummaryLayout::focusBars(m_cachedFocusBlocks))
        list.append(QVariantMap{{QStringLiteral("x"), bar.x},
                                {QStringLiteral("width"), bar.width},
                                {QStringLiteral("y"), bar.y},
                                {QStringLiteral("height"), bar.height},
                                {QStringLiteral("isLongest"), bar.isLongest}});
    return list;
}

bool DaySummaryModel::hasLongestFocusBlock() const
{
    return !m_cachedFocusBlocks.isEmpty();
}

QString DaySummaryModel::longestFocusStartText() const
{
    const auto longest = DaySummaryLayout::longestBlock(m_cachedFocusBlocks);
    return longest ? ClockText::time(longest->startTime) : QString();
}

QString DaySummaryModel::longestFocusEndText() const
{
    const auto longest = DaySummaryLayout::longestBlock(m_cachedFocusBlocks);
    return longest ? ClockText::time(longest->endTime) : QString();
}

QString DaySummaryModel::totalCapturedText() const
{
    return DaySummaryLayout::formattedDuration(m_cachedTotalCapturedTime);
}

QString DaySummaryModel::totalDistractedText() const
{
    return DaySummaryLayout::formattedDuration(m_cachedTotalDistractedTime);
}

double DaySummaryModel::distractedRatio() const
{
    return DaySummaryLayout::distractedRatio(m_cachedTotalDistractedTime, m_cachedTotalCapturedTime);
}

QVariantMap DaySummaryModel::distractionDiscMap() const
{
    const auto disc = DaySummaryLayout::distractionDisc(distractedRatio());
    return {{QStringLiteral("diameter"), disc.diameter},
            {QStringLiteral("x"), disc.x},
            {QStringLiteral("y"), disc.y},
            {QStringLiteral("visible"), disc.visible}};
}

QVariantList DaySummaryModel::selectableCategoriesList() const
{
    QVariantList list;
    for (const TimelineCategory& category : selectableCategories()) {
        const bool focus = m_focusCategoryIDs.contains(category.id);
        const bool distraction = m_distractionCategoryIDs.contains(category.id);
        list.append(QVariantMap{{QStringLiteral("id"), uuidText(category.id)},
                                {QStringLiteral("name"), elidedTitle(category.name)},
                                {QStringLiteral("color"), toQColor(CategoryTimeData(category, 0).color())},
                                {QStringLiteral("isFocus"), focus},
                                {QStringLiteral("isFocusDashed"), CategoryPickerRules::hasDashedBorder(category, focus)},
                                {QStringLiteral("isDistraction"), distraction},
                                {QStringLiteral("isDistractionDashed"),
                                 CategoryPickerRules::hasDashedBorder(category, distraction)}});
    }
    return list;
}

QVariantList DaySummaryModel::targetFocusCategoriesList() const
{
    QVariantList list;
    for (const TargetCategoryProgress& row : targetFocusCategories())
        list.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("name"), elidedTitle(row.name)},
                                {QStringLiteral("colorHex"), row.colorHex},
                                {QStringLiteral("duration"), row.duration}});
    return list;
}
