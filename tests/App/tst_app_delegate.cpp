// The launch order, the first value of the recording flag, the deep-link queue
// and the quit path of the application delegate.

#include "App/AppDelegate.h"
#include "System/AppState.h"
#include "App/ShellServices.h"
#include "Core/AI/LLMProviderRouting.h"
#include "System/AppNotifications.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "System/ProcessCPUMonitor.h"
#include "System/RecordingControl.h"
#include "helpers/StorageFixture.h"
#include "helpers/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

using CallLog = QStringList;

class RecordingServices : public ShellServices {
public:
    explicit RecordingServices(CallLog& log) : m_log(log) {}
    void startCrashReporterIfConfigured() override { m_log << "startCrashReporter"; }
    void startAgentBridge() override { m_log << "startAgentBridge"; }
    void repairStaleAgentRegistrations() override { m_log << "repairStaleAgentRegistrations"; }
    void drainAgentUsageTelemetry() override { m_log << "drainAgentUsage"; }
    void discardAgentUsageTelemetry() override { m_log << "discardAgentUsage"; }
    void startScreenshotShortcutTracker() override { m_log << "startScreenshotShortcutTracker"; }
    void stopScreenshotShortcutTracker() override { m_log << "stopScreenshotShortcutTracker"; }
    void createStatusBar() override { m_log << "createStatusBar"; }
    void bootstrapLaunchAtLoginPreference() override { m_log << "bootstrapLaunchAtLogin"; }
    void startInactivityMonitor() override { m_log << "startInactivityMonitor"; }
    void startNotificationService() override { m_log << "startNotificationService"; }
    void loadStoredAccountSession() override { m_log << "loadStoredAccountSession"; }
    void startSupportChatSession() override { m_log << "startSupportChatSession"; }
    void startDailyRecapScheduler() override { m_log << "startDailyRecapScheduler"; }
    void stopDailyRecapScheduler() override { m_log << "stopDailyRecapScheduler"; }
    void startFlowOverlay() override { m_log << "startFlowOverlay"; }

private:
    CallLog& m_log;
};

class EventSink : public AnalyticsClient {
public:
    void capture(const QString& event, const QVariantMap& properties) override { events.append({event, properties}); }
    QList<QVariantMap> named(const QString& name) const
    {
        QList<QVariantMap> found;
        for (const auto& [event, properties] : events)
            if (event == name)
                found.append(properties);
        return found;
    }
    QStringList names() const
    {
        QStringList list;
        for (const auto& event : events)
            list << event.first;
        return list;
    }
    QList<QPair<QString, QVariantMap>> events;
};

// Stands in for the recorder: its end is logged.
class LoggedRecorder : public QObject {
public:
    explicit LoggedRecorder(CallLog& log) : m_log(log) {}
    ~LoggedRecorder() override { m_log << "stopRecorder"; }

private:
    CallLog& m_log;
};

// One display whose grab takes a while, so that termination can come while
// a capture is under way.
class SlowCapturer final : public ScreenCapturer {
public:
    std::atomic<bool> grabbing = false;
    Access access() override { return Access::Granted; }
    std::optional<ShareableContent> shareableContent() override
    {
        ShareableContent content;
        content.displays = {{1, QRect(0, 0, 640, 400), true, QStringLiteral("main")}};
        return content;
    }
    QImage grabDisplay(const CaptureDisplay& display) override
    {
        grabbing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        QImage image(display.frame.size(), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        grabbing = false;
        return image;
    }
    std::optional<CaptureApplication> frontmostApplication() override { return std::nullopt; }
    std::optional<QPoint> pointerPosition() override { return std::nullopt; }
    std::optional<double> idleSeconds() override { return 0.0; }
};

QVariantMap toggled(bool enabled, const QString& reason)
{
    return {{QStringLiteral("enabled"), enabled}, {QStringLiteral("reason"), reason}};
}

// One delegate over a settings file in a temp folder, with every outside
// service recorded.
struct Harness {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    AppState appState{settings};
    AnalyticsService analytics{settings};
    std::shared_ptr<EventSink> sink = std::make_shared<EventSink>();
    ProcessCPUMonitor cpuMonitor;
    ManualClock clock;
    PauseManager pauseManager{{&appState, &analytics, &settings, &clock, {}, {}}};
    CallLog log;
    RecordingServices services{log};
    bool preflight = true;
    bool content = true;
    int preflightsAsked = 0;
    int consentsForgotten = 0;
    QStringList notices;
    // Changes the dependencies before the delegate is made (real services).
    std::function<void(AppDelegate::Dependencies&)> configure;
    std::unique_ptr<AppDelegate> delegate;

    Harness() { analytics.setClient(sink); }

    AppDelegate& make(const QString& analyticsKey = {}, const QString& build = QStringLiteral("7"))
    {
        RecordingControl::installShared({&appState, &pauseManager, [this] { return preflight && content; },
                                         [this](const QString& reason) { notices << reason; },
                                         [this] { ++consentsForgotten; }});
        AppDelegate::Dependencies deps;
        deps.settings = &settings;
        deps.appState = &appState;
        deps.analytics = &analytics;
        deps.cpuMonitor = &cpuMonitor;
        deps.pauseManager = &pauseManager;
        deps.services = &services;
        deps.clock = &clock;
        deps.bundle = {build, QStringLiteral("1.2.0"), analyticsKey, {}};
        deps.screenCapturePreflight = [this] {
            ++preflightsAsked;
            return preflight;
        };
        deps.shareableContentAvailable = [this] { return content; };
        deps.systemPrefersDark = [] { return false; };
        deps.makeRecorder = [this]() -> std::unique_ptr<QObject> {
            log << "makeRecorder";
            return std::make_unique<LoggedRecorder>(log);
        };
        deps.startAnalysisJob = [this] { log << "startAnalysisJob"; };
        deps.stopBackgroundWork = [this] { log << "stopBackgroundWork"; };
        deps.postPermissionNotice = [this](const QString& reason) { notices << reason; };
        deps.finishRecording = [this] { log << "finishRecording"; };
        deps.checkpointDatabase = [this] { log << "checkpoint"; };
        deps.setRegularActivationPolicy = [this](bool regular) { log << (regular ? "regular" : "accessory"); };
        deps.hideApplication = [this] { log << "hide"; };
        deps.exitEventLoop = [this] { log << "exit"; };
        deps.analysisStartDelay = std::chrono::milliseconds(50);
        if (configure)
            configure(deps);
        delegate = std::make_unique<AppDelegate>(deps);
        return *delegate;
    }

    // Launches and waits for the recording decision.
    void launch()
    {
        QSignalSpy decided(delegate.get(), &AppDelegate::launchDecisionFinished);
        delegate->applicationDidFinishLaunching();
        QVERIFY(decided.wait(2000));
    }
};

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppDelegate::setAllowTermination(false); }

    void launchStartsServicesInOrder()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("agentEditsEnabled"), true);
        h.make(QStringLiteral("project-key"));
        h.launch();

        QCOMPARE(h.log, (CallLog{"regular", "startCrashReporter", "drainAgentUsage", "startAgentBridge",
                                 "repairStaleAgentRegistrations", "drainAgentUsage" /* first heartbeat */,
                                 "startScreenshotShortcutTracker", "createStatusBar",
                                 "bootstrapLaunchAtLogin", "makeRecorder", "startInactivityMonitor",
                                 "startNotificationService", "loadStoredAccountSession", "startSupportChatSession",
                                 "startDailyRecapScheduler", "startFlowOverlay"}));
        QVERIFY(h.delegate->analyticsConfigured());
        QCOMPARE(h.sink->names().mid(0, 3), (QStringList{"person_props_updated", "app_opened", "app_heartbeat"}));
        QCOMPARE(h.sink->named("app_opened").first().value("cold_start"), QVariant(true));
        QVERIFY(h.cpuMonitor.isRunning());

        // The analysis job starts after its delay, reporting the provider.
        QTRY_VERIFY(h.log.contains("startAnalysisJob"));
        QTRY_COMPARE(h.sink->named("analysis_job_started").size(), 1);
    }

    void launchWithoutAnalyticsKeyOrOptInStartsLess()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("analyticsOptIn"), false);
        h.settings.setString(QStringLiteral("showDockIcon"), QStringLiteral("yes")); // not a flag: regular
        h.make();
        h.launch();
        QVERIFY(!h.delegate->analyticsConfigured());
        QVERIFY(!h.log.contains("startCrashReporter"));
        QVERIFY(!h.log.contains("drainAgentUsage"));
        QVERIFY(!h.log.contains("startAgentBridge"));
        QCOMPARE(h.log.first(), QStringLiteral("regular"));
        QVERIFY(!h.cpuMonitor.isRunning());
    }

    void recordingDecisionAtLaunch_data()
    {
        QTest::addColumn<QVariant>("didOnboard");
        QTest::addColumn<QVariant>("onboardingStep");
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<bool>("preflight");
        QTest::addColumn<bool>("content");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QVariant>("savedAfter");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QVariant>("autoEvent"); // the "enabled" of the auto event, or none

        const QVariant none;
        QTest::newRow("new user") << none << none << none << true << true << false << none << "" << none;
        QTest::newRow("new user at the screen step") << QVariant(false) << QVariant(5) << QVariant(true) << true << true
                                                     << false << QVariant(true) << "" << none;
        QTest::newRow("onboarded, nothing saved") << QVariant(true) << none << none << true << true << true << QVariant(true)
                                                  << "" << QVariant(true);
        QTest::newRow("onboarded, saved off") << QVariant(true) << none << QVariant(false) << true << true << false
                                              << QVariant(false) << "" << QVariant(false);
        QTest::newRow("onboarded, no access") << QVariant(true) << none << QVariant(true) << false << true << false
                                              << QVariant(true) << "launch_preflight_missing" << none;
        QTest::newRow("onboarded, displays unreadable") << QVariant(true) << none << QVariant(true) << true << false << false
                                                        << QVariant(true) << "launch_shareable_content_failed" << none;
        QTest::newRow("left at the goal step, no access") << QVariant(false) << QVariant(6) << none << false << true << false
                                                          << none << "" << none;
        QTest::newRow("left at the last step") << QVariant(false) << QVariant(7) << none << true << true << true
                                               << QVariant(true) << "" << QVariant(true);
    }

    void recordingDecisionAtLaunch()
    {
        QFETCH(QVariant, didOnboard);
        QFETCH(QVariant, onboardingStep);
        QFETCH(QVariant, saved);
        QFETCH(bool, preflight);
        QFETCH(bool, content);
        QFETCH(bool, recording);
        QFETCH(QVariant, savedAfter);
        QFETCH(QString, notice);
        QFETCH(QVariant, autoEvent);

        Harness h;
        if (didOnboard.isValid())
            h.settings.setBool(QStringLiteral("didOnboard"), didOnboard.toBool());
        if (onboardingStep.isValid()) {
            h.settings.setInt64(QStringLiteral("onboardingStepSchemaVersion"), 6);
            h.settings.setInt64(QStringLiteral("onboardingStep"), onboardingStep.toInt());
        }
        if (saved.isValid())
            h.settings.setBool(QStringLiteral("isRecording"), saved.toBool());
        h.preflight = preflight;
        h.content = content;
        h.make();
        h.launch();

        QCOMPARE(h.appState.isRecording(), recording);
        QCOMPARE(h.settings.boolValue(QStringLiteral("isRecording")).has_value(), savedAfter.isValid());
        if (savedAfter.isValid())
            QCOMPARE(*h.settings.boolValue(QStringLiteral("isRecording")), savedAfter.toBool());
        QCOMPARE(h.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        const auto events = h.sink->named(QStringLiteral("recording_toggled"));
        if (autoEvent.isValid())
            QCOMPARE(events, (QList<QVariantMap>{toggled(autoEvent.toBool(), QStringLiteral("auto"))}));
        else
            QVERIFY(events.isEmpty());
    }

    // Relaunched during a timed pause: recording stays off (the saved
    // preference untouched) until the pause ends, and then comes on.
    void aTimedPauseFromTheLastRunHoldsRecordingUntilItsEnd()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("isRecording"), true);
        h.settings.setValue(PauseManager::timedPauseKey(),
                            QJsonObject{{QStringLiteral("endTime"), h.clock.absoluteTime() + 600},
                                        {QStringLiteral("duration"), QStringLiteral("15_mins")}});
        PauseManager restored({&h.appState, &h.analytics, &h.settings, &h.clock, {}, {}});
        QVERIFY(restored.isPaused());
        h.configure = [&](AppDelegate::Dependencies& deps) { deps.pauseManager = &restored; };
        h.make();
        h.launch();

        QVERIFY(!h.appState.isRecording());
        QCOMPARE(h.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(true));
        h.clock.advance(600);
        restored.tick();
        QVERIFY(h.appState.isRecording());
        QCOMPARE(h.sink->named(QStringLiteral("recording_toggled")),
                 (QList<QVariantMap>{toggled(false, QStringLiteral("auto")), toggled(true, QStringLiteral("timer_expired"))}));
    }

    // A launch whose queued links end in a stop (the last start or stop
    // among them) records nothing on its way to the stop: capture is not
    // even asked for; the stop is carried out as a stop is (any pause ended,
    // "off" saved, the capture consent forgotten). Links that end in a start
    // keep launch's order: the auto-start, then the links.
    void aLaunchToldToStopRecordsNothingFirst_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("pausedFromTheLastRun");
        QTest::addColumn<bool>("recordsAtTheEnd");
        const QString start = QStringLiteral("ombrix://start");
        const QString stop = QStringLiteral("ombrix://stop");
        QTest::newRow("stop") << QStringList{stop} << false << false;
        QTest::newRow("pause") << QStringList{QStringLiteral("ombrix://pause")} << false << false;
        QTest::newRow("start, then stop") << QStringList{start, stop} << false << false;
        QTest::newRow("stop, then one it does not know") << QStringList{stop, QStringLiteral("ombrix://category-editor")}
                                                          << false << false;
        QTest::newRow("stop, during a timed pause of the last run") << QStringList{stop} << true << false;
        QTest::newRow("stop, then start") << QStringList{stop, start} << false << true;
    }

    void aLaunchToldToStopRecordsNothingFirst()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, pausedFromTheLastRun);
        QFETCH(bool, recordsAtTheEnd);
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("isRecording"), true);
        std::unique_ptr<PauseManager> restored;
        if (pausedFromTheLastRun) {
            h.settings.setValue(PauseManager::timedPauseKey(),
                                QJsonObject{{QStringLiteral("endTime"), h.clock.absoluteTime() + 600},
                                            {QStringLiteral("duration"), QStringLiteral("15_mins")}});
            restored = std::make_unique<PauseManager>(PauseManager::Dependencies{&h.appState, &h.analytics, &h.settings, &h.clock, {}, {}});
            QVERIFY(restored->isPaused());
            h.configure = [&](AppDelegate::Dependencies& deps) { deps.pauseManager = restored.get(); };
        }
        h.make();
        if (restored)
            RecordingControl::installShared({&h.appState, restored.get(), [] { return true; }, {}, [&h] { ++h.consentsForgotten; }});
        QSignalSpy flag(&h.appState, &AppState::isRecordingChanged);
        h.delegate->openUrls(QUrl::fromStringList(links));
        h.launch();

        QCOMPARE(h.appState.isRecording(), recordsAtTheEnd);
        QCOMPARE(h.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(recordsAtTheEnd));
        if (recordsAtTheEnd)
            return;
        QCOMPARE(h.preflightsAsked, 0);
        QCOMPARE(flag.count(), 0);
        QCOMPARE(h.consentsForgotten, 1);
        QVERIFY(!h.settings.contains(PauseManager::timedPauseKey()));
        QCOMPARE(h.sink->named(QStringLiteral("recording_toggled")), QList<QVariantMap>{toggled(false, QStringLiteral("auto"))});
    }

    // Links that come once launch has begun, before it has decided on
    // recording (a later launch during the start), wait for that decision
    // with the launch's own: a stop among them is not taken for "already
    // stopped" and then undone by the auto-start.
    void linksDuringTheStartWaitForTheRecordingDecision()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("isRecording"), true);
        h.make();
        QSignalSpy decided(h.delegate.get(), &AppDelegate::launchDecisionFinished);
        h.delegate->applicationDidFinishLaunching();
        h.delegate->openUrls({QUrl(QStringLiteral("ombrix://stop"))});
        QVERIFY(decided.wait(2000));
        QVERIFY(!h.appState.isRecording());
        QCOMPARE(h.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(false));
    }

    // The instance keeps the links it took until the delegate says that
    // every link it was given is done with: not while they wait for the
    // launch, once they were carried out (at the launch, or at once later),
    // at the quit once the settings kept what they ask for, never when they
    // could not.
    void theInstanceIsToldWhenTheLinksItGaveAreDoneWith()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.make();
        int done = 0;
        h.delegate->setWhenUrlsFollowed([&done] { ++done; });
        h.delegate->openUrls({QUrl(QStringLiteral("ombrix://stop"))});
        QCOMPARE(done, 0);
        h.launch();
        QCOMPARE(done, 1);
        h.delegate->openUrls({QUrl(QStringLiteral("ombrix://start"))});
        QCOMPARE(done, 2);

        h.delegate->setUrlsLeftAtTheQuit([] { return QList<QUrl>{QUrl(QStringLiteral("ombrix://stop"))}; });
        QVERIFY(QFile::remove(h.settings.filePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(h.settings.filePath()).constData(), 0600), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DeepLink\\] Came as Ombrix quits, and not kept")));
        h.delegate->applicationWillTerminate();
        QCOMPARE(done, 2);
    }

    void linksOfOneDeliveryRunInOrder()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("isRecording"), false);
        h.make();
        h.launch();
        h.delegate->openUrls({QUrl(QStringLiteral("ombrix://start")), QUrl(QStringLiteral("ombrix://stop"))});
        QVERIFY(!h.appState.isRecording());
        QCOMPARE(h.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(false));
    }

    void earlyOnboardingHandlesQueuedLinksAtOnceWithoutSaving()
    {
        Harness h;
        h.make();
        h.delegate->openUrls({QUrl(QStringLiteral("ombrix://start"))});
        h.delegate->applicationDidFinishLaunching();
        // Handled during launch, before the analysis job and without persistence.
        QVERIFY(h.appState.isRecording());
        QVERIFY(!h.log.contains("startAnalysisJob"));
        QVERIFY(!h.settings.contains(QStringLiteral("isRecording")));
    }

    // Links that came as the quit did, still queued for the launch or left by
    // later launches the instance took: the quit keeps what they ask for
    // (the last one wins) where their own start or stop would have kept it,
    // and starts nothing now.
    void linksLeftAtTheQuitAreKeptForTheNextLaunch_data()
    {
        QTest::addColumn<bool>("didOnboard");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("leftByLaterLaunches");
        QTest::addColumn<std::optional<bool>>("kept");
        const QString start = QStringLiteral("ombrix://start");
        const QString stop = QStringLiteral("ombrix://stop");
        QTest::newRow("queued before launch") << true << false << QStringList{start, stop} << QStringList() << std::optional(false);
        QTest::newRow("queued before launch, early in set-up")
            << false << false << QStringList{start} << QStringList() << std::optional<bool>();
        QTest::newRow("left by later launches") << true << true << QStringList() << QStringList{stop, start}
                                                << std::optional(true);
        QTest::newRow("both, in the order they came") << true << false << QStringList{start} << QStringList{stop}
                                                      << std::optional(false);
    }

    void linksLeftAtTheQuitAreKeptForTheNextLaunch()
    {
        QFETCH(bool, didOnboard);
        QFETCH(bool, launched);
        QFETCH(QStringList, queued);
        QFETCH(QStringList, leftByLaterLaunches);
        QFETCH(std::optional<bool>, kept);
        Harness h;
        if (didOnboard)
            h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.make();
        h.delegate->setUrlsLeftAtTheQuit([&] { return QUrl::fromStringList(leftByLaterLaunches); });
        if (launched)
            h.launch();
        h.delegate->openUrls(QUrl::fromStringList(queued));
        if (launched)
            h.settings.remove(QStringLiteral("isRecording"));
        const bool recordingBefore = h.appState.isRecording();
        bool done = false;
        h.delegate->setWhenUrlsFollowed([&done] { done = true; });
        h.delegate->applicationWillTerminate();
        QCOMPARE(h.settings.boolValue(QStringLiteral("isRecording")), kept);
        QCOMPARE(h.appState.isRecording(), recordingBefore);
        QVERIFY(done); // kept, or left to set-up
    }

    // Where the settings cannot be written as the quit keeps a link, the log
    // says it was not kept, not that it was.
    void aLinkTheQuitCannotKeepIsSaidSo()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.make();
        h.launch();
        h.delegate->setUrlsLeftAtTheQuit([] { return QList<QUrl>{QUrl(QStringLiteral("ombrix://stop"))}; });
        // Something that is no file in the settings' place: every save is refused.
        QVERIFY(QFile::remove(h.settings.filePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(h.settings.filePath()).constData(), 0600), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DeepLink\\] Came as Ombrix quits, and not kept")));
        h.delegate->applicationWillTerminate();
    }

    void recordingObserverReportsChangesWithTheirReason()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("isRecording"), false);
        h.make();
        h.launch();
        h.sink->events.clear();

        h.appState.setRecording(true, QStringLiteral("onboarding"), true);
        h.appState.setIsRecording(true); // unchanged: not reported
        h.appState.setIsRecording(false);
        QCOMPARE(h.sink->named(QStringLiteral("recording_toggled")),
                 (QList<QVariantMap>{toggled(true, QStringLiteral("onboarding")), toggled(false, QStringLiteral("unknown"))}));
    }

    void updateIsReportedOnlyWhenTheBuildChanged_data()
    {
        QTest::addColumn<QVariant>("lastRunBuild");
        QTest::addColumn<bool>("reported");
        QTest::newRow("first run") << QVariant() << false;
        QTest::newRow("same build") << QVariant(QStringLiteral("7")) << false;
        QTest::newRow("new build") << QVariant(QStringLiteral("6")) << true;
    }

    void updateIsReportedOnlyWhenTheBuildChanged()
    {
        QFETCH(QVariant, lastRunBuild);
        QFETCH(bool, reported);
        Harness h;
        if (lastRunBuild.isValid())
            h.settings.setString(QStringLiteral("lastRunBuild"), lastRunBuild.toString());
        h.make({}, QStringLiteral("7"));
        h.launch();
        const auto events = h.sink->named(QStringLiteral("app_updated"));
        if (reported)
            QCOMPARE(events, (QList<QVariantMap>{{{"from_version", "6"}, {"to_version", "1.2.0 (7)"}}}));
        else
            QVERIFY(events.isEmpty());
        QCOMPARE(h.settings.stringValue(QStringLiteral("lastRunBuild")), std::optional<QString>(QStringLiteral("7")));
    }

    void analysisProviderFollowsTheRouting_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("providerID");
        QTest::newRow("hosted") << "ombrix" << "ombrix" << "ombrix";
        QTest::newRow("gemini") << "gemini" << "gemini" << "gemini";
        QTest::newRow("chatgpt") << "chatgpt" << "chat_cli" << "chatgpt";
        QTest::newRow("claude") << "claude" << "chat_cli" << "claude";
        QTest::newRow("compatible") << "openai_compatible" << "openai_compatible" << "openai_compatible";
        QTest::newRow("local") << "local" << "ollama" << "local";
        QTest::newRow("unreadable") << "" << "unknown" << "unknown";
    }

    void analysisProviderFollowsTheRouting()
    {
        QFETCH(QString, primary);
        QFETCH(QString, provider);
        QFETCH(QString, providerID);
        TestEnvironment env;
        SettingsStore settings(env.configHome() + QStringLiteral("/settings.json"));
        if (primary.isEmpty())
            settings.setData(LLMProviderRoutingStore::storageKey(), "{not json");
        else
            LLMProviderRoutingStore::save(LLMProviderRouting(2, *llmProviderIDFromText(primary)), settings);
        QCOMPARE(AppDelegate::analysisProviderProperties(settings),
                 (QVariantMap{{"provider", provider}, {"provider_id", providerID}}));
    }

    void quitHidesUntilTerminationIsAllowed()
    {
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.make();
        h.launch();
        h.log.clear();

        h.delegate->requestQuit();
        QCOMPARE(h.log, (CallLog{"hide", "accessory"}));
        QVERIFY(!h.sink->names().contains("app_terminated"));

        h.log.clear();
        h.delegate->sessionWillEnd();
        h.delegate->requestQuit();
        QCOMPARE(h.log, (CallLog{"stopBackgroundWork", "stopRecorder", "finishRecording", "checkpoint",
                                 "stopScreenshotShortcutTracker", "stopDailyRecapScheduler", "exit"}));
        QCOMPARE(h.sink->names().last(), QStringLiteral("app_terminated"));
        QVERIFY(!h.sink->names().contains("onboarding_abandoned"));
        QVERIFY(!h.cpuMonitor.isRunning());
    }

    // Without a tray nothing could bring a hidden application back or quit
    // it: a request to quit ends it; it hides again once a tray comes.
    void quitEndsTheApplicationWhileNoTrayShowsIt()
    {
        Harness h;
        bool trayShown = false;
        h.configure = [&](AppDelegate::Dependencies& deps) { deps.hasTrayHost = [&] { return trayShown; }; };
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.make();
        h.launch();

        trayShown = true;
        h.log.clear();
        h.delegate->requestQuit();
        QCOMPARE(h.log, (CallLog{"hide", "accessory"}));

        trayShown = false;
        h.log.clear();
        h.delegate->requestQuit();
        QCOMPARE(h.log, (CallLog{"stopBackgroundWork", "stopRecorder", "finishRecording", "checkpoint",
                                 "stopScreenshotShortcutTracker", "stopDailyRecapScheduler", "exit"}));
        QCOMPARE(h.sink->names().last(), QStringLiteral("app_terminated"));
    }

    void terminationWaitsForTheCaptureUnderWayBeforeClosingAndCheckpointing()
    {
        StorageFixture storage;
        storage.open();
        FrameStore frames(storage.storage());
        SlowCapturer capturer;
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.settings.setBool(QStringLiteral("isRecording"), true);
        h.settings.setValue(QStringLiteral("screenshotIntervalSeconds"), 1);
        h.settings.setValue(QStringLiteral("captureHeightPixels"), 400);
        h.configure = [&](AppDelegate::Dependencies& deps) {
            deps.makeRecorder = [&]() -> std::unique_ptr<QObject> {
                ScreenRecorder::Dependencies recorder;
                recorder.capturer = &capturer;
                recorder.frameStore = &frames;
                recorder.settings = &h.settings;
                recorder.appState = &h.appState;
                return std::make_unique<ScreenRecorder>(recorder, true);
            };
            deps.finishRecording = [&] { frames.finishCurrentSegment(); };
            deps.checkpointDatabase = [&] { storage->checkpoint(CheckpointMode::Truncate); };
        };
        h.make();
        h.launch();
        auto rows = [&](const char* where) {
            return storage->pool().read([&](Connection& db) {
                return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots ") + QLatin1String(where)).toInt();
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(rows("") >= 1, 10000);

        // Quit while the next capture is being taken.
        QTRY_VERIFY_WITH_TIMEOUT(capturer.grabbing.load(), 10000);
        h.delegate->applicationWillTerminate();
        // Long enough for a stray capture to be stored (a new segment takes a while to start).
        QTRY_VERIFY_WITH_TIMEOUT(!capturer.grabbing.load(), 5000);
        QTest::qWait(3000);

        // Every capture is in a closed segment, and the log is folded into the database.
        QCOMPARE(rows("WHERE file_size IS NULL"), 0);
        QVERIFY(rows("") >= 1);
        const QFileInfo wal(storage.dbPath() + QStringLiteral("-wal"));
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
    }

    void quittingDuringOnboardingReportsTheStep()
    {
        Harness h;
        h.settings.setInt64(QStringLiteral("onboardingStepSchemaVersion"), 6);
        h.settings.setInt64(QStringLiteral("onboardingStep"), 3);
        h.make();
        h.launch();
        AppDelegate::setAllowTermination(true);
        h.delegate->requestQuit();
        QCOMPARE(h.sink->named(QStringLiteral("onboarding_abandoned")),
                 (QList<QVariantMap>{{{"last_step", "llm_selection"}}}));
    }

    void analyticsPreferenceSwitchesTheSampler()
    {
        Harness h;
        h.make(QStringLiteral("project-key"));
        h.launch();
        h.log.clear();

        AppNotifications::shared().post(AppNotifications::analyticsPreferenceChangedName(), {{"enabled", false}});
        QTRY_COMPARE(h.log, (CallLog{"discardAgentUsage"}));
        QVERIFY(!h.cpuMonitor.isRunning());
        AppNotifications::shared().post(AppNotifications::analyticsPreferenceChangedName(), {{"enabled", true}});
        QTRY_COMPARE(h.log, (CallLog{"discardAgentUsage", "drainAgentUsage"}));
        QVERIFY(h.cpuMonitor.isRunning());
    }

    // Launching schedules the recording decision (at once) and the analysis
    // job's start (a moment later); a quit that comes before either starts
    // neither: one whose steps have run, and one only asked for on the way
    // out (a termination signal's request, which the delegate hears of only
    // once the event loop delivers it). Last: a quit asked for stays asked
    // for in this process, and would hold every later launch's starts.
    void aQuitBeforeTheScheduledStartsStartsNeither_data()
    {
        QTest::addColumn<bool>("stepsTaken");
        QTest::newRow("its steps taken") << true;
        QTest::newRow("asked for on the way out") << false;
    }

    void aQuitBeforeTheScheduledStartsStartsNeither()
    {
        QFETCH(bool, stepsTaken);
        Harness h;
        h.settings.setBool(QStringLiteral("didOnboard"), true);
        h.make();
        QSignalSpy decided(h.delegate.get(), &AppDelegate::launchDecisionFinished);
        h.delegate->applicationDidFinishLaunching();
        if (stepsTaken)
            h.delegate->applicationWillTerminate();
        else
            ApplicationQuit::request();
        QTest::qWait(300); // well past the analysis job's 50 ms
        QVERIFY(!h.log.contains("startAnalysisJob"));
        QVERIFY(!h.sink->names().contains("analysis_job_started"));
        QVERIFY(!h.appState.isRecording());
        QVERIFY(!h.sink->names().contains("recording_toggled"));
        QCOMPARE(decided.count(), 0);
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_app_delegate.moc"
