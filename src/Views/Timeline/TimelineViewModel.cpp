#include "Views/Timeline/TimelineViewModel.h"

#include "System/AppState.h"
#include "Core/Storage/CategoryStore.h"
#include "System/AppNotifications.h"
#include "Platform/SettingsStore.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"

#include <QGuiApplication>

namespace {
constexpr int kRefreshIntervalMs = 60'000;
// About a frame.
constexpr int kOutOfViewDelayMs = 16;
} // namespace

TimelineViewModel::TimelineViewModel(QObject* parent)
    : QObject(parent), m_services(TimelineViewServices::installed()),
      m_selectedDate(m_services.now ? m_services.now() : QDateTime::currentDateTime())
{
    m_loadPool.setMaxThreadCount(2);
    m_loadPool.setObjectName(QStringLiteral("TimelineLoads"));
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    m_outOfView.setSingleShot(true);
    m_outOfView.setInterval(kOutOfViewDelayMs);
    connect(&m_outOfView, &QTimer::timeout, this, [this] { rebuildRows(); });
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refresh(QStringLiteral("refreshTimer"), false); });
    connect(&m_runner, &LatestResultRunner::applied, this, &TimelineViewModel::loadingChanged);
    connect(&m_runner, &LatestResultRunner::applied, this, [this] {
        if (m_active && !m_runner.isLoading())
            prepareNeighbours();
    });
    // A card an outside agent changed shows at once.
    connect(&AppNotifications::shared(), &AppNotifications::posted, this, [this](const QString& name) {
        if (m_active && name == AppNotifications::timelineCardUpdatedExternallyName())
            refresh(QStringLiteral("agentEdit"), false);
    });
    connect(&m_runner, &LatestResultRunner::dropped, this, &TimelineViewModel::loadingChanged);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_active)
                didBecomeActive();
        });
    }
    connectServices();
}

TimelineViewModel::~TimelineViewModel()
{
    m_runner.cancel();
    m_runner.waitForWorkers();
}

void TimelineViewModel::setServices(const TimelineViewServices& services)
{
    disconnectServices();
    m_services = services;
    dropPrepared();
    connectServices();
    rebuildRows();
}

void TimelineViewModel::connectServices()
{
    if (m_services.appState) {
        m_serviceConnections.append(connect(m_services.appState, &AppState::isRecordingChanged, this, [this] {
            updateStatusCard();
            if (m_active)
                refresh(QStringLiteral("recordingStateChanged"), false);
        }));
    }
    if (m_services.pauseManager)
        m_serviceConnections.append(connect(m_services.pauseManager, &PauseManager::changed, this, [this] { updateStatusCard(); }));
    if (m_services.categoryStore)
        m_serviceConnections.append(connect(m_services.categoryStore, &CategoryStore::categoriesChanged, this, [this] { rebuildRows(); }));
    if (m_services.settings) {
        m_serviceConnections.append(connect(m_services.settings, &SettingsStore::changed, this, [this](const QString& key) {
            if (key == showTimelineAppIconsKey())
                rebuildRows();
        }));
    }
}

void TimelineViewModel::disconnectServices()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_serviceConnections))
        disconnect(connection);
    m_serviceConnections.clear();
}

void TimelineViewModel::setSelectedDate(const QDateTime& date)
{
    if (date == m_selectedDate || !date.isValid())
        return;
    const QDateTime previous = m_selectedDate;
    m_selectedDate = date;
    emit selectedDateChanged();
    selectedDateDidChange(previous);
}

void TimelineViewModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (active) {
        didAppear();
        m_refreshTimer.start();
    } else {
        m_refreshTimer.stop();
        m_runner.cancel();
        dropPrepared(); // cards may change unseen while the view is hidden
        emit loadingChanged();
        setWeeklyHoursIntersectsCard(false);
        didDisappear();
    }
}

void TimelineViewModel::setRefreshTrigger(int trigger)
{
    if (trigger == m_refreshTrigger)
        return;
    m_refreshTrigger = trigger;
    emit refreshTriggerChanged();
    if (m_active)
        refresh(QStringLiteral("refreshTrigger"), true);
}

void TimelineViewModel::reload()
{
    refresh(QStringLiteral("refreshTrigger"), true);
}

void TimelineViewModel::refresh(const QString& trigger, bool animate)
{
    dropPrepared();
    load(trigger, animate);
}

void TimelineViewModel::setMutedCategoryKeys(const QStringList& keys)
{
    if (keys == m_mutedCategoryKeys)
        return;
    m_mutedCategoryKeys = keys;
    emit mutedCategoryKeysChanged();
    rebuildRows();
}

void TimelineViewModel::setSelectedActivityId(const QString& id)
{
    if (id == m_selectedActivityId)
        return;
    m_selectedActivityId = id;
    emit selectedActivityIdChanged();
    rebuildRows();
}

void TimelineViewModel::writeSelectedActivityId(const QString& id)
{
    setSelectedActivityId(id);
}

void TimelineViewModel::setWeeklyHoursFrame(const QRectF& frame)
{
    if (frame == m_weeklyHoursFrame)
        return;
    m_weeklyHoursFrame = frame;
    emit weeklyHoursFrameChanged();
    updateWeeklyHoursIntersection();
}

void TimelineViewModel::setCardsLayerFrame(const QRectF& frame)
{
    // An unmeasured frame never replaces a measured one.
    if (frame == m_cardsLayerFrame || frame.isNull())
        return;
    m_cardsLayerFrame = frame;
    emit cardsLayerFrameChanged();
    updateWeeklyHoursIntersection();
}

QString TimelineViewModel::recordingControlMode() const
{
    if (!m_services.appState || !m_services.pauseManager)
        return recordingControlModeName(RecordingControlMode::stopped());
    return recordingControlModeName(RecordingControl::currentMode(*m_services.appState, *m_services.pauseManager));
}

QString TimelineViewModel::recordingMode() const
{
    const QString mode = recordingControlMode();
    return mode.startsWith(QLatin1String("paused")) ? QStringLiteral("paused") : mode;
}

QVariantMap TimelineViewModel::activity(const QString& blockId) const
{
    for (const PositionedActivity& block : m_positioned) {
        if (block.id == blockId)
            return activityMap(block.activity);
    }
    return {};
}

QVariantMap TimelineViewModel::activityMap(const TimelineActivity& activity)
{
    QVariantMap map{
        {QStringLiteral("id"), activity.id},
        {QStringLiteral("startTime"), activity.startTime},
        {QStringLiteral("endTime"), activity.endTime},
        {QStringLiteral("title"), activity.title},
        {QStringLiteral("summary"), activity.summary},
        {QStringLiteral("detailedSummary"), activity.detailedSummary},
        {QStringLiteral("category"), activity.category},
        {QStringLiteral("subcategory"), activity.subcategory},
    };
    if (activity.recordId)
        map.insert(QStringLiteral("recordId"), *activity.recordId);
    if (activity.batchId)
        map.insert(QStringLiteral("batchId"), *activity.batchId);
    if (activity.videoSummaryURL)
        map.insert(QStringLiteral("videoSummaryURL"), *activity.videoSummaryURL);
    if (activity.appSites) {
        QVariantMap sites;
        if (activity.appSites->primary)
            sites.insert(QStringLiteral("primary"), *activity.appSites->primary);
        if (activity.appSites->secondary)
            sites.insert(QStringLiteral("secondary"), *activity.appSites->secondary);
        map.insert(QStringLiteral("appSites"), sites);
    }
    if (activity.isBackupGenerated)
        map.insert(QStringLiteral("isBackupGenerated"), *activity.isBackupGenerated);
    return map;
}

void TimelineViewModel::startLoad(std::function<std::function<void()>(const CancellationToken&)> work)
{
    m_runner.start(std::move(work));
    emit loadingChanged();
}

void TimelineViewModel::setPositioned(const QList<PositionedActivity>& blocks,
                                      const std::optional<TimelineRecordingProjectionWindow>& projection)
{
    m_positioned = blocks;
    m_projection = projection;
}

void TimelineViewModel::commitRows(QList<TimelineBlockRow> rows, double top, double height, double margin)
{
    if (std::exchange(m_inViewFirst, false) && height > 0) {
        const auto inView = [&](const TimelineBlockRow& row) {
            const double rowHeight = std::max(row.block.height, row.effectiveHeight);
            return row.block.yPosition < top + height + margin && row.block.yPosition + rowHeight > top - margin;
        };
        const QList<TimelineBlockRow>& shown = m_blocks.rows();
        bool deferred = false;
        for (qsizetype i = 0; i < std::min(rows.size(), shown.size()); ++i) {
            if (!inView(rows.at(i)) && !inView(shown.at(i))) {
                rows[i] = shown.at(i);
                deferred = true;
            }
        }
        m_blocks.setRows(rows);
        if (deferred)
            m_outOfView.start();
        return;
    }
    m_outOfView.stop();
    m_blocks.setRows(rows);
}

void TimelineViewModel::setHasAnyActivities(bool value)
{
    if (value == m_hasAnyActivities)
        return;
    m_hasAnyActivities = value;
    emit hasAnyActivitiesChanged();
}

void TimelineViewModel::setWeeklyHoursIntersectsCard(bool value)
{
    if (value == m_weeklyHoursIntersectsCard)
        return;
    m_weeklyHoursIntersectsCard = value;
    emit weeklyHoursIntersectsCardChanged();
}

void TimelineViewModel::setStatusCard(const std::optional<StatusCard>& card)
{
    // Always announced: the recording mode may have changed while the place did not.
    m_statusCard = card;
    emit statusCardChanged();
}

void TimelineViewModel::setRevealed()
{
    if (m_revealed)
        return;
    m_revealed = true;
    emit revealedChanged();
}

TimelineBlockRow TimelineViewModel::baseRow(const PositionedActivity& block) const
{
    TimelineBlockRow row;
    row.block = block;
    row.muted = m_mutedCategoryKeys.contains(TimelineCardStyle::categoryKey(block.categoryName));
    row.effectiveHeight = block.height;
    if (m_services.retryStatusLine)
        row.statusLine = m_services.retryStatusLine(block.batchIds);
    if (m_services.isRetryActive)
        row.retryActive = m_services.isRetryActive(block.batchIds);
    row.showsIcon = m_services.showTimelineAppIcons() && (block.faviconPrimaryRaw || block.faviconSecondaryRaw);
    return row;
}

int TimelineViewModel::titleFontWeight(const QString& rawValue) const
{
    return TimelineCardStyle::titleFontWeight(rawValue).value_or(400);
}

double TimelineViewModel::secondaryFontSize(double fontSize) const
{
    return TimelineCardStyle::secondaryTextFontSize(fontSize);
}
