#pragma once

#include "Models/Timeline/TimelinePositioning.h"
#include "Views/Timeline/PreparedNeighbours.h"
#include "Views/Timeline/TimelineCardSlotsModel.h"
#include "Views/Timeline/TimelineViewModel.h"

#include <QHash>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The week grid: seven logical days side by side (Monday first), the week
// that holds the selected date, cards placed by clock time in the column of
// their start's logical day, today's recording status card, and the hover
// expansion of cards (debounced). Loads run off the GUI thread; only the
// newest is applied.
class WeekGridModel : public TimelineViewModel {
    Q_OBJECT
    QML_ELEMENT
    // Hides the cards and the status card while the page switches modes.
    Q_PROPERTY(bool hideCardsForModeSwitch MEMBER m_hideCardsForModeSwitch NOTIFY hideCardsForModeSwitchChanged)
    // The seven columns: {"dayString", "weekdayLabel", "dayNumber", "isToday"}.
    Q_PROPERTY(QVariantList days READ days NOTIFY weekChanged)
    Q_PROPERTY(QString weekKey READ weekKey NOTIFY weekChanged)
    // The 24 hour labels from "4:00 AM".
    Q_PROPERTY(QStringList hourLabels READ hourLabels CONSTANT)
    Q_PROPERTY(QString hoveredCardId READ hoveredCardId NOTIFY hoveredCardIdChanged)
    Q_PROPERTY(bool showTimelineAppIcons READ showTimelineAppIcons NOTIFY layoutChanged)
    // The rows the grid builds its card items from: the blocks, and for a
    // few frames the rows of a longer week before (hidden).
    Q_PROPERTY(QAbstractItemModel* cardSlots READ cardSlots CONSTANT)
    // The part of the cards layer the scrolled view shows (its top and
    // height): a new week fills the cards there first.
    Q_PROPERTY(double viewportTop MEMBER m_viewportTop WRITE setViewportTop)
    Q_PROPERTY(double viewportHeight MEMBER m_viewportHeight WRITE setViewportHeight)
    // Cards show only where they reach into this part of the cards layer
    // (WeekGridGeometry::shownBand of the viewport): the scene graph then does
    // not walk a week's hundreds of cards each frame, and a new week draws
    // only what can be seen.
    Q_PROPERTY(double shownTop READ shownTop NOTIFY shownBandChanged)
    Q_PROPERTY(double shownBottom READ shownBottom NOTIFY shownBandChanged)

public:
    explicit WeekGridModel(QObject* parent = nullptr);

    QVariantList days() const;
    QString weekKey() const;
    QStringList hourLabels() const;
    QAbstractItemModel* cardSlots() { return &m_cardSlots; }
    QString hoveredCardId() const { return m_hoveredCardId; }
    double shownTop() const { return m_shownBand.top; }
    double shownBottom() const { return m_shownBand.bottom; }
    void setViewportTop(double top);
    void setViewportHeight(double height);
    bool showTimelineAppIcons() const { return m_services.showTimelineAppIcons(); }
    const TimelineWeekRange& weekRange() const { return m_week; }
    // The weeks read ahead, by their Monday ("yyyy-MM-dd"), for tests.
    QStringList preparedWeeks() const { return m_neighbours.keys(); }
    bool preparingNeighbours() const { return m_neighbours.isPreparing(); }

    void tapCard(const QString& blockId) override;
    void clearSelection() override;
    // The pointer entered (true) or left (false) a card: the hovered card
    // changes 0.12 s after an entry and 0.06 s after an exit, only the last
    // report within that time counting.
    Q_INVOKABLE void setCardHovered(const QString& blockId, bool hovering);
    // The pointer left the cards layer: no card is hovered, at once.
    Q_INVOKABLE void pointerLeftCards();
    // The height a card's whole content needs, as its hidden copy measured it.
    Q_INVOKABLE void reportExpandedHeight(const QString& blockId, double height);
    Q_INVOKABLE int targetHourIndex() const;

    // A new week's cards farther than this (an hour) out of the view follow its first frame.
    static constexpr double kInViewMargin = 111;

    static constexpr int kHoverEnterDelayMs = 120;
    static constexpr int kHoverExitDelayMs = 60;

signals:
    void hideCardsForModeSwitchChanged();
    void weekChanged();
    void hoveredCardIdChanged();
    void layoutChanged();
    void shownBandChanged();

protected:
    void load(const QString& trigger, bool animate) override;
    void rebuildRows() override;
    void updateWeeklyHoursIntersection() override;
    void updateStatusCard() override;
    void selectedDateDidChange(const QDateTime& previous) override;
    void didAppear() override;
    void didDisappear() override;
    void didBecomeActive() override;
    void dropPrepared() override { m_neighbours.drop(); }
    void prepareNeighbours() override;

private:
    void updateShownBand();

    struct Result {
        TimelineWeekRange week;
        QList<PositionedActivity> cards;
        std::optional<TimelineRecordingProjectionWindow> projection;
        qsizetype activityCount = 0;
        qint64 fetchMs = 0;
        qint64 positionMs = 0;
        qint64 projectionMs = 0;
    };
    // The week's cards as a load reads them (on a worker); nothing when cancelled.
    static std::optional<Result> fetch(const TimelineWeekRange& week, StorageManaging& storage, const QDateTime& now,
                                       const CancellationToken& token);
    void apply(const Result& result, const QString& trigger, const QString& selectedDay, qint64 startedMs,
               bool prepared = false);
    std::optional<int> todayColumn() const;
    void setHoveredCardId(const QString& id);

    TimelineWeekRange m_week;
    bool m_hideCardsForModeSwitch = false;
    QString m_hoveredCardId;
    QHash<QString, double> m_expandedHeights;
    QTimer m_hoverTimer;
    double m_viewportTop = 0;
    double m_viewportHeight = 0;
    WeekGridGeometry::ShownBand m_shownBand = WeekGridGeometry::shownBand(0, 0);

    QString m_pendingHoverId;
    bool m_pendingHovering = false;
    QString m_autoScrollWeekKey;
    QString m_appliedWeekKey;
    QHash<quint64, QString> m_loadWeeks;
    // The last step's direction (-1 back, 1 forward): that neighbour is read first.
    int m_lastStep = -1;
    using Neighbours = PreparedNeighbours<TimelineWeekRange, Result>;
    Neighbours m_neighbours{&m_loadPool};
    TimelineCardSlotsModel m_cardSlots{blocks()};
};
