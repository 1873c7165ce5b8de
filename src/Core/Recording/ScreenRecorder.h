#pragma once

#include "Core/Notifications/RecordingStorageNotice.h"
#include "Platform/ScreenCapturer.h"
#include "Platform/SerialQueue.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ActiveDisplayTracker;
class AppState;
class Clock;
class FrameStore;
enum class FrameAppendFailure;
class QGuiApplication;
class SessionEvents;
class SettingsStore;

// Turns the application's recording flag into periodic one-shot captures of
// the display the user works on, stored as frames by the segment store. It
// pauses for sleep, lock and the screensaver and resumes afterwards while
// recording is still wanted. All state changes run on the recorder queue;
// set-up, display refreshes and captures run on the recorder's own workers.
class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    enum class State { idle, starting, capturing, paused };
    static QString description(State state);

    struct Dependencies {
        ScreenCapturer* capturer = nullptr;
        FrameStore* frameStore = nullptr;
        SettingsStore* settings = nullptr;
        AppState* appState = nullptr;
        const Clock* clock = nullptr;
        // Shows the notice that capture is not possible (on the main thread).
        std::function<void(const QString& reason)> postPermissionNotice;
        // Shows the notice that captures cannot be stored (on the main thread);
        // the application's notice when none is given.
        std::function<void(RecordingStorageNotice::Problem problem)> postStorageNotice;
        // Delays of the resumes and the set-up retries (shortened by tests).
        std::chrono::milliseconds wakeResumeDelay{5000};
        std::chrono::milliseconds unlockResumeDelay{500};
        std::chrono::milliseconds setupRetryUnit{1000};
        // The tracker's sampling rate; the recorder's own is 0.1 Hz.
        double trackerPollHz = 0.1;
    };

    // On the main thread. With `autoStart`, starts at once when the flag is on.
    ScreenRecorder(Dependencies dependencies, bool autoStart, QObject* parent = nullptr);
    ~ScreenRecorder() override;

    void start();
    void stop();
    State state() const { return m_state.load(); }

    // Sleep, wake, lock, unlock and the screensaver.
    void connectSessionEvents(SessionEvents* events);
    // The arrangement of the displays changed.
    void handleScreenParametersChanged();
    // Calls handleScreenParametersChanged() whenever a screen of `app` is
    // added or removed, the primary screen changes, or a screen's geometry
    // changes (a new resolution, or a display moved in the arrangement).
    void followScreens(QGuiApplication* app);

    // Blocks until the recorder queue and the workers are idle (tests).
    void waitForIdle();

    // The capture size for a display: the configured height, the display's
    // aspect ratio, both sides even.
    static QSize scaledCaptureSize(const CaptureDisplay& display, int height);
    // Whole seconds, none for a negative, infinite or undefined time.
    static std::optional<qint64> idleSecondsFrom(std::optional<double> seconds);
    // Paints over `windows` (global coordinates) inside a grab of `displayFrame`.
    static void maskWindows(QImage& grab, const QRect& displayFrame, const QList<QRect>& windows);
    // Where the pointer's hot spot is inside a grab of `displayFrame`; none
    // when the pointer is on another display.
    static std::optional<QPoint> pointerSpot(const QRect& displayFrame, const CapturePointer& pointer);
    // Draws the pointer's shape into a grab of `displayFrame` at its place
    // there; nothing when it is on another display.
    static void drawPointer(QImage& grab, const QRect& displayFrame, const CapturePointer& pointer);

private:
    void transition(State to, const QString& context = {});
    void setupCapture(int attempt, int maxAttempts);
    void setupFailed(int attempt, int maxAttempts, int errorCode);
    void handleMissingScreenRecordingPermission(const QString& reason);
    void startCaptureTimer();
    void stopCaptureTimer();
    // Stops the timer and forgets the content and display (on the recorder queue).
    void clearCapture();
    void captureScreenshot();
    // False when the store kept nothing; a full disk or an unwritable
    // database is handled here. The frame is stored at `frameSize`.
    bool appendFrame(const QImage& image, const QDateTime& capturedAt, std::optional<qint64> idle, QSize frameSize = {});
    // Stores the capture as a repeat of the last stored frame; none when the
    // store has no frame to repeat (a whole capture is stored then).
    std::optional<bool> appendRepeat(const QDateTime& capturedAt, std::optional<qint64> idle, QSize frameSize);
    bool handleAppendResult(bool stored, FrameAppendFailure failure);
    void handleUnwritableDatabase();
    void refreshDisplay();
    void handleActiveDisplayChange(quint32 displayID);
    void pauseSequence(const QString& context, const QString& stopReason);
    void resumeRecording(std::chrono::milliseconds delay);
    void runOnWorker(std::function<void()> work);
    void onMainThread(std::function<void()> work);
    void sampled(const QString& event, const QVariantMap& properties);

    Dependencies m_deps;
    std::unique_ptr<SerialQueue> m_queue;
    QThreadPool m_workers;
    std::atomic<bool> m_shuttingDown{false};

    // Written on the recorder queue only.
    std::atomic<State> m_state{State::idle};
    bool m_wantsRecording = false;
    std::unique_ptr<RepeatingTimer> m_captureTimer;

    std::atomic<bool> m_captureInFlight{false};
    // Set while the disk-full notice stands (until a capture is stored again).
    std::atomic<bool> m_diskFullNoticeShown{false};
    // Set once a failed row write stopped recording, until the next start.
    std::atomic<bool> m_stoppedForDatabase{false};
    std::atomic<qint64> m_trackerDisplayID{-1};

    // What the last stored frame shows: a grab of a display (with the
    // windows painted over) or a placeholder. An unchanged screen with the
    // same masks, or the same placeholder again, is stored as a repeat of
    // it. Used by the capture in flight only.
    struct StoredFrame {
        std::optional<CaptureDisplay> display; // none for a placeholder
        QSize size;
        QList<QRect> masks;
        QString placeholder;
        // The pointer drawn into it: its hot spot in the grab and its shape.
        std::optional<std::pair<QPoint, quint64>> pointer;
        // The display's change stamp read before the grab; not compared.
        std::optional<quint64> changeStamp;
        bool operator==(const StoredFrame& other) const;
    };
    std::optional<StoredFrame> m_lastStored;
    int m_repeatsInRow = 0;
    static constexpr int repeatsBeforeReleasingBuffers = 6;

    // Guarded by m_displayLock.
    std::mutex m_displayLock;
    std::optional<ShareableContent> m_cachedContent;
    std::optional<CaptureDisplay> m_cachedDisplay;
    std::optional<quint32> m_currentDisplayID;
    std::optional<quint32> m_requestedDisplayID;

    ActiveDisplayTracker* m_tracker = nullptr;
};
