#include "App/AppCommands.h"
#include "App/AppDeepLinkRouter.h"
#include "App/AppDelegate.h"
#include "App/AppRootController.h"
#include "App/AppScene.h"
#include "System/AppNotifications.h"
#include "System/AppState.h"
#include "App/DesktopShellServices.h"
#include "App/FocusMode.h"
#include "Views/Focus/FlowTabModel.h"
#include "Views/DaySummary/DaySummaryPanels.h"
#include "Views/Main/MainView.h"
#include "Views/Surveys/SurveyPromptCardModel.h"
#include "App/MainWindowController.h"
#include "App/OmbrixApp.h"
#include "App/StartupAlert.h"
#include "Views/Main/PausePill.h"
#include "Views/Main/PendingNotificationNavigation.h"
#include "Views/Onboarding/ScreenRecordingPermission.h"
#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMService.h"
#include "Core/Chat/ChatService.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/Security/KeychainManager.h"
#include "Views/Chat/ChatViewModel.h"
#include "Models/FeatureAccessRequirements.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Account/OmbrixAuthManager.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Core/Notifications/RecordingContinuesNotice.h"
#include "System/ScreenRecordingPermissionNotice.h"
#include "Views/Onboarding/OnboardingFlowModel.h"
#include "Views/Playback/VideoExpansionState.h"
#include "Views/Playback/VideoPlaybackAnalytics.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Surveys/SurveyCenter.h"
#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/CriticalAlert.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/DesktopNotifications.h"
#include "Core/Daily/DailyRecapScheduler.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Notifications/WeeklyUnlockNotice.h"
#include "Platform/DesktopOpener.h"
#include "Platform/LauncherBadge.h"
#include "Platform/FreedMemory.h"
#include "Platform/GraphicsBackend.h"
#include "Platform/QmlDiskCache.h"
#include "Platform/ScreenCaptureAccess.h"
#include "Platform/ScreenCapturer.h"
#include "Platform/SessionEvents.h"
#include "Platform/SettingsStore.h"
#include "Platform/ShiftedClock.h"
#include "Platform/SingleInstance.h"
#include "Platform/UnixSignals.h"
#include "System/AnalyticsService.h"
#include "Platform/CrashReporterHelper.h"
#include "System/CrashRunMarker.h"
#include "System/InactivityMonitor.h"
#include "System/LaunchAtLoginManager.h"
#include "System/PauseManager.h"
#include "System/ProcessCPUMonitor.h"
#include "System/RecordingControl.h"
#include "System/UpdaterManager.h"
#include "Core/Support/DebugLog.h"
#include "Core/Support/SupportChatConfiguration.h"
#include "Core/Support/SupportChatSession.h"
#include "System/GitHubStarPrompt.h"
#include "Views/Support/FeedbackPageModel.h"
#include "Views/Support/SupportChatConnection.h"
#include "Views/Account/AccountSectionModel.h"
#include "Views/Inspector/ActivityCardModel.h"
#include "Views/Settings/OtherSettingsViewModel.h"
#include "Views/Settings/ProvidersSettingsViewModel.h"
#include "Views/Settings/RecordingPrivacySettingsViewModel.h"
#include "Views/Settings/SettingsPanelModel.h"
#include "Views/Settings/StorageSettingsViewModel.h"
#include "Views/Review/TimelineReviewServices.h"
#include "Views/Timeline/TimelineViewServices.h"
#include "Views/Weekly/WeeklyPageModel.h"
#include "Views/Weekly/WeeklyGraphicExporter.h"
#include "Views/Weekly/WeeklySankeyViewModel.h"
#include "Views/Weekly/WeeklySectionsViewModel.h"
#include "Views/Daily/DailyPageModel.h"
#include "Core/AgentAccess/AgentAccessService.h"
#include "Views/Settings/AgentAccessViewModel.h"
#include "Core/AgentAccess/AgentsDashboardHost.h"
#include "Views/Agents/AgentsTabModel.h"

#include <QClipboard>
#include <QLocale>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <csignal>
#include <cstdio>

namespace {

// The "ombrix" links among the arguments; other arguments are ignored.
QList<QUrl> deepLinks(const QStringList& arguments)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (const QUrl url(argument); AppDeepLinkRouter::hasDeepLinkScheme(url))
            urls.append(url);
    }
    return urls;
}

// A build-time value, which a test run may point at a stand-in through the
// environment.
QString buildValue(const char* variable, const char* built)
{
    const QByteArray overridden = qgetenv(variable);
    return QString::fromUtf8(overridden.isEmpty() ? QByteArray(built) : overridden);
}

struct AppShellServices final : DesktopShellServices {
    void startCrashReporterIfConfigured() override { CrashReporterHelper::startIfConfigured(); }
    void startAgentBridge() override { AgentAccessService::shared().startBridge(); }
    void repairStaleAgentRegistrations() override { AgentAccessService::shared().repairStaleRegistrations(); }
    void drainAgentUsageTelemetry() override { AgentAccessService::shared().drainUsage(); }
    void discardAgentUsageTelemetry() override { AgentAccessService::shared().discardUsage(); }
    void startDailyRecapScheduler() override { DailyRecapScheduler::shared().start(); }
    void stopDailyRecapScheduler() override { DailyRecapScheduler::shared().stop(); }
    void startFlowOverlay() override
    {
        if (flowOverlay)
            flowOverlay();
    }
    // The support chat is made with the window's services, after launching:
    // a start asked for before then waits for it.
    void startSupportChatSession() override
    {
        supportChatStartRequested = true;
        if (supportChat)
            supportChat();
    }
    void setSupportChat(std::function<void()> start)
    {
        supportChat = std::move(start);
        if (supportChatStartRequested)
            supportChat();
    }
    std::function<void()> flowOverlay;
    std::function<void()> supportChat;
    bool supportChatStartRequested = false;
};

} // namespace

int main(int argc, char** argv)
{
    limitAllocatorPools();
    // Whatever the application creates for itself (folders, database, segments,
    // caches, lock) is the user's alone, whatever umask it was started with.
    AppPaths::restrictFileCreationMask();
    // A write to a closed pipe or socket fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // A second launch hands its links to the running instance and ends.
    SingleInstance instance(SingleInstance::defaultFolder());
    switch (instance.claim(arguments)) {
    case SingleInstance::Role::Forwarded: return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "ombrix: cannot reach the running instance: %s\n", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::Unusable:
        std::fprintf(stderr, "ombrix: cannot start: %s\n", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::Primary: break;
    }

    // A marker left by the previous run means it did not end in order.
    CrashRunMarker runMarker(AppPaths::stateFolder());
    const bool previousRunCrashed = runMarker.begin();
    runMarker.installFatalSignalHandlers(QStringLiteral(OMBRIX_VERSION));
    if (previousRunCrashed)
        std::printf("[CrashReporter] The previous run ended without an orderly shutdown\n");
    const QString crashEndpoint = buildValue("OMBRIX_CRASH_REPORT_ENDPOINT", OMBRIX_CRASH_REPORT_ENDPOINT);
    CrashReporterHelper::configure(
        {crashEndpoint, QStringLiteral(OMBRIX_CRASH_REPORT_ENVIRONMENT),
         QStringLiteral(OMBRIX_VERSION "+" OMBRIX_BUILD_NUMBER),
         crashEndpoint.isEmpty() ? std::shared_ptr<CrashReporterClient>() : std::make_shared<HttpCrashReporterClient>(),
         [previousRunCrashed] { return previousRunCrashed; }, runMarker.reportsFolder()});

    // Timelapses play through Qt Multimedia's FFmpeg back end; it is chosen
    // before the application object exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // File dialogs are the desktop's: Qt's portal theme (over the desktop's own
    // theme) asks the file chooser portal where the session has one, and
    // falls back to the desktop's dialog otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    // The windows draw with Qt Quick's software renderer: no view needs
    // OpenGL, and a tray application that runs all day should not carry the
    // GL driver's memory for them.
    GraphicsBackend::chooseForApplication();
    // Web pages (the Flow page, the Agents dashboard, Support) are drawn by Qt
    // WebEngine, which needs contexts shared from before the application
    // object exists. The program does not link it: its QML module loads it
    // with the first page that shows one, so that a program recording with
    // its window closed does not carry its 17 MB of libraries.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    // The views compile into a cache folder of this build's own; what other
    // builds left is removed in the background.
    QmlDiskCache::useFolderOfThisBuild();
    QThreadPool::globalInstance()->start([] { QmlDiskCache::removeOtherBuilds(); });
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("ombrix"));
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM and SIGINT are caught from here on; they are acted on once the
    // event loop runs, so one that comes during the start still ends the run
    // in order (and is not taken for a crash at the next start).
    UnixSignals unixSignals;

    SystemAppearanceObserver appearance;
    CriticalAlert::setPresenter([&appearance](const CriticalAlert::Alert& alert) { presentStartupAlert(alert, &appearance); });

    SettingsStore& settings = SettingsStore::standard();
    // What the storage asks of the recorder, the timelapses and the routing.
    StorageEnvironment::installStandardHooks({
        [] { TimelapseStorageManager::shared().purgeIfNeeded(); },
        [] { return FrameStore::shared().activeSegmentPath(); },
        []() -> std::optional<LLMProviderID> {
            try {
                return LLMProviderRoutingStore::load(SettingsStore::standard()).primary;
            } catch (...) {
                return std::nullopt; // a routing that cannot be read names no provider
            }
        },
    });
    CategoryStore::installSharedEventCapture(
        [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); });
    // Set-up's screen-recording step may let the window's quit through.
    ScreenRecordingPermission::installServices({.setAllowTermination = [](bool allow) { AppDelegate::setAllowTermination(allow); }});
    // The storage opens, checks and migrates the database on first access.
    StorageManager& storage = StorageManager::shared();
    AppState& appState = AppState::shared();
    LLMService::installSharedProviderFactory(std::make_shared<StandardTimelineProviderFactory>());

    const auto capturer = ScreenCapturer::createDefault();
    auto capturePermitted = [&capturer] { return capturer->access() == ScreenCapturer::Access::Granted; };
    auto capturePermittedOrAsked = [&capturer] {
        const auto access = capturer->access();
        return access == ScreenCapturer::Access::Granted || access == ScreenCapturer::Access::NeedsPermission;
    };
    // Whether the displays can be read; the window list is not needed for that.
    // A Wayland screen cast not started yet counts: the recorder asks the
    // desktop for it when it starts.
    auto contentReadable = [&capturer] {
        return capturer->access() == ScreenCapturer::Access::NeedsPermission || !capturer->displays().isEmpty();
    };
    auto captureStartable = [=] { return capturePermittedOrAsked() && contentReadable(); };
    const auto postNotice = [](const QString& reason) { ScreenRecordingPermissionNotice::post(reason); };
    RecordingControl::installShared(
        {&appState, &PauseManager::shared(), [=] { return captureStartable(); }, postNotice,
         [capturer = capturer.get()] { QThreadPool::globalInstance()->start([capturer] { capturer->forgetConsent(); }); }});
    // Resuming asks for screen capture the same way starting does.
    PauseManager::installScreenCaptureCheck([=] { return captureStartable(); }, postNotice);

    SessionEvents* sessionEvents = SessionEvents::createDefault(&app);
    PauseManager::shared().connectSessionEvents(sessionEvents);
    AppShellServices services;
    OmbrixApp ui;
    // Focus mode; starting its overlay at launch brings a stored session back.
    FocusMode focus(settings, Clock::system(), [&ui] {
        ui.showMainWindow();
        AppNotifications::shared().post(AppNotifications::navigateToFlowName());
    });
    services.flowOverlay = [&focus] { focus.start(); };

    AnalyticsService& analytics = AnalyticsService::shared();
    analytics.setBuildInfo(QStringLiteral(OMBRIX_VERSION), QStringLiteral(OMBRIX_BUILD_NUMBER));
    if (!QStringLiteral(OMBRIX_ANALYTICS_KEY).isEmpty())
        analytics.setClient(std::make_shared<HttpBatchAnalyticsClient>(AppPaths::stateFolder()));

    UpdaterManager updater({QStringLiteral(OMBRIX_UPDATE_FEED_URL), QStringLiteral(OMBRIX_UPDATE_PUBLIC_KEY),
                            QStringLiteral(OMBRIX_VERSION), QStringLiteral(OMBRIX_BUILD_NUMBER), QString(), &analytics});
    updater.start();

    AppDelegate::Dependencies deps;
    deps.settings = &settings;
    deps.appState = &appState;
    deps.analytics = &analytics;
    deps.cpuMonitor = &ProcessCPUMonitor::shared();
    deps.pauseManager = &PauseManager::shared();
    deps.services = &services;
    deps.clock = &Clock::system();
    deps.bundle = {QStringLiteral(OMBRIX_BUILD_NUMBER), QStringLiteral(OMBRIX_VERSION),
                   QStringLiteral(OMBRIX_ANALYTICS_KEY), QStringLiteral(OMBRIX_ANALYTICS_HOST)};
    deps.screenCapturePreflight = capturePermittedOrAsked;
    deps.shareableContentAvailable = contentReadable;
    deps.systemPrefersDark = [&appearance] { return appearance.isDark(); };
    deps.makeRecorder = [&]() -> std::unique_ptr<QObject> {
        ScreenRecorder::Dependencies recorderDeps;
        recorderDeps.capturer = capturer.get();
        recorderDeps.frameStore = &FrameStore::shared();
        recorderDeps.settings = &settings;
        recorderDeps.appState = &appState;
        recorderDeps.postPermissionNotice = postNotice;
        auto recorder = std::make_unique<ScreenRecorder>(recorderDeps, true);
        recorder->connectSessionEvents(sessionEvents);
        recorder->followScreens(&app);
        return recorder;
    };
    deps.startAnalysisJob = [] { AnalysisManager::shared().startAnalysisJob(); };
    deps.postPermissionNotice = postNotice;
    deps.finishRecording = [] { FrameStore::shared().finishCurrentSegment(); };
    deps.checkpointDatabase = [&storage] { storage.checkpoint(CheckpointMode::Truncate); };
    deps.hideApplication = [&ui] { ui.hideApplication(); };
    const auto hasTrayHost = [&services] { return services.statusBar() && services.statusBar()->isTrayAvailable(); };
    deps.hasTrayHost = hasTrayHost;
    deps.exitEventLoop = [] { QCoreApplication::exit(0); };
    AppDelegate delegate(deps);
    // The badges: a ready daily recap and unread support replies, on the
    // sidebar, the tray icon and the launcher.
    NotificationBadgeManager badges(settings);
    NotificationBadgeManager::setShared(&badges);
    LauncherBadge launcherBadge;
    launcherBadge.setCount(badges.badgeCount());
    QObject::connect(&badges, &NotificationBadgeManager::badgeCountChanged, &badges, [&](int count) {
        launcherBadge.setCount(count);
        if (StatusBarController* statusBar = services.statusBar())
            statusBar->setBadgeCount(count);
    });
    services.setStatusBarDependencies({&appState, &PauseManager::shared(), &RecordingControl::shared(),
                                       [] { MainWindowController::shared().showMainWindow(); },
                                       [&storage] { DesktopOpener::open(QUrl::fromLocalFile(storage.root())); },
                                       [&updater] { updater.checkForUpdates(true); },
                                       [&delegate] {
                                           // The same orderly way out as SIGTERM.
                                           AppDelegate::setAllowTermination(true);
                                           delegate.requestQuit();
                                       },
                                       [&badges] { return badges.badgeCount(); }});

    // Links given on the command line wait for the launch decision.
    delegate.openUrls(deepLinks(arguments));
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate, [&delegate](const QStringList& args) {
        const QList<QUrl> urls = deepLinks(args);
        if (urls.isEmpty())
            MainWindowController::shared().showMainWindow(); // launched again: bring the window back
        else
            delegate.openUrls(urls);
    });
    if (!instance.listen())
        qWarning("[SingleInstance] Not accepting later launches: %s", qPrintable(instance.errorString()));

    // SIGTERM, SIGINT and the end of the session take the orderly way out.
    QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &delegate, [&delegate] {
        delegate.sessionWillEnd();
        delegate.requestQuit();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.sessionWillEnd(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationDidFinishLaunching();
    // The hosted account looks at its stored session once launching is done.
    OmbrixAuthManager::shared().loadStoredSessionIfNeeded();

    LaunchRevealController reveal;
    AppScene scene(settings, appState, reveal);
    scene.setSystemPrefersDark(appearance.isDark());
    QObject::connect(&appearance, &SystemAppearanceObserver::colorSchemeChanged, &scene, [&] {
        scene.setSystemPrefersDark(appearance.isDark());
    });
    AppCommands commands({settings,
                          [&delegate] {
                              AppDelegate::setAllowTermination(true);
                              delegate.requestQuit();
                          },
                          [&ui] { ui.showMainWindow(); }, [&updater] { updater.checkForUpdates(true); },
                          [&focus] { focus.simulateDistraction(); },
                          [&updater] { updater.showDownloadedUpdate(); }});
    // The result of a check the person asked for shows in the window.
    QObject::connect(&updater, &UpdaterManager::checkFinished, &commands,
                     [&updater, &commands, &ui](bool interactive, const QString& status, bool updateAvailable) {
                         if (!interactive)
                             return;
                         ui.showMainWindow();
                         commands.presentUpdateResult(status, updateAvailable, updater.downloadFolder());
                     });
    // In-app surveys: the live queue from the hosted service, events queued in the settings.
    SurveyEventReporter surveyReporter({&settings, &Clock::system(), SurveyTransport::standard(&app),
                                        [](const QString& event, const QVariantMap& properties) {
                                            AnalyticsService::shared().capture(event, properties);
                                        }});
    SurveyCenter surveyCenter({&settings, &Clock::system(), &surveyReporter, SurveyTransport::standard(&app),
                               [] { return StorageManager::shared().hasAnyTimelineCards(); },
                               [](const QDateTime& now) { return StorageManager::shared().surveyActivitySummary(now); },
                               [&settings]() -> std::optional<QString> {
                                   try {
                                       return llmProviderIDText(LLMProviderRoutingStore::load(settings).primary);
                                   } catch (...) {
                                       return std::nullopt;
                                   }
                               },
                               [] { return AnalyticsService::shared().isOptedIn(); },
                               [](const QString& event, const QVariantMap& properties) {
                                   AnalyticsService::shared().capture(event, properties);
                               },
                               QCoreApplication::applicationVersion(),
                               {}});
    SurveyCenter::setShared(&surveyCenter);
    AppRootController rootView(AppRootController::Dependencies::standard());

    // The main window's state. Its clock is the system's, unless a test of the
    // whole program starts it at another time (OMBRIX_TEST_CLOCK_START).
    const std::unique_ptr<ShiftedClock> testClock = ShiftedClock::fromTestStartVariable();
    const Clock& viewClock = testClock ? *testClock : Clock::system();
    MainView::Dependencies viewDeps = MainView::Dependencies::standard(viewClock);
    {
        // The day canvas and the week grid read "now" from the same clock.
        TimelineViewServices timelineServices = TimelineViewServices::standard();
        timelineServices.now = [&viewClock] { return viewClock.now(); };
        TimelineViewServices::install(timelineServices);
        // The timeline review too.
        TimelineReviewServices reviewServices = TimelineReviewServices::standard();
        reviewServices.now = [&viewClock] { return viewClock.now(); };
        TimelineReviewServices::install(reviewServices);
    }
    // The notice that recording stopped shows until capture is granted: a
    // Wayland screen cast refused or ended is only startable again.
    viewDeps.screenCaptureGranted = [&] { return capturePermitted() && contentReadable(); };
    viewDeps.isGoalFlowPresented = [&rootView] { return rootView.hasGoalFlowPresentation(); };
    viewDeps.markInactivityHandled = [] { InactivityMonitor::shared().markHandledIfPending(); };
    viewDeps.consumePendingDailyRecap = [&badges]() -> std::optional<std::optional<QString>> {
        if (const auto context = badges.consumePendingDailyRecapContext())
            return context->targetDay;
        return std::nullopt;
    };
    viewDeps.clearDailyBadge = [&badges] { badges.clearDailyBadge(); };
    MainView mainView(viewDeps);
    mainView.setBadgeState(badges.hasPendingDailyRecap(), badges.supportUnreadCount());
    QObject::connect(&badges, &NotificationBadgeManager::changed, &mainView,
                     [&] { mainView.setBadgeState(badges.hasPendingDailyRecap(), badges.supportUnreadCount()); });
    // After a long absence the window returns to the present (not while Settings is shown).
    QObject::connect(&InactivityMonitor::shared(), &InactivityMonitor::pendingResetChanged, &mainView,
                     [&mainView] { mainView.setInactivityPendingReset(InactivityMonitor::shared().pendingReset()); });
    QObject::connect(&rootView, &AppRootController::goalFlowPresentationChanged, &mainView,
                     &MainView::goalFlowPresentedChanged);
    // The card inspector beside the timeline and the retry of failed batches
    // that it, the day canvas and the week grid share.
    RetryCoordinator retryCoordinator(&AnalysisManager::shared(), &StorageManager::shared());
    TimelineViewServices timelineServices = TimelineViewServices::installed();
    timelineServices.retryStatusLine = [&retryCoordinator](const QList<qint64>& ids) {
        return retryCoordinator.statusLine(ids);
    };
    timelineServices.isRetryActive = [&retryCoordinator](const QList<qint64>& ids) { return retryCoordinator.isActive(ids); };
    TimelineViewServices::install(timelineServices);
    // When a run ends the day canvas and the week grid reload, so that their
    // cards show the final status lines (no batch id is -1).
    QObject::connect(&retryCoordinator, &RetryCoordinator::changed, &mainView, [&mainView, &retryCoordinator] {
        if (!retryCoordinator.isRunning())
            mainView.handleRetryBatchCompleted(-1);
    });
    ActivityCardModel cardInspector({&mainView, &StorageManager::shared(), viewDeps.settings, &appState,
                                     viewDeps.categoryStore, &retryCoordinator, viewDeps.analytics, {},
                                     [] { return std::optional<QString>(DebugLogSnapshot::makeCurrent().text); }});
    // The window's one expanded video and where the players' usage events go.
    VideoExpansionState videoExpansion;
    VideoPlaybackAnalytics::setDefaultService(&analytics);
    PausePill pausePill({&appState, &PauseManager::shared(),
                         [](const QString& reason) { RecordingControl::shared().start(reason); }});

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            reveal.applicationBecameActive();
            rootView.applicationBecameActive();
            mainView.handleAppDidBecomeActive();
        }
    });

    // Each visit to the Settings item makes a new panel with its own tab models.
    SettingsPanelModel::Dependencies settingsDeps;
    settingsDeps.auth = &OmbrixAuthManager::shared();
    settingsDeps.analytics = &analytics;
    settingsDeps.launchAtLogin = &LaunchAtLoginManager::shared();
    settingsDeps.version = QStringLiteral(OMBRIX_VERSION);
    settingsDeps.makeAccountModel = [](QObject* parent) -> QObject* {
        return new AccountSectionModel(&OmbrixAuthManager::shared(), {}, parent);
    };
    settingsDeps.makeStorageViewModel = [&](QObject* parent) -> QObject* {
        StorageSettingsViewModel::Dependencies deps;
        deps.settings = &settings;
        deps.storage = &storage;
        deps.timelapses = &TimelapseStorageManager::shared();
        deps.analytics = &analytics;
        deps.appState = &appState;
        deps.screenCaptureGranted = [&] { return captureStartable(); };
        deps.openFolder = [](const QUrl& url) { DesktopOpener::open(url); };
        return new StorageSettingsViewModel(deps, parent);
    };
    settingsDeps.makePrivacyViewModel = [&](QObject* parent) -> QObject* {
        return new RecordingPrivacySettingsViewModel({&settings, &analytics, {}}, parent);
    };
    // The Providers tab; its set-up wizard finds the process's services itself.
    settingsDeps.makeProvidersViewModel = [&](QObject* parent) -> QObject* {
        ProvidersSettingsEnvironment environment = ProvidersSettingsEnvironment::standard();
        environment.settings = &settings;
        environment.analytics = &analytics;
        return new ProvidersSettingsViewModel(environment, parent);
    };
    settingsDeps.makeOtherViewModel = [&](QObject* parent) -> QObject* {
        OtherSettingsViewModel::Dependencies deps;
        deps.settings = &settings;
        deps.analytics = &analytics;
        deps.analysis = &AnalysisManager::shared();
        deps.readDay = [&storage](const QString& day) { return storage.readTimelineCards(day); };
        // Its default days are the timeline's: "today" from the window's clock.
        deps.now = [&viewClock] { return viewClock.now(); };
        // The desktop's own file dialog (through the portal where there is one).
        deps.chooseSaveLocation = [](const QString& proposedName) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            return QFileDialog::getSaveFileName(nullptr, QObject::tr("Export timeline"),
                                                QDir(folder).filePath(proposedName),
                                                QObject::tr("Markdown (*.md);;Text (*.txt)"));
        };
        return new OtherSettingsViewModel(deps, parent);
    };
    // The MCP / CLI tab.
    settingsDeps.makeAgentAccessViewModel = [&settings](QObject* parent) -> QObject* {
        AgentAccessService& agentAccess = AgentAccessService::shared();
        return new AgentAccessViewModel(
            {[&agentAccess] { return agentAccess.registration(); },
             [&settings] { return AgentAccessPreferences::editsEnabled(settings); },
             [&settings](bool on) { AgentAccessPreferences::setEditsEnabled(settings, on); },
             [&agentAccess] { return agentAccess.startBridge(); }, [&agentAccess] { agentAccess.stopBridge(); },
             [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
             [](const QString& text) { QGuiApplication::clipboard()->setText(text); }},
            parent);
    };
    SettingsPanelFactory settingsPanels(settingsDeps);

    // The first-run flow, shown until "didOnboard" is stored.
    OnboardingFlowServices onboardingServices;
    onboardingServices.settings = &settings;
    onboardingServices.analytics = &analytics;
    onboardingServices.setOnboardingRole = [](const QString& role) { CategoryStore::shared().setOnboardingRole(role); };
    onboardingServices.saveRouting = [&settings](const LLMProviderRouting& routing) {
        LLMProviderRoutingStore::save(routing, settings);
    };
    onboardingServices.createOnboardingCard = [&storage] { return storage.createOnboardingCard(); };
    onboardingServices.screenCaptureGranted = capturePermitted;
    // A real test grab, as the screen step makes.
    onboardingServices.shareableContentAvailable = [] { return ScreenCaptureAccess::preflight(); };
    onboardingServices.hostedServiceAvailable = [&settings] {
        return OmbrixBackendConfiguration::endpoint(settings).has_value();
    };
    onboardingServices.startRecording = [&appState] {
        appState.enablePersistence();
        appState.setRecording(true, QStringLiteral("onboarding"), true);
    };
    OnboardingFlowModel onboardingFlow(onboardingServices);

    // The day panel beside the timeline; the goal flow it opens shows over the window.
    DaySummaryPanels::Dependencies daySummaryDeps;
    daySummaryDeps.model.storage = &storage;
    daySummaryDeps.model.settings = &settings;
    daySummaryDeps.model.analytics = &analytics;
    daySummaryDeps.model.clock = &viewClock;
    daySummaryDeps.model.showGoalFlow = [&rootView](const DayGoalFlowPresentation& presentation) {
        rootView.setGoalFlowPresentation(presentation);
    };
    daySummaryDeps.categoryStore = &CategoryStore::shared();
    DaySummaryPanels daySummaryPanels(daySummaryDeps);

    // The Weekly tab: the week's dashboard, read and built off the GUI thread.
    WeeklyDashboardLoader weeklyLoader(
        StorageManager::shared(), [] { return CategoryStore::shared().categories(); }, viewClock.now());
    WeeklySankeyViewModel weeklySankey(&viewClock);
    weeklySankey.setLoader(&weeklyLoader);
    WeeklySectionsViewModel weeklySections;
    weeklySections.setLoader(&weeklyLoader);
    WeeklySankeyViewModel weeklyPreviewSankey(&viewClock); // the lock screen's sample week
    WeeklySectionsViewModel weeklyPreviewSections;
    WeeklyGraphicExporter weeklyExporter(
        {[](const QString& proposedName) {
             const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
             return QFileDialog::getSaveFileName(nullptr, QObject::tr("Download graphic"),
                                                 QDir(folder).filePath(proposedName), QObject::tr("PNG image (*.png)"));
         },
         [] { QApplication::beep(); }});
    weeklyPreviewSections.setSnapshot(WeeklySectionsViewModel::previewSample());

    // The dashboard chat and its tab; the batch count, the login shell's
    // checks and the keychain are read off the GUI thread.
    ChatService chatService({&LLMService::shared(), &StorageManager::shared(), &settings, &analytics, {}});
    ChatViewEnvironment chatEnvironment;
    chatEnvironment.chat = &chatService;
    chatEnvironment.settings = &settings;
    chatEnvironment.capture = [&analytics](const QString& event, const QVariantMap& properties) {
        analytics.capture(event, properties);
    };
    chatEnvironment.countCompletedBatches = [] { return FeatureAccessRequirements::completedBatchCount(); };
    chatEnvironment.detectRuntimes = [] {
        ChatRuntimeAvailability found;
        found.codex = LoginShellRunner::isInstalled(QStringLiteral("codex"));
        found.claude = LoginShellRunner::isInstalled(QStringLiteral("claude"));
        const std::optional<QString> key = KeychainManager::shared().retrieve(QStringLiteral("gemini"));
        found.gemini = key && !key->trimmed().isEmpty();
        return found;
    };
    chatEnvironment.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    ChatViewModel chatView(chatEnvironment);

    ui.followAppearance(&scene, &appearance);
    ui.setContextObject(QStringLiteral("scene"), &scene);
    ui.setContextObject(QStringLiteral("commands"), &commands);
    ui.setContextObject(QStringLiteral("reveal"), &reveal);
    ui.setContextObject(QStringLiteral("rootView"), &rootView);
    SurveyPromptCardModel surveyCard(&surveyCenter);
    ui.setContextObject(QStringLiteral("surveyCard"), &surveyCard);
    ui.setContextObject(QStringLiteral("appState"), &appState);
    ui.setContextObject(QStringLiteral("shell"), &delegate);
    ui.setContextObject(QStringLiteral("mainView"), &mainView);
    ui.setContextObject(QStringLiteral("pausePill"), &pausePill);
    ui.setContextObject(QStringLiteral("settingsPanels"), &settingsPanels);
    ui.setContextObject(QStringLiteral("cardInspector"), &cardInspector);
    ui.setContextObject(QStringLiteral("retryCoordinator"), &retryCoordinator);
    ui.setContextObject(QStringLiteral("videoExpansion"), &videoExpansion);
    ui.setContextObject(QStringLiteral("onboardingFlow"), &onboardingFlow);
    // Without a tray, closing the window while recording says that recording goes on.
    DesktopNotifications desktopNotifications;
    RecordingContinuesNotice recordingContinuesNotice(
        {[&appState] { return appState.isRecording(); }, hasTrayHost,
         [&desktopNotifications](const QString& summary, const QString& body) {
             desktopNotifications.post(summary, body);
         }});
    QObject::connect(&ui, &OmbrixApp::mainWindowClosed, &ui, [&] { recordingContinuesNotice.windowClosed(); });
    // Local notifications; a click on the daily recap's opens Daily on its day.
    NotificationService notificationService(
        {&desktopNotifications,
         [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
         [](const NotificationService::Tap& tap) {
             if (tap.type == QLatin1String("weekly_unlock") || tap.type == QLatin1String("support_reply")) {
                 PendingNotificationNavigation::setPendingDestination(
                     tap.type == QLatin1String("weekly_unlock") ? PendingNotificationNavigationDestination::weekly()
                                                                : PendingNotificationNavigationDestination::support());
                 MainWindowController::shared().showMainWindow();
                 PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.1);
                 return;
             }
             if (tap.type != QLatin1String("daily_recap"))
                 return;
             const QString day = tap.userInfo.value(QStringLiteral("day")).toString();
             PendingNotificationNavigation::setPendingDestination(PendingNotificationNavigationDestination::daily(
                 day.isEmpty() ? std::nullopt : std::optional<QString>(day)));
             PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.1);
         },
         [&badges](const QString& day) { badges.registerDailyRecapReady(day); },
         [&badges] { return badges.supportUnreadCount(); }});
    NotificationService::setShared(&notificationService);
    // "Weekly view is ready" at the time the lock screen asks for, kept across restarts.
    WeeklyUnlockNotice weeklyUnlockNotice(
        {&notificationService, &settings, &viewClock, [&settings](std::function<void(bool)> answer) {
             QThreadPool::globalInstance()->start([&settings, answer] {
                 const int count = StorageManager::shared().countCompletedAnalysisBatchesForWeeklyAccess();
                 QMetaObject::invokeMethod(qApp, [&settings, answer, count] {
                     answer(!WeeklyAccessProgress{count}.isComplete()
                            || settings.boolValue(WeeklyPageModel::kManualLockKey, false));
                 });
             });
         }});
    weeklyUnlockNotice.start();
    WeeklyPageModel weeklyPageModel(StorageManager::shared(), weeklyLoader, &settings, viewClock, &weeklyUnlockNotice);
    QObject::connect(&CategoryStore::shared(), &CategoryStore::categoriesChanged, &weeklyPageModel,
                     &WeeklyPageModel::categoriesChanged);
    ui.setContextObject(QStringLiteral("weeklySankey"), &weeklySankey);
    ui.setContextObject(QStringLiteral("weeklyPreviewSankey"), &weeklyPreviewSankey);
    ui.setContextObject(QStringLiteral("weeklySections"), &weeklySections);
    ui.setContextObject(QStringLiteral("weeklyExporter"), &weeklyExporter);
    ui.setContextObject(QStringLiteral("weeklyPreviewSections"), &weeklyPreviewSections);
    ui.setContextObject(QStringLiteral("weeklyPageModel"), &weeklyPageModel);
    ui.setContextObject(QStringLiteral("daySummaryPanels"), &daySummaryPanels);
    // The Daily tab shares the main window's selected date.
    DailyPageServices dailyServices = DailyPageServices::standard(viewClock);
    dailyServices.selectDate = [&mainView](const QDateTime& date) { mainView.setSelectedDate(date); };
    DailyPageModel dailyPage(dailyServices);
    dailyPage.setSelectedDate(mainView.selectedDate());
    QObject::connect(&mainView, &MainView::selectedDateChanged, &dailyPage,
                     [&] { dailyPage.setSelectedDate(mainView.selectedDate()); });
    QObject::connect(&AppNotifications::shared(), &AppNotifications::timelineDataUpdated, &dailyPage,
                     [&dailyPage](const QVariantMap& info) {
                         const QVariant day = info.value(QStringLiteral("dayString"));
                         if (day.typeId() == QMetaType::QString)
                             dailyPage.timelineDataUpdated(day.toString());
                     });
    ui.setContextObject(QStringLiteral("dailyPage"), &dailyPage);
    ui.setContextObject(QStringLiteral("chatView"), &chatView);
    // The Agents tab's local dashboard; it ends with the application.
    AgentsDashboardHost agentsHost(AgentsDashboardHost::standard(
        settings, buildValue("OMBRIX_AGENTS_DASHBOARD_PACKAGE", OMBRIX_AGENTS_DASHBOARD_PACKAGE)));
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &agentsHost,
                     [&agentsHost](Qt::ApplicationState state) { agentsHost.setApplicationActive(state == Qt::ApplicationActive); });
    QObject::connect(&AppNotifications::shared(), &AppNotifications::posted, &agentsHost, [&agentsHost](const QString& name) {
        if (name == AppNotifications::analyticsPreferenceChangedName())
            agentsHost.consentChanged();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &agentsHost, [&agentsHost] { agentsHost.terminate(); });
    AgentsTabModel agentsTab(agentsHost, settings);
    ui.setContextObject(QStringLiteral("agentsTab"), &agentsTab);
    // The Flow tab: the focus page, once the account's stored session is read.
    OmbrixAuthManager& account = OmbrixAuthManager::shared();
    FlowTabModel::Dependencies flowTabDependencies{
        {focus.mirror(), focus.timeline(), Clock::system(), FlowWebConfiguration::url(settings),
         [] { return OmbrixAuthManager::storedSessionToken(); }, OmbrixBackendConfiguration::endpoint(settings),
         QStringLiteral(OMBRIX_VERSION), {}},
        [&account] { return account.hasLoadedStoredSession() && !account.isRestoringStoredSession(); },
        [](const QUrl& url) { DesktopOpener::open(url); }};
    // The distraction agent runs codex: without it the tab says nudges need it.
    flowTabDependencies.distractionAgentInstalled = [] { return LoginShellRunner::isInstalled(QStringLiteral("codex")); };
    FlowTabFactory flowTab(flowTabDependencies);
    QObject::connect(&account, &OmbrixAuthManager::changed, &flowTab, &FlowTabFactory::accountStateChanged);
    ui.setContextObject(QStringLiteral("flowTab"), &flowTab);
    // The support chat (a page whose address the build gives) and the Support tab.
    SupportChatBridge::Dependencies supportBridge{
        [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
        [&notificationService] { notificationService.requestPermission([](bool) {}); },
        [] { return DebugLogSnapshot::makeCurrent(); }, [](const QUrl& url) { DesktopOpener::open(url); }};
    SupportChatSession supportChat(
        settings, badges, notificationService,
        {SupportChatConfiguration::pageUrl(buildValue("OMBRIX_SUPPORT_CHAT_URL", OMBRIX_SUPPORT_CHAT_URL)), supportBridge,
         {}});
    SupportChatConnection supportChatConnection(
        &supportChat, SupportChatConfiguration::configScript(
                          {QStringLiteral(OMBRIX_VERSION), QLocale().uiLanguages().value(0, QStringLiteral("en")).section(u'-', 0, 0),
                           analytics.isOptedIn() ? analytics.currentDistinctId() : std::nullopt}));
    ui.setContextObject(QStringLiteral("supportChat"), &supportChatConnection);
    FeedbackPageFactory supportPage(
        {&supportChat,
         {buildValue("OMBRIX_SUPPORT_EMAIL", OMBRIX_SUPPORT_EMAIL), buildValue("OMBRIX_SUPPORT_DISCORD_URL", OMBRIX_SUPPORT_DISCORD_URL),
          buildValue("OMBRIX_SUPPORT_CALL_URL", OMBRIX_SUPPORT_CALL_URL),
          QUrl(GitHubStarPromptState::repositoryURL() + QStringLiteral("/issues/new"))},
         [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
         [](const QString& screen) { AnalyticsService::shared().screen(screen); },
         [](const QUrl& url) { DesktopOpener::open(url); },
         [](const QString& text) {
             if (QClipboard* clipboard = QGuiApplication::clipboard())
                 clipboard->setText(text);
         },
         [] { return DebugLogSnapshot::makeCurrent(); }});
    ui.setContextObject(QStringLiteral("supportPage"), &supportPage);
    if (!ui.load())
        qWarning("[OmbrixApp] The main window could not be created");
    services.setSupportChat([&supportChat] { supportChat.start(); });

    const int status = app.exec();
    ui.unload(); // the window goes before the objects it binds to
    runMarker.end();
    return status;
}
