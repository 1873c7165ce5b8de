#pragma once

#include "Models/Timeline/TimelineActivityLoader.h"
#include "Platform/LatestResultRunner.h"
#include "Views/Timeline/TimelineBlockListModel.h"
#include "Views/Timeline/TimelineViewServices.h"

#include <QDateTime>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the day canvas and the week grid share: the inputs the timeline page
// hands them, the load runner, the 60-second refresh while shown, the reloads
// on recording changes and on activation, the muted categories, the selection
// and the recording status card. The page binds the inputs and listens to
// activitySelected / selectionCleared; everything else is for the QML.
class TimelineViewModel : public QObject {
    Q_OBJECT
    // Inputs.
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    // True while the view is on screen: loads, refreshes and animations run only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int refreshTrigger READ refreshTrigger WRITE setRefreshTrigger NOTIFY refreshTriggerChanged)
    Q_PROPERTY(QStringList mutedCategoryKeys READ mutedCategoryKeys WRITE setMutedCategoryKeys NOTIFY mutedCategoryKeysChanged)
    // The id of the activity the page shows in its inspector; empty for none.
    Q_PROPERTY(QString selectedActivityId READ selectedActivityId WRITE setSelectedActivityId NOTIFY selectedActivityIdChanged)
    // Frames in the page's coordinate space: its weekly-hours label, and the cards layer (set by the QML).
    Q_PROPERTY(QRectF weeklyHoursFrame READ weeklyHoursFrame WRITE setWeeklyHoursFrame NOTIFY weeklyHoursFrameChanged)
    Q_PROPERTY(QRectF cardsLayerFrame READ cardsLayerFrame WRITE setCardsLayerFrame NOTIFY cardsLayerFrameChanged)
    // Outputs.
    Q_PROPERTY(TimelineBlockListModel* blocks READ blocks CONSTANT)
    Q_PROPERTY(bool hasAnyActivities READ hasAnyActivities NOTIFY hasAnyActivitiesChanged)
    Q_PROPERTY(bool weeklyHoursIntersectsCard READ weeklyHoursIntersectsCard NOTIFY weeklyHoursIntersectsCardChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The scroll area fades in once, after its first scroll.
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    // The status card's "active", "paused" or "stopped".
    Q_PROPERTY(QString recordingMode READ recordingMode NOTIFY statusCardChanged)
    // The whole mode: "active", "pausedTimed", "pausedIndefinite" or "stopped".
    Q_PROPERTY(QString recordingControlMode READ recordingControlMode NOTIFY statusCardChanged)
    Q_PROPERTY(bool statusCardVisible READ statusCardVisible NOTIFY statusCardChanged)
    Q_PROPERTY(double statusCardY READ statusCardY NOTIFY statusCardChanged)
    Q_PROPERTY(double statusCardHeight READ statusCardHeight NOTIFY statusCardChanged)
    Q_PROPERTY(int statusCardColumn READ statusCardColumn NOTIFY statusCardChanged)

public:
    explicit TimelineViewModel(QObject* parent = nullptr);
    ~TimelineViewModel() override;

    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime& date);
    bool active() const { return m_active; }
    void setActive(bool active);
    int refreshTrigger() const { return m_refreshTrigger; }
    void setRefreshTrigger(int trigger);
    QStringList mutedCategoryKeys() const { return m_mutedCategoryKeys; }
    void setMutedCategoryKeys(const QStringList& keys);
    QString selectedActivityId() const { return m_selectedActivityId; }
    void setSelectedActivityId(const QString& id);
    QRectF weeklyHoursFrame() const { return m_weeklyHoursFrame; }
    void setWeeklyHoursFrame(const QRectF& frame);
    QRectF cardsLayerFrame() const { return m_cardsLayerFrame; }
    void setCardsLayerFrame(const QRectF& frame);

    TimelineBlockListModel* blocks() { return &m_blocks; }
    bool hasAnyActivities() const { return m_hasAnyActivities; }
    bool weeklyHoursIntersectsCard() const { return m_weeklyHoursIntersectsCard; }
    bool loading() const { return m_runner.isLoading(); }
    bool revealed() const { return m_revealed; }
    QString recordingMode() const;
    QString recordingControlMode() const;
    bool statusCardVisible() const { return m_statusCard.has_value(); }
    double statusCardY() const { return m_statusCard ? m_statusCard->y : 0; }
    double statusCardHeight() const { return m_statusCard ? m_statusCard->height : 0; }
    int statusCardColumn() const { return m_statusCard ? m_statusCard->column : -1; }

    const QList<PositionedActivity>& positionedActivities() const { return m_positioned; }
    const std::optional<TimelineRecordingProjectionWindow>& recordingProjection() const { return m_projection; }
    const TimelineViewServices& services() const { return m_services; }
    // Uses another set of services (tests); call before the view becomes active.
    void setServices(const TimelineViewServices& services);

    // Runs on the load's worker thread just before it hands its result back,
    // with the day or week key of the load (tests hold loads back with it).
    void setLoadHook(std::function<void(const QString& key)> hook) { m_loadHook = std::move(hook); }
    LatestResultRunner& runner() { return m_runner; }

    // Reloads now (as the page's reload counter does).
    Q_INVOKABLE void reload();
    // A click on the card: selects it, or clears the selection when it is the selected one.
    Q_INVOKABLE virtual void tapCard(const QString& blockId) = 0;
    Q_INVOKABLE virtual void clearSelection() = 0;
    // The activity of a block as the page receives it.
    Q_INVOKABLE QVariantMap activity(const QString& blockId) const;

    static QVariantMap activityMap(const TimelineActivity& activity);

    // The title weight ("regular", "medium", "semibold", "bold") as a QML font weight.
    Q_INVOKABLE int titleFontWeight(const QString& rawValue) const;
    // The size of a card's time and status texts for its title size.
    Q_INVOKABLE double secondaryFontSize(double fontSize) const;

signals:
    void selectedDateChanged();
    void activeChanged();
    void refreshTriggerChanged();
    void mutedCategoryKeysChanged();
    void selectedActivityIdChanged();
    void weeklyHoursFrameChanged();
    void cardsLayerFrameChanged();
    void hasAnyActivitiesChanged();
    void weeklyHoursIntersectsCardChanged();
    void loadingChanged();
    void revealedChanged();
    void statusCardChanged();
    // The page's selection: a card was picked, or the selection was cleared.
    void activitySelected(const QVariantMap& activity);
    void selectionCleared();
    // Scroll the hour row `index` into place (the QML knows the geometry).
    void scrollToHourRequested(int index, bool animated);

protected:
    struct StatusCard {
        double y = 0;
        double height = 0;
        int column = 0;
    };

    // Starts a load; `trigger` names the event, `animate` asks for the entrance.
    virtual void load(const QString& trigger, bool animate) = 0;
    // A load for an event that may have changed the stored cards: the
    // neighbours read ahead are dropped first.
    void refresh(const QString& trigger, bool animate);
    // Drops the neighbouring day or week read ahead (and a reading in flight).
    virtual void dropPrepared() {}
    // Reads the neighbouring days or weeks ahead (called once a load has
    // been applied and none is in flight, while the view shows).
    virtual void prepareNeighbours() {}
    // Rebuilds the rows from the positioned blocks and the current state.
    virtual void rebuildRows() = 0;
    virtual void updateWeeklyHoursIntersection() = 0;
    virtual void updateStatusCard() = 0;
    virtual void selectedDateDidChange(const QDateTime& previous) = 0;
    virtual void didAppear() {}
    virtual void didDisappear() {}
    virtual void didBecomeActive() {}

    QDateTime now() const { return m_services.now ? m_services.now() : QDateTime::currentDateTime(); }
    // The services' clock, for a worker.
    std::function<QDateTime()> clock() const
    {
        return m_services.now ? m_services.now : [] { return QDateTime::currentDateTime(); };
    }
    void startLoad(std::function<std::function<void()>(const CancellationToken&)> work);
    void setPositioned(const QList<PositionedActivity>& blocks, const std::optional<TimelineRecordingProjectionWindow>& projection);
    void setHasAnyActivities(bool value);
    void setWeeklyHoursIntersectsCard(bool value);
    void setStatusCard(const std::optional<StatusCard>& card);
    void setRevealed();
    void writeSelectedActivityId(const QString& id);
    // The next commit of rows is a new day or week: the rows in the view
    // [top, top + height] (and `margin` beyond it) change at once, and those
    // out of it, in the shown list and in the new one, keep their shown row,
    // unseen, until the first frame is out (rebuildRows then completes them).
    void commitInViewFirst() { m_inViewFirst = true; }
    void commitRows(QList<TimelineBlockRow> rows, double top, double height, double margin);
    // The colour-independent part of a row: muted, statuses, icon switch.
    TimelineBlockRow baseRow(const PositionedActivity& block) const;
    std::function<void(const QString&)> loadHook() const { return m_loadHook; }

    TimelineBlockListModel m_blocks;
    // Two workers: a cancelled load that is still reading does not hold up the
    // next. The loads read the services, so the model waits for them when it goes.
    QThreadPool m_loadPool;
    LatestResultRunner m_runner{nullptr, &m_loadPool};
    TimelineViewServices m_services;
    QList<PositionedActivity> m_positioned;
    std::optional<TimelineRecordingProjectionWindow> m_projection;
    QTimer m_refreshTimer;

private:
    void connectServices();
    void disconnectServices();

    QDateTime m_selectedDate;
    bool m_active = false;
    int m_refreshTrigger = 0;
    QStringList m_mutedCategoryKeys;
    QString m_selectedActivityId;
    QRectF m_weeklyHoursFrame;
    QRectF m_cardsLayerFrame;
    bool m_hasAnyActivities = false;
    bool m_weeklyHoursIntersectsCard = false;
    bool m_revealed = false;
    std::optional<StatusCard> m_statusCard;
    std::function<void(const QString&)> m_loadHook;
    QList<QMetaObject::Connection> m_serviceConnections;
    bool m_inViewFirst = false;
    QTimer m_outOfView;
};
