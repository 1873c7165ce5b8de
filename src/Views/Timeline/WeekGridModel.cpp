#include "Views/Timeline/WeekGridModel.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Models/Timeline/TimelineDays.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
constexpr int kRevealDelayMs = 50;

QString dayText(const QDateTime& instant)
{
    return DateFormatter::yyyyMMdd().string(instant);
}
} // namespace

WeekGridModel::WeekGridModel(QObject* parent) : TimelineViewModel(parent)
{
    m_week = TimelineDays::weekContaining(selectedDate());
    m_hoverTimer.setSingleShot(true);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] {
        if (m_pendingHovering)
            setHoveredCardId(m_pendingHoverId);
        else if (m_hoveredCardId == m_pendingHoverId)
            setHoveredCardId(QString());
    });
    connect(&m_runner, &LatestResultRunner::dropped, this, [this](quint64 generation) {
        const QString requested = m_loadWeeks.take(generation);
        const TimelineWeekRange current = TimelineDays::weekContaining(selectedDate());
        if (!requested.isEmpty() && requested != dayText(current.weekStart))
            timelinePerfLog(QStringLiteral("weekGrid.load.discardStale requestedWeek=") + requested
                            + QStringLiteral(" currentWeek=") + dayText(current.weekStart) + QStringLiteral(" currentSelected=")
                            + TimelineDays::displayDayString(selectedDate(), now()));
    });
    connect(&m_runner, &LatestResultRunner::applied, this, [this](quint64 generation) { m_loadWeeks.remove(generation); });
    connect(this, &WeekGridModel::hideCardsForModeSwitchChanged, this, [this] { updateStatusCard(); });
}

QVariantList WeekGridModel::days() const
{
    const QString today = TimelineDays::displayDayString(now(), now());
    QVariantList list;
    for (const TimelineWeekDay& day : m_week.days) {
        list.append(QVariantMap{
            {QStringLiteral("dayString"), day.dayString},
            {QStringLiteral("weekdayLabel"), TimelineDays::weekdayLabel(day.date)},
            {QStringLiteral("dayNumber"), TimelineDays::dayNumber(day.date)},
            {QStringLiteral("isToday"), day.dayString == today},
        });
    }
    return list;
}

QString WeekGridModel::weekKey() const
{
    return dayText(m_week.weekStart);
}

QStringList WeekGridModel::hourLabels() const
{
    QStringList labels;
    for (int hour = 4; hour < 28; ++hour)
        labels.append(WeekGridGeometry::hourLabel(hour));
    return labels;
}

std::optional<int> WeekGridModel::todayColumn() const
{
    const QString today = TimelineDays::displayDayString(now(), now());
    for (int i = 0; i < m_week.days.size(); ++i) {
        if (m_week.days.at(i).dayString == today)
            return i;
    }
    return std::nullopt;
}

int WeekGridModel::targetHourIndex() const
{
    return WeekGridGeometry::targetHourIndex(positionedActivities(), recordingProjection(), m_week,
                                             TimelineDays::displayDayString(selectedDate(), now()),
                                             TimelineDays::displayDayString(now(), now()), now());
}

void WeekGridModel::load(const QString& trigger, bool)
{
    const QString selectedDay = TimelineDays::displayDayString(selectedDate(), now());
    const TimelineWeekRange week = TimelineDays::weekContaining(selectedDate());
    const QString key = dayText(week.weekStart);
    if (m_runner.isLoading())
        timelinePerfLog(QStringLiteral("weekGrid.load.cancelPrevious trigger=") + trigger + QStringLiteral(" week=") + key);
    timelinePerfLog(QStringLiteral("weekGrid.load.begin trigger=") + trigger + QStringLiteral(" week=") + key
                    + QStringLiteral(" selected=") + selectedDay);

    StorageManaging* storage = m_services.storage;
    const std::function<QDateTime()> clock = this->clock();
    const std::function<void(const QString&)> hook = loadHook();
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    startLoad([this, week, key, storage, clock, hook, trigger, selectedDay, startedMs](
                  const CancellationToken& token) -> std::function<void()> {
        if (!storage)
            return {};
        const std::optional<Result> result = fetch(week, *storage, clock(), token);
        if (!result) {
            timelinePerfLog(QStringLiteral("weekGrid.load.cancelled trigger=") + trigger + QStringLiteral(" week=") + key
                            + QStringLiteral(" selected=") + selectedDay);
            return {};
        }
        if (hook)
            hook(key);
        return [this, result = *result, trigger, selectedDay, startedMs] { apply(result, trigger, selectedDay, startedMs); };
    });
    m_loadWeeks.insert(m_runner.generation(), key);
}

std::optional<WeekGridModel::Result> WeekGridModel::fetch(const TimelineWeekRange& week, StorageManaging& storage,
                                                          const QDateTime& now, const CancellationToken& token)
{
    Result result;
    result.week = week;
    QElapsedTimer phase;
    phase.start();
    const QList<TimelineActivity> activities = TimelineActivityLoader::activities(week, storage);
    result.activityCount = activities.size();
    result.fetchMs = phase.restart();
    result.cards = WeekGridGeometry::positionedActivities(activities, week);
    result.positionMs = phase.restart();
    result.projection = WeekGridGeometry::projection(activities, week, now);
    result.projectionMs = phase.restart();
    if (token.isCancelled())
        return std::nullopt;
    return result;
}

void WeekGridModel::prepareNeighbours()
{
    StorageManaging* storage = m_services.storage;
    if (!storage)
        return;
    // The middle of the week before and of the week after; no week after
    // the one that holds today.
    const auto neighbour = [](const QDateTime& date) {
        const TimelineWeekRange week = TimelineDays::weekContaining(date);
        return Neighbours::Neighbour(dayText(week.weekStart), week);
    };
    const Neighbours::Neighbour after = neighbour(m_week.weekStart.addDays(10));
    m_neighbours.prepare(
        neighbour(m_week.weekStart.addDays(-4)), after.second.weekStart <= now() ? std::optional(after) : std::nullopt,
        m_lastStep,
        [storage, clock = clock()](const Neighbours::Neighbour& week, const CancellationToken& token) {
            return fetch(week.second, *storage, clock(), token);
        },
        loadHook());
}

void WeekGridModel::apply(const Result& result, const QString& trigger, const QString& selectedDay, qint64 startedMs,
                          bool prepared)
{
    QElapsedTimer commit;
    commit.start();
    setPositioned(result.cards, result.projection);
    setHasAnyActivities(!result.cards.isEmpty());
    const QString selected = selectedActivityId();
    if (!selected.isEmpty()
        && std::none_of(result.cards.cbegin(), result.cards.cend(), [&](const PositionedActivity& c) { return c.id == selected; }))
        clearSelection();
    const QString key = dayText(result.week.weekStart);
    if (key != m_appliedWeekKey)
        commitInViewFirst();
    m_appliedWeekKey = key;
    rebuildRows();
    updateStatusCard();
    updateWeeklyHoursIntersection();
    if (m_autoScrollWeekKey.isEmpty()) {
        m_autoScrollWeekKey = key;
        emit scrollToHourRequested(targetHourIndex(), false);
        QTimer::singleShot(kRevealDelayMs, this, [this] { setRevealed(); });
    }
    m_autoScrollWeekKey = key;
    timelinePerfLog(QStringLiteral("weekGrid.load.end trigger=") + trigger + QStringLiteral(" week=") + key
                    + QStringLiteral(" selected=") + selectedDay
                    + (prepared ? QStringLiteral(" prepared=true") : QString()) + QStringLiteral(" activities=")
                    + QString::number(result.activityCount) + QStringLiteral(" cards=") + QString::number(result.cards.size())
                    + QStringLiteral(" fetch_ms=") + QString::number(result.fetchMs) + QStringLiteral(" position_ms=")
                    + QString::number(result.positionMs) + QStringLiteral(" projection_ms=")
                    + QString::number(result.projectionMs) + QStringLiteral(" commit_ms=") + QString::number(commit.elapsed())
                    + QStringLiteral(" total_ms=") + QString::number(QDateTime::currentMSecsSinceEpoch() - startedMs));
}

void WeekGridModel::rebuildRows()
{
    const QList<TimelineCategory> categories = m_services.categories();
    QList<TimelineBlockRow> rows;
    rows.reserve(positionedActivities().size());
    for (const PositionedActivity& card : positionedActivities()) {
        TimelineBlockRow row = baseRow(card);
        row.accent = TimelineCardStyle::weekAccent(card.categoryName, categories);
        row.fill = row.accent;
        row.selected = !selectedActivityId().isEmpty() && selectedActivityId() == card.id;
        row.hovered = !m_hoveredCardId.isEmpty() && m_hoveredCardId == card.id;
        const auto measured = m_expandedHeights.constFind(card.id);
        row.effectiveHeight = WeekGridGeometry::effectiveHeight(
            card.height, row.hovered, measured == m_expandedHeights.cend() ? std::nullopt : std::optional<double>(*measured));
        row.compact = TimelineCardStyle::weekIsCompact(card.durationMinutes, card.height);
        row.verticalPadding = TimelineCardStyle::weekVerticalPadding(row.compact);
        const bool showsRetry = card.activity.isFailed() && row.statusLine.has_value();
        row.maxTitleLines = TimelineCardStyle::weekMaxUnhoveredTitleLines(card.height, row.compact, showsRetry);
        rows.append(row);
    }
    commitRows(rows, m_viewportTop, m_viewportHeight, kInViewMargin);
}

void WeekGridModel::setViewportTop(double top)
{
    m_viewportTop = top;
    updateShownBand();
}

void WeekGridModel::setViewportHeight(double height)
{
    m_viewportHeight = height;
    updateShownBand();
}

void WeekGridModel::updateShownBand()
{
    const WeekGridGeometry::ShownBand band = WeekGridGeometry::shownBand(m_viewportTop, m_viewportHeight);
    if (band == m_shownBand)
        return;
    m_shownBand = band;
    emit shownBandChanged();
}

void WeekGridModel::updateWeeklyHoursIntersection()
{
    setWeeklyHoursIntersectsCard(WeeklyHoursOverlap::weekGrid(weeklyHoursFrame(), cardsLayerFrame(), positionedActivities(),
                                                              recordingProjection(), todayColumn()));
}

void WeekGridModel::updateStatusCard()
{
    const std::optional<int> column = todayColumn();
    const std::optional<TimelineRecordingProjectionWindow>& window = recordingProjection();
    if (m_hideCardsForModeSwitch || !column || !window) {
        setStatusCard(std::nullopt);
        return;
    }
    StatusCard card;
    card.y = WeekGridGeometry::yPosition(window->start) + 1;
    card.height = WeekGridGeometry::projectionHeight(*window);
    card.column = *column;
    setStatusCard(card);
}

void WeekGridModel::selectedDateDidChange(const QDateTime& previous)
{
    const TimelineWeekRange week = TimelineDays::weekContaining(selectedDate());
    const bool movedWeek = !(week.weekStart == TimelineDays::weekContaining(previous).weekStart);
    timelinePerfLog(QStringLiteral("weekGrid.selectedDateChanged old=") + TimelineDays::displayDayString(previous, now())
                    + QStringLiteral(" new=") + TimelineDays::displayDayString(selectedDate(), now())
                    + QStringLiteral(" visibleWeek=") + dayText(m_week.weekStart) + QStringLiteral(" weekChanged=")
                    + (movedWeek ? QStringLiteral("true") : QStringLiteral("false")));
    if (week.weekStart == m_week.weekStart)
        return;
    timelinePerfLog(QStringLiteral("weekGrid.visibleWeekChanged old=") + dayText(m_week.weekStart) + QStringLiteral(" new=")
                    + dayText(week.weekStart));
    m_lastStep = week.weekStart < m_week.weekStart ? -1 : 1;
    m_week = week;
    emit weekChanged();
    updateStatusCard();
    if (!active())
        return;
    // A week read ahead shows at once; it is read again behind it, as any
    // switch reads its week, and the fresh read replaces it where it differs.
    const QString key = dayText(week.weekStart);
    if (const std::optional<Result> prepared = m_neighbours.take(key)) {
        const QString selectedDay = TimelineDays::displayDayString(selectedDate(), now());
        timelinePerfLog(QStringLiteral("weekGrid.load.begin trigger=weekRangeChanged week=") + key + QStringLiteral(" selected=")
                        + selectedDay + QStringLiteral(" prepared=true"));
        apply(*prepared, QStringLiteral("weekRangeChanged"), selectedDay, QDateTime::currentMSecsSinceEpoch(), true);
        load(QStringLiteral("verifyPrepared"), false);
        return;
    }
    load(QStringLiteral("weekRangeChanged"), true);
}

void WeekGridModel::didAppear()
{
    emit weekChanged(); // today may have moved on while the grid was hidden
    load(QStringLiteral("appear"), true);
}

void WeekGridModel::didDisappear()
{
    m_hoverTimer.stop();
}

void WeekGridModel::didBecomeActive()
{
    refresh(QStringLiteral("appBecameActive"), false);
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void WeekGridModel::tapCard(const QString& blockId)
{
    if (!selectedActivityId().isEmpty() && selectedActivityId() == blockId) {
        clearSelection();
        return;
    }
    const QVariantMap picked = activity(blockId);
    if (picked.isEmpty())
        return;
    writeSelectedActivityId(blockId);
    emit activitySelected(picked);
}

void WeekGridModel::clearSelection()
{
    writeSelectedActivityId(QString());
    emit selectionCleared();
}

void WeekGridModel::setCardHovered(const QString& blockId, bool hovering)
{
    m_hoverTimer.stop();
    m_pendingHoverId = blockId;
    m_pendingHovering = hovering;
    m_hoverTimer.start(hovering ? kHoverEnterDelayMs : kHoverExitDelayMs);
}

void WeekGridModel::pointerLeftCards()
{
    m_hoverTimer.stop();
    setHoveredCardId(QString());
}

void WeekGridModel::reportExpandedHeight(const QString& blockId, double height)
{
    const auto found = m_expandedHeights.constFind(blockId);
    if (found != m_expandedHeights.cend() && *found == height)
        return;
    m_expandedHeights.insert(blockId, height);
    if (blockId == m_hoveredCardId)
        rebuildRows();
}

void WeekGridModel::setHoveredCardId(const QString& id)
{
    if (id == m_hoveredCardId)
        return;
    m_hoveredCardId = id;
    emit hoveredCardIdChanged();
    rebuildRows();
}
