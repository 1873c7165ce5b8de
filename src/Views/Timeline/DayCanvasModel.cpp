#include "Views/Timeline/DayCanvasModel.h"

#include "System/AppState.h"
#include "System/AppNotifications.h"
#include "Models/Timeline/TimelineDays.h"
#include "System/AnalyticsService.h"
#include "System/RecordingControl.h"

#include <QTime>

namespace {
constexpr int kEntranceDelayMs = 50;
constexpr int kAppearScrollDelayMs = 50;
constexpr int kLoadScrollDelayMs = 100;
} // namespace

DayCanvasModel::DayCanvasModel(QObject* parent) : TimelineViewModel(parent)
{
    connect(&m_runner, &LatestResultRunner::dropped, this, [this](quint64 generation) {
        const QString requested = m_loadDays.take(generation);
        const QString current = TimelineDays::displayDayString(selectedDate(), now());
        if (!requested.isEmpty() && requested != current)
            timelinePerfLog(QStringLiteral("dayTimeline.load.discardStale requestedDay=") + requested
                            + QStringLiteral(" currentDay=") + current);
    });
    connect(&m_runner, &LatestResultRunner::applied, this, [this](quint64 generation) { m_loadDays.remove(generation); });
    connect(this, &DayCanvasModel::layoutChanged, this, [this] { rebuildRows(); });
    updateHourLabels();
}

void DayCanvasModel::setScrollToNowTick(int tick)
{
    if (tick == m_scrollToNowTick)
        return;
    m_scrollToNowTick = tick;
    emit scrollToNowTickChanged();
    // A hidden canvas (and one still being built) scrolls as it appears.
    if (active())
        emit scrollToHourRequested(nowCenteredTargetHourIndex(), false);
}

void DayCanvasModel::setHourHeight(double height)
{
    if (height == m_hourHeight || height <= 0)
        return;
    m_hourHeight = height;
    emit hourHeightChanged();
    dropPrepared(); // their places were measured at the old height
    if (active())
        load(QStringLiteral("hourHeight"), false);
}

bool DayCanvasModel::showsToday() const
{
    return TimelineDays::isToday(selectedDate(), now());
}

int DayCanvasModel::nowCenteredTargetHourIndex() const
{
    return DayCanvasGeometry::nowCenteredTargetHourIndex(now());
}

double DayCanvasModel::nowScrollY(double viewportHeight, double contentHeight) const
{
    return DayCanvasGeometry::nowScrollY(now(), m_hourHeight, viewportHeight, contentHeight);
}

QDateTime DayCanvasModel::loadAnchor() const
{
    const QDateTime selected = selectedDate().toLocalTime();
    const QDateTime anchor(selected.date(), QTime(12, 0));
    return anchor.isValid() ? anchor : selected;
}

std::optional<DayCanvasModel::Result> DayCanvasModel::fetch(const QDateTime& anchor, StorageManaging& storage,
                                                            const QDateTime& now, double hourHeight,
                                                            const CancellationToken& token)
{
    if (token.isCancelled())
        return std::nullopt;
    const TimelineActivityLoader::DayPayload payload = TimelineActivityLoader::dayPayload(anchor, storage, now);
    if (token.isCancelled())
        return std::nullopt;
    Result result;
    result.dayString = payload.dayString;
    const QList<TimelineDisplaySegment> segments = TimelineActivityLoader::resolveDisplaySegments(payload.activities);
    result.projection = TimelineActivityLoader::recordingProjectionWindow(payload.timelineDate, segments, now);
    result.blocks = DayCanvasGeometry::positionedActivities(segments, hourHeight);
    if (token.isCancelled())
        return std::nullopt;
    return result;
}

void DayCanvasModel::load(const QString& trigger, bool animate)
{
    Q_UNUSED(trigger);
    const QDateTime anchor = loadAnchor();
    StorageManaging* storage = m_services.storage;
    const std::function<QDateTime()> clock = this->clock();
    const double hourHeight = m_hourHeight;
    const std::function<void(const QString&)> hook = loadHook();
    const QString requestedDay = TimelineDays::displayDayString(anchor, now());

    startLoad([this, anchor, storage, clock, hourHeight, hook, animate](const CancellationToken& token) -> std::function<void()> {
        if (!storage)
            return {};
        const std::optional<Result> result = fetch(anchor, *storage, clock(), hourHeight, token);
        if (!result)
            return {};
        if (hook)
            hook(result->dayString);
        return [this, result = *result, animate] { apply(result, animate); };
    });
    m_loadDays.insert(m_runner.generation(), requestedDay);
}

void DayCanvasModel::prepareNeighbours()
{
    StorageManaging* storage = m_services.storage;
    if (!storage)
        return;
    // The day before and the day after; no day after today.
    const auto neighbour = [this](const QDateTime& anchor) {
        return Neighbours::Neighbour(TimelineDays::displayDayString(anchor, now()), anchor);
    };
    const Neighbours::Neighbour after = neighbour(loadAnchor().addDays(1));
    const bool afterToday = after.first > TimelineDays::displayDayString(now(), now());
    m_neighbours.prepare(
        neighbour(loadAnchor().addDays(-1)), afterToday ? std::nullopt : std::optional(after), m_lastStep,
        [storage, clock = clock(), hourHeight = m_hourHeight](const Neighbours::Neighbour& day, const CancellationToken& token) {
            std::optional<Result> result = fetch(day.second, *storage, clock(), hourHeight, token);
            // A day that reads as another (the clock passed 4 AM meanwhile) is not kept.
            return result && result->dayString == day.first ? result : std::nullopt;
        },
        loadHook());
}

void DayCanvasModel::apply(const Result& result, bool animate)
{
    if (animate)
        m_entrance.clear();
    const int previousCount = int(positionedActivities().size());
    setPositioned(result.blocks, result.projection);
    if (result.dayString != m_dayString) {
        commitInViewFirst();
        m_dayString = result.dayString;
        emit dayStringChanged();
    }
    setHasAnyActivities(!result.blocks.isEmpty());

    auto present = [&](const QString& id) {
        return std::any_of(result.blocks.cbegin(), result.blocks.cend(), [&](const PositionedActivity& b) { return b.id == id; });
    };
    if ((!selectedActivityId().isEmpty() && !present(selectedActivityId()))
        || (!m_selectedCardId.isEmpty() && !present(m_selectedCardId)))
        clearSelection();

    if (animate) {
        const quint64 entrance = ++m_entranceGeneration;
        m_entrancePending = true;
        QTimer::singleShot(kEntranceDelayMs, this, [this, entrance] {
            if (entrance != m_entranceGeneration)
                return;
            m_entrancePending = false;
            releaseEntrances(positionedActivities());
        });
    } else if (!m_entrancePending) {
        for (const PositionedActivity& block : result.blocks)
            m_entrance.insert(block.id, true);
    }
    rebuildRows();
    updateWeeklyHoursIntersection();
    updateStatusCard();
    updateHourLabels();
    AppNotifications::shared().post(AppNotifications::timelineDataUpdatedName(),
                                    {{QStringLiteral("dayString"), result.dayString}});

    if (int(result.blocks.size()) != previousCount && !m_didInitialScrollInView && showsToday()) {
        m_didInitialScrollInView = true;
        scrollToNowLater(kLoadScrollDelayMs, false, true);
    }
}

void DayCanvasModel::releaseEntrances(const QList<PositionedActivity>& blocks)
{
    // Where the view is about to be: today's canvas is on its way to now.
    const double viewTop = m_scrollToNowPending ? nowScrollY(m_viewportHeight, timelineHeight()) : m_viewportTop;
    const QList<int> delays = DayCanvasGeometry::entranceDelaysMs(blocks, viewTop, m_viewportHeight);
    m_entranceDelays.clear();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        m_entrance.insert(blocks[i].id, true);
        m_entranceDelays.insert(blocks[i].id, delays[i]);
    }
    rebuildRows();
}

void DayCanvasModel::rebuildRows()
{
    const QList<TimelineCategory> categories = m_services.categories();
    QList<TimelineBlockRow> rows;
    rows.reserve(positionedActivities().size());
    for (const PositionedActivity& block : positionedActivities()) {
        TimelineBlockRow row = baseRow(block);
        const bool failed = block.activity.isFailed();
        row.accent = TimelineCardStyle::dayAccent(block.categoryName, categories);
        row.selected = !m_selectedCardId.isEmpty() && m_selectedCardId == block.id;
        row.entered = m_entrance.value(block.id, false);
        row.entranceDelay = m_entranceDelays.value(block.id, 0);
        row.showsText = TimelineCardStyle::dayShowsText(block.durationMinutes);
        row.showsIcon = row.showsIcon && !failed && row.showsText;
        row.compact = TimelineCardStyle::dayIsCompact(block.durationMinutes, m_compactDurationThreshold);
        row.verticalPadding
            = TimelineCardStyle::dayVerticalPadding(failed, row.compact, m_compactVerticalPadding, m_normalVerticalPadding);
        rows.append(row);
    }
    // A new day: the cards in view (and an hour around it) first.
    commitRows(rows, m_viewportTop, m_viewportHeight, m_hourHeight);
}

void DayCanvasModel::updateWeeklyHoursIntersection()
{
    setWeeklyHoursIntersectsCard(WeeklyHoursOverlap::dayCanvas(weeklyHoursFrame(), cardsLayerFrame(), positionedActivities(),
                                                               recordingProjection(), m_hourHeight));
}

void DayCanvasModel::updateStatusCard()
{
    const std::optional<TimelineRecordingProjectionWindow>& window = recordingProjection();
    if (!window || !showsToday()) {
        setStatusCard(std::nullopt);
        return;
    }
    StatusCard card;
    card.y = DayCanvasGeometry::yPosition(window->start, m_hourHeight) + 1;
    card.height = DayCanvasGeometry::blockHeight(window->start, window->end, m_hourHeight);
    setStatusCard(card);
}

void DayCanvasModel::updateHourLabels()
{
    const QDateTime current = now();
    const bool today = showsToday();
    QVariantList labels;
    labels.reserve(24);
    for (int hour = 4; hour < 28; ++hour) {
        labels.append(QVariantMap{
            {QStringLiteral("text"), DayCanvasGeometry::hourLabel(hour)},
            {QStringLiteral("future"), today && DayCanvasGeometry::hourLabelIsFuture(hour, current)},
        });
    }
    m_hourLabels = labels;
    emit hourLabelsChanged();
}

void DayCanvasModel::selectedDateDidChange(const QDateTime& previous)
{
    updateHourLabels();
    if (!active())
        return;
    m_lastStep = selectedDate() < previous ? -1 : 1;
    // A day read ahead shows at once (its entrance as always); it is read
    // again behind it, as any switch reads its day, and the fresh read
    // replaces it where it differs.
    if (const std::optional<Result> prepared = m_neighbours.take(TimelineDays::displayDayString(loadAnchor(), now()))) {
        apply(*prepared, true);
        load(QStringLiteral("verifyPrepared"), false);
    } else {
        load(QStringLiteral("selectedDate"), true);
    }
    if (showsToday()) {
        m_didInitialScrollInView = false;
        scrollToNowLater(kLoadScrollDelayMs, true, false);
    }
}

void DayCanvasModel::didAppear()
{
    load(QStringLiteral("appear"), true);
    if (showsToday())
        scrollToNowLater(kAppearScrollDelayMs, false, true);
    else
        setRevealed();
}

void DayCanvasModel::didBecomeActive()
{
    refresh(QStringLiteral("appBecameActive"), false);
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
    if (m_services.analytics) {
        m_services.analytics->capture(QStringLiteral("app_became_active"),
                                      {{QStringLiteral("screen"), QStringLiteral("timeline")},
                                       {QStringLiteral("selected_date_is_today"), showsToday()}});
    }
}

void DayCanvasModel::scrollToNowLater(int delayMs, bool animated, bool reveal)
{
    m_scrollToNowPending = true;
    QTimer::singleShot(delayMs, this, [this, animated, reveal] {
        m_scrollToNowPending = false;
        emit scrollToHourRequested(nowCenteredTargetHourIndex(), animated);
        if (reveal)
            setRevealed();
    });
}

void DayCanvasModel::setSelectedCardId(const QString& id)
{
    if (id == m_selectedCardId)
        return;
    m_selectedCardId = id;
    emit selectedCardIdChanged();
}

void DayCanvasModel::tapCard(const QString& blockId)
{
    if (!m_selectedCardId.isEmpty() && m_selectedCardId == blockId) {
        clearSelection();
        return;
    }
    const QVariantMap picked = activity(blockId);
    if (picked.isEmpty())
        return;
    setSelectedCardId(blockId);
    writeSelectedActivityId(blockId);
    rebuildRows();
    emit activitySelected(picked);
}

void DayCanvasModel::clearSelection()
{
    if (m_selectedCardId.isEmpty() && selectedActivityId().isEmpty())
        return;
    setSelectedCardId(QString());
    writeSelectedActivityId(QString());
    rebuildRows();
    emit selectedCardIdChanged();
    emit selectionCleared();
}

void DayCanvasModel::statusCardTapped()
{
    if (!m_services.appState || !m_services.pauseManager)
        return;
    const RecordingControlMode mode = RecordingControl::currentMode(*m_services.appState, *m_services.pauseManager);
    switch (mode.kind) {
    case RecordingControlMode::Case::active:
        return;
    case RecordingControlMode::Case::pausedTimed:
    case RecordingControlMode::Case::pausedIndefinite:
        if (m_services.analytics)
            m_services.analytics->capture(QStringLiteral("timeline_paused_card_clicked"),
                                          {{QStringLiteral("action"), QStringLiteral("resume_recording")}});
        if (m_services.resumeRecording)
            m_services.resumeRecording();
        return;
    case RecordingControlMode::Case::stopped:
        if (m_services.analytics)
            m_services.analytics->capture(QStringLiteral("timeline_stopped_card_clicked"),
                                          {{QStringLiteral("action"), QStringLiteral("start_recording")}});
        if (m_services.startRecording)
            m_services.startRecording();
        return;
    }
}
