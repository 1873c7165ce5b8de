#include "Views/Main/MainView.h"

#include "Views/Categories/CategoryOrganizerModel.h"
#include "Views/Components/ComponentsInstall.h"

#include "System/AppState.h"
#include "System/AppNotifications.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/Clock.h"
#include "Platform/DesktopOpener.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Platform/CrashReporterHelper.h"
#include "System/PauseManager.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/TextTrimming.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The tabs' names in the views: the cases' own names.
const QStringList& tabKeys()
{
    static const QStringList keys{QStringLiteral("timeline"), QStringLiteral("daily"), QStringLiteral("weekly"),
                                  QStringLiteral("chat"),     QStringLiteral("flow"),  QStringLiteral("agents"),
                                  QStringLiteral("bug"),      QStringLiteral("settings")};
    return keys;
}

// Days are named in local time; the formats are fixed.
QString dayText(const QDateTime& date) { return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

MainView::Dependencies MainView::Dependencies::standard(const Clock& clock)
{
    Dependencies deps;
    deps.settings = &SettingsStore::standard();
    deps.appState = &AppState::shared();
    deps.pauseManager = &PauseManager::shared();
    deps.storage = &StorageManager::shared();
    deps.categoryStore = &CategoryStore::shared();
    deps.analytics = &AnalyticsService::shared();
    deps.clock = &clock;
    deps.copyToClipboard = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    };
    deps.openURL = [](const QUrl& url) { DesktopOpener::open(url); };
    deps.timelapsesFolder = QDir(StorageManager::shared().applicationFolder()).filePath(QStringLiteral("timelapses"));
    return deps;
}

MainView::MainView(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_deps(std::move(dependencies)),
      m_cardWrites(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.mainView.cardWrites"),
                                                  QualityOfService::UserInitiated))
{
    m_loads.setMaxThreadCount(2);
    const QDateTime current = now();
    m_selectedDate = timelineDisplayDate(current, current);
    m_cachedTimelineWeekRange = TimelineWeekRange::containing(m_selectedDate);
    m_previousDate = m_selectedDate;
    m_lastObservedTimelineDay = dayString(m_selectedDate);

    m_dayChangeTimer.setInterval(60 * 1000);
    connect(&m_dayChangeTimer, &QTimer::timeout, this, &MainView::handleMinuteTickForDayChange);
    m_copyResetTimer.setSingleShot(true);
    m_copyResetTimer.setInterval(2000);
    connect(&m_copyResetTimer, &QTimer::timeout, this, [this] {
        m_copyState = TimelineCopyState::idle;
        emit copyStateChanged();
    });

    connect(&AppNotifications::shared(), &AppNotifications::posted, this, &MainView::handleNotification);
    connect(this, &MainView::showDatePickerChanged, this, &MainView::showsSheetChanged);
    if (m_deps.categoryStore)
        connect(m_deps.categoryStore, &CategoryStore::categoriesChanged, this, &MainView::categoryChipsChanged);
    refreshCategoryChips();
    connect(this, &MainView::categoryChipsChanged, this, &MainView::refreshCategoryChips);
    if (m_deps.appState)
        connect(m_deps.appState, &AppState::isRecordingChanged, this, [this] { showScreenRecordingNoticeIfNeeded(); });
}

MainView::~MainView()
{
    for (const auto& cancel : {m_copyCancel, m_deleteCancel})
        if (cancel)
            *cancel = true;
    m_reviewCounts.cancel();
    m_loads.waitForDone();
    m_cardWrites.reset(); // runs what is queued, then joins
}

QDateTime MainView::now() const
{
    return (m_deps.clock ? *m_deps.clock : Clock::system()).now().toLocalTime();
}

void MainView::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_deps.analytics)
        m_deps.analytics->capture(event, properties);
}

void MainView::screen(const QString& name) const
{
    if (m_deps.analytics)
        m_deps.analytics->screen(name);
}

void MainView::sampledTimelineViewed(const QString& day) const
{
    AnalyticsService::withSampling(0.01, [this, day] {
        capture(QStringLiteral("timeline_viewed"), {{QStringLiteral("date_bucket"), day}});
    });
}

// MARK: - State

QString MainView::selectedIconName() const
{
    return tabKeys().at(int(m_selectedIcon));
}

QVariantList MainView::tabs() const
{
    QVariantList list;
    const auto cases = SidebarIcons::allCases();
    for (SidebarIcon icon : cases) {
        list.append(QVariantMap{{QStringLiteral("key"), tabKeys().at(int(icon))},
                                {QStringLiteral("displayName"), SidebarIcons::displayName(icon)},
                                {QStringLiteral("symbol"), SidebarIcons::symbolName(icon)},
                                {QStringLiteral("showsBadge"),
                                 SidebarIcons::showsBadge(icon, m_hasPendingDailyRecap, m_supportUnreadCount)},
                                // What a screen reader says of the badge.
                                {QStringLiteral("badgeName"), SidebarIcons::displayName(icon) + QStringLiteral(" badge")},
                                {QStringLiteral("isSelected"), icon == m_selectedIcon}});
    }
    return list;
}

void MainView::setBadgeState(bool hasPendingDailyRecap, int supportUnreadCount)
{
    if (hasPendingDailyRecap == m_hasPendingDailyRecap && supportUnreadCount == m_supportUnreadCount)
        return;
    m_hasPendingDailyRecap = hasPendingDailyRecap;
    m_supportUnreadCount = supportUnreadCount;
    emit tabsChanged();
}

QVariantList MainView::timelineModes() const
{
    QVariantList list;
    for (TimelineMode mode : {TimelineMode::day, TimelineMode::week})
        list.append(QVariantMap{{QStringLiteral("key"), TimelineModes::rawValue(mode)},
                                {QStringLiteral("title"), TimelineModes::title(mode)}});
    return list;
}

QString MainView::copyStateName() const
{
    switch (m_copyState) {
    case TimelineCopyState::idle: return QStringLiteral("idle");
    case TimelineCopyState::copying: return QStringLiteral("copying");
    case TimelineCopyState::copied: return QStringLiteral("copied");
    }
    return {};
}

bool MainView::isGoalFlowPresented() const
{
    return m_deps.isGoalFlowPresented && m_deps.isGoalFlowPresented();
}

void MainView::setSelectedActivity(const std::optional<TimelineActivity>& activity)
{
    const std::optional<QString> previousId = m_selectedActivity ? std::optional(m_selectedActivity->id) : std::nullopt;
    m_selectedActivity = activity;
    emit selectedActivityChanged();
    const std::optional<QString> newId = activity ? std::optional(activity->id) : std::nullopt;
    if (previousId != newId)
        handleSelectedActivityIdChange(previousId);
}

void MainView::bumpRefreshActivities()
{
    ++m_refreshActivitiesTrigger;
    emit refreshActivitiesTriggerChanged();
    updateCardsToReviewCount();
    loadWeeklyTrackedMinutes();
}

// MARK: - Titles, limits and footer

QString MainView::dayString(const QDateTime& date) const { return dayText(date); }

QString MainView::formatDateForDisplay(const QDateTime& date) const
{
    static const SkeletonDateFormatter today(QStringLiteral("MMMd"));
    static const SkeletonDateFormatter other(QStringLiteral("EMMMd"));
    const QDateTime current = now();
    const QDateTime shown = timelineDisplayDate(date, current);
    if (shown.date() == timelineDisplayDate(current, current).date())
        return QCoreApplication::translate("MainView", "Today, %1").arg(today.format(shown));
    return other.format(shown);
}

QString MainView::timelineTitleText() const
{
    return m_timelineMode == TimelineMode::week ? m_cachedTimelineWeekRange.title() : formatDateForDisplay(m_selectedDate);
}

bool MainView::canNavigateTimelineForward() const
{
    if (m_timelineMode == TimelineMode::week)
        return m_cachedTimelineWeekRange.canNavigateForward(now());
    return canNavigateForward(m_selectedDate, now());
}

bool MainView::shouldShowTodayButton() const
{
    if (m_timelineMode == TimelineMode::week)
        return !m_cachedTimelineWeekRange.containsToday(now());
    return !timelineIsToday(m_selectedDate, now());
}

QDateTime MainView::logicalToday() const
{
    const QDateTime current = now();
    return timelineDisplayDate(current, current);
}

QDateTime MainView::previousTimelineDate() const
{
    return normalizedTimelineDate(m_selectedDate.addDays(m_timelineMode == TimelineMode::week ? -7 : -1));
}

QDateTime MainView::nextTimelineDate() const
{
    return normalizedTimelineDate(m_selectedDate.addDays(m_timelineMode == TimelineMode::week ? 7 : 1));
}

QString MainView::cardsToReviewLabel(int count)
{
    return count == 1 ? QCoreApplication::translate("MainView", "1 card to review")
                      : QCoreApplication::translate("MainView", "%1 cards to review").arg(count);
}

QString MainView::trackedHoursText(double minutes)
{
    const qint64 hours = qint64(minutes / 60.0);
    return (hours == 1 ? QCoreApplication::translate("MainView", "%1 hour")
                       : QCoreApplication::translate("MainView", "%1 hours"))
        .arg(hours);
}

QString MainView::trackedHoursBold() const
{
    return trackedHoursText(m_weeklyTrackedMinutes);
}

QString MainView::trackedHoursRest() const
{
    return m_timelineMode == TimelineMode::week
        ? QCoreApplication::translate("MainView", " of activities tracked this week")
        : QCoreApplication::translate("MainView", " tracked this week");
}

int MainView::reviewPromptCount(int count, bool hasAnyRating, bool hasRecentRating)
{
    if (count < 1)
        return 0;
    if (hasRecentRating)
        return count;
    // Rated before, but not lately: no prompt.
    return hasAnyRating ? 0 : count;
}

void MainView::setTimelineHeaderTrailingWidth(qreal width)
{
    if (qFuzzyCompare(width, m_timelineHeaderTrailingWidth))
        return;
    m_timelineHeaderTrailingWidth = width;
    emit timelineHeaderTrailingWidthChanged();
}

TimelineHeaderVisibility MainView::computeHeaderVisibility(double availableWidth, double trailingWidth,
                                                           double titleWidth, bool todayButtonDue)
{
    const double reservation = std::max(trailingWidth, 120.0) + 18.0;
    const double available = std::max(availableWidth - reservation, 0.0);
    TimelineHeaderVisibility visibility;
    visibility.showsTodayButton = todayButtonDue && available >= 150;
    const double base = visibility.showsTodayButton ? 150 : 90;
    visibility.showsModeSwitch = available >= base + 4 + 104;
    const double needed = (visibility.showsModeSwitch ? base + 108 : base) + 10;
    const double slack = trailingWidth < 100 ? 55 : 0;
    visibility.showsDateLabel = needed + titleWidth <= available + slack;
    return visibility;
}

QVariantMap MainView::headerVisibility(qreal availableWidth, qreal titleWidth, qreal trailingWidth,
                                       bool todayButtonDue) const
{
    const TimelineHeaderVisibility v = computeHeaderVisibility(availableWidth, trailingWidth, titleWidth, todayButtonDue);
    return {{QStringLiteral("showsTodayButton"), v.showsTodayButton},
            {QStringLiteral("showsModeSwitch"), v.showsModeSwitch},
            {QStringLiteral("showsDateLabel"), v.showsDateLabel}};
}

double MainView::calendarPopoverX(double panelWidth, const QRectF& buttonFrame)
{
    return std::min(std::max(panelWidth - 338 - 12, 12.0), std::max(buttonFrame.center().x() - 169, 12.0));
}

FilterBarLayout MainView::filterBarLayout(double offeredWidth, double chipRowWidth)
{
    const double width = std::max(offeredWidth, 0.0);
    const double room = std::max(width - 24 - 8, 0.0);
    if (chipRowWidth > 0)
        return {std::min(room, chipRowWidth), room < chipRowWidth};
    return {room, false};
}

QVariantMap MainView::categoryFilterBarLayout(qreal offeredWidth, qreal chipRowWidth) const
{
    const FilterBarLayout layout = filterBarLayout(offeredWidth, chipRowWidth);
    return {{QStringLiteral("visibleWidth"), layout.visibleWidth}, {QStringLiteral("overflows"), layout.overflows}};
}

namespace {
// Sub-pixel slack for positions read back from the layout.
constexpr double kFilterRowSlack = 0.5;
double maxFilterRowScroll(double visibleWidth, double rowWidth) { return std::max(rowWidth - visibleWidth, 0.0); }
} // namespace

bool MainView::filterChipShowsWhole(double chipX, double chipWidth, double scrollX, double visibleWidth)
{
    return chipX - scrollX >= -kFilterRowSlack && chipX + chipWidth - scrollX <= visibleWidth + kFilterRowSlack;
}

double MainView::filterChipRevealScrollX(double chipX, double chipWidth, double margin, double scrollX,
                                         double visibleWidth, double rowWidth)
{
    double target = scrollX;
    if (chipX + chipWidth + margin - scrollX > visibleWidth)
        target = chipX + chipWidth + margin - visibleWidth;
    if (chipX - margin < target)
        target = chipX - margin;
    return std::clamp(target, 0.0, maxFilterRowScroll(visibleWidth, rowWidth));
}

double MainView::filterRowWheelScrollX(double scrollX, const QPointF& pixelDelta, const QPointF& angleDelta,
                                       double visibleWidth, double rowWidth)
{
    constexpr double pointsPerNotch = 48;
    const QPointF delta = pixelDelta.isNull() ? angleDelta / 120.0 * pointsPerNotch : pixelDelta;
    // A turn away from you (positive) moves the row back towards its start.
    const double step = delta.x() != 0 ? delta.x() : delta.y();
    return std::clamp(scrollX - step, 0.0, maxFilterRowScroll(visibleWidth, rowWidth));
}

bool MainView::filterRowFadeShown(bool overflows, double scrollX, double visibleWidth, double rowWidth)
{
    return overflows && scrollX < maxFilterRowScroll(visibleWidth, rowWidth) - kFilterRowSlack;
}

double MainView::weeklyHoursFadeOpacity(const QRectF& weeklyHoursFrame, const QList<QRectF>& timeLabelFrames)
{
    if (weeklyHoursFrame.isNull() || timeLabelFrames.isEmpty())
        return 1;
    double overlap = 0;
    for (const QRectF& label : timeLabelFrames) {
        const QRectF intersection = label.intersected(weeklyHoursFrame);
        if (!intersection.isEmpty())
            overlap = std::max(overlap, intersection.height());
    }
    if (overlap <= 0)
        return 1;
    constexpr double fadeDistance = 12;
    return 1 - std::min(fadeDistance, overlap) / fadeDistance;
}

QString MainView::placeholderText(const QString& tabName) const
{
    Q_UNUSED(tabName)
    return QCoreApplication::translate("MainView", "This page is on its way.");
}

// MARK: - Navigation

void MainView::selectTab(const QString& name)
{
    const int index = tabKeys().indexOf(name);
    if (index >= 0)
        setSelectedIcon(SidebarIcon(index));
}

void MainView::setSelectedIcon(SidebarIcon icon)
{
    if (icon == m_selectedIcon)
        return;
    m_selectedIcon = icon;
    emit selectedIconChanged();
    emit tabsChanged();
    handleTabSelectionChange(icon);
    // A return to the present that came due while Settings was shown.
    if (icon != SidebarIcon::settings && m_inactivityPendingReset)
        handleInactivityReset();
}

void MainView::setSelectedDate(const QDateTime& date)
{
    const QDateTime normalized = normalizedTimelineDate(date);
    if (normalized == m_selectedDate)
        return;
    m_selectedDate = normalized;
    handleSelectedDateChange(normalized);
    emit selectedDateChanged();
    emit timelineTitleChanged();
}

void MainView::navigateTimeline(const QDateTime& date, const QString& method)
{
    QElapsedTimer timer;
    timer.start();
    const QString fromDay = dayString(m_selectedDate);
    const QString toDay = dayString(date);
    const bool sameWeek = TimelineWeekRange::containing(m_selectedDate) == TimelineWeekRange::containing(date);
    const QString mode = timelineModeName();
    timelinePerfLog(QStringLiteral("navigateTimeline.begin method=%1 mode=%2 from=%3 to=%4 sameWeek=%5")
                        .arg(method, mode, fromDay, toDay, boolText(sameWeek)));
    m_previousDate = m_selectedDate;
    clearTimelineSelection();
    m_lastDateNavMethod = method;
    setSelectedDate(date);
    capture(QStringLiteral("date_navigation"), {{QStringLiteral("method"), method},
                                                {QStringLiteral("timeline_mode"), mode},
                                                {QStringLiteral("from_day"), fromDay},
                                                {QStringLiteral("to_day"), toDay}});
    timelinePerfLog(QStringLiteral("navigateTimeline.end method=%1 mode=%2 from=%3 to=%4 duration_ms=%5")
                        .arg(method, mode, fromDay, toDay)
                        .arg(timer.elapsed()));
}

void MainView::navigateForward()
{
    // The button is disabled on the last day; its action checks again.
    if (canNavigateTimelineForward())
        navigateTimeline(nextTimelineDate(), QStringLiteral("next"));
}

void MainView::navigateToday()
{
    navigateTimeline(logicalToday(), QStringLiteral("today"));
}

void MainView::setTimelineMode(TimelineMode mode)
{
    if (mode == m_timelineMode)
        return;
    const TimelineMode old = m_timelineMode;
    if (old == TimelineMode::week) {
        m_hideWeekCardsDuringModeSwitch = true;
        m_weekInspectorContentVisible = false;
        timelinePerfLog(QStringLiteral("timelineModeSwitch.prehideWeekCards from=week to=day"));
    } else {
        m_hideWeekCardsDuringModeSwitch = false;
    }
    m_timelineMode = mode;
    m_weekInspectorContentVisible = false;
    setSelectedActivity(std::nullopt);
    emit timelineModeChanged();
    emit timelineTitleChanged();
    emit footerChanged();
    syncCurrentUIContext(std::nullopt, mode);
    capture(QStringLiteral("timeline_mode_changed"), {{QStringLiteral("from_mode"), TimelineModes::rawValue(old)},
                                                      {QStringLiteral("to_mode"), TimelineModes::rawValue(mode)},
                                                      {QStringLiteral("selected_day"), dayString(m_selectedDate)}});
    loadWeeklyTrackedMinutes();
}

void MainView::setTimelineModeByName(const QString& raw)
{
    if (const auto mode = TimelineModes::fromRawValue(raw))
        setTimelineMode(*mode);
}

void MainView::selectTimelineActivity(const TimelineActivity& activity)
{
    if (m_timelineMode == TimelineMode::week && m_selectedActivity && m_selectedActivity->id == activity.id)
        return;
    if (m_timelineMode == TimelineMode::week)
        m_weekInspectorContentVisible = true;
    setSelectedActivity(activity);
}

void MainView::selectTimelineActivityMap(const QVariantMap& map)
{
    const QString id = map.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    TimelineActivity activity;
    activity.id = id;
    if (map.contains(QStringLiteral("recordId")))
        activity.recordId = map.value(QStringLiteral("recordId")).toLongLong();
    if (map.contains(QStringLiteral("batchId")))
        activity.batchId = map.value(QStringLiteral("batchId")).toLongLong();
    activity.startTime = map.value(QStringLiteral("startTime")).toDateTime();
    activity.endTime = map.value(QStringLiteral("endTime")).toDateTime();
    activity.title = map.value(QStringLiteral("title")).toString();
    activity.summary = map.value(QStringLiteral("summary")).toString();
    activity.detailedSummary = map.value(QStringLiteral("detailedSummary")).toString();
    activity.category = map.value(QStringLiteral("category")).toString();
    activity.subcategory = map.value(QStringLiteral("subcategory")).toString();
    if (map.contains(QStringLiteral("videoSummaryURL")))
        activity.videoSummaryURL = map.value(QStringLiteral("videoSummaryURL")).toString();
    if (map.contains(QStringLiteral("isBackupGenerated")))
        activity.isBackupGenerated = map.value(QStringLiteral("isBackupGenerated")).toBool();
    selectTimelineActivity(activity);
}

QString MainView::selectedActivityTitle() const
{
    return m_selectedActivity ? elidedTitle(m_selectedActivity->title) : QString();
}

QString MainView::selectedActivityCategory() const
{
    return m_selectedActivity ? elidedTitle(m_selectedActivity->category) : QString();
}

void MainView::clearTimelineSelection()
{
    if (!m_selectedActivity)
        return;
    m_weekInspectorContentVisible = false;
    setSelectedActivity(std::nullopt);
}

void MainView::requestDatePicker()
{
    // Only the day title opens the sheet.
    if (m_timelineMode != TimelineMode::day)
        return;
    m_lastDateNavMethod = QStringLiteral("picker");
    m_showDatePicker = true;
    emit showDatePickerChanged();
}

void MainView::closeDatePicker()
{
    if (!m_showDatePicker)
        return;
    m_showDatePicker = false;
    emit showDatePickerChanged();
}

void MainView::pickDateInSheet(const QDateTime& date)
{
    // The sheet offers no day after the current logical day.
    if (date.toLocalTime().date() > logicalToday().date())
        return;
    m_lastDateNavMethod = QStringLiteral("picker");
    setSelectedDate(date);
}

void MainView::toggleTimelineCalendarPopover()
{
    m_showTimelineCalendarPopover = !m_showTimelineCalendarPopover;
    emit showTimelineCalendarPopoverChanged();
}

void MainView::closeTimelineCalendarPopover()
{
    if (!m_showTimelineCalendarPopover)
        return;
    m_showTimelineCalendarPopover = false;
    emit showTimelineCalendarPopoverChanged();
}

void MainView::selectCalendarDay(const QDateTime& date)
{
    const QString tapped = dayString(date);
    const QString current = dayString(m_selectedDate);
    const QString mode = timelineModeName();
    const QString weekChanged = boolText(!(TimelineWeekRange::containing(date) == m_cachedTimelineWeekRange));
    timelinePerfLog(QStringLiteral("calendarPopover.select tapped=%1 current=%2 mode=%3 weekChanged=%4")
                        .arg(tapped, current, mode, weekChanged));
    timelinePerfLog(QStringLiteral("calendarPopover.navigateDispatch tapped=%1 mode=%2 weekChanged=%3")
                        .arg(tapped, mode, weekChanged));
    // The popover never offers a day after the current logical day; a day
    // reported past it is not followed.
    if (date.toLocalTime().date() <= logicalToday().date())
        navigateTimeline(date, QStringLiteral("picker"));
    QMetaObject::invokeMethod(this, &MainView::closeTimelineCalendarPopover, Qt::QueuedConnection);
}

// MARK: - Category filter

QString MainView::categoryFilterKey(const QString& name)
{
    return name.trimmed().toLower();
}

QVariantList MainView::categoryChips() const
{
    QVariantList chips;
    if (!m_deps.categoryStore)
        return chips;
    auto chip = [this](const TimelineCategory& category, bool isIdle) {
        const QString key = categoryFilterKey(category.name);
        QString color = category.colorHex.trimmed();
        while (!color.isEmpty() && !color.front().isLetterOrNumber())
            color.remove(0, 1);
        const bool hexOk = (color.size() == 3 || color.size() == 6 || color.size() == 8)
            && std::all_of(color.begin(), color.end(), [](QChar c) { return isxdigit(c.toLatin1()); });
        return QVariantMap{{QStringLiteral("id"), category.id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("name"), elidedTitle(category.name)},
                           {QStringLiteral("color"), hexOk ? QStringLiteral("#") + color : QStringLiteral("#000000")},
                           {QStringLiteral("key"), key},
                           {QStringLiteral("isIdle"), isIdle},
                           {QStringLiteral("isMuted"), m_mutedCategoryKeys.contains(key)}};
    };
    for (const TimelineCategory& category : m_deps.categoryStore->editableCategories())
        chips.append(chip(category, false));
    if (const auto idle = m_deps.categoryStore->idleCategory())
        chips.append(chip(*idle, true));
    return chips;
}

namespace {
// The chip row as the filter bar lays it out: a 2-point lead, chips 5 apart,
// each its label (Figtree Medium, 13 px) and 36 points around it (the colour
// dot and the margins).
constexpr double kChipRowLead = 2;
constexpr double kChipSpacing = 5;
constexpr double kChipAroundLabel = 36;

QFont chipLabelFont()
{
    // The bundled fonts are there before the first labels are measured,
    // which happens before the views load them.
    loadOmbrixFonts();
    QFont font(QStringLiteral("Figtree"));
    font.setWeight(QFont::Medium);
    font.setPixelSize(13);
    return font;
}
} // namespace

void MainView::refreshCategoryChips()
{
    QVariantList chips = categoryChips();
    if (!m_chipLabelMetrics)
        m_chipLabelMetrics.emplace(chipLabelFont());
    // Labels keep their advance from one refresh to the next: shaping a
    // thousand labels again after each edit of one category is what a
    // refresh would cost. Labels no longer shown are dropped.
    QHash<QString, double> advances;
    advances.reserve(chips.size());
    double x = kChipRowLead;
    for (QVariant& chip : chips) {
        QVariantMap map = chip.toMap();
        const QString label = map.value(QStringLiteral("name")).toString();
        auto advance = m_chipLabelAdvances.constFind(label);
        const double labelWidth = advance != m_chipLabelAdvances.constEnd()
                                      ? *advance
                                      : m_chipLabelMetrics->horizontalAdvance(label);
        advances.insert(label, labelWidth);
        const double width = labelWidth + kChipAroundLabel;
        map.insert(QStringLiteral("x"), x);
        map.insert(QStringLiteral("width"), width);
        x += width + kChipSpacing;
        chip = map;
    }
    m_chipLabelAdvances = std::move(advances);
    m_categoryChipRowWidth = chips.isEmpty() ? kChipRowLead : x - kChipSpacing;
    m_categoryChipModel->setItems(chips);
    refreshCategoryChipsInView();
}

void MainView::showCategoryChipsBetween(double left, double right, const QString& focusedId)
{
    if (left == m_chipsShownFrom && right == m_chipsShownTo && focusedId == m_focusedChipId)
        return;
    m_chipsShownFrom = left;
    m_chipsShownTo = right;
    m_focusedChipId = focusedId;
    refreshCategoryChipsInView();
}

QVariantMap MainView::categoryChipBeside(const QString& id, int step) const
{
    const QVariantList& chips = m_categoryChipModel->items();
    for (qsizetype i = 0; i < chips.size(); ++i) {
        if (chips[i].toMap().value(QStringLiteral("id")).toString() != id)
            continue;
        const qsizetype beside = i + step;
        return beside >= 0 && beside < chips.size() ? chips[beside].toMap() : QVariantMap();
    }
    return {};
}

void MainView::refreshCategoryChipsInView()
{
    QVariantList inView;
    for (const QVariant& chip : m_categoryChipModel->items()) {
        const QVariantMap map = chip.toMap();
        const double x = map.value(QStringLiteral("x")).toDouble();
        const bool reaches = x <= m_chipsShownTo && x + map.value(QStringLiteral("width")).toDouble() >= m_chipsShownFrom;
        if (reaches || (!m_focusedChipId.isEmpty() && map.value(QStringLiteral("id")).toString() == m_focusedChipId))
            inView.append(chip);
    }
    m_categoryChipsInView->setItems(inView);
}

void MainView::toggleMuted(const QString& key)
{
    if (!m_mutedCategoryKeys.remove(key))
        m_mutedCategoryKeys.insert(key);
    emit categoryChipsChanged();
}

void MainView::requestCategoryEditor()
{
    m_showCategoryEditor = true;
    emit showCategoryEditorChanged();
}

void MainView::closeCategoryEditor()
{
    m_showCategoryEditor = false;
    emit showCategoryEditorChanged();
}

QObject* MainView::makeCategoryOrganizer(QObject* parent)
{
    if (!m_deps.categoryStore || !m_deps.settings)
        return nullptr;
    auto* organizer = new CategoryOrganizerModel(*m_deps.categoryStore, *m_deps.settings, m_deps.analytics, parent);
    organizer->setPresentationStyle(QStringLiteral("sheet"));
    organizer->setCompletionButtonTitle(tr("Done"));
    connect(organizer, &CategoryOrganizerModel::dismissRequested, this, &MainView::closeCategoryEditor);
    return organizer;
}

// MARK: - Change handlers

void MainView::syncCurrentUIContext(std::optional<SidebarIcon> tab, std::optional<TimelineMode> modeOverride)
{
    if (!m_deps.appState)
        return;
    const SidebarIcon shownTab = tab.value_or(m_selectedIcon);
    const TimelineMode mode = modeOverride.value_or(m_timelineMode);
    m_deps.appState->updateCurrentUIContext(SidebarIcons::analyticsTabName(shownTab),
                                            shownTab == SidebarIcon::timeline
                                                ? std::optional(TimelineModes::rawValue(mode))
                                                : std::nullopt);
}

void MainView::handleTabSelectionChange(SidebarIcon tab)
{
    if (tab == SidebarIcon::daily && !consumePendingDailyRecapOpenIfNeeded(QStringLiteral("daily_tab_selected"))
        && m_deps.clearDailyBadge)
        m_deps.clearDailyBadge();
    const QString name = SidebarIcons::analyticsTabName(tab);
    syncCurrentUIContext(tab, std::nullopt);
    // Where the person is, for a crash report (dropped while none is sent).
    CrashReporterHelper::configureScope([state = QVariantMap{
                                             {QStringLiteral("active_view"), name},
                                             {QStringLiteral("selected_date"), dayString(m_selectedDate)},
                                             {QStringLiteral("is_recording"), m_deps.appState && m_deps.appState->isRecording()},
                                         }](CrashScope& scope) { scope.context.insert(QStringLiteral("app_state"), state); });
    CrashReporterHelper::addBreadcrumb(Breadcrumb::make(Breadcrumb::Level::Info, QStringLiteral("navigation"),
                                                        QStringLiteral("Navigated to ") + name,
                                                        {{QStringLiteral("view"), name}}));
    capture(QStringLiteral("tab_selected"), {{QStringLiteral("tab"), name}});
    screen(name);
    if (tab != SidebarIcon::timeline) {
        if (m_showTimelineReview) {
            m_showTimelineReview = false;
            emit showTimelineReviewChanged();
        }
        closeTimelineCalendarPopover();
        return;
    }
    sampledTimelineViewed(dayString(m_selectedDate));
    updateCardsToReviewCount();
    loadWeeklyTrackedMinutes();
}

void MainView::handleSelectedDateChange(const QDateTime& newDate)
{
    QElapsedTimer timer;
    timer.start();
    const QString fromDay = dayString(m_previousDate);
    const QString toDay = dayString(newDate);
    const QString mode = timelineModeName();
    if (m_lastDateNavMethod == QLatin1String("picker"))
        capture(QStringLiteral("date_navigation"), {{QStringLiteral("method"), QStringLiteral("picker")},
                                                    {QStringLiteral("timeline_mode"), mode},
                                                    {QStringLiteral("from_day"), fromDay},
                                                    {QStringLiteral("to_day"), toDay}});
    m_previousDate = newDate;
    sampledTimelineViewed(toDay);
    const TimelineWeekRange range = TimelineWeekRange::containing(newDate);
    const bool weekChanged = !(range == m_cachedTimelineWeekRange);
    timelinePerfLog(QStringLiteral("selectedDateChange.begin mode=%1 old=%2 new=%3 weekChanged=%4 navMethod=%5")
                        .arg(mode, fromDay, toDay, boolText(weekChanged),
                             m_lastDateNavMethod.value_or(QStringLiteral("nil"))));
    m_cachedTimelineWeekRange = range;
    updateCardsToReviewCount(QStringLiteral("selectedDateChange"));
    if (weekChanged)
        loadWeeklyTrackedMinutes(QStringLiteral("selectedDateChange"));
    timelinePerfLog(QStringLiteral("selectedDateChange.end mode=%1 old=%2 new=%3 weekChanged=%4 duration_ms=%5")
                        .arg(mode, fromDay, toDay, boolText(weekChanged))
                        .arg(timer.elapsed()));
}

void MainView::handleSelectedActivityIdChange(const std::optional<QString>& previousId)
{
    Q_UNUSED(previousId)
    if (m_feedbackModalVisible)
        dismissFeedbackModal();
    if (!m_selectedActivity)
        return;
    const double seconds = double(m_selectedActivity->startTime.msecsTo(m_selectedActivity->endTime)) / 1000.0;
    capture(QStringLiteral("activity_card_opened"),
            {{QStringLiteral("activity_type"), m_selectedActivity->category},
             {QStringLiteral("duration_bucket"), AnalyticsService::secondsBucket(seconds)},
             {QStringLiteral("has_video"), m_selectedActivity->videoSummaryURL.has_value()}});
}
