#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class AppDeepLinkRouter;
class AppHeartbeat;
class AppState;
class Clock;
class PauseManager;
class ProcessCPUMonitor;
class SettingsStore;
class ShellServices;

// The application-level delegate: the start-up order of the whole program, the
// first value of the recording flag, the deep-link queue, and what a request to
// quit does. Lives on the main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the build says about itself.
    struct BundleInfo {
        QString buildNumber;
        QString marketingVersion;
        QString analyticsKey;  // empty: product analytics stays off
        QString analyticsHost; // empty: the analytics service's default
    };

    struct Dependencies {
        SettingsStore* settings = nullptr;
        AppState* appState = nullptr;
        AnalyticsService* analytics = nullptr;
        ProcessCPUMonitor* cpuMonitor = nullptr;
        // A timed pause that outlived the last run keeps recording off at launch.
        PauseManager* pauseManager = nullptr;
        ShellServices* services = nullptr;
        const Clock* clock = nullptr;
        BundleInfo bundle;

        // Screen capture access without asking (the pre-flight), then whether
        // the displays and windows can actually be read.
        std::function<bool()> screenCapturePreflight;
        std::function<bool()> shareableContentAvailable;
        // Whether the desktop prefers a dark appearance (for the heartbeat).
        std::function<bool()> systemPrefersDark;
        // Creates the screen recorder, which follows the recording flag. It is
        // destroyed first on termination, and its destruction waits for a
        // capture under way.
        std::function<std::unique_ptr<QObject>()> makeRecorder;
        std::function<void()> startAnalysisJob;
        // The first step of termination: the work of the process's services
        // in the background (batch runs, the analysis job, the agent bridge,
        // …) stops taking steps, without waiting for it.
        std::function<void()> stopBackgroundWork;
        std::function<void(const QString& reason)> postPermissionNotice;
        // Termination, once the recorder is gone: close the open capture
        // segment, then checkpoint.
        std::function<void()> finishRecording;
        std::function<void()> checkpointDatabase;
        // Activation policy: a regular application (in the task bar) or an
        // accessory of the tray.
        std::function<void(bool regular)> setRegularActivationPolicy;
        std::function<void()> hideApplication;
        // Whether a tray shows the application (and its Quit Completely).
        // Without one a hidden application could be neither seen nor quit,
        // so a request to quit ends it. Absent: counts as a tray.
        std::function<bool()> hasTrayHost;
        // Ends the event loop once the delegate has run its shutdown steps.
        std::function<void()> exitEventLoop;

        std::chrono::milliseconds analysisStartDelay{2000};
    };

    explicit AppDelegate(Dependencies dependencies, QObject* parent = nullptr);
    ~AppDelegate() override;

    // While false, a request to quit only hides the application (when a tray
    // shows it).
    static bool allowTermination();
    static void setAllowTermination(bool allow);

    void applicationDidFinishLaunching();
    // True: terminate now. False: the application was hidden and keeps running.
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // A request to quit (menu, keyboard, session end, signal): terminates when
    // allowed or when no tray shows the application, otherwise hides.
    Q_INVOKABLE void requestQuit();
    // The session is ending (power-off, restart, log-out): the next quit request
    // terminates.
    void sessionWillEnd();

    // URLs of the "ombrix" scheme, in arrival order. Those that come before
    // launch has decided on recording wait for that decision.
    void openUrls(const QList<QUrl>& urls);
    // Where the quit finds the URLs of later launches that this instance took
    // and never followed, the quit having come first (optional). The quit
    // keeps what they ask for, with those still queued for the launch.
    void setUrlsLeftAtTheQuit(std::function<QList<QUrl>()> urlsLeft);
    // Called each time every URL given so far (openUrls(), and those left at
    // the quit) has been followed, kept by the quit for the next launch, or
    // left to set-up (optional): none of them needs keeping any more.
    void setWhenUrlsFollowed(std::function<void()> followed);

    bool analyticsConfigured() const { return m_analyticsConfigured; }
    AppHeartbeat* heartbeat() const { return m_heartbeat.get(); }

    // The analytics name pair of the primary provider: {"provider", "provider_id"}.
    static QVariantMap analysisProviderProperties(SettingsStore& settings);

signals:
    // The auto-start decision is done and queued deep links were handled.
    void launchDecisionFinished();

private:
    // The quit was asked for, or its termination steps have run: what was
    // only scheduled to start does not start any more.
    bool isQuitting() const;
    void applySavedDockIconPreference();
    void setupTimelineAnalysis();
    void runAutoStart(bool didOnboard);
    void flushPendingDeepLinks();
    void urlsFollowed();
    void keepUrlsLeftAtTheQuit();
    void recordingFlagChanged(bool isRecording);
    void analyticsPreferenceChanged(const QVariantMap& userInfo);

    Dependencies m_deps;
    std::unique_ptr<QObject> m_recorder;
    std::unique_ptr<AppDeepLinkRouter> m_deepLinkRouter;
    QList<QUrl> m_pendingDeepLinkURLs;
    bool m_launchDecided = false; // on recording: the queue has been released
    std::function<QList<QUrl>()> m_urlsLeftAtTheQuit;
    std::function<void()> m_urlsFollowed;
    std::unique_ptr<AppHeartbeat> m_heartbeat;
    QMetaObject::Connection m_recordingSubscription;
    QMetaObject::Connection m_analyticsPreferenceObserver;
    std::optional<QDateTime> m_appLaunchDate;
    bool m_analyticsConfigured = false;
    bool m_terminated = false;
};
