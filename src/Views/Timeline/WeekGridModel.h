#pragma once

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

public:
    explicit WeekGridModel(QObject* parent = nullptr);

    QVariantList days() const;
    QString weekKey() const;
    QStringList hourLabels() const;
    QAbstractItemModel* cardSlots() { return &m_cardSlots; }
    QString hoveredCardId() const { return m_hoveredCardId; }
    bool showTimelineAppIcons() const { return m_services.showTimelineAppIcons(); }
    const TimelineWeekRange& weekRange() const { return m_week; }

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

    static constexpr int kHoverEnterDelayMs = 120;
    static constexpr int kHoverExitDelayMs = 60;

signals:
    void hideCardsForModeSwitchChanged();
    void weekChanged();
    void hoveredCardIdChanged();
    void layoutChanged();

protected:
    void load(const QString& trigger, bool animate) override;
    void rebuildRows() override;
    void updateWeeklyHoursIntersection() override;
    void updateStatusCard() override;
    void selectedDateDidChange(const QDateTime& previous) override;
    void didAppear() override;
    void didDisappear() override;
    void didBecomeActive() override;

private:
    struct Result {
        TimelineWeekRange week;
        QList<PositionedActivity> cards;
        std::optional<TimelineRecordingProjectionWindow> projection;
        qsizetype activityCount = 0;
        qint64 fetchMs = 0;
        qint64 positionMs = 0;
        qint64 projectionMs = 0;
    };
    void apply(const Result& result, const QString& trigger, const QString& selectedDay, qint64 startedMs);
    std::optional<int> todayColumn() const;
    void setHoveredCardId(const QString& id);

    TimelineWeekRange m_week;
    bool m_hideCardsForModeSwitch = false;
    QString m_hoveredCardId;
    QHash<QString, double> m_expandedHeights;
    QTimer m_hoverTimer;
    QString m_pendingHoverId;
    bool m_pendingHovering = false;
    QString m_autoScrollWeekKey;
    QHash<quint64, QString> m_loadWeeks;
    TimelineCardSlotsModel m_cardSlots{blocks()};
};
