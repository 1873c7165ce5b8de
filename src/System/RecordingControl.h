#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class AppState;
class PauseManager;

// Where recording stands, from the flag and the pause state.
struct RecordingControlMode {
    enum class Case { pausedTimed, active, pausedIndefinite, stopped };

    Case kind = Case::stopped;
    QDateTime endTime; // of a timed pause only

    static RecordingControlMode pausedTimed(const QDateTime& endTime) { return {Case::pausedTimed, endTime}; }
    static RecordingControlMode active() { return {Case::active, {}}; }
    static RecordingControlMode pausedIndefinite() { return {Case::pausedIndefinite, {}}; }
    static RecordingControlMode stopped() { return {Case::stopped, {}}; }

    // Equal cases, and for timed pauses equal end times.
    bool operator==(const RecordingControlMode& other) const
    {
        return kind == other.kind && (kind != Case::pausedTimed || endTime == other.endTime);
    }
};

// The name of a mode's case as the views know it: "active", "pausedTimed",
// "pausedIndefinite" or "stopped"; and the case of such a name (a timed
// pause without its end time; an unknown name reads as active).
QString recordingControlModeName(const RecordingControlMode& mode);
RecordingControlMode recordingControlModeFromName(const QString& name);

// Starts and stops recording on behalf of the user's controls and deep links.
// Main thread only.
class RecordingControl {
public:
    struct Dependencies {
        AppState* appState = nullptr;
        PauseManager* pauseManager = nullptr;
        // Whether screen capture is allowed and the displays can be read.
        std::function<bool()> hasScreenCapturePermission;
        std::function<void(const QString& reason)> postPermissionNotice;
        // Recording was turned off for good: consent the session remembers
        // for capture (a screen cast's restore token) is dropped, so the next
        // start asks again. Optional.
        std::function<void()> forgetCaptureConsent;
    };

    explicit RecordingControl(Dependencies dependencies);

    // The process's instance. Until installShared is called it works on the
    // shared state and pause manager, asks the session's default screen
    // capturer for permission and posts the permission notice.
    static RecordingControl& shared();
    // Rewires the shared instance (the instance itself stays the same).
    static void installShared(Dependencies dependencies);

    // Active while recording; otherwise paused (timed or not) while a pause is
    // set; otherwise stopped.
    static RecordingControlMode currentMode(const AppState& appState, const PauseManager& pauseManager);
    RecordingControlMode currentMode() const { return currentMode(*m_deps.appState, *m_deps.pauseManager); }

    // With screen capture permission: ends any pause and turns recording on
    // (saved). Without: prints a line and posts the permission notice. Done
    // before returning.
    void start(const QString& reason);
    // Ends any pause, turns recording off (saved) and forgets the capture consent.
    void stop(const QString& reason);
    // The quit is under way: a start or a stop asked for now is only kept for
    // the next launch (any pause ended, the preference saved, for a stop the
    // capture consent forgotten); recording is neither started nor stopped.
    // False when the preference could not be saved.
    bool keepForNextLaunch(bool recording);

private:
    Dependencies m_deps;
};
