#pragma once

#include "Core/Storage/DayGoalPlan.h"
#include "Models/Goals/DistractionLossTracker.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The "Today’s targets" header behind its view. The day panel sets the
// inputs (today's target, limit and totals in seconds, the focus categories
// with their times, whether today's goals were skipped and the recording
// mode); the header shows displayed copies of the progress that move towards
// the inputs: at once on the first showing, with reduce motion and in the
// skipped state; otherwise animated (segments one after another, a loss
// snapshot and a shake when the distracted time grows by more than a
// second), and only while the application is active: changes that arrive in
// the background are shown when it becomes active again.
class DayGoalHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double focusTargetDuration READ focusTargetDuration WRITE setFocusTargetDuration NOTIFY inputsChanged)
    Q_PROPERTY(double focusDuration READ focusDuration WRITE setFocusDuration NOTIFY inputsChanged)
    // [{id, name, colorHex, duration}], in the order to draw.
    Q_PROPERTY(QVariantList focusCategories READ focusCategoriesList WRITE setFocusCategoriesList NOTIFY inputsChanged)
    Q_PROPERTY(double distractionLimitDuration READ distractionLimitDuration WRITE setDistractionLimitDuration
                   NOTIFY inputsChanged)
    Q_PROPERTY(double distractedDuration READ distractedDuration WRITE setDistractedDuration NOTIFY inputsChanged)
    Q_PROPERTY(bool showsDisabledState READ showsDisabledState WRITE setShowsDisabledState NOTIFY inputsChanged)
    // "active", "pausedTimed", "pausedIndefinite" or "stopped".
    Q_PROPERTY(QString recordingMode READ recordingMode WRITE setRecordingMode NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(bool appActive READ appActive WRITE setAppActive NOTIFY inputsChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY inputsChanged)
    // Whether the view animates the display change now being made.
    Q_PROPERTY(bool animates READ animates NOTIFY displayChanged)
    Q_PROPERTY(QString focusValue READ focusValue NOTIFY displayChanged)
    Q_PROPERTY(QString focusSuffix READ focusSuffix NOTIFY displayChanged)
    Q_PROPERTY(bool focusProminent READ focusProminent NOTIFY displayChanged)
    Q_PROPERTY(bool focusFulfilled READ focusFulfilled NOTIFY displayChanged)
    // The focus bar's segments in its 269-point frame: [{id, color, x, width}].
    Q_PROPERTY(QVariantList focusSegments READ focusSegments NOTIFY displayChanged)
    // The legend entries that fit: [{id, name, color}].
    Q_PROPERTY(QVariantList legend READ legend NOTIFY inputsChanged)
    Q_PROPERTY(QString distractionValue READ distractionValue NOTIFY displayChanged)
    Q_PROPERTY(QString distractionSuffix READ distractionSuffix NOTIFY displayChanged)
    Q_PROPERTY(bool distractionProminent READ distractionProminent NOTIFY displayChanged)
    // The budget bar in its 259 × 14 frame: the remaining fill from
    // `remainingX` to the end, and the slice just lost.
    Q_PROPERTY(double remainingX READ remainingX NOTIFY displayChanged)
    Q_PROPERTY(double remainingWidth READ remainingWidth NOTIFY displayChanged)
    Q_PROPERTY(bool hasLoss READ hasLoss NOTIFY displayChanged)
    Q_PROPERTY(double lossX READ lossX NOTIFY displayChanged)
    Q_PROPERTY(double lossWidth READ lossWidth NOTIFY displayChanged)
    // Grow by one with each new loss snapshot and each shake.
    Q_PROPERTY(int lossToken READ lossToken NOTIFY displayChanged)
    Q_PROPERTY(int impactToken READ impactToken NOTIFY displayChanged)

public:
    static constexpr double focusBarWidth = 269;
    static constexpr double distractionBarWidth = 259;
    static constexpr double distractionBarHeight = 14;

    explicit DayGoalHeaderModel(QObject* parent = nullptr) : DayGoalHeaderModel(Clock::system(), parent) {}
    DayGoalHeaderModel(const Clock& clock, QObject* parent);

    double focusTargetDuration() const { return m_focusTarget; }
    void setFocusTargetDuration(double seconds) { setInput(m_focusTarget, seconds); }
    double focusDuration() const { return m_focus; }
    void setFocusDuration(double seconds) { setInput(m_focus, seconds); }
    QList<TargetCategoryProgress> focusCategories() const { return m_categories; }
    void setFocusCategories(const QList<TargetCategoryProgress>& categories);
    QVariantList focusCategoriesList() const;
    void setFocusCategoriesList(const QVariantList& categories);
    double distractionLimitDuration() const { return m_limit; }
    void setDistractionLimitDuration(double seconds) { setInput(m_limit, seconds); }
    double distractedDuration() const { return m_distracted; }
    void setDistractedDuration(double seconds) { setInput(m_distracted, seconds); }
    bool showsDisabledState() const { return m_disabled; }
    void setShowsDisabledState(bool disabled) { setInput(m_disabled, disabled); }
    QString recordingMode() const { return m_recordingMode; }
    void setRecordingMode(const QString& mode);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    bool appActive() const { return m_appActive; }
    void setAppActive(bool active);

    QString statusText() const;
    bool animates() const { return m_animates; }
    QString focusValue() const;
    QString focusSuffix() const;
    bool focusProminent() const;
    bool focusFulfilled() const;
    QVariantList focusSegments() const;
    QVariantList legend() const;
    QString distractionValue() const;
    QString distractionSuffix() const;
    bool distractionProminent() const;
    double remainingX() const;
    double remainingWidth() const;
    bool hasLoss() const { return m_loss.snapshot().has_value(); }
    double lossX() const;
    double lossWidth() const;
    int lossToken() const { return m_loss.impactToken(); }
    int impactToken() const { return m_loss.impactToken(); }

    // What is shown now.
    double displayedFocusDuration() const { return rendered(m_shownFocus, m_focus); }
    QList<TargetCategoryProgress> displayedFocusCategories() const
    {
        return m_initialized ? m_shownCategories : m_categories;
    }
    double displayedDistractedDuration() const { return rendered(m_shownDistracted, m_distracted); }
    std::optional<DistractionLossSnapshot> lossSnapshot() const { return m_loss.snapshot(); }

    // The header came on screen, or left it.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // The row's sideways swing at an (animated) impact value.
    Q_INVOKABLE double shakeOffset(double value) const;
    // The width of a legend name, in the legend's font.
    static double legendNameWidth(const QString& name);

signals:
    void inputsChanged();
    void displayChanged();

private:
    template <typename T> void setInput(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        emit inputsChanged();
        scheduleInputsHandling();
    }
    double rendered(double shown, double input) const { return m_initialized ? shown : input; }
    void scheduleInputsHandling();
    void handleInputsChanged();
    void initializeIfNeeded();
    void showImmediately();
    void animateToCurrentValues();
    void startSegmentWalk();
    void advanceSegmentWalk();
    void setAnimates(bool animates);

    const Clock& m_clock;
    double m_focusTarget = 0;
    double m_focus = 0;
    QList<TargetCategoryProgress> m_categories;
    double m_limit = 0;
    double m_distracted = 0;
    bool m_disabled = false;
    QString m_recordingMode = QStringLiteral("active");
    bool m_reduceMotion = false;
    bool m_appActive = true;

    bool m_initialized = false;
    bool m_animates = false;
    double m_shownFocus = 0;
    QList<TargetCategoryProgress> m_shownCategories;
    double m_shownDistracted = 0;
    DistractionLossTracker m_loss;

    bool m_inputsPending = false;
    QTimer m_segmentTimer;
    QList<TargetCategoryProgress> m_segmentWalk;
    bool m_segmentWalkStarted = false;
    QTimer m_lossTimer;
};
