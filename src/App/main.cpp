// The program: a list of install steps, each in the home of its feature or
// page. The order is the start-up order: every object is created, connected
// and started in this order, and destroyed in the reverse order once the
// window is unloaded (then the run marker ends).
//
//  1. the process: allocator, file mask, SIGPIPE; the single instance; the
//     termination signals; a display to show the window on; the run marker
//     and crash reporting; the back ends; the application object (and the
//     start's end when its display goes); the desktop's appearance and the
//     startup alert; the settings (an alert when they cannot be kept)
//  2. the storage's hooks, set-up's permission services, the storage, the
//     recording flag, the providers, recording (capturer, recording control,
//     pause check, session events)
//  3. the shell services, the window scene, focus mode, analytics, the
//     updater, the delegate, the tray and badges, deep links and later
//     launches, the orderly ways out; launching; the stored account session
//  4. the scene, launch reveal and menu commands; surveys; the root view; the
//     window's clock; the timeline and review services; the main view; the
//     inspector; playback; the pause pill; the application's activation
//  5. the Settings panels, onboarding, the day panel, the weekly dashboard,
//     chat; the shell's objects for the window; the survey card; the
//     notifications; the Weekly page; Daily; Agents; the Flow tab; Support
//  6. the window, then the support chat (a start asked for at launch waits
//     for it); the event loop
//
// A quit asked for during the start skips what is left of steps 3 to 6 (at
// the next of a few points): the event loop takes it at once.

#include "App/AppDelegate.h"
#include "Platform/Logging.h"
#include "App/AppProcess.h"
#include "App/AppRootController.h"
#include "App/AppServicesInstall.h"
#include "App/AppShellServices.h"
#include "App/DesktopDialogs.h"
#include "App/FocusModeInstall.h"
#include "App/NotificationsInstall.h"
#include "App/OmbrixApp.h"
#include "App/ShellInstall.h"
#include "App/StartupAlert.h"
#include "App/TrayInstall.h"
#include "Core/Account/OmbrixAuthManager.h"
#include "Core/AI/ProvidersInstall.h"
#include "Core/Recording/RecordingInstall.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Surveys/SurveysInstall.h"
#include "Platform/AppPaths.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/SettingsStore.h"
#include "Platform/ShiftedClock.h"
#include "Platform/SingleInstance.h"
#include "Platform/UnixSignals.h"
#include "System/AnalyticsService.h"
#include "System/AppBuild.h"
#include "System/AppState.h"
#include "System/CrashRunMarker.h"
#include "System/UpdaterManager.h"
#include "Views/Agents/AgentsInstall.h"
#include "Views/Chat/ChatInstall.h"
#include "Views/Daily/DailyInstall.h"
#include "Views/DaySummary/DaySummaryInstall.h"
#include "Views/Focus/FocusInstall.h"
#include "Views/Inspector/InspectorInstall.h"
#include "Views/Main/MainInstall.h"
#include "Views/Onboarding/OnboardingInstall.h"
#include "Views/Onboarding/ScreenRecordingPermission.h"
#include "Views/Playback/PlaybackInstall.h"
#include "Views/Review/ReviewInstall.h"
#include "Views/Settings/SettingsInstall.h"
#include "Views/Support/SupportInstall.h"
#include "Views/Surveys/SurveysInstall.h"
#include "Views/Timeline/TimelineInstall.h"
#include "Views/Weekly/WeeklyInstall.h"

#include <QApplication>

namespace {

// What this build was made with (the program's compile definitions). The
// addresses of the crash reports, the Agents dashboard and support may be
// pointed at stand-ins through the environment.
AppBuild thisBuild()
{
    AppBuild build;
    build.version = QStringLiteral(OMBRIX_VERSION);
    build.buildNumber = QStringLiteral(OMBRIX_BUILD_NUMBER);
    build.analyticsKey = QStringLiteral(OMBRIX_ANALYTICS_KEY);
    build.analyticsHost = QStringLiteral(OMBRIX_ANALYTICS_HOST);
    build.crashReportEndpoint = AppBuild::overridable("OMBRIX_CRASH_REPORT_ENDPOINT", OMBRIX_CRASH_REPORT_ENDPOINT);
    build.crashReportEnvironment = QStringLiteral(OMBRIX_CRASH_REPORT_ENVIRONMENT);
    build.updateFeedUrl = QStringLiteral(OMBRIX_UPDATE_FEED_URL);
    build.updatePublicKey = QStringLiteral(OMBRIX_UPDATE_PUBLIC_KEY);
    build.agentsDashboardPackage =
        AppBuild::overridable("OMBRIX_AGENTS_DASHBOARD_PACKAGE", OMBRIX_AGENTS_DASHBOARD_PACKAGE);
    build.supportChatUrl = AppBuild::overridable("OMBRIX_SUPPORT_CHAT_URL", OMBRIX_SUPPORT_CHAT_URL);
    build.supportEmail = AppBuild::overridable("OMBRIX_SUPPORT_EMAIL", OMBRIX_SUPPORT_EMAIL);
    build.supportDiscordUrl = AppBuild::overridable("OMBRIX_SUPPORT_DISCORD_URL", OMBRIX_SUPPORT_DISCORD_URL);
    build.supportCallUrl = AppBuild::overridable("OMBRIX_SUPPORT_CALL_URL", OMBRIX_SUPPORT_CALL_URL);
    return build;
}

} // namespace

int main(int argc, char** argv)
{
    AppProcess::prepare();
    const QStringList arguments = AppProcess::arguments(argc, argv);
    SingleInstance instance(SingleInstance::defaultFolder(), AppPaths::applicationFolder());
    if (const std::optional<int> status = AppProcess::claim(instance, arguments))
        return *status;
    // SIGTERM, SIGINT and SIGHUP are caught from here on, before the run
    // marker is made: one that comes while a start-up alert shows closes it
    // and ends the run there; later in the start it is acted on once the
    // event loop runs, so it still ends the run in order (and is not taken for
    // a crash at the next start). Each is a quit asked for: the process ends
    // within the quit's deadline from it, however long the start still takes.
    UnixSignals::catchQuitSignals();
    // Without a display (a text console, an ssh shell) the start ends here,
    // before the run begins.
    if (const std::optional<int> status = AppProcess::requireDisplay(arguments))
        return *status;
    const AppBuild build = thisBuild();
    CrashRunMarker runMarker(AppPaths::stateFolder());
    AppProcess::beginRun(runMarker, build);
    AppProcess::chooseBackends();
    AppProcess::connecting(runMarker, arguments);
    QApplication app(argc, argv);
    AppProcess::connected(runMarker);
    AppProcess::describeApplication(build);
    UnixSignals unixSignals;
    SystemAppearanceObserver appearance;
    CriticalAlert::setPresenter([&appearance, &unixSignals](const CriticalAlert::Alert& alert) {
        return presentStartupAlert(alert, &appearance, &unixSignals);
    });
    // An alert that ends the process (the database cannot be opened) ends
    // the run first.
    CriticalAlert::setLastStep([&runMarker] { runMarker.end(); });

    SettingsStore& settings = SettingsStore::standard();
    alertWhenSettingsCannotBeKept(settings);
    if (unixSignals.quitRequested()) // nothing has started yet: the launch's links wait for the next one
        return AppProcess::endBeforeTheStart(runMarker);
    installStorageHooks();
    // Set-up's screen-recording step may let the window's quit through.
    ScreenRecordingPermission::installServices({.setAllowTermination = [](bool allow) { AppDelegate::setAllowTermination(allow); }});
    // The storage opens, checks and migrates the database on first access.
    StorageManager& storage = StorageManager::shared();
    AppState& appState = AppState::shared();
    installProviders();
    const RecordingServices recording = installRecording({&settings, &appState, &app});

    AppShellServices services;
    OmbrixApp ui;
    const std::unique_ptr<FocusMode> focus = installFocusMode(settings, ui, services);
    AnalyticsService& analytics = installAnalytics(build);
    const std::unique_ptr<UpdaterManager> updater = installUpdater(build, analytics);
    const std::unique_ptr<AppDelegate> delegate =
        installDelegate({settings, appState, analytics, services, build, recording, appearance, storage, ui});
    const TrayBadges tray = installTray({settings, appState, storage, *updater, *delegate, services});
    NotificationBadgeManager& badges = *tray.badges;
    installDeepLinks(instance, *delegate);
    installTermination(unixSignals, app, *delegate);
    endInOrderWhenTheDisplayGoes(*delegate, runMarker);
    // The event loop, then the orderly end of the run; the window goes before
    // the objects it binds to.
    const auto runToTheEnd = [&app, &ui, &runMarker] {
        const int status = app.exec();
        ui.unload();
        AppProcess::endRun(runMarker, status);
        return status;
    };
    // From here a quit asked for during the start is taken at the next of
    // these steps: what is left of the start (launching, the window and its
    // models) is not made for a run that ends, and on a busy processor it
    // would take longer than the quit's deadline leaves.
    if (ApplicationQuit::wasRequested())
        return runToTheEnd();
    delegate->applicationDidFinishLaunching();
    // The hosted account looks at its stored session once launching is done.
    OmbrixAuthManager::shared().loadStoredSessionIfNeeded();

    if (ApplicationQuit::wasRequested())
        return runToTheEnd();
    const ShellScene shell = installShellScene({settings, appState, appearance, *delegate, ui, *updater, *focus});
    const SurveyServices surveys = installSurveys({settings, storage, analytics, &app});
    AppRootController rootView(AppRootController::Dependencies::standard());
    // The window's clock is the system's, unless a test of the whole program
    // starts it at another time (OMBRIX_TEST_CLOCK_START).
    const std::unique_ptr<ShiftedClock> testClock = ShiftedClock::fromTestStartVariable();
    const Clock& viewClock = testClock ? *testClock : Clock::system();
    installTimeline(viewClock);
    installReview(viewClock);
    const std::unique_ptr<MainView> mainView =
        installMainView({viewClock, [&recording] { return recording.capturePermitted() && recording.contentReadable(); },
                         [&rootView] { return rootView.hasGoalFlowPresentation(); }, badges},
                        ui);
    QObject::connect(&rootView, &AppRootController::goalFlowPresentationChanged, mainView.get(),
                     &MainView::goalFlowPresentedChanged);
    CategoryStore& categories = CategoryStore::shared();
    const InspectorModels inspector = installInspector({*mainView, settings, appState, categories, analytics}, ui);
    const std::unique_ptr<VideoExpansionState> videoExpansion = installPlayback(analytics, ui);
    const std::unique_ptr<PausePill> pausePill = installPausePill(appState, ui);
    followApplicationActivation(app, *shell.reveal, rootView, *mainView);

    if (ApplicationQuit::wasRequested())
        return runToTheEnd();
    const std::unique_ptr<SettingsPanelFactory> settingsPanels =
        installSettings({settings, storage, appState, analytics, viewClock, recording.captureStartable, build.version,
                         DesktopDialogs::saveFile, !build.analyticsKey.isEmpty() || !build.crashReportEndpoint.isEmpty()},
                        ui);
    const std::unique_ptr<OnboardingFlowModel> onboarding =
        installOnboarding({settings, analytics, storage, appState, recording.capturePermitted}, ui);
    const std::unique_ptr<DaySummaryPanels> daySummary = installDaySummary(
        {storage, settings, analytics, viewClock, categories,
         [&rootView](const DayGoalFlowPresentation& presentation) { rootView.setGoalFlowPresentation(presentation); }},
        ui);
    const WeeklyModels weekly =
        installWeeklyModels({storage, categories, viewClock, DesktopDialogs::saveFile, DesktopDialogs::beep}, ui);
    const ChatTab chat = installChat(storage, settings, analytics, ui);
    if (ApplicationQuit::wasRequested())
        return runToTheEnd();
    publishShell(ui, shell, appearance, rootView, appState, *delegate);
    const std::unique_ptr<SurveyPromptCardModel> surveyCard = installSurveyPrompt(*surveys.center, ui);
    const NotificationServices notifications = installNotifications({appState, analytics, services, badges, ui});
    const WeeklyPage weeklyPage =
        installWeeklyPage({storage, settings, categories, viewClock, *notifications.service, *weekly.loader}, ui);
    const std::unique_ptr<DailyPageModel> daily = installDaily(viewClock, *mainView, ui);
    const AgentsTab agents = installAgents(settings, build.agentsDashboardPackage, app, ui);
    const std::unique_ptr<FlowTabFactory> flowTab =
        installFlowTab({focus->mirror(), focus->timeline(), settings, build.version}, ui);
    const SupportTab support = installSupport({settings, badges, *notifications.service, analytics, build}, ui);

    if (ApplicationQuit::wasRequested())
        return runToTheEnd();
    if (!ui.load())
        qCWarning(lcApp, "[OmbrixApp] The main window could not be created");
    services.setSupportChat([&chat = *support.chat] { chat.start(); });
    return runToTheEnd();
}
