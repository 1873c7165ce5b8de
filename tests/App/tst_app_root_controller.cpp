#include "App/AppRootController.h"
#include "System/AppNotifications.h"
#include "Core/Surveys/SurveyCenter.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "helpers/GlobalPoolDrain.h"

#include <optional>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

constexpr double kHour = 3600;
constexpr double kThreeDays = 259200;

class RecordingSink : public AnalyticsClient {
public:
    void capture(const QString& event, const QVariantMap& properties) override
    {
        QMutexLocker lock(&m_mutex);
        m_events.append({event, properties});
    }
    QList<QPair<QString, QVariantMap>> events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QList<QVariantMap> named(const QString& name) const
    {
        QList<QVariantMap> out;
        for (const auto& event : events())
            if (event.first == name)
                out.append(event.second);
        return out;
    }

private:
    mutable QMutex m_mutex;
    QList<QPair<QString, QVariantMap>> m_events;
};

// Answers like the command-line tool would, and counts what it was asked.
class FakeStarChecker : public GitHubStarChecker {
public:
    GitHubStarCheck check() override
    {
        QMutexLocker lock(&mutex);
        ++checks;
        return answer;
    }
    std::optional<int> stargazerCount() override
    {
        QMutexLocker lock(&mutex);
        ++countQueries;
        return starCount;
    }
    bool starOmbrix() override
    {
        QMutexLocker lock(&mutex);
        ++stars;
        return starSucceeds;
    }
    bool shouldUseBrowser() override { return useBrowser; }

    int checkCount()
    {
        QMutexLocker lock(&mutex);
        return checks;
    }

    void answerNotStarred(int count)
    {
        answer.status = GitHubStarCheck::Status::notStarred;
        answer.ghInstalled = true;
        answer.ghAuthenticated = true;
        answer.starredByRepo = {{QStringLiteral("Ombrix"), false}};
        starCount = count;
    }

    QMutex mutex;
    GitHubStarCheck answer; // the tool is missing unless told otherwise
    std::optional<int> starCount;
    bool starSucceeds = false;
    bool useBrowser = false;
    int checks = 0;
    int countQueries = 0;
    int stars = 0;
};

ReleaseNote note(const QString& version)
{
    return {QStringLiteral("note-") + version, version, QStringLiteral("What's new"), {}};
}

struct RootFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    ManualClock clock{1'750'000'000.0};
    bool hasCards = true;
    SurveyCenter surveys{settings, clock, [this] { return hasCards; }};
    std::shared_ptr<FakeStarChecker> checker = std::make_shared<FakeStarChecker>();
    QList<QUrl> openedURLs;
    QList<DayGoalPlan> storedPlans;

    RootFixture() { analytics.setClient(sink); }
    // The star check and the survey check read `hasCards` on the global pool;
    // neither the controller nor the survey center waits for them.
    ~RootFixture() { drainGlobalPool(); }

    std::unique_ptr<AppRootController> make(const QString& runningVersion = QStringLiteral("0.1.0"),
                                            const std::optional<ReleaseNote>& builtIn = note(QStringLiteral("0.1.0")))
    {
        AppRootController::Dependencies deps;
        deps.settings = &settings;
        deps.analytics = &analytics;
        deps.clock = &clock;
        deps.whatsNew = std::make_shared<WhatsNewConfiguration>(settings, runningVersion, builtIn);
        deps.surveyCenter = &surveys;
        deps.starChecker = checker;
        deps.hasAnyTimelineCards = [this] { return hasCards; };
        deps.openURL = [this](const QUrl& url) { openedURLs.append(url); };
        deps.storeGoalPlan = [this](const DayGoalPlan& plan) { storedPlans.append(plan); };
        deps.delays = {20, 40, 60, 40};
        return std::make_unique<AppRootController>(std::move(deps));
    }

    void setDateAgo(const QString& key, double seconds)
    {
        settings.setDate(key, QDateTime::fromMSecsSinceEpoch(qint64((clock.absoluteTime() - seconds) * 1000)));
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : sink->events())
            names.append(event.first);
        return names;
    }
    QString lastSurveySource() const
    {
        const auto request = surveys.lastCheckRequest();
        return request ? request->source + (request->started ? QStringLiteral(" started") : QStringLiteral(" held"))
                       : QString();
    }
};

void post(const QString& name)
{
    AppNotifications::shared().post(name);
    QCoreApplication::processEvents();
}

// Lets queued work and short timers run; used where nothing should happen.
// Lets the scheduled triggers fire and every star check started by them finish
// and report back, however loaded the machine is.
void settle()
{
    QTest::qWait(80);
    QThreadPool::globalInstance()->waitForDone(5000);
    QTest::qWait(20);
}

} // namespace

class TestAppRootController : public QObject {
    Q_OBJECT

private slots:
    void firstRunStoresTheNotesVersionAndShowsNothing()
    {
        RootFixture f;
        f.hasCards = false;
        auto root = f.make();
        root->rootViewAppeared();
        settle();
        QVERIFY(!root->whatsNewNote());
        QCOMPARE(f.settings.stringValue(WhatsNewConfiguration::lastSeenVersionKey()), QStringLiteral("0.1.0"));
        QVERIFY(f.eventNames().isEmpty());
    }

    void updateShowsTheNoteAndDismissingMarksItSeenThenTriesTheStar()
    {
        RootFixture f;
        f.settings.setString(WhatsNewConfiguration::lastSeenVersionKey(), QStringLiteral("0.0.9"));
        auto root = f.make();
        root->rootViewAppeared();
        QVERIFY(!root->whatsNewNote());
        QTRY_VERIFY(root->whatsNewNote().has_value());
        QCOMPARE(root->activeWhatsNewVersion(), QStringLiteral("0.1.0"));
        QVERIFY(root->shouldMarkWhatsNewSeen());

        // The star prompt and the survey of the launch wait behind the note.
        settle();
        QCOMPARE(f.checker->checkCount(), 0);
        QCOMPARE(f.lastSurveySource(), QStringLiteral("launch held"));

        root->closeWhatsNew();
        QVERIFY(!root->whatsNewNote());
        QVERIFY(!root->activeWhatsNewVersion());
        QCOMPARE(f.settings.stringValue(WhatsNewConfiguration::lastSeenVersionKey()), QStringLiteral("0.1.0"));
        const QList<QVariantMap> viewed = f.sink->named(QStringLiteral("whats_new_viewed"));
        QCOMPARE(viewed.size(), 2);
        QCOMPARE(viewed.at(0).value(QStringLiteral("source")), QStringLiteral("auto"));
        QCOMPARE(viewed.at(1).value(QStringLiteral("source")), QStringLiteral("manual"));
        QCOMPARE(viewed.at(1).value(QStringLiteral("version")), QStringLiteral("0.1.0"));

        // One star check for the launch; the survey waits for the next trigger.
        QVERIFY(root->isCheckingGitHubStar());
        QCOMPARE(f.lastSurveySource(), QStringLiteral("launch held"));
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        QCOMPARE(f.checker->checkCount(), 1);
        const QList<QVariantMap> shown = f.sink->named(QStringLiteral("github_star_prompt_shown"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).value(QStringLiteral("source")), QStringLiteral("launch"));
    }

    void manualOpenOfAnotherVersionLeavesTheSeenVersionAlone()
    {
        RootFixture f;
        f.hasCards = false;
        f.settings.setString(WhatsNewConfiguration::lastSeenVersionKey(), QStringLiteral("0.0.5"));
        auto root = f.make(QStringLiteral("0.2.0"), note(QStringLiteral("0.1.0")));
        post(AppNotifications::showWhatsNewName());
        QTRY_VERIFY(root->whatsNewNote().has_value());
        QCOMPARE(root->whatsNewNote()->version, QStringLiteral("0.1.0"));
        QVERIFY(!root->shouldMarkWhatsNewSeen());
        const QList<QVariantMap> manual = f.sink->named(QStringLiteral("whats_new_viewed_manual"));
        QCOMPARE(manual.size(), 1);
        QCOMPARE(manual.at(0).value(QStringLiteral("version")), QStringLiteral("0.1.0"));

        root->closeWhatsNew();
        QCOMPARE(f.settings.stringValue(WhatsNewConfiguration::lastSeenVersionKey()), QStringLiteral("0.0.5"));
        const QList<QVariantMap> viewed = f.sink->named(QStringLiteral("whats_new_viewed"));
        QCOMPARE(viewed.size(), 1);
        QCOMPARE(viewed.at(0).value(QStringLiteral("source")), QStringLiteral("manual"));
    }

    void manualOpenOfTheRunningVersionMarksItSeen()
    {
        RootFixture f;
        f.hasCards = false;
        auto root = f.make(QStringLiteral("0.1.0"), note(QStringLiteral("0.1.0")));
        post(AppNotifications::showWhatsNewName());
        QTRY_VERIFY(root->shouldMarkWhatsNewSeen());
        root->closeWhatsNew();
        QCOMPARE(f.settings.stringValue(WhatsNewConfiguration::lastSeenVersionKey()), QStringLiteral("0.1.0"));
        QCOMPARE(f.sink->named(QStringLiteral("whats_new_viewed")).size(), 2);
    }

    void withoutTimelineCardsNoCheckRunsUntilTheFirstCard()
    {
        RootFixture f;
        f.hasCards = false;
        f.settings.setString(WhatsNewConfiguration::lastSeenVersionKey(), QStringLiteral("0.1.0"));
        auto root = f.make();
        root->rootViewAppeared();
        post(AppNotifications::timelineDataUpdatedName());
        settle();
        QCOMPARE(f.checker->checkCount(), 0);
        QVERIFY(!f.settings.contains(GitHubStarPromptState::lastAttemptAtKey()));

        f.hasCards = true;
        post(AppNotifications::timelineDataUpdatedName());
        QVERIFY(root->isCheckingGitHubStar());
        QCOMPARE(f.lastSurveySource(), QStringLiteral("new_card held"));
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        QCOMPARE(f.sink->named(QStringLiteral("github_star_prompt_shown")).value(0).value(QStringLiteral("source")),
                 QStringLiteral("first_card"));
    }

    void missingToolShowsTheBrowserCardOnceThenOnlyRecordsAttempts()
    {
        RootFixture f;
        auto root = f.make();
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        QVERIFY(root->gitHubStarPromptUsesBrowser());
        QVERIFY(!root->gitHubStarCount());
        QCOMPARE(root->starPromptMessage(),
                 QStringLiteral("Ombrix is free and open source, and GitHub stars are how other people find it. "
                                "If you’re enjoying it, a star would mean a lot."));
        QCOMPARE(root->starPromptActionTitle(), QStringLiteral("Give a star on GitHub"));
        QVERIFY(f.settings.boolValue(GitHubStarPromptState::hasShownBrowserPromptKey(), false));
        const QVariantMap shown = f.sink->named(QStringLiteral("github_star_prompt_shown")).value(0);
        QCOMPARE(shown.value(QStringLiteral("variant")), QStringLiteral("browser"));
        QCOMPARE(shown.value(QStringLiteral("gh_status")), QStringLiteral("unavailable"));
        QCOMPARE(shown.value(QStringLiteral("prompt_number")).toLongLong(), 0);
        QVERIFY(!shown.contains(QStringLiteral("star_count")));
        QVERIFY(!shown.contains(QStringLiteral("gh_installed")));

        root->dismissGitHubStarPrompt();
        QVERIFY(!root->isShowingGitHubStarPrompt());
        QCOMPARE(f.sink->named(QStringLiteral("github_star_prompt_dismissed")).size(), 1);

        f.clock.advance(kThreeDays - 1);
        post(AppNotifications::timelineDataUpdatedName());
        settle();
        QCOMPARE(f.checker->checkCount(), 1);

        f.clock.advance(1);
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_COMPARE(f.checker->checkCount(), 2);
        QTRY_VERIFY(!root->isCheckingGitHubStar());
        QVERIFY(!root->isShowingGitHubStarPrompt());
        QCOMPARE(f.sink->named(QStringLiteral("github_star_prompt_shown")).size(), 1);
        QCOMPARE(f.settings.dateValue(GitHubStarPromptState::lastAttemptAtKey()), f.clock.now());
    }

    void dismissedCommandLineCardReturnsThreeDaysAfterItWasShown()
    {
        RootFixture f;
        f.checker->answerNotStarred(42);
        auto root = f.make();
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        QVERIFY(!root->gitHubStarPromptUsesBrowser());
        QCOMPARE(root->gitHubStarCount(), 42);
        QCOMPARE(root->starPromptMessage(),
                 QStringLiteral("Ombrix is free and open source, and GitHub stars are how other people find it. "
                                "Join 42 people who’ve starred it. It’s one click, no browser needed."));
        QCOMPARE(root->starPromptActionTitle(), QStringLiteral("Give a star on GitHub"));
        const QVariantMap shown = f.sink->named(QStringLiteral("github_star_prompt_shown")).value(0);
        QCOMPARE(shown.value(QStringLiteral("variant")), QStringLiteral("gh"));
        QCOMPARE(shown.value(QStringLiteral("star_count")).toInt(), 42);
        QCOMPARE(shown.value(QStringLiteral("prompt_number")).toLongLong(), 1);
        QCOMPARE(shown.value(QStringLiteral("gh_status")), QStringLiteral("notStarred"));
        QCOMPARE(shown.value(QStringLiteral("ombrix_starred")), false);

        f.clock.advance(10);
        root->dismissGitHubStarPrompt();
        QCOMPARE(f.sink->named(QStringLiteral("github_star_prompt_dismissed")).value(0).value(QStringLiteral("prompt_number")).toLongLong(), 1);

        f.clock.advance(kThreeDays - 11);
        post(AppNotifications::timelineDataUpdatedName());
        settle();
        QCOMPARE(f.checker->checkCount(), 1);

        f.clock.advance(1);
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        QCOMPARE(f.sink->named(QStringLiteral("github_star_prompt_shown")).value(1).value(QStringLiteral("prompt_number")).toLongLong(), 2);
    }

    void alreadyStarredRepositoryEndsThePromptSilently()
    {
        RootFixture f;
        f.checker->answer.status = GitHubStarCheck::Status::starred;
        f.checker->answer.starredByRepo = {{QStringLiteral("Ombrix"), true}};
        auto root = f.make();
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_VERIFY(f.settings.boolValue(GitHubStarPromptState::doneKey(), false));
        QVERIFY(!root->isShowingGitHubStarPrompt());
        QVERIFY(f.eventNames().isEmpty());
        QCOMPARE(f.checker->countQueries, 0);
        QVERIFY(!f.settings.contains(GitHubStarPromptState::shownCountKey()));

        f.clock.advance(10 * kThreeDays);
        post(AppNotifications::timelineDataUpdatedName());
        settle();
        QCOMPARE(f.checker->checkCount(), 1);
    }

    void starActionOutcome_data()
    {
        QTest::addColumn<bool>("useBrowser");
        QTest::addColumn<bool>("starSucceeds");
        QTest::addColumn<int>("starCommands");
        QTest::addColumn<QString>("outcomeEvent");
        QTest::newRow("command stars the repository") << false << true << 1 << QStringLiteral("github_star_completed");
        QTest::newRow("command fails") << false << false << 1 << QStringLiteral("github_star_browser_fallback");
        QTest::newRow("browser required") << true << true << 0 << QStringLiteral("github_star_browser_fallback");
    }

    void starActionOutcome()
    {
        QFETCH(bool, useBrowser);
        QFETCH(bool, starSucceeds);
        QFETCH(int, starCommands);
        QFETCH(QString, outcomeEvent);
        RootFixture f;
        f.checker->answerNotStarred(7);
        f.checker->useBrowser = useBrowser;
        f.checker->starSucceeds = starSucceeds;
        auto root = f.make();
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());

        QSignalSpy finished(root.get(), &AppRootController::starOmbrixFinished);
        // Whether the card still showed as the star's outcome came: read
        // then, not after however long the test took to look.
        std::optional<bool> showingAtOutcome;
        connect(root.get(), &AppRootController::starOmbrixFinished, this,
                [&] { showingAtOutcome = root->isShowingGitHubStarPrompt(); });
        root->starOmbrix();
        QVERIFY(f.settings.boolValue(GitHubStarPromptState::doneKey(), false)); // at once
        QCOMPARE(root->starPromptActionTitle(), QStringLiteral("Starring…"));
        root->starOmbrix(); // a second press while it runs does nothing
        QTRY_COMPARE(finished.size(), 1);
        const bool ok = finished.at(0).at(0).toBool();
        QCOMPARE(ok, starSucceeds && !useBrowser);
        QCOMPARE(root->starPromptActionTitle(),
                 ok ? QStringLiteral("Starred. Thank you!") : QStringLiteral("Give a star on GitHub"));
        QCOMPARE(f.checker->stars, starCommands);

        QStringList expected{QStringLiteral("github_star_prompt_shown"), QStringLiteral("github_star_prompt_clicked"), outcomeEvent};
        QCOMPARE(f.eventNames(), expected);
        const QVariantMap outcome = f.sink->named(outcomeEvent).value(0);
        QCOMPARE(outcome.value(QStringLiteral("prompt_number")).toLongLong(), 1);
        if (ok) {
            QCOMPARE(outcome.value(QStringLiteral("method")), QStringLiteral("gh"));
            QVERIFY(f.openedURLs.isEmpty());
            QCOMPARE(showingAtOutcome, true); // hidden after a short wait
            QTRY_VERIFY(!root->isShowingGitHubStarPrompt());
        } else {
            QCOMPARE(f.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://github.com/ombrix/ombrix"))});
            QCOMPARE(showingAtOutcome, false);
            QVERIFY(!root->isShowingGitHubStarPrompt());
        }

        // The prompt never comes back.
        f.clock.advance(10 * kThreeDays);
        post(AppNotifications::timelineDataUpdatedName());
        settle();
        QCOMPARE(f.checker->checkCount(), 1);
    }

    void starPromptGates_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("checks");
        QTest::newRow("nothing in the way") << QStringLiteral("none") << true;
        QTest::newRow("survey shown 19 hours ago") << QStringLiteral("survey 19h") << false;
        QTest::newRow("survey shown 21 hours ago") << QStringLiteral("survey 21h") << true;
        QTest::newRow("survey on screen") << QStringLiteral("survey showing") << false;
        QTest::newRow("goal flow on screen") << QStringLiteral("goal flow") << false;
        QTest::newRow("prompt done") << QStringLiteral("done") << false;
        QTest::newRow("last attempt just under three days ago") << QStringLiteral("attempt 71h") << false;
        QTest::newRow("last attempt three days ago") << QStringLiteral("attempt 72h") << true;
        QTest::newRow("last attempt unreadable") << QStringLiteral("attempt garbage") << true;
    }

    void starPromptGates()
    {
        QFETCH(QString, condition);
        QFETCH(bool, checks);
        RootFixture f;
        auto root = f.make();
        if (condition == QStringLiteral("survey 19h"))
            f.setDateAgo(SurveyCenter::lastShownAtKey(), 19 * kHour);
        else if (condition == QStringLiteral("survey 21h"))
            f.setDateAgo(SurveyCenter::lastShownAtKey(), 21 * kHour);
        else if (condition == QStringLiteral("survey showing"))
            f.surveys.present(Survey{QStringLiteral("survey-1"), {}, QStringLiteral("everyone"), QStringLiteral("any"), false},
                              QStringLiteral("launch"));
        else if (condition == QStringLiteral("goal flow"))
            root->setGoalFlowPresentation(DayGoalFlowPresentation{});
        else if (condition == QStringLiteral("done"))
            f.settings.setBool(GitHubStarPromptState::doneKey(), true);
        else if (condition == QStringLiteral("attempt 71h"))
            f.setDateAgo(GitHubStarPromptState::lastAttemptAtKey(), 71 * kHour);
        else if (condition == QStringLiteral("attempt 72h"))
            f.setDateAgo(GitHubStarPromptState::lastAttemptAtKey(), 72 * kHour);
        else if (condition == QStringLiteral("attempt garbage"))
            f.settings.setString(GitHubStarPromptState::lastAttemptAtKey(), QStringLiteral("yesterday"));

        post(AppNotifications::timelineDataUpdatedName());
        QCOMPARE(root->isCheckingGitHubStar(), checks);
        settle();
        QCOMPARE(f.checker->checkCount(), checks ? 1 : 0);
    }

    // The main window is given up 30 s after it closes and built again on
    // open: the new root view appears again, and nothing comes back against
    // its pacing. A note still open when the window went keeps its sheet.
    void rootBuiltAgainBringsNothingBack()
    {
        RootFixture f;
        f.settings.setString(WhatsNewConfiguration::lastSeenVersionKey(), QStringLiteral("0.0.9"));
        auto root = f.make();
        root->rootViewAppeared();
        QTRY_VERIFY(root->whatsNewNote().has_value());
        WhatsNewSheetModel* sheet = root->whatsNewSheet();
        QVERIFY(sheet);
        root->rootViewAppeared(); // built again with the note open
        settle();
        QCOMPARE(root->whatsNewSheet(), sheet);
        QCOMPARE(f.checker->checkCount(), 0);

        sheet->dismiss();
        QVERIFY(!root->whatsNewNote());
        QVERIFY(!root->whatsNewSheet());
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        root->dismissGitHubStarPrompt();
        QCOMPARE(f.checker->checkCount(), 1);

        root->rootViewAppeared(); // built again later
        settle();
        QVERIFY(!root->whatsNewNote());
        QVERIFY(!root->isShowingGitHubStarPrompt());
        QCOMPARE(f.checker->checkCount(), 1);
        QCOMPARE(f.sink->named(QStringLiteral("whats_new_dismissed")).size(), 1);
    }

    void surveyWaitsWhileTheStarCardIsUp()
    {
        RootFixture f;
        auto root = f.make();
        post(AppNotifications::timelineDataUpdatedName());
        QCOMPARE(f.lastSurveySource(), QStringLiteral("new_card held")); // the check runs
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
        root->applicationBecameActive();
        QCOMPARE(f.lastSurveySource(), QStringLiteral("app_active held"));

        root->hideGitHubStarPrompt();
        root->applicationBecameActive();
        QCOMPARE(f.lastSurveySource(), QStringLiteral("app_active started"));
    }

    // A presentation without actions of its own: the flow's outcome is
    // stored (today's plan as skipped, or the confirmed plan), and the
    // overlay closes once the flow has ended.
    void goalFlowStoresItsOutcomeAndCloses()
    {
        RootFixture f;
        auto root = f.make();
        DayGoalFlowPresentation presentation;
        presentation.plan.day = QStringLiteral("2026-12-14");
        presentation.plan.focusTargetMinutes = 270;
        presentation.initialScreen = DayGoalFlowInitialScreen::setup;
        root->setGoalFlowPresentation(presentation);
        QVERIFY(root->goalFlow());
        QSignalSpy skipped(root.get(), &AppRootController::goalPlanSkipped);
        root->goalFlow()->skip();
        QCOMPARE(f.storedPlans.size(), 1);
        QVERIFY(f.storedPlans[0].isSkipped);
        QCOMPARE(f.storedPlans[0].focusTargetMinutes, 270);
        QCOMPARE(skipped.size(), 1);
        QTRY_VERIFY(!root->hasGoalFlowPresentation());
        QVERIFY(!root->goalFlow());

        presentation.id = QUuid::createUuid();
        presentation.plan.isSkipped = true;
        bool ownAction = false;
        root->setGoalFlowPresentation(presentation);
        root->goalFlow()->setGoalMinutes(QStringLiteral("focus"), 300);
        root->goalFlow()->confirm();
        QCOMPARE(f.storedPlans.size(), 2);
        QVERIFY(!f.storedPlans[1].isSkipped);
        QCOMPARE(f.storedPlans[1].focusTargetMinutes, 300);
        QCOMPARE(f.storedPlans[1].updatedAt, qint64(1'750'000'000));
        QTRY_VERIFY(!root->hasGoalFlowPresentation());

        // The day panel's own action stores instead.
        presentation.id = QUuid::createUuid();
        presentation.onConfirm = [&ownAction](const DayGoalPlan&) { ownAction = true; };
        root->setGoalFlowPresentation(presentation);
        root->goalFlow()->confirm();
        QVERIFY(ownAction);
        QCOMPARE(f.storedPlans.size(), 2);
    }

    void goalOverlayHoldsThePromptsButNotTheReleaseNotes()
    {
        RootFixture f;
        f.settings.setString(WhatsNewConfiguration::lastSeenVersionKey(), QStringLiteral("0.0.9"));
        auto root = f.make();
        QSignalSpy goalChanges(root.get(), &AppRootController::goalFlowPresentationChanged);
        const DayGoalFlowPresentation presentation;
        root->setGoalFlowPresentation(presentation);
        QCOMPARE(root->goalFlowPresentationId(), presentation.id.toString(QUuid::WithoutBraces));

        root->rootViewAppeared();
        QTRY_VERIFY(root->whatsNewNote().has_value());
        root->closeWhatsNew();
        post(AppNotifications::timelineDataUpdatedName());
        root->applicationBecameActive();
        post(AppNotifications::showWhatsNewName());
        QTRY_VERIFY(root->whatsNewNote().has_value());
        root->closeWhatsNew();
        settle();
        QCOMPARE(f.checker->checkCount(), 0);
        QVERIFY(!f.surveys.lastCheckRequest()->started);
        QVERIFY(!root->isShowingGitHubStarPrompt());

        root->dismissGoalFlow();
        QVERIFY(!root->hasGoalFlowPresentation());
        QCOMPARE(goalChanges.size(), 2);
        post(AppNotifications::timelineDataUpdatedName());
        QTRY_VERIFY(root->isShowingGitHubStarPrompt());
    }
};

QTEST_GUILESS_MAIN(TestAppRootController)
#include "tst_app_root_controller.moc"
