#pragma once

#include "Views/Timeline/PreparedNeighbours.h"
#include "Views/Timeline/TimelineViewModel.h"

#include <QHash>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The day canvas: one logical day (04:00 to 04:00) of blocks placed by clock
// time, today's recording status card, the hour labels and the selection.
// Loads run off the GUI thread; only the newest is applied, after which
// "timelineDataUpdated" is posted with the day's "dayString".
class DayCanvasModel : public TimelineViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int scrollToNowTick READ scrollToNowTick WRITE setScrollToNowTick NOTIFY scrollToNowTickChanged)
    Q_PROPERTY(double hourHeight READ hourHeight WRITE setHourHeight NOTIFY hourHeightChanged)
    Q_PROPERTY(double compactDurationThreshold MEMBER m_compactDurationThreshold NOTIFY layoutChanged)
    Q_PROPERTY(double compactVerticalPadding MEMBER m_compactVerticalPadding NOTIFY layoutChanged)
    Q_PROPERTY(double normalVerticalPadding MEMBER m_normalVerticalPadding NOTIFY layoutChanged)
    Q_PROPERTY(double timelineHeight READ timelineHeight NOTIFY hourHeightChanged)
    Q_PROPERTY(QString dayString READ dayString NOTIFY dayStringChanged)
    Q_PROPERTY(bool showsToday READ showsToday NOTIFY hourLabelsChanged)
    // 24 labels from 04:00: {"text", "future"} (future: later than now on today's canvas).
    Q_PROPERTY(QVariantList hourLabels READ hourLabels NOTIFY hourLabelsChanged)
    Q_PROPERTY(QString selectedCardId READ selectedCardId NOTIFY selectedCardIdChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedCardIdChanged)
    // The scrolled view over the canvas (its scroll offset and height): the
    // cards in it rise first when a day appears.
    Q_PROPERTY(double viewportTop MEMBER m_viewportTop NOTIFY viewportChanged)
    Q_PROPERTY(double viewportHeight MEMBER m_viewportHeight NOTIFY viewportChanged)

public:
    explicit DayCanvasModel(QObject* parent = nullptr);

    int scrollToNowTick() const { return m_scrollToNowTick; }
    void setScrollToNowTick(int tick);
    double hourHeight() const { return m_hourHeight; }
    void setHourHeight(double height);
    double timelineHeight() const { return m_hourHeight * 24; }
    QString dayString() const { return m_dayString; }
    bool showsToday() const;
    QVariantList hourLabels() const { return m_hourLabels; }
    QString selectedCardId() const { return m_selectedCardId; }
    bool hasSelection() const { return !m_selectedCardId.isEmpty() || !selectedActivityId().isEmpty(); }

    void tapCard(const QString& blockId) override;
    void clearSelection() override;
    // A click on the status card: resumes a paused recording, starts a stopped one.
    Q_INVOKABLE void statusCardTapped();
    // The hour slot that puts now a quarter down the view.
    Q_INVOKABLE int nowCenteredTargetHourIndex() const;
    // Where the canvas's view scrolls to show now (see DayCanvasGeometry::nowScrollY).
    Q_INVOKABLE double nowScrollY(double viewportHeight, double contentHeight) const;
    // The days read ahead ("yyyy-MM-dd"), for tests.
    QStringList preparedDays() const { return m_neighbours.keys(); }
    bool preparingNeighbours() const { return m_neighbours.isPreparing(); }

signals:
    void scrollToNowTickChanged();
    void hourHeightChanged();
    void layoutChanged();
    void dayStringChanged();
    void hourLabelsChanged();
    void selectedCardIdChanged();
    void viewportChanged();

protected:
    void load(const QString& trigger, bool animate) override;
    void rebuildRows() override;
    void updateWeeklyHoursIntersection() override;
    void updateStatusCard() override;
    void selectedDateDidChange(const QDateTime& previous) override;
    void didAppear() override;
    void didBecomeActive() override;
    void dropPrepared() override { m_neighbours.drop(); }
    void prepareNeighbours() override;

private:
    struct Result {
        QString dayString;
        QList<PositionedActivity> blocks;
        std::optional<TimelineRecordingProjectionWindow> projection;
    };
    // The day of `anchor` as a load reads it (on a worker); nothing when cancelled.
    static std::optional<Result> fetch(const QDateTime& anchor, StorageManaging& storage, const QDateTime& now,
                                       double hourHeight, const CancellationToken& token);
    // Noon of the selected date's calendar day: what a load asks for.
    QDateTime loadAnchor() const;
    void apply(const Result& result, bool animate);
    void releaseEntrances(const QList<PositionedActivity>& blocks);
    void updateHourLabels();
    void setSelectedCardId(const QString& id);
    void scrollToNowLater(int delayMs, bool animated, bool reveal);

    int m_scrollToNowTick = 0;
    double m_hourHeight = 168;
    double m_compactDurationThreshold = 13;
    double m_compactVerticalPadding = 0;
    double m_normalVerticalPadding = 6;
    QString m_dayString;
    QVariantList m_hourLabels;
    QString m_selectedCardId;
    QHash<QString, bool> m_entrance;
    QHash<QString, int> m_entranceDelays;
    double m_viewportTop = 0;
    double m_viewportHeight = 0;
    bool m_scrollToNowPending = false;
    QHash<quint64, QString> m_loadDays;
    bool m_didInitialScrollInView = false;
    quint64 m_entranceGeneration = 0;
    // The entrance of a new day waits for its release; a load applied in
    // the meantime leaves its cards to it.
    bool m_entrancePending = false;
    // The last step's direction (-1 back, 1 forward): that neighbour is read first.
    int m_lastStep = -1;
    using Neighbours = PreparedNeighbours<QDateTime, Result>;
    Neighbours m_neighbours{&m_loadPool};
};
