// The recording pause pill against the real pause manager and application
// state: its menu, a 15-minute pause that counts down and resumes by itself,
// resuming and starting from the pill, and pauses, resumes and stops made
// elsewhere (the tray, a deep link, the timer) changing the pill by themselves.

#include "System/AppState.h"
#include "Views/Main/PausePill.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/TestEnvironment.h"

#include <QTest>

namespace {

struct Fixture {
    Fixture()
    {
        analytics.setClient(sink);
        appState.enablePersistence();
        appState.setIsRecording(true);
    }
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/settings.json")};
    ManualClock clock{1'765'000'000.0};
    AppState appState{settings};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingAnalyticsClient> sink = std::make_shared<RecordingAnalyticsClient>();
    PauseManager pauses{&appState, &analytics, &clock};
    QStringList starts;
    PausePill pill{{&appState, &pauses, [this](const QString& reason) {
                        starts.append(reason);
                        pauses.clearPauseState();
                        appState.setRecording(true, reason, true);
                    }}};
};

} // namespace

class PausePillTest : public QObject {
    Q_OBJECT

private slots:
    void remainingTimeIsMinutesAndSeconds()
    {
        QCOMPARE(PausePill::formatRemaining(std::nullopt), QStringLiteral("∞"));
        QCOMPARE(PausePill::formatRemaining(0), QStringLiteral("∞"));
        QCOMPARE(PausePill::formatRemaining(61), QStringLiteral("01:01"));
        QCOMPARE(PausePill::formatRemaining(3600), QStringLiteral("60:00"));
    }

    void fifteenMinutePauseCountsDownAndResumes()
    {
        Fixture f;
        f.pill.appeared();
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));
        QCOMPARE(f.pill.pillWidth(), 73.0);
        f.pill.tap();
        QCOMPARE(f.pill.phaseName(), QStringLiteral("menu"));
        QCOMPARE(f.pill.pillWidth(), 250.0);

        f.pill.chooseChip(3); // "15 Mins"
        QCOMPARE(f.pill.phaseName(), QStringLiteral("paused"));
        QVERIFY(!f.appState.isRecording());
        QCOMPARE(f.pauses.remainingSeconds(), 900);
        QCOMPARE(f.pill.statusText(), QStringLiteral("Ombrix paused for 15:00"));
        QVERIFY(f.pill.isStatusPresented());
        // A timed pause leaves the saved preference on, so a restart records again.
        QCOMPARE(f.appState.getSavedPreference(), true);
        QCOMPARE(f.sink->events().last().name, QStringLiteral("recording_paused"));
        QCOMPARE(f.sink->events().last().properties.value(QStringLiteral("pause_type")), QStringLiteral("15_mins"));
        QCOMPARE(f.sink->events().last().properties.value(QStringLiteral("source")), QStringLiteral("main_app"));

        f.clock.advance(61);
        QCOMPARE(f.pill.formattedRemaining(), QStringLiteral("13:59"));
        // The text stays up for the whole timed pause.
        QTest::qWait(3600);
        QVERIFY(f.pill.isStatusShown());

        f.clock.advance(900);
        QTRY_VERIFY_WITH_TIMEOUT(f.appState.isRecording(), 5000);
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));
        QTRY_VERIFY(!f.pill.isStatusPresented());
        QCOMPARE(f.sink->events().last().properties.value(QStringLiteral("source")), QStringLiteral("timer_expired"));
        QCOMPARE(f.sink->events().last().properties.value(QStringLiteral("original_pause_type")), QStringLiteral("15_mins"));
    }

    void tapsResumeAndStartFromThePill()
    {
        Fixture f;
        f.pill.tap();
        f.pill.chooseChip(1); // "1 Hour"
        QCOMPARE(f.pill.formattedRemaining(), QStringLiteral("60:00"));
        f.pill.tap();
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));
        QVERIFY(f.appState.isRecording());
        QVERIFY(!f.pauses.isPaused());

        // Stopped elsewhere: the resume look without a status text; a tap starts recording.
        f.appState.setRecording(false, QStringLiteral("deeplink"), true);
        QCOMPARE(f.pill.phaseName(), QStringLiteral("paused"));
        QVERIFY(!f.pill.isStatusPresented());
        f.pill.tap();
        QCOMPARE(f.starts, QStringList{QStringLiteral("user_main_app")});
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));
        QVERIFY(f.appState.isRecording());

        // The menu closes on a tap outside its chips.
        f.pill.tap();
        f.pill.tap();
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));
        QVERIFY(f.appState.isRecording());

        // Escape closes an open menu without pausing; with none open it passes on.
        f.pill.tap();
        QVERIFY(f.pill.dismissMenu());
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));
        QVERIFY(f.appState.isRecording());
        QVERIFY(!f.pill.dismissMenu());
        f.pill.tap();
        f.pill.chooseChip(0);
        QVERIFY(!f.pill.dismissMenu());
        QCOMPARE(f.pill.phaseName(), QStringLiteral("paused"));
    }

    void pausesMadeElsewhereChangeThePill()
    {
        Fixture f;
        f.pill.appeared();
        // An indefinite pause from the tray: the resume look and a text that goes away by itself.
        f.pauses.pause(PauseDuration::indefinite, QStringLiteral("menu_bar"));
        QCOMPARE(f.pill.phaseName(), QStringLiteral("paused"));
        QCOMPARE(f.pill.statusText(), QStringLiteral("Ombrix paused indefinitely"));
        QVERIFY(f.pill.isStatusShown());
        QTRY_VERIFY_WITH_TIMEOUT(!f.pill.isStatusPresented(), 10000);
        QCOMPARE(f.appState.getSavedPreference(), false);

        // Resumed from the tray: back to the idle pill.
        f.pauses.resume(QStringLiteral("user_menu_bar"));
        QCOMPARE(f.pill.phaseName(), QStringLiteral("idle"));

        // The pill shown during a pause starts in the resume look.
        f.pauses.pause(PauseDuration::minutes30, QStringLiteral("deeplink"));
        PausePill shownLater({&f.appState, &f.pauses, {}});
        shownLater.appeared();
        QCOMPARE(shownLater.phaseName(), QStringLiteral("paused"));
        QVERIFY(shownLater.isStatusShown());
    }

    // Without screen-capture access (a Wayland session) a resume or a start
    // is refused: the pause or the stop stays, and so does "Resume".
    void aRefusedResumeOrStartKeepsTheResumePill()
    {
        Fixture f;
        bool captureAllowed = false;
        QStringList notices;
        PauseManager pauses({&f.appState, &f.analytics, &f.settings, &f.clock, [&] { return captureAllowed; },
                             [&](const QString& reason) { notices.append(reason); }});
        PausePill pill({&f.appState, &pauses, [&](const QString& reason) {
                            // As the recording control does without access.
                            if (captureAllowed)
                                f.appState.setRecording(true, reason, true);
                            else
                                notices.append(reason);
                        }});
        pill.appeared();

        pill.tap();
        pill.chooseChip(2); // "30 Mins"
        QVERIFY(pauses.isPaused());
        QCOMPARE(pill.accessibleName(), QStringLiteral("Resume"));
        pill.tap();
        QCOMPARE(notices, QStringList{QStringLiteral("pause_resume")});
        QVERIFY(pauses.isPaused());
        QVERIFY(!f.appState.isRecording());
        QCOMPARE(pill.phaseName(), QStringLiteral("paused"));
        QCOMPARE(pill.accessibleName(), QStringLiteral("Resume"));
        QVERIFY(pill.isStatusPresented());
        // A second try is refused the same way, and a granted one resumes.
        pill.tap();
        QCOMPARE(pill.accessibleName(), QStringLiteral("Resume"));
        captureAllowed = true;
        pill.tap();
        QVERIFY(!pauses.isPaused());
        QCOMPARE(pill.accessibleName(), QStringLiteral("Pause"));

        // Stopped elsewhere, then a start refused: still "Resume", without a pause text.
        captureAllowed = false;
        f.appState.setRecording(false, QStringLiteral("deeplink"), true);
        QCOMPARE(pill.accessibleName(), QStringLiteral("Resume"));
        pill.tap();
        QCOMPARE(notices.last(), QStringLiteral("user_main_app"));
        QVERIFY(!f.appState.isRecording());
        QCOMPARE(pill.phaseName(), QStringLiteral("paused"));
        QCOMPARE(pill.accessibleName(), QStringLiteral("Resume"));
        QTRY_VERIFY(!pill.isStatusPresented());
    }
};

QTEST_GUILESS_MAIN(PausePillTest)
#include "tst_pause_pill.moc"
