#include "App/AppDelegate.h"

#include "App/AppDeepLinkRouter.h"
#include "App/AppHeartbeat.h"
#include "System/AppState.h"
#include "App/ShellServices.h"
#include "Core/AI/LLMProviderRouting.h"
#include "System/AppNotifications.h"
#include "Core/Onboarding/OnboardingStep.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Platform/CrashReporterHelper.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"
#include "System/ProcessCPUMonitor.h"
#include "Utilities/SandboxMigrators.h"

#include <QTimer>

namespace {

bool s_allowTermination = false;

const QString kShowDockIconKey = QStringLiteral("showDockIcon");
const QString kAgentEditsEnabledKey = QStringLiteral("agentEditsEnabled");
const QString kLastRunBuildKey = QStringLiteral("lastRunBuild");
const QString kDidOnboardKey = QStringLiteral("didOnboard");

// Onboarding turns recording on itself, later: until then the recording
// choice is not kept across launches.
bool earlyInOnboarding(bool didOnboard, qint64 rawOnboardingStep)
{
    const auto step = onboardingStepFromRawValue(rawOnboardingStep);
    return !didOnboard && (!step || *step <= OnboardingStep::screen);
}

} // namespace

AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // Before anything else reads the settings.
    UserDefaultsMigrator::migrateIfNeeded(*m_deps.settings);
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::allowTermination() { return s_allowTermination; }
void AppDelegate::setAllowTermination(bool allow) { s_allowTermination = allow; }

void AppDelegate::applicationDidFinishLaunching()
{
    SettingsStore& settings = *m_deps.settings;
    AnalyticsService& analytics = *m_deps.analytics;
    ShellServices& services = *m_deps.services;

    s_allowTermination = false;
    applySavedDockIconPreference();

    if (analytics.isOptedIn()) {
        services.startCrashReporterIfConfigured();
    } else {
        CrashReporterHelper::setEnabled(false);
        CrashReporterHelper::close();
    }

    if (!m_deps.bundle.analyticsKey.isEmpty()) {
        analytics.start(m_deps.bundle.analyticsKey, m_deps.bundle.analyticsHost);
        m_analyticsConfigured = true;
        services.drainAgentUsageTelemetry();
    }

    analytics.capture(QStringLiteral("app_opened"), {{QStringLiteral("cold_start"), true}});

    if (settings.boolValue(kAgentEditsEnabledKey, false))
        services.startAgentBridge();
    services.repairStaleAgentRegistrations();

    m_appLaunchDate = m_deps.clock->now();
    m_heartbeat = std::make_unique<AppHeartbeat>(AppHeartbeat::Dependencies{
        analytics, settings, *m_deps.appState, *m_deps.cpuMonitor, *m_deps.clock,
        [this] { return m_analyticsConfigured; }, [this] { m_deps.services->drainAgentUsageTelemetry(); },
        m_deps.systemPrefersDark, m_appLaunchDate});
    m_heartbeat->startHeartbeat();

    services.startScreenshotShortcutTracker();

    if (analytics.isOptedIn())
        m_deps.cpuMonitor->start();
    else
        m_deps.cpuMonitor->stop();

    const QString build = m_deps.bundle.buildNumber;
    if (const auto lastBuild = settings.stringValue(kLastRunBuildKey); lastBuild && *lastBuild != build) {
        analytics.capture(QStringLiteral("app_updated"),
                          {{QStringLiteral("from_version"), *lastBuild},
                           {QStringLiteral("to_version"),
                            m_deps.bundle.marketingVersion + QStringLiteral(" (") + build + QStringLiteral(")")}});
    }
    settings.setString(kLastRunBuildKey, build);

    services.createStatusBar();
    services.bootstrapLaunchAtLoginPreference();

    m_deepLinkRouter = std::make_unique<AppDeepLinkRouter>();

    const qint64 onboardingStep = OnboardingStepMigration::migrateIfNeeded(settings);
    const bool didOnboard = settings.boolValue(kDidOnboardKey, false);

    AppState& appState = *m_deps.appState;
    appState.setIsRecording(false);
    if (m_deps.makeRecorder)
        m_recorder = m_deps.makeRecorder();

    if (earlyInOnboarding(didOnboard, onboardingStep)) {
        appState.setIsRecording(false);
        flushPendingDeepLinks();
        QTimer::singleShot(0, this, &AppDelegate::launchDecisionFinished);
    } else {
        appState.enablePersistence();
        // Runs after launch has returned, so every observer below is in place;
        // a quit asked for by then starts no recording and follows no link.
        QTimer::singleShot(0, this, [self = QPointer<AppDelegate>(this), didOnboard] {
            if (self && !self->isQuitting())
                self->runAutoStart(didOnboard);
        });
    }

    setupTimelineAnalysis();

    services.startInactivityMonitor();
    services.startNotificationService();
    services.loadStoredAccountSession();
    services.startSupportChatSession();
    services.startDailyRecapScheduler();
    services.startFlowOverlay();

    // Only changes are reported: the value at subscription is no toggle.
    m_recordingSubscription = connect(&appState, &AppState::isRecordingChanged, this, &AppDelegate::recordingFlagChanged);

    m_analyticsPreferenceObserver = connect(&AppNotifications::shared(), &AppNotifications::posted, this,
                                            [this](const QString& name, const QVariantMap& userInfo) {
                                                if (name == AppNotifications::analyticsPreferenceChangedName())
                                                    analyticsPreferenceChanged(userInfo);
                                            });

    m_heartbeat->setupForegroundTracking();
}

void AppDelegate::applySavedDockIconPreference()
{
    const QJsonValue stored = m_deps.settings->value(kShowDockIconKey);
    const bool regular = stored.isBool() ? stored.toBool() : true;
    if (m_deps.setRegularActivationPolicy)
        m_deps.setRegularActivationPolicy(regular);
}

void AppDelegate::setupTimelineAnalysis()
{
    // The job starts a moment after launch; a quit asked for by then (its
    // steps taken in the same pass of the event loop) starts none.
    QTimer::singleShot(m_deps.analysisStartDelay, this, [this] {
        if (isQuitting())
            return;
        if (m_deps.startAnalysisJob)
            m_deps.startAnalysisJob();
        qCInfo(lcApp).noquote() << QStringLiteral("AppDelegate: LLM analysis job started");
        m_deps.analytics->capture(QStringLiteral("analysis_job_started"), analysisProviderProperties(*m_deps.settings));
    });
}

QVariantMap AppDelegate::analysisProviderProperties(SettingsStore& settings)
{
    auto pair = [](const QString& provider, const QString& id) {
        return QVariantMap{{QStringLiteral("provider"), provider}, {QStringLiteral("provider_id"), id}};
    };
    LLMProviderID primary;
    try {
        primary = LLMProviderRoutingStore::load(settings).primary;
    } catch (...) {
        return pair(QStringLiteral("unknown"), QStringLiteral("unknown"));
    }
    const QString id = llmProviderIDText(primary);
    switch (primary) {
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude: return pair(QStringLiteral("chat_cli"), id);
    case LLMProviderID::local: return pair(QStringLiteral("ollama"), id);
    case LLMProviderID::ombrix:
    case LLMProviderID::gemini:
    case LLMProviderID::openAICompatible: break;
    }
    return pair(id, id);
}

void AppDelegate::runAutoStart(bool didOnboard)
{
    AppState& appState = *m_deps.appState;
    // Told to stop: the last start or stop among the links queued for the
    // launch (its own, those an earlier run took and never followed, those
    // of launches during the start) is a stop. The stop is the decision:
    // capture is neither asked for nor started on the way to it.
    if (AppDeepLinkRouter::lastAction(m_pendingDeepLinkURLs) == AppDeepLinkRouter::Action::stopRecording) {
        m_deps.analytics->capture(QStringLiteral("recording_toggled"),
                                  {{QStringLiteral("enabled"), false}, {QStringLiteral("reason"), QStringLiteral("auto")}});
        m_launchDecided = true;
        m_deepLinkRouter->stopAtLaunch(std::exchange(m_pendingDeepLinkURLs, {}));
        urlsFollowed();
        emit launchDecisionFinished();
        return;
    }
    auto refuse = [&](const QString& noticeReason) {
        appState.setRecording(false, QStringLiteral("auto"), false);
        if (didOnboard && m_deps.postPermissionNotice)
            m_deps.postPermissionNotice(noticeReason);
    };

    if (!m_deps.screenCapturePreflight || !m_deps.screenCapturePreflight()) {
        refuse(QStringLiteral("launch_preflight_missing"));
    } else if (!m_deps.shareableContentAvailable || !m_deps.shareableContentAvailable()) {
        refuse(QStringLiteral("launch_shareable_content_failed"));
        qCInfo(lcApp).noquote() << QStringLiteral("Screen recording permission not granted, skipping auto-start");
    } else {
        // A timed pause still running from the last run turns recording on when it ends.
        const bool paused = m_deps.pauseManager && m_deps.pauseManager->isPaused();
        const bool wanted = !paused && appState.getSavedPreference().value_or(true);
        // The pause keeps the saved preference as it was.
        appState.setRecording(wanted, QStringLiteral("auto"), !paused);
        m_deps.analytics->capture(QStringLiteral("recording_toggled"),
                                  {{QStringLiteral("enabled"), appState.isRecording()},
                                   {QStringLiteral("reason"), QStringLiteral("auto")}});
    }
    flushPendingDeepLinks();
    emit launchDecisionFinished();
}

void AppDelegate::recordingFlagChanged(bool isRecording)
{
    const QString reason = m_deps.appState->consumePendingRecordingAnalyticsReason().value_or(QStringLiteral("unknown"));
    if (reason == QLatin1String("auto"))
        return; // the auto-start reports its own decision
    m_deps.analytics->capture(QStringLiteral("recording_toggled"),
                              {{QStringLiteral("enabled"), isRecording}, {QStringLiteral("reason"), reason}});
    m_deps.analytics->setPersonProperties({{QStringLiteral("recording_enabled"), isRecording}});
}

void AppDelegate::analyticsPreferenceChanged(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("enabled"));
    const bool enabled = value.typeId() == QMetaType::Bool ? value.toBool() : m_deps.analytics->isOptedIn();
    if (enabled) {
        m_deps.cpuMonitor->start();
        if (m_analyticsConfigured)
            m_deps.services->drainAgentUsageTelemetry();
    } else {
        m_deps.cpuMonitor->stop();
        m_deps.services->discardAgentUsageTelemetry();
    }
}

void AppDelegate::openUrls(const QList<QUrl>& urls)
{
    if (!m_deepLinkRouter || !m_launchDecided) {
        m_pendingDeepLinkURLs.append(urls);
        return;
    }
    for (const QUrl& url : urls)
        m_deepLinkRouter->handle(url);
    urlsFollowed();
}

void AppDelegate::setWhenUrlsFollowed(std::function<void()> followed)
{
    m_urlsFollowed = std::move(followed);
}

void AppDelegate::urlsFollowed()
{
    if (m_urlsFollowed)
        m_urlsFollowed();
}

void AppDelegate::setUrlsLeftAtTheQuit(std::function<QList<QUrl>()> urlsLeft)
{
    m_urlsLeftAtTheQuit = std::move(urlsLeft);
}

void AppDelegate::keepUrlsLeftAtTheQuit()
{
    QList<QUrl> left = std::exchange(m_pendingDeepLinkURLs, {});
    if (m_urlsLeftAtTheQuit)
        left += m_urlsLeftAtTheQuit();
    if (left.isEmpty()) {
        urlsFollowed();
        return;
    }
    // Kept where their start or stop would have been: once launch has
    // allowed it, or, for a quit that came before launch, where launch would.
    SettingsStore& settings = *m_deps.settings;
    const bool kept = m_deps.appState->shouldPersist()
        || (!m_deepLinkRouter
            && !earlyInOnboarding(settings.boolValue(kDidOnboardKey, false),
                                  OnboardingStepMigration::migrateIfNeeded(settings)));
    if (!kept) {
        qCInfo(lcDeepLink, "[DeepLink] Links came as Ombrix quits during set-up: set-up decides on recording");
        urlsFollowed();
        return;
    }
    bool allKept = true;
    for (const QUrl& url : std::as_const(left))
        allKept = AppDeepLinkRouter::keepForNextLaunch(url, RecordingControl::shared()) && allKept;
    // What could not be kept in the settings waits for the next launch where
    // the instance keeps the links it took.
    if (allKept)
        urlsFollowed();
}

void AppDelegate::flushPendingDeepLinks()
{
    if (!m_deepLinkRouter)
        return;
    m_launchDecided = true;
    const QList<QUrl> urls = std::exchange(m_pendingDeepLinkURLs, {});
    for (const QUrl& url : urls)
        m_deepLinkRouter->handle(url);
    urlsFollowed();
}

bool AppDelegate::applicationShouldTerminate()
{
    if (s_allowTermination || (m_deps.hasTrayHost && !m_deps.hasTrayHost()))
        return true;
    if (m_deps.hideApplication)
        m_deps.hideApplication();
    if (m_deps.setRegularActivationPolicy)
        m_deps.setRegularActivationPolicy(false);
    return false;
}

void AppDelegate::requestQuit()
{
    if (!applicationShouldTerminate())
        return;
    applicationWillTerminate();
    if (m_deps.exitEventLoop)
        m_deps.exitEventLoop();
}

void AppDelegate::sessionWillEnd() { s_allowTermination = true; }

bool AppDelegate::isQuitting() const
{
    return m_terminated || ApplicationQuit::wasRequested();
}

void AppDelegate::applicationWillTerminate()
{
    if (std::exchange(m_terminated, true))
        return;
    // Work under way in the background stops at its next step: a batch
    // being analysed writes nothing more, and is marked interrupted at the
    // next start. The process waits for it once the event loop has ended.
    if (m_deps.stopBackgroundWork)
        m_deps.stopBackgroundWork();
    // Links taken and not followed are kept for the next launch.
    keepUrlsLeftAtTheQuit();
    // Then the recorder, waiting for a capture under way: a frame stored
    // after the segment closed would open a new one, and one written after the
    // checkpoint would leave the log non-empty.
    m_recorder.reset();
    if (m_deps.finishRecording)
        m_deps.finishRecording();
    if (m_deps.checkpointDatabase)
        m_deps.checkpointDatabase();
    if (m_heartbeat)
        m_heartbeat->stopHeartbeat();
    m_deps.cpuMonitor->stop();
    m_deps.services->stopScreenshotShortcutTracker();
    disconnect(m_analyticsPreferenceObserver);
    m_deps.services->stopDailyRecapScheduler();

    SettingsStore& settings = *m_deps.settings;
    if (!settings.boolValue(kDidOnboardKey, false)) {
        const auto step = onboardingStepFromRawValue(OnboardingStepMigration::migrateIfNeeded(settings));
        m_deps.analytics->capture(QStringLiteral("onboarding_abandoned"),
                                  {{QStringLiteral("last_step"),
                                    step ? onboardingStepAnalyticsName(*step) : QStringLiteral("unknown")}});
    }
    m_deps.analytics->capture(QStringLiteral("app_terminated"));
    if (m_deps.analytics->isOptedIn())
        m_deps.analytics->flush();
}
