#pragma once

#include "Core/Review/TimelineReviewGestures.h"
#include "Views/Review/TimelineReviewScrollAdapter.h"
#include "Models/Review/TimelineReviewDay.h"
#include "Platform/LatestResultRunner.h"
#include "Views/Review/TimelineReviewServices.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TimelineReviewCardModel;

// The full-window review of the selected day's cards that are less than
// 80 % rated: the load, the card on top and the one under it, the drag,
// trackpad, key and button ratings with the card's exit, undo, the day's
// summary and closing. Made anew for each showing. Main thread only.
class TimelineReviewOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY stateChanged)
    Q_PROPERTY(int activityCount READ activityCount NOTIFY stateChanged)
    Q_PROPERTY(QObject* topCard READ topCard NOTIFY cardsChanged)
    Q_PROPERTY(QObject* nextCard READ nextCard NOTIFY cardsChanged)
    Q_PROPERTY(double dragX READ dragX NOTIFY dragStateChanged)
    Q_PROPERTY(double dragY READ dragY NOTIFY dragStateChanged)
    Q_PROPERTY(double dragRotation READ dragRotation NOTIFY dragStateChanged)
    Q_PROPERTY(double cardOpacity READ cardOpacity NOTIFY dragStateChanged)
    Q_PROPERTY(QString overlayRating READ overlayRating NOTIFY dragStateChanged)
    // How the card moves to the drag values: "none" (at once), "exit"
    // (ease-in over `motionDuration` ms) or "spring".
    Q_PROPERTY(QString motion READ motion NOTIFY dragStateChanged)
    Q_PROPERTY(int motionDuration READ motionDuration NOTIFY dragStateChanged)
    Q_PROPERTY(double cardScale READ cardScale NOTIFY cardScaleChanged)
    Q_PROPERTY(QVariantList summaryRatings READ summaryRatings NOTIFY summaryChanged)

public:
    explicit TimelineReviewOverlayModel(QObject* parent = nullptr);
    TimelineReviewOverlayModel(const TimelineReviewServices& services, QObject* parent = nullptr);
    ~TimelineReviewOverlayModel() override;

    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime& date);
    double devicePixelRatio() const { return m_scale; }
    void setDevicePixelRatio(double ratio);
    QString state() const;
    bool isLoading() const { return m_isLoading; }
    bool hasAnyActivities() const { return m_hasAnyActivities; }
    const QList<TimelineActivity>& activities() const { return m_activities; }
    int currentIndex() const { return m_currentIndex; }
    int activityCount() const { return int(m_activities.size()); }
    QObject* topCard() const;
    QObject* nextCard() const;
    TimelineReviewCardModel* card(const QString& activityId) const { return m_cards.value(activityId); }
    double dragX() const { return m_dragOffset.x(); }
    double dragY() const { return m_dragOffset.y(); }
    QPointF dragOffset() const { return m_dragOffset; }
    double dragRotation() const { return m_dragRotation; }
    double cardOpacity() const { return m_cardOpacity; }
    QString overlayRating() const;
    QString motion() const { return m_motion; }
    int motionDuration() const { return m_motionDuration; }
    double cardScale() const { return m_cardScale; }
    QSizeF cardSize() const { return TimelineReviewRules::cardSize(m_cardScale); }
    const TimelineReviewSummary& ratingSummary() const { return m_summary; }
    QVariantList summaryRatings() const;
    bool isAnimatingOut() const { return m_isAnimatingOut; }
    bool isBackAnimating() const { return m_isBackAnimating; }
    bool isPointerOverSummary() const { return m_isPointerOverSummary; }
    std::optional<TimelineReviewInput> lastCloseSource() const { return m_lastCloseSource; }
    TimelineReviewScrollAdapter& scrollAdapter() { return m_scroll; }

    // The overlay came on screen / left it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The overlay is `overlayWidth` wide and its card area `areaHeight` high.
    Q_INVOKABLE void layoutCards(double overlayWidth, double areaHeight);
    Q_INVOKABLE void dragChanged(double dx, double dy);
    // `vx`, `vy`: the pointer's speed at release, in points per second.
    Q_INVOKABLE void dragEnded(double dx, double dy, double vx, double vy);
    // The rating row.
    Q_INVOKABLE void rate(const QString& rating);
    Q_INVOKABLE void undo();
    // True when the key was taken.
    Q_INVOKABLE bool handleKey(int key, const QString& text);
    Q_INVOKABLE void setSummaryHover(QObject* card, bool hovered);
    // Close button ("button") or escape ("keyboard").
    Q_INVOKABLE void dismiss(const QString& source);
    Q_INVOKABLE QVariantList summaryBarWidths(double rowWidth) const;
    Q_INVOKABLE QString formatDuration(double seconds) const { return TimelineReviewRules::formatDuration(seconds); }

    void loadActivities();
    void refreshRatingSummary();
    void commitRating(TimelineReviewRating rating, std::optional<QPointF> predicted, TimelineReviewInput input);
    void goBackOneCard(TimelineReviewInput input);
    void beginTrackpadDrag();
    void handleTrackpadScroll(QPointF delta);
    void endTrackpadDrag();
    bool shouldHandleScroll(QPointF delta) const;
    // Where a released drag is heading: the translation plus a quarter second
    // of its speed.
    static QPointF predictedEndTranslation(QPointF translation, QPointF velocity);
    QColor categoryColor(const QString& name) const;

    static constexpr int undoSettleMs = 350;

signals:
    void selectedDateChanged();
    void devicePixelRatioChanged();
    void stateChanged();
    void cardsChanged();
    // The drag values (offset, rotation, opacity, preview, motion) changed.
    void dragStateChanged();
    void cardScaleChanged();
    void summaryChanged();
    // The overlay asks its host to close it.
    void closeRequested();

private:
    void setMotion(const QString& motion, int durationMs = 0);
    void resetDragState(bool animated);
    void setPreview(QPointF translation);
    void rebuildCards();
    void applySummary(int generation, const TimelineReviewSummary& summary);
    void capture(const QString& event, const QVariantMap& properties = {}) const;
    QDateTime now() const;

    TimelineReviewServices m_services;
    QDateTime m_selectedDate;
    bool m_shown = false;
    double m_scale = 2;
    QList<TimelineActivity> m_activities;
    int m_currentIndex = 0;
    bool m_hasAnyActivities = false;
    bool m_isLoading = true;
    TimelineReviewSummary m_summary;
    LatestResultRunner m_loads;
    int m_summaryGeneration = 0;

    QPointF m_dragOffset;
    double m_dragRotation = 0;
    std::optional<TimelineReviewRating> m_overlayRating;
    double m_cardOpacity = 1;
    QString m_motion = QStringLiteral("none");
    int m_motionDuration = 0;
    bool m_isAnimatingOut = false;
    bool m_isBackAnimating = false;
    bool m_isTrackpadDragging = false;
    QPointF m_trackpadTranslation;
    QPointF m_lastTrackpadDelta;
    bool m_isPointerOverSummary = false;
    double m_cardScale = 1;
    std::optional<TimelineReviewInput> m_lastCloseSource;
    TimelineReviewScrollAdapter m_scroll;
    QHash<QString, TimelineReviewCardModel*> m_cards;
};
