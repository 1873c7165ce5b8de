// Pausing and resuming recording on a hand-driven clock: what each pause sets,
// saves and reports, the countdown, the end of a timed pause by its tick, by a
// wake and by a restart, and what a missing screen-capture access does.

#include "System/AppState.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"
#include "helpers/RecordingAnalyticsClient.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PauseDuration)
Q_DECLARE_METATYPE(PauseSource)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Recording on (and saved so), with persistence enabled as after launch.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AppState state{settings};
    ManualClock clock;
    AnalyticsService analytics{settings, &clock};
    std::shared_ptr<RecordingAnalyticsClient> events = std::make_shared<RecordingAnalyticsClient>();
    bool permission = true;
    QStringList notices;
    std::unique_ptr<PauseManager> pauses;

    Fixture()
    {
        analytics.setClient(events);
        state.enablePersistence();
        state.setRecording(true, QStringLiteral("auto"), true);
        restart();
    }
    // A new manager over the same settings, as a new launch makes.
    PauseManager& restart()
    {
        pauses.reset();
        pauses = std::make_unique<PauseManager>(PauseManager::Dependencies{
            &state, &analytics, &settings, &clock, [this] { return permission; },
            [this](const QString& reason) { notices.append(reason); }});
        return *pauses;
    }
    std::optional<bool> saved() const { return settings.boolValue(AppState::recordingKey()); }
    RecordingControlMode mode() const { return RecordingControl::currentMode(state, *pauses); }
};

QVariantMap resumed(const QString& source, bool wasTimed, const QString& original)
{
    return {{QStringLiteral("source"), source},
            {QStringLiteral("was_timed"), wasTimed},
            {QStringLiteral("original_pause_type"), original}};
}

} // namespace

class PauseManagerTests : public QObject {
    Q_OBJECT

private slots:
    void pauseSetsTheEndSavesAndReports_data()
    {
        QTest::addColumn<PauseDuration>("duration");
        QTest::addColumn<PauseSource>("source");
        QTest::addColumn<int>("seconds"); // 0: indefinite
        QTest::addColumn<bool>("savedAfter");
        QTest::addColumn<QString>("source_text");
        QTest::addColumn<QString>("pauseType");
        QTest::newRow("15 minutes from the menu") << PauseDuration::minutes15 << PauseSource::menuBar << 900 << true
                                                  << "menu_bar" << "15_mins";
        QTest::newRow("30 minutes from the window") << PauseDuration::minutes30 << PauseSource::mainApp << 1800 << true
                                                    << "main_app" << "30_mins";
        QTest::newRow("an hour from a link") << PauseDuration::hour1 << PauseSource::deeplink << 3600 << true
                                             << "deeplink" << "1_hour";
        QTest::newRow("indefinitely") << PauseDuration::indefinite << PauseSource::menuBar << 0 << false << "menu_bar"
                                      << "indefinite";
    }
    void pauseSetsTheEndSavesAndReports()
    {
        QFETCH(PauseDuration, duration);
        QFETCH(PauseSource, source);
        QFETCH(int, seconds);
        QFETCH(bool, savedAfter);
        QFETCH(QString, source_text);
        QFETCH(QString, pauseType);
        Fixture f;
        const QDateTime start = f.clock.now();
        f.pauses->pause(duration, source);

        QVERIFY(!f.state.isRecording());
        QVERIFY(f.pauses->isPaused());
        QCOMPARE(f.saved(), std::optional<bool>(savedAfter));
        QCOMPARE(f.pauses->hasTimer(), seconds > 0);
        QCOMPARE(f.pauses->isPausedIndefinitely(), seconds == 0);
        if (seconds > 0) {
            QCOMPARE(f.pauses->pauseEndTime(), std::optional<QDateTime>(start.addSecs(seconds)));
            QCOMPARE(f.mode(), RecordingControlMode::pausedTimed(start.addSecs(seconds)));
            QCOMPARE(f.pauses->remainingTimeFormatted(), std::optional<QString>(PauseManager::formatRemaining(seconds)));
        } else {
            QVERIFY(!f.pauses->pauseEndTime());
            QCOMPARE(f.mode(), RecordingControlMode::pausedIndefinite());
            QVERIFY(!f.pauses->remainingSeconds());
            QVERIFY(!f.pauses->remainingTimeFormatted());
        }
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(source_text));
        QCOMPARE(f.events->propertiesOf(QStringLiteral("recording_paused")),
                 (QList<QVariantMap>{{{QStringLiteral("source"), source_text}, {QStringLiteral("pause_type"), pauseType}}}));
    }

    void remainingTimeRoundsUpAndNeverWrapsIntoHours_data()
    {
        QTest::addColumn<double>("secondsLeft");
        QTest::addColumn<std::optional<int>>("remaining");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("a fresh hour") << 3600.0 << std::optional<int>(3600) << std::optional<QString>(u"60:00"_qs);
        QTest::newRow("61 s") << 61.0 << std::optional<int>(61) << std::optional<QString>(u"1:01"_qs);
        QTest::newRow("59.2 s") << 59.2 << std::optional<int>(60) << std::optional<QString>(u"1:00"_qs);
        QTest::newRow("0.2 s") << 0.2 << std::optional<int>(1) << std::optional<QString>(u"0:01"_qs);
        QTest::newRow("at the end") << 0.0 << std::optional<int>(0) << std::optional<QString>();
        QTest::newRow("past the end") << -5.0 << std::optional<int>(0) << std::optional<QString>();
    }
    void remainingTimeRoundsUpAndNeverWrapsIntoHours()
    {
        QFETCH(double, secondsLeft);
        QFETCH(std::optional<int>, remaining);
        QFETCH(std::optional<QString>, text);
        Fixture f;
        f.pauses->pause(PauseDuration::hour1, PauseSource::menuBar);
        f.clock.advance(3600 - secondsLeft);
        QCOMPARE(f.pauses->remainingSeconds(), remaining);
        QCOMPARE(f.pauses->remainingTimeFormatted(), text);
    }

    void aNewPauseReplacesTheRunningOne()
    {
        Fixture f;
        f.pauses->pause(PauseDuration::minutes15, PauseSource::menuBar);
        f.clock.advance(60);
        f.pauses->pause(PauseDuration::minutes30, PauseSource::menuBar);
        QCOMPARE(f.pauses->pauseEndTime(), std::optional<QDateTime>(f.clock.now().addSecs(1800)));
        QVERIFY(f.pauses->hasTimer());
        QCOMPARE(f.events->propertiesOf(QStringLiteral("recording_paused")).size(), 2);

        f.pauses->pause(PauseDuration::indefinite, PauseSource::menuBar);
        QVERIFY(!f.pauses->pauseEndTime());
        QVERIFY(!f.pauses->hasTimer());
        QVERIFY(!f.settings.contains(PauseManager::timedPauseKey()));
    }

    void theFirstTickAtTheEndResumesAndSavesRecordingOn()
    {
        Fixture f;
        f.pauses->pause(PauseDuration::minutes15, PauseSource::menuBar);
        QSignalSpy changes(f.pauses.get(), &PauseManager::changed);
        f.clock.advance(899.5);
        f.pauses->tick();
        QCOMPARE(changes.count(), 1); // the countdown redraws
        QVERIFY(f.pauses->isPaused());

        f.clock.advance(0.5);
        f.pauses->tick();
        QVERIFY(f.state.isRecording());
        QVERIFY(!f.pauses->isPaused());
        QVERIFY(!f.pauses->hasTimer());
        QCOMPARE(f.saved(), std::optional<bool>(true));
        QVERIFY(!f.settings.contains(PauseManager::timedPauseKey()));
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(u"timer_expired"_qs));
        QCOMPARE(f.events->propertiesOf(QStringLiteral("recording_resumed")),
                 (QList<QVariantMap>{resumed(u"timer_expired"_qs, true, u"15_mins"_qs)}));
    }

    void ticksComeOnceASecondWhileATimedPauseRuns()
    {
        Fixture f;
        QSignalSpy changes(f.pauses.get(), &PauseManager::changed);
        f.pauses->pause(PauseDuration::minutes15, PauseSource::menuBar);
        const int afterPause = changes.count();
        QTRY_VERIFY_WITH_TIMEOUT(changes.count() >= afterPause + 2, 10000);
        f.pauses->resume(ResumeSource::userMainApp);
        QVERIFY(!f.pauses->hasTimer());
    }

    void wakeEndsOnlyATimedPauseThatRanOut_data()
    {
        QTest::addColumn<PauseDuration>("duration");
        QTest::addColumn<double>("asleepSeconds");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("timed, ran out") << PauseDuration::minutes15 << 1000.0 << true;
        QTest::newRow("timed, still running") << PauseDuration::minutes15 << 600.0 << false;
        QTest::newRow("indefinite") << PauseDuration::indefinite << 100000.0 << false;
    }
    void wakeEndsOnlyATimedPauseThatRanOut()
    {
        QFETCH(PauseDuration, duration);
        QFETCH(double, asleepSeconds);
        QFETCH(bool, resumes);
        Fixture f;
        f.pauses->pause(duration, PauseSource::menuBar);
        f.clock.advance(asleepSeconds);
        f.pauses->handleWake();
        QCOMPARE(f.state.isRecording(), resumes);
        QCOMPARE(f.pauses->isPaused(), !resumes);
        QCOMPARE(f.events->propertiesOf(QStringLiteral("recording_resumed")),
                 resumes ? QList<QVariantMap>{resumed(u"wake_from_sleep"_qs, true, u"15_mins"_qs)} : QList<QVariantMap>());
    }

    void resumeWithoutAPauseStillTurnsRecordingOn()
    {
        Fixture f;
        f.state.setRecording(false, QStringLiteral("deeplink"), true);
        f.pauses->resume(ResumeSource::userMenuBar);
        QVERIFY(f.state.isRecording());
        QCOMPARE(f.saved(), std::optional<bool>(true));
        QCOMPARE(f.events->propertiesOf(QStringLiteral("recording_resumed")),
                 (QList<QVariantMap>{resumed(u"user_menu_bar"_qs, false, u"unknown"_qs)}));
    }

    // Without access, recording stays off and the notice is posted; a pause
    // that ran out ends (it would otherwise ask every second), one that still
    // runs stays.
    void resumeWithoutScreenCaptureAccess_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("byTimer");
        QTest::addColumn<bool>("pausedAfter");
        QTest::newRow("resumed by the person") << 60 << false << true;
        QTest::newRow("ended by the timer") << 900 << true << false;
    }
    void resumeWithoutScreenCaptureAccess()
    {
        QFETCH(int, elapsed);
        QFETCH(bool, byTimer);
        QFETCH(bool, pausedAfter);
        Fixture f;
        f.pauses->pause(PauseDuration::minutes15, PauseSource::menuBar);
        f.permission = false;
        f.clock.advance(elapsed);
        LogCapture console;
        if (byTimer)
            f.pauses->tick();
        else
            f.pauses->resume(ResumeSource::userMenuBar);

        QVERIFY(!f.state.isRecording());
        QCOMPARE(f.notices, QStringList{u"pause_resume"_qs});
        QCOMPARE(console.lines(), QStringList{u"[PauseManager] Screen recording permission not granted; resume ignored"_qs});
        QCOMPARE(f.pauses->isPaused(), pausedAfter);
        QCOMPARE(f.pauses->hasTimer(), pausedAfter);
        QVERIFY(f.events->propertiesOf(QStringLiteral("recording_resumed")).isEmpty());
        f.pauses->tick();
        QCOMPARE(f.notices.size(), 1);
    }

    void aTimedPauseOutlivesARestartUntilItsEnd_data()
    {
        QTest::addColumn<double>("downSeconds"); // between the pause and the next launch
        QTest::addColumn<std::optional<int>>("remaining");
        QTest::newRow("back ten seconds later") << 10.0 << std::optional<int>(1790);
        QTest::newRow("back after the end") << 1800.0 << std::optional<int>();
        QTest::newRow("clock set back two hours") << -7200.0 << std::optional<int>();
    }
    void aTimedPauseOutlivesARestartUntilItsEnd()
    {
        QFETCH(double, downSeconds);
        QFETCH(std::optional<int>, remaining);
        Fixture f;
        f.pauses->pause(PauseDuration::minutes30, PauseSource::menuBar);
        QCOMPARE(f.saved(), std::optional<bool>(true)); // a timed pause saves nothing about recording
        f.clock.advance(downSeconds);
        PauseManager& restarted = f.restart();

        QCOMPARE(restarted.remainingSeconds(), remaining);
        QCOMPARE(restarted.hasTimer(), remaining.has_value());
        QCOMPARE(f.settings.contains(PauseManager::timedPauseKey()), remaining.has_value());
        if (!remaining)
            return;
        f.state.setRecording(false, QStringLiteral("auto"), false); // the launch keeps recording off
        QCOMPARE(f.mode(), RecordingControlMode::pausedTimed(*restarted.pauseEndTime()));
        f.clock.advance(*remaining);
        restarted.tick();
        QVERIFY(f.state.isRecording());
        QVERIFY(!f.settings.contains(PauseManager::timedPauseKey()));
        QCOMPARE(f.events->propertiesOf(QStringLiteral("recording_resumed")),
                 (QList<QVariantMap>{resumed(u"timer_expired"_qs, true, u"30_mins"_qs)}));
    }

    void anUnreadableStoredPauseIsForgotten()
    {
        Fixture f;
        f.settings.setValue(PauseManager::timedPauseKey(),
                            QJsonObject{{u"endTime"_qs, u"soon"_qs}, {u"duration"_qs, u"15_mins"_qs}});
        QVERIFY(!f.restart().isPaused());
        QVERIFY(!f.settings.contains(PauseManager::timedPauseKey()));
    }

    void anIndefinitePauseLivesOnAsTheSavedPreferenceOnly()
    {
        Fixture f;
        f.pauses->pause(PauseDuration::indefinite, PauseSource::menuBar);
        QVERIFY(!f.restart().isPaused());
        QCOMPARE(f.saved(), std::optional<bool>(false));
    }

    void clearingThePauseLeavesTheFlagAlone()
    {
        Fixture f;
        f.pauses->pause(PauseDuration::minutes15, PauseSource::menuBar);
        f.pauses->clearPauseState();
        QVERIFY(!f.pauses->isPaused());
        QVERIFY(!f.pauses->hasTimer());
        QVERIFY(!f.state.isRecording());
        QCOMPARE(f.mode(), RecordingControlMode::stopped());
        QVERIFY(!f.restart().isPaused());
    }
};

QTEST_GUILESS_MAIN(PauseManagerTests)
#include "tst_pause_manager.moc"
