#pragma once

#include "System/PauseManager.h"
#include "System/RecordingControl.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <functional>

class AppState;

// The recording pause pill of the timeline header: "Pause" while recording
// runs, a menu of four pause lengths, and "Resume" (with a countdown or
// "paused indefinitely" beside it) while recording is paused or off. It
// follows every change of the pause and the recording flag, whoever makes it
// (the tray, a deep link, the pause timer). Main thread only.
class PausePill : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    // The capsule's width the look of the phase asks for.
    Q_PROPERTY(qreal pillWidth READ pillWidth NOTIFY phaseChanged)
    Q_PROPERTY(bool isStatusPresented READ isStatusPresented NOTIFY statusChanged)
    Q_PROPERTY(bool isStatusShown READ isStatusShown NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString formattedRemaining READ formattedRemaining NOTIFY statusTextChanged)
    Q_PROPERTY(QVariantList chips READ chips CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY phaseChanged)

public:
    enum class Phase { idle, menu, paused };

    struct Dependencies {
        AppState* appState = nullptr;
        PauseManager* pauseManager = nullptr;
        // Starts recording (checking the capture permission).
        std::function<void(const QString& reason)> startRecording;
    };

    explicit PausePill(Dependencies dependencies, QObject* parent = nullptr);

    Phase phaseValue() const { return m_phase; }
    QString phaseName() const;
    qreal pillWidth() const;
    bool isStatusPresented() const { return m_isStatusPresented; }
    bool isStatusShown() const { return m_isStatusShown; }
    QString statusText() const;
    // "mm:ss" of the pause left, minutes not split into hours; "∞" without one.
    QString formattedRemaining() const;
    QVariantList chips() const;
    QString accessibleName() const;
    RecordingControlMode controlMode() const;

    static QString formatRemaining(std::optional<int> remainingSeconds);
    static PauseDuration chipDuration(int index);

    // A click on the capsule.
    Q_INVOKABLE void tap();
    // A click on chip 0 ("∞") … 3 ("15 Mins") while the menu is open.
    Q_INVOKABLE void chooseChip(int index);
    // Escape: an open menu closes, choosing nothing; false when none was open.
    Q_INVOKABLE bool dismissMenu();
    // The pill came on screen, or went away.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

signals:
    void phaseChanged();
    void statusChanged();
    void statusTextChanged();

private:
    void setPhase(Phase phase);
    void tapInPhase();
    void handleExternalRecordingChange();
    void handlePauseChanged();
    void setResumePillState(bool showStatusText);
    void transitionToResumePill(bool showStatusText);
    void presentStatusText(bool autoHide, int delayMs);
    void hideStatusText();
    void scheduleStatusAutoHide(int afterMs);
    void setStatus(bool presented, bool shown);

    Dependencies m_deps;
    Phase m_phase = Phase::idle;
    bool m_isStatusPresented = false;
    bool m_isStatusShown = false;
    bool m_wasPaused = false;
    QTimer m_statusTimer;
    std::function<void()> m_statusTimerAction;
};
