#include "App/AppDeepLinkRouter.h"
#include "System/AppState.h"
#include "System/AppNotifications.h"
#include "System/ScreenRecordingPermissionNotice.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Action = AppDeepLinkRouter::Action;
Q_DECLARE_METATYPE(std::optional<Action>)

namespace {

const QString alreadyActive = QStringLiteral("[DeepLink] Recording already active; ignoring start request");
const QString alreadyStopped = QStringLiteral("[DeepLink] Recording already stopped; ignoring stop request");
const QString permissionRefused =
    QStringLiteral("[RecordingControl] Screen recording permission not granted; start ignored");

// A real state, pause manager and settings file, with the permission answer
// and the notices in the test's hands.
struct RouterFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AppState state{settings};
    AnalyticsService analytics{settings};
    ManualClock clock;
    PauseManager pauses{{&state, &analytics, &settings, &clock, {}, {}}};
    bool permission = true;
    QStringList notices;
    RecordingControl control{{&state, &pauses, [this] { return permission; },
                              [this](const QString& reason) { notices.append(reason); }}};
    AppDeepLinkRouter router{control};

    explicit RouterFixture(bool persist = true)
    {
        if (persist)
            state.enablePersistence();
    }
    void handle(const QStringList& urls)
    {
        for (const QString& url : urls)
            router.handle(QUrl(url));
    }
    bool paused() const { return pauses.pauseEndTime() || pauses.isPausedIndefinitely(); }
    std::optional<bool> stored() const { return settings.boolValue(QStringLiteral("isRecording")); }
};

} // namespace

class DeepLinkRouterTests : public QObject {
    Q_OBJECT

private slots:
    void urlsResolveByTheirFirstCandidateOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<Action>>("expected");
        const auto start = std::optional<Action>(Action::startRecording);
        const auto stop = std::optional<Action>(Action::stopRecording);
        const auto none = std::optional<Action>();

        QTest::newRow("host start") << "ombrix://start" << start;
        QTest::newRow("host start-recording") << "ombrix://start-recording" << start;
        QTest::newRow("host resume") << "ombrix://resume" << start;
        QTest::newRow("host stop") << "ombrix://stop" << stop;
        QTest::newRow("host stop-recording") << "ombrix://stop-recording" << stop;
        QTest::newRow("host pause") << "ombrix://pause" << stop;
        QTest::newRow("any letter case") << "OMBRIX://Stop-Recording" << stop;
        QTest::newRow("host wins over path") << "ombrix://start/stop" << start;
        QTest::newRow("host wins over query") << "ombrix://stop?action=start" << stop;
        QTest::newRow("path without authority") << "ombrix:stop" << stop;
        QTest::newRow("path with empty host") << "ombrix:///Resume" << start;
        QTest::newRow("empty path parts are dropped") << "ombrix:///%2F//pause/start" << stop;
        QTest::newRow("path wins over query") << "ombrix:///start?action=stop" << start;
        QTest::newRow("query action") << "ombrix:?action=start" << start;
        QTest::newRow("query with empty host") << "ombrix://?ACTION=Pause" << stop;
        QTest::newRow("first query action only") << "ombrix:?other=1&action=stop&action=start" << stop;
        QTest::newRow("empty first query action") << "ombrix:?action=&action=start" << none;
        QTest::newRow("query action without value") << "ombrix:?action" << none;
        QTest::newRow("other host, valid path") << "ombrix://recording/start" << none;
        QTest::newRow("other first path part") << "ombrix:///recording/start" << none;
        QTest::newRow("category editor link") << "ombrix://category-editor" << none;
        QTest::newRow("other scheme") << "https://start/stop?action=start" << none;
        QTest::newRow("no scheme") << "start" << none;
        QTest::newRow("nothing named") << "ombrix:" << none;
    }
    void urlsResolveByTheirFirstCandidateOnly()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<Action>, expected);
        QCOMPARE(AppDeepLinkRouter::resolveAction(QUrl(url)), expected);
    }

    void modeFollowsTheFlagThenThePause()
    {
        RouterFixture f;
        const QDateTime end = f.clock.now().addSecs(900);
        QCOMPARE(f.control.currentMode(), RecordingControlMode::stopped());
        f.pauses.pause(PauseDuration::indefinite, PauseSource::mainApp);
        QCOMPARE(f.control.currentMode(), RecordingControlMode::pausedIndefinite());
        f.pauses.pause(PauseDuration::minutes15, PauseSource::mainApp);
        QCOMPARE(f.control.currentMode(), RecordingControlMode::pausedTimed(end));
        QVERIFY(!(f.control.currentMode() == RecordingControlMode::pausedTimed(end.addSecs(1))));
        f.state.setIsRecording(true);
        QCOMPARE(f.control.currentMode(), RecordingControlMode::active());
    }

    void unsupportedUrlsArePrintedAndChangeNothing()
    {
        RouterFixture f;
        LogCapture console;
        f.handle({QStringLiteral("ombrix://category-editor"), QStringLiteral("https://example.com/start?a=b%20c")});
        QCOMPARE(console.lines(), (QStringList{QStringLiteral("[DeepLink] Unsupported URL: ombrix://category-editor"),
                                               QStringLiteral("[DeepLink] Unsupported URL: https://example.com/start?a=b%20c")}));
        QVERIFY(!f.state.isRecording());
        QVERIFY(!f.settings.contains(QStringLiteral("isRecording")));
    }

    void startTurnsRecordingOnAndEndsAPause()
    {
        RouterFixture f;
        f.pauses.pause(PauseDuration::indefinite, PauseSource::mainApp);
        LogCapture console;
        f.handle({QStringLiteral("ombrix://start")});
        QVERIFY(f.state.isRecording());
        QVERIFY(!f.paused());
        QCOMPARE(f.stored(), std::optional<bool>(true));
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(QStringLiteral("deeplink")));
        QVERIFY(console.lines().isEmpty());
    }

    void startWhileRecordingChangesNothing()
    {
        RouterFixture f;
        f.state.setIsRecording(true);
        f.settings.remove(QStringLiteral("isRecording"));
        QSignalSpy changes(&f.state, &AppState::isRecordingChanged);
        LogCapture console;
        f.handle({QStringLiteral("ombrix://resume")});
        QCOMPARE(console.lines(), QStringList{alreadyActive});
        QCOMPARE(changes.count(), 0);
        QVERIFY(!f.settings.contains(QStringLiteral("isRecording")));
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>());
    }

    void stopWhilePausedClearsThePauseThenReportsAlreadyStopped_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("timed pause") << true;
        QTest::newRow("indefinite pause") << false;
    }
    void stopWhilePausedClearsThePauseThenReportsAlreadyStopped()
    {
        QFETCH(bool, timed);
        RouterFixture f;
        if (timed)
            f.pauses.pause(PauseDuration::minutes15, PauseSource::mainApp);
        else
            f.pauses.pause(PauseDuration::indefinite, PauseSource::mainApp);
        LogCapture console;
        f.handle({QStringLiteral("ombrix://pause")});
        QVERIFY(!f.paused());
        QVERIFY(!f.state.isRecording());
        QCOMPARE(f.control.currentMode(), RecordingControlMode::stopped());
        QVERIFY(console.lines().isEmpty());
        f.handle({QStringLiteral("ombrix://stop")});
        QCOMPARE(console.lines(), QStringList{alreadyStopped});
    }

    // One delivery is handled in order, each action finished before the next.
    void startThenStopInOneDeliveryLeavesRecordingOff()
    {
        RouterFixture f;
        QSignalSpy changes(&f.state, &AppState::isRecordingChanged);
        LogCapture console;
        f.handle({QStringLiteral("ombrix://start"), QStringLiteral("ombrix://stop")});
        QCOMPARE(changes.count(), 2);
        QVERIFY(changes.at(0).first().toBool());
        QVERIFY(!changes.at(1).first().toBool());
        QVERIFY(!f.state.isRecording());
        QCOMPARE(f.stored(), std::optional<bool>(false));
        QVERIFY(console.lines().isEmpty());
    }

    void startWithoutPermissionPostsTheNoticeAndKeepsThePause()
    {
        RouterFixture f;
        f.permission = false;
        f.pauses.pause(PauseDuration::indefinite, PauseSource::mainApp);
        LogCapture console;
        f.handle({QStringLiteral("ombrix://start")});
        QCOMPARE(console.lines(), QStringList{permissionRefused});
        QCOMPARE(f.notices, QStringList{QStringLiteral("recording_control_start")});
        QVERIFY(!f.state.isRecording());
        QVERIFY(f.pauses.isPausedIndefinitely());
        QCOMPARE(f.stored(), std::optional<bool>(false)); // as the pause saved it
    }

    void stopIsSavedOnlyOncePersistenceIsEnabled_data()
    {
        QTest::addColumn<bool>("persist");
        QTest::newRow("persistence enabled") << true;
        QTest::newRow("early in onboarding") << false;
    }
    void stopIsSavedOnlyOncePersistenceIsEnabled()
    {
        QFETCH(bool, persist);
        RouterFixture f(persist);
        f.state.setRecording(true, QStringLiteral("auto"), false);
        f.handle({QStringLiteral("ombrix:stop")});
        QVERIFY(!f.state.isRecording());
        QCOMPARE(f.stored(), persist ? std::optional<bool>(false) : std::optional<bool>());
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(QStringLiteral("deeplink")));
    }

    // A launch's arguments may mix links with options and files: only the
    // links of the application's scheme are handed on, in their order.
    void launchArgumentsKeepOnlyTheApplicationsLinksInOrder()
    {
        const QList<QUrl> links = AppDeepLinkRouter::deepLinks(
            {QStringLiteral("--verbose"), QStringLiteral("ombrix://stop"), QStringLiteral("/tmp/ombrix://start"),
             QStringLiteral("https://example.com/ombrix"), QString(), QStringLiteral("OMBRIX://start-recording"),
             QStringLiteral("ombrixx://start"), QStringLiteral("ombrix:pause")});
        QCOMPARE(links, (QList<QUrl>{QUrl(QStringLiteral("ombrix://stop")), QUrl(QStringLiteral("OMBRIX://start-recording")),
                                     QUrl(QStringLiteral("ombrix:pause"))}));
    }

    void permissionNoticeIsPostedWithItsReason()
    {
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);
        ScreenRecordingPermissionNotice::post(QStringLiteral("recording_control_start"));
        QTRY_COMPARE(posted.count(), 1);
        QCOMPARE(posted.first().at(0).toString(), QStringLiteral("showScreenRecordingPermissionNotice"));
        QCOMPARE(posted.first().at(1).toMap(),
                 (QVariantMap{{QStringLiteral("reason"), QStringLiteral("recording_control_start")}}));
    }
};

QTEST_GUILESS_MAIN(DeepLinkRouterTests)
#include "tst_deep_link_router.moc"
