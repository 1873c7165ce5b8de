// The main window's state over a real database and a clock the test moves:
// the logical day it opens on and follows across 04:00, date and mode
// navigation with its limits, the window-wide notifications (navigation, the
// failure toast, the permission and storage notices), the width budgets of
// the header and the filter bar, and the card actions and copy against the
// database and the timelapses folder. TZ=America/New_York.

#include "System/AppState.h"
#include "Views/Main/MainView.h"
#include "System/AppNotifications.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/RecordingStorageNotice.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/Clock.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "Models/Timeline/TimelineClipboardFormatter.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// The properties of every event of that name, in order.
QList<QVariantMap> named(const RecordingAnalyticsClient& client, const QString& event)
{
    QList<QVariantMap> found;
    for (const RecordingAnalyticsClient::Event& e : client.named(event))
        found.append(e.properties);
    return found;
}

// A main view over a fresh database and settings, on a clock the test sets.
struct Fixture {
    explicit Fixture(const QDateTime& start) : clock(double(start.toSecsSinceEpoch()))
    {
        storage.open();
        analytics.setClient(sink);
    }
    ~Fixture() { view.reset(); }

    MainView& make()
    {
        MainView::Dependencies deps;
        deps.settings = &storage.settings;
        deps.appState = &appState;
        deps.pauseManager = &pauses;
        deps.storage = &storage.storage();
        deps.categoryStore = &categories;
        deps.analytics = &analytics;
        deps.clock = &clock;
        deps.screenCaptureGranted = [this] { return granted; };
        deps.copyToClipboard = [this](const QString& text) { clipboard = text; };
        deps.openURL = [this](const QUrl& url) { opened.append(url); };
        deps.timelapsesFolder = timelapses();
        deps.markInactivityHandled = [this] { ++inactivityHandled; };
        if (adjust)
            adjust(deps);
        view = std::make_unique<MainView>(deps);
        return *view;
    }

    void setNow(const QDateTime& time) { clock.set(double(time.toSecsSinceEpoch())); }
    QString timelapses() const { return QDir(storage.appFolder()).filePath(QStringLiteral("timelapses")); }

    qint64 insertCard(const QString& title, const QDateTime& start, const QDateTime& end,
                      const QVariant& video = QVariant(), const QString& category = QStringLiteral("Work"))
    {
        const QString day = timelineDisplayDate(start, start).toString(QStringLiteral("yyyy-MM-dd"));
        return storage->pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO timeline_cards(start, end, start_ts, end_ts, day, title, summary, "
                                      "category, subcategory, video_summary_url) VALUES (?, ?, ?, ?, ?, ?, '', ?, '', ?)"),
                       {start.toString(QStringLiteral("h:mm AP")), end.toString(QStringLiteral("h:mm AP")),
                        start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), day, title, category, video});
            return db.lastInsertRowId();
        });
    }

    QVariant cardField(qint64 id, const QString& column)
    {
        return storage->pool().read([&](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT %1 FROM timeline_cards WHERE id = ?").arg(column), {id});
        });
    }

    TimelineActivity activityOf(qint64 id)
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(cardField(id, QStringLiteral("start_ts")).toLongLong());
        const QString day = timelineDisplayDate(start, start).toString(QStringLiteral("yyyy-MM-dd"));
        for (const TimelineActivity& activity : TimelineActivity::build(storage->fetchTimelineCards(day)))
            if (activity.recordId == id)
                return activity;
        return {};
    }

    StorageFixture storage;
    ManualClock clock;
    AppState appState{storage.settings};
    AnalyticsService analytics{storage.settings};
    std::shared_ptr<RecordingAnalyticsClient> sink = std::make_shared<RecordingAnalyticsClient>();
    CategoryStore categories{storage.settings, [this](const QString& event, const QVariantMap& properties) { analytics.capture(event, properties); }, clock};
    PauseManager pauses{&appState, &analytics, &clock};
    bool granted = true;
    // Changes the dependencies before the view is made.
    std::function<void(MainView::Dependencies&)> adjust;
    int inactivityHandled = 0;
    QString clipboard;
    QList<QUrl> opened;
    std::unique_ptr<MainView> view;
};

} // namespace

class MainViewTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheLogicalDayAndLimitsForwardNavigation()
    {
        Fixture f(at(2025, 12, 9, 2, 30));
        MainView& view = f.make();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-08"));
        QCOMPARE(view.selectedDate().time(), QTime(12, 0));
        QCOMPARE(view.timelineModeValue(), TimelineMode::day);
        QCOMPARE(view.selectedIconValue(), SidebarIcon::timeline);
        QCOMPARE(view.lastObservedTimelineDay(), QStringLiteral("2025-12-08"));
        QCOMPARE(view.timelineTitleText(), QStringLiteral("Today, Dec 8"));
        QVERIFY(!view.shouldShowTodayButton());
        QVERIFY(!view.canNavigateTimelineForward());
        QCOMPARE(view.timelineHeaderTrailingWidth(), 120.0);

        // A blocked forward step does nothing.
        view.navigateForward();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-08"));

        view.navigateBack();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-07"));
        QCOMPARE(view.timelineTitleText(), QStringLiteral("Sun, Dec 7"));
        QVERIFY(view.shouldShowTodayButton());
        QVERIFY(view.canNavigateTimelineForward());
        QCOMPARE(named(*f.sink, QStringLiteral("date_navigation")).last().value(QStringLiteral("method")),
                 QStringLiteral("prev"));
        view.navigateToday();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-08"));

        // Week mode: its title, a week back, and no week after the current one.
        view.setTimelineMode(TimelineMode::week);
        QCOMPARE(view.timelineTitleText(), QStringLiteral("December 8 - December 14"));
        QVERIFY(!view.canNavigateTimelineForward());
        QVERIFY(!view.shouldShowTodayButton());
        view.navigateBack();
        QCOMPARE(view.timelineTitleText(), QStringLiteral("December 1 - December 7"));
        QVERIFY(view.canNavigateTimelineForward());
        QVERIFY(view.shouldShowTodayButton());
        const auto modeEvents = named(*f.sink, QStringLiteral("timeline_mode_changed"));
        QCOMPARE(modeEvents.size(), 1);
        view.setTimelineMode(TimelineMode::week); // the same mode: nothing
        QCOMPARE(named(*f.sink, QStringLiteral("timeline_mode_changed")).size(), 1);
    }

    void daylightSavingWeekKeepsItsTitle()
    {
        Fixture f(at(2025, 3, 12, 10, 0));
        MainView& view = f.make();
        view.setTimelineMode(TimelineMode::week);
        view.navigateBack();
        QCOMPARE(view.timelineTitleText(), QStringLiteral("March 3 - March 9"));
        QCOMPARE(view.timelineWeekRange().days.size(), 7);
        view.navigateForward();
        QCOMPARE(view.timelineTitleText(), QStringLiteral("March 10 - March 16"));
    }

    void followsTheLogicalDayAtFourNotAtMidnight()
    {
        Fixture f(at(2025, 12, 8, 23, 59, 30));
        MainView& view = f.make();
        view.layoutAppeared();
        QVERIFY(view.isDayChangeTimerRunning());
        QCOMPARE(view.dayChangeTimerIntervalMs(), 60000);
        view.setTimelineMode(TimelineMode::week);
        view.navigateBack();

        // Midnight passes: nothing moves.
        f.setNow(at(2025, 12, 9, 0, 0, 30));
        view.handleMinuteTickForDayChange();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-01"));
        QCOMPARE(view.lastObservedTimelineDay(), QStringLiteral("2025-12-08"));

        // The first check after 04:00 moves to the new day; the mode stays.
        f.setNow(at(2025, 12, 9, 4, 0, 30));
        QSignalSpy scroll(&view, &MainView::scrollToNowRequested);
        view.handleMinuteTickForDayChange();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-09"));
        QCOMPARE(view.lastObservedTimelineDay(), QStringLiteral("2025-12-09"));
        QCOMPARE(view.timelineModeValue(), TimelineMode::week);
        QVERIFY(!view.hasSelectedActivity());
        QTRY_COMPARE_WITH_TIMEOUT(scroll.size(), 1, 5000);

        view.layoutDisappeared();
        QVERIFY(!view.isDayChangeTimerRunning());
        // Becoming active restarts the timer only while the layout is shown.
        view.handleAppDidBecomeActive();
        QVERIFY(!view.isDayChangeTimerRunning());
    }

    // After an absence the window returns to today and drops the selection,
    // but not while Settings is shown: then on leaving Settings.
    void returnsToThePresentAfterAnAbsence()
    {
        Fixture f(at(2025, 12, 9, 15, 0, 0));
        MainView& view = f.make();
        view.setTimelineMode(TimelineMode::week);
        view.navigateBack();
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-02"));

        view.setInactivityPendingReset(true);
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-09"));
        QCOMPARE(view.timelineModeValue(), TimelineMode::week);
        QCOMPARE(f.inactivityHandled, 1);

        view.navigateBack();
        view.selectTab(QStringLiteral("settings"));
        view.setInactivityPendingReset(true);
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-02"));
        QCOMPARE(f.inactivityHandled, 1);
        view.selectTab(QStringLiteral("chat"));
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-12-09"));
        QCOMPARE(view.selectedIconName(), QStringLiteral("chat"));
        QCOMPARE(f.inactivityHandled, 2);
    }

    // A recap that becomes ready lights the Daily badge, also while the Daily
    // page shows; opening the Daily tab clears it and takes the recap.
    void aReadyRecapLightsTheDailyBadgeUntilDailyIsOpened()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        NotificationBadgeManager badges(f.storage.settings);
        QStringList consumed;
        f.adjust = [&](MainView::Dependencies& deps) {
            deps.consumePendingDailyRecap = [&]() -> std::optional<std::optional<QString>> {
                if (const auto context = badges.consumePendingDailyRecapContext()) {
                    consumed.append(context->targetDay.value_or(QString()));
                    return context->targetDay;
                }
                return std::nullopt;
            };
            deps.clearDailyBadge = [&badges] { badges.clearDailyBadge(); };
        };
        MainView& view = f.make();
        QObject::connect(&badges, &NotificationBadgeManager::changed, &view,
                         [&] { view.setBadgeState(badges.hasPendingDailyRecap(), badges.supportUnreadCount()); });
        const auto dailyBadgeShown = [&view] {
            for (const QVariant& tab : view.tabs())
                if (tab.toMap().value(QStringLiteral("key")) == QStringLiteral("daily"))
                    return tab.toMap().value(QStringLiteral("showsBadge")).toBool();
            return false;
        };

        view.selectTab(QStringLiteral("daily"));
        badges.registerDailyRecapReady(QStringLiteral("2025-12-08"));
        QCoreApplication::processEvents();
        QVERIFY(badges.hasPendingDailyRecap());
        QVERIFY(dailyBadgeShown());
        view.handleAppDidBecomeActive();
        QVERIFY(dailyBadgeShown());

        view.selectTab(QStringLiteral("chat"));
        QVERIFY(dailyBadgeShown());
        view.selectTab(QStringLiteral("daily"));
        QVERIFY(!badges.hasPendingDailyRecap());
        QVERIFY(!dailyBadgeShown());
        QCOMPARE(consumed, QStringList{QStringLiteral("2025-12-08")});
    }

    void navigationNotificationsSelectTabsAndDays()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        MainView& view = f.make();
        AppNotifications::shared().post(AppNotifications::navigateToDailyName(), {{QStringLiteral("day"), "2025-03-09"}});
        QTRY_COMPARE(view.selectedIconValue(), SidebarIcon::daily);
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-03-09"));
        QCOMPARE(view.selectedDate().time(), QTime(12, 0));

        view.setSelectedIcon(SidebarIcon::chat);
        AppNotifications::shared().post(AppNotifications::navigateToDailyName(), {{QStringLiteral("day"), "no date"}});
        QTRY_COMPARE(view.selectedIconValue(), SidebarIcon::daily);
        QCOMPARE(view.selectedDayString(), QStringLiteral("2025-03-09"));

        AppNotifications::shared().post(AppNotifications::navigateToWeeklyName());
        QTRY_COMPARE(view.selectedIconValue(), SidebarIcon::weekly);
        AppNotifications::shared().post(AppNotifications::navigateToSupportName());
        QTRY_COMPARE(view.selectedIconValue(), SidebarIcon::bug);
        AppNotifications::shared().post(AppNotifications::navigateToFlowName());
        QTRY_COMPARE(view.selectedIconValue(), SidebarIcon::flow);
        QCOMPARE(f.appState.currentTabName(), QStringLiteral("flow"));
        view.selectTab(QStringLiteral("timeline"));
        QCOMPARE(f.appState.currentTimelineMode(), QStringLiteral("day"));
        QCOMPARE(named(*f.sink, QStringLiteral("tab_selected")).last().value(QStringLiteral("tab")),
                 QStringLiteral("timeline"));
    }

    // Each tab change tells a running crash reporter where the person is.
    void tabChangesSetTheCrashReportersAppState()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        MainView& view = f.make();
        CrashReporterScope crashes;
        f.appState.setIsRecording(true);
        view.selectTab(QStringLiteral("weekly"));
        QCOMPARE(crashes->scope().context.value(QStringLiteral("app_state")).toMap(),
                 (QVariantMap{{QStringLiteral("active_view"), QStringLiteral("weekly")},
                              {QStringLiteral("selected_date"), QStringLiteral("2025-12-09")},
                              {QStringLiteral("is_recording"), true}}));
        QCOMPARE(crashes->withMessage(QStringLiteral("Navigated to weekly")).size(), 1);

        f.appState.setIsRecording(false);
        view.navigateBack();
        view.selectTab(QStringLiteral("timeline"));
        QCOMPARE(crashes->scope().context.value(QStringLiteral("app_state")).toMap(),
                 (QVariantMap{{QStringLiteral("active_view"), QStringLiteral("timeline")},
                              {QStringLiteral("selected_date"), QStringLiteral("2025-12-08")},
                              {QStringLiteral("is_recording"), false}}));
    }

    void failureToastLeadsToProviderSettings()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        MainView& view = f.make();
        TimelineFailureToastPayload payload;
        payload.message = QStringLiteral("The provider refused the request.");
        payload.title = QStringLiteral("Analysis failed");
        payload.batchId = 42;
        TimelineFailureToastCenter::post(payload);
        QTRY_VERIFY(view.showFailureToast());
        QCOMPARE(view.failureToastTitle(), QStringLiteral("Analysis failed"));

        // A second toast replaces the first.
        payload.title.reset();
        payload.message = QStringLiteral("Second");
        TimelineFailureToastCenter::post(payload);
        QTRY_COMPARE(view.failureToastMessage(), QStringLiteral("Second"));
        QVERIFY(!view.failureToastHasTitle());

        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);
        view.openFailureToastSettings();
        QCOMPARE(view.selectedIconValue(), SidebarIcon::settings);
        QVERIFY(!view.showFailureToast());
        QTRY_VERIFY(std::any_of(posted.begin(), posted.end(), [](const QList<QVariant>& args) {
            return args.first().toString() == AppNotifications::openProvidersSettingsName();
        }));
        QTest::qWait(200);
        QCOMPARE(std::count_if(posted.begin(), posted.end(), [](const QList<QVariant>& args) {
                     return args.first().toString() == AppNotifications::openProvidersSettingsName();
                 }),
                 1);
        QCOMPARE(named(*f.sink, QStringLiteral("llm_timeline_failure_toast_clicked_settings")).size(), 1);

        // A notification without a message is no toast.
        AppNotifications::shared().post(AppNotifications::showTimelineFailureToastName(), {{"title", "x"}});
        QTest::qWait(50);
        QVERIFY(!view.showFailureToast());
    }

    void permissionNoticeShowsWhenCaptureIsUnavailableAndWanted()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        f.granted = false;
        MainView& view = f.make();
        // Not wanted: no notice.
        view.layoutAppeared();
        QVERIFY(!view.showScreenRecordingPermissionNotice());

        // The saved preference asks for recording: the notice shows on request.
        f.appState.enablePersistence();
        f.appState.setIsRecording(false);
        f.storage.settings.setBool(AppState::recordingKey(), true);
        AppNotifications::shared().post(AppNotifications::showScreenRecordingPermissionNoticeName(),
                                         {{QStringLiteral("reason"), "test"}});
        QTRY_VERIFY(view.showScreenRecordingPermissionNotice());

        // Its button opens the README's section on supported sessions and closes it for the session.
        view.openPermissionNoticeSettings();
        QVERIFY(!view.showScreenRecordingPermissionNotice());
        QCOMPARE(f.opened, QList<QUrl>{MainView::supportedSessionsURL()});
        QCOMPARE(MainView::supportedSessionsURL().fragment(), QStringLiteral("supported-sessions"));
        view.showScreenRecordingNoticeIfNeeded();
        QVERIFY(!view.showScreenRecordingPermissionNotice());

        // Capture comes back while the application is away: the closed notice may show again later.
        f.granted = true;
        view.handleAppDidBecomeActive();
        QVERIFY(!view.didDismissScreenRecordingPermissionNoticeThisSession());
        f.granted = false;
        view.showScreenRecordingNoticeIfNeeded();
        QVERIFY(view.showScreenRecordingPermissionNotice());
        view.dismissPermissionNotice();
        QVERIFY(!view.showScreenRecordingPermissionNotice());
        QCOMPARE(named(*f.sink, QStringLiteral("screen_permission_notice_dismissed")).size(), 1);
    }

    // The desktop grants capture after the layout appeared (its dialog), or
    // ends it: the notice follows without the application becoming active.
    void permissionNoticeFollowsCaptureAccessChanges()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        f.granted = false;
        f.appState.setIsRecording(true);
        MainView& view = f.make();
        view.layoutAppeared();
        QVERIFY(view.showScreenRecordingPermissionNotice());

        f.granted = true;
        view.handleScreenCaptureAccessChanged();
        QVERIFY(!view.showScreenRecordingPermissionNotice());

        // Ended again while recording is wanted: shown again.
        f.granted = false;
        view.handleScreenCaptureAccessChanged();
        QVERIFY(view.showScreenRecordingPermissionNotice());

        // Closed by the person: a loss keeps it closed, a grant forgets the closing.
        view.dismissPermissionNotice();
        view.handleScreenCaptureAccessChanged();
        QVERIFY(!view.showScreenRecordingPermissionNotice());
        f.granted = true;
        view.handleScreenCaptureAccessChanged();
        QVERIFY(!view.didDismissScreenRecordingPermissionNoticeThisSession());
        f.granted = false;
        view.handleScreenCaptureAccessChanged();
        QVERIFY(view.showScreenRecordingPermissionNotice());
    }

    void storageNoticeShowsTheRecordersMessage()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        MainView& view = f.make();
        RecordingStorageNotice::post(RecordingStorageNotice::Problem::databaseNotWritable);
        QTRY_VERIFY(view.showStorageNotice());
        QCOMPARE(view.storageNoticeMessage(),
                 RecordingStorageNotice::message(RecordingStorageNotice::Problem::databaseNotWritable));
        view.dismissStorageNotice();
        QVERIFY(!view.showStorageNotice());
    }

    void headerShowsWhatFits_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("trailing");
        QTest::addColumn<double>("title");
        QTest::addColumn<bool>("todayDue");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("modeSwitch");
        QTest::addColumn<bool>("label");
        QTest::newRow("switch hidden at 335") << 335.0 << 120.0 << 0.0 << false << false << false << true;
        QTest::newRow("switch shown at 336") << 336.0 << 120.0 << 0.0 << false << false << true << false;
        QTest::newRow("today hidden at 287") << 287.0 << 120.0 << 0.0 << true << false << false << true;
        QTest::newRow("today shown at 288") << 288.0 << 120.0 << 0.0 << true << true << false << false;
        QTest::newRow("today and switch at 396") << 396.0 << 120.0 << 0.0 << true << true << true << false;
        QTest::newRow("title of 120 without the switch") << 335.0 << 120.0 << 120.0 << false << false << false << false;
        QTest::newRow("title of 120 with the switch") << 466.0 << 120.0 << 120.0 << false << false << true << true;
        QTest::newRow("narrow pill gives the title 55") << 270.0 << 80.0 << 80.0 << false << false << false << true;
        QTest::newRow("wider pill does not") << 270.0 << 120.0 << 80.0 << false << false << false << false;
        QTest::newRow("wide pill reserves more") << 300.0 << 200.0 << 0.0 << false << false << false << false;
    }

    void headerShowsWhatFits()
    {
        QFETCH(double, width);
        QFETCH(double, trailing);
        QFETCH(double, title);
        QFETCH(bool, todayDue);
        const TimelineHeaderVisibility v = MainView::computeHeaderVisibility(width, trailing, title, todayDue);
        QTEST(v.showsTodayButton, "today");
        QTEST(v.showsModeSwitch, "modeSwitch");
        QTEST(v.showsDateLabel, "label");
    }

    // The overflowing chip row (500 points of chips in a 300-point view):
    // which chips show whole, where the focus scrolls it, the wheel and the fade.
    void filterRowScrolling()
    {
        // A chip 100 wide at 250: cut by the view's end until the row scrolls 50.
        QVERIFY(!MainView::filterChipShowsWhole(250, 100, 0, 300));
        QVERIFY(MainView::filterChipShowsWhole(250, 100, 50, 300));
        QVERIFY(!MainView::filterChipShowsWhole(2, 100, 50, 300)); // scrolled past its start
        QVERIFY(MainView::filterChipShowsWhole(2, 100, 2.4, 300)); // within the slack

        // Focus on a chip out of view scrolls it in with its ring's 4 points;
        // a chip in view leaves the row where it is; the row never scrolls
        // past either end.
        QCOMPARE(MainView::filterChipRevealScrollX(250, 100, 4, 0, 300, 500), 54.0);
        QCOMPARE(MainView::filterChipRevealScrollX(100, 100, 4, 20, 300, 500), 20.0);
        QCOMPARE(MainView::filterChipRevealScrollX(2, 100, 4, 120, 300, 500), 0.0);
        QCOMPARE(MainView::filterChipRevealScrollX(398, 102, 4, 0, 300, 500), 200.0);

        // A notch down (angle -120) moves the row 48 on; a horizontal turn
        // counts before a vertical one; pixel deltas are taken as they come.
        QCOMPARE(MainView::filterRowWheelScrollX(0, {}, {0, -120}, 300, 500), 48.0);
        QCOMPARE(MainView::filterRowWheelScrollX(100, {}, {0, 120}, 300, 500), 52.0);
        QCOMPARE(MainView::filterRowWheelScrollX(100, {}, {-240, 120}, 300, 500), 196.0);
        QCOMPARE(MainView::filterRowWheelScrollX(100, {-30, 0}, {-120, 0}, 300, 500), 130.0);
        QCOMPARE(MainView::filterRowWheelScrollX(190, {}, {0, -360}, 300, 500), 200.0);
        QCOMPARE(MainView::filterRowWheelScrollX(10, {}, {0, 360}, 300, 500), 0.0);
        QCOMPARE(MainView::filterRowWheelScrollX(0, {}, {0, -120}, 300, 280), 0.0); // nothing to scroll

        // The fade marks chips beyond the view's end: gone at the row's end.
        QVERIFY(MainView::filterRowFadeShown(true, 0, 300, 500));
        QVERIFY(MainView::filterRowFadeShown(true, 199, 300, 500));
        QVERIFY(!MainView::filterRowFadeShown(true, 200, 300, 500));
        QVERIFY(!MainView::filterRowFadeShown(false, 0, 300, 500));
    }

    void popoverFilterBarAndFooterRules()
    {
        const QRectF button(0, 0, 36, 30);
        QCOMPARE(MainView::calendarPopoverX(800, button.translated(100 - 18, 0)), 12.0);
        QCOMPARE(MainView::calendarPopoverX(800, button.translated(400 - 18, 0)), 231.0);
        QCOMPARE(MainView::calendarPopoverX(800, button.translated(700 - 18, 0)), 450.0);
        QCOMPARE(MainView::calendarPopoverX(300, button.translated(700, 0)), 12.0);

        QCOMPARE(MainView::filterBarLayout(232, 200).overflows, false); // exactly fits
        QCOMPARE(MainView::filterBarLayout(231, 200).overflows, true);
        QCOMPARE(MainView::filterBarLayout(231, 200).visibleWidth, 199.0);
        QCOMPARE(MainView::filterBarLayout(20, 200).visibleWidth, 0.0);
        QCOMPARE(MainView::filterBarLayout(400, 0).visibleWidth, 368.0); // not measured yet
        QCOMPARE(MainView::filterBarLayout(400, 0).overflows, false);

        QCOMPARE(MainView::categoryFilterKey(QStringLiteral("  Work\n")), MainView::categoryFilterKey("work"));
        QCOMPARE(MainView::categoryFilterKey(QStringLiteral("Deep  Work")), QStringLiteral("deep  work"));
        QCOMPARE(MainView::categoryFilterKey(QStringLiteral("   ")), QString());

        const QRectF hours(0, 100, 120, 14);
        QCOMPARE(MainView::weeklyHoursFadeOpacity(hours, {QRectF(0, 111, 40, 10)}), 0.75);
        QCOMPARE(MainView::weeklyHoursFadeOpacity(hours, {QRectF(0, 90, 40, 40)}), 0.0);
        QCOMPARE(MainView::weeklyHoursFadeOpacity(hours, {QRectF(0, 114, 40, 10)}), 1.0);
        QCOMPARE(MainView::weeklyHoursFadeOpacity(QRectF(), {QRectF(0, 0, 10, 10)}), 1.0);

        QCOMPARE(MainView::reviewPromptCount(3, false, false), 3);
        QCOMPARE(MainView::reviewPromptCount(3, true, true), 3);
        QCOMPARE(MainView::reviewPromptCount(3, true, false), 0);
        QCOMPARE(MainView::reviewPromptCount(0, false, false), 0);
        QCOMPARE(MainView::trackedHoursText(59), QStringLiteral("0 hours"));
        QCOMPARE(MainView::trackedHoursText(12 * 60 + 59), QStringLiteral("12 hours"));
        QCOMPARE(MainView::trackedHoursText(60), QStringLiteral("1 hour"));
        QCOMPARE(MainView::trackedHoursText(119), QStringLiteral("1 hour"));
        QCOMPARE(MainView::cardsToReviewLabel(1), QStringLiteral("1 card to review"));
        QCOMPARE(MainView::cardsToReviewLabel(3), QStringLiteral("3 cards to review"));
    }

    void mutingIsByFilterKey()
    {
        Fixture f(at(2025, 12, 9, 10, 0));
        MainView& view = f.make();
        f.categories.addCategory(QStringLiteral("work "));
        const QVariantList chips = view.categoryChips();
        QVERIFY(!chips.isEmpty());
        QCOMPARE(chips.last().toMap().value(QStringLiteral("isIdle")).toBool(), true); // the idle chip comes last
        view.toggleMuted(QStringLiteral("work"));
        QVERIFY(view.mutedCategoryKeys().contains(QStringLiteral("work")));
        bool sawMuted = false;
        for (const QVariant& chip : view.categoryChips())
            if (chip.toMap().value(QStringLiteral("key")) == QLatin1String("work"))
                sawMuted = chip.toMap().value(QStringLiteral("isMuted")).toBool();
        QVERIFY(sawMuted);
        view.toggleMuted(QStringLiteral("work"));
        QVERIFY(view.mutedCategoryKeys().isEmpty());
    }

    void cardEditsAndDeletionReachTheDatabase()
    {
        Fixture f(at(2025, 12, 9, 15, 0));
        MainView& view = f.make();
        QDir().mkpath(f.timelapses());
        const QString inside = QDir(f.timelapses()).filePath(QStringLiteral("card.mp4"));
        const QString outside = QDir(f.storage.appFolder()).filePath(QStringLiteral("keep.mp4"));
        for (const QString& path : {inside, outside}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("video");
        }
        const qint64 first = f.insertCard(QStringLiteral("Wrote"), at(2025, 12, 9, 9), at(2025, 12, 9, 10), inside);
        const qint64 second = f.insertCard(QStringLiteral("Read"), at(2025, 12, 9, 11), at(2025, 12, 9, 12), outside);

        // Title: trimmed, shown at once, written in order.
        view.selectTimelineActivity(f.activityOf(first));
        QSignalSpy refresh(&view, &MainView::refreshActivitiesTriggerChanged);
        // What the timeline reads from storage at each reload it is asked for.
        QStringList reloadsRead;
        connect(&view, &MainView::refreshActivitiesTriggerChanged, this, [&] {
            reloadsRead.append(f.cardField(first, QStringLiteral("title")).toString() + QLatin1Char('/')
                               + f.cardField(first, QStringLiteral("category")).toString());
        });
        view.handleTitleChange(QStringLiteral("  \n "), *view.selectedActivity());
        QCOMPARE(refresh.size(), 0);
        view.handleTitleChange(QStringLiteral("  Drafted the plan "), *view.selectedActivity());
        view.handleTitleChange(QStringLiteral("Drafted the final plan"), *view.selectedActivity());
        QCOMPARE(view.selectedActivityTitle(), QStringLiteral("Drafted the final plan"));
        TimelineCategory play;
        play.name = QStringLiteral(" Play ");
        view.handleCategoryChange(play, *view.selectedActivity());
        view.waitForCardWrites();
        QCOMPARE(f.cardField(first, QStringLiteral("title")).toString(), QStringLiteral("Drafted the final plan"));
        QCOMPARE(f.cardField(first, QStringLiteral("category")).toString(), QStringLiteral("Play"));
        // Each edit reloads at once, and again once it is stored: the last
        // reload reads the new title and category, not the ones before.
        QTRY_COMPARE(refresh.size(), 6);
        QCOMPARE(reloadsRead.last(), QStringLiteral("Drafted the final plan/Play"));

        // Deleting removes the row and the timelapse inside the timelapses folder.
        view.handleTimelineDelete();
        QTRY_VERIFY(!view.hasSelectedActivity());
        QCOMPARE(f.cardField(first, QStringLiteral("is_deleted")).toInt(), 1);
        QVERIFY(!QFile::exists(inside));
        QCOMPARE(named(*f.sink, QStringLiteral("timeline_activity_deleted")).size(), 1);

        // A card whose video lies elsewhere: the row goes, the file stays.
        view.selectTimelineActivity(f.activityOf(second));
        view.handleTimelineDelete();
        QTRY_VERIFY(!view.hasSelectedActivity());
        QCOMPARE(f.cardField(second, QStringLiteral("is_deleted")).toInt(), 1);
        QVERIFY(QFile::exists(outside));

        // No card texts or paths reach analytics.
        for (const RecordingAnalyticsClient::Event& event : f.sink->events())
            for (const QVariant& value : event.properties)
                for (const QString& secret : {QStringLiteral("Drafted"), QStringLiteral("Read"), QStringLiteral(".mp4")})
                    QVERIFY2(!value.toString().contains(secret), qPrintable(event.name));
    }

    // The floating prompt cards (the star prompt, a survey) hide only beneath
    // the main view's sheet over the window, the date picker; any page, the
    // week grid and Chat included, and the layers of the main view (the
    // category editor, the timeline review) leave them showing.
    void onlyASheetHidesTheFloatingCards()
    {
        Fixture f(at(2025, 12, 9, 15, 0));
        MainView& view = f.make();
        QSignalSpy sheet(&view, &MainView::showsSheetChanged);
        view.setTimelineModeByName(QStringLiteral("week"));
        QVERIFY(!view.showsSheet());
        view.selectTab(QStringLiteral("chat"));
        QVERIFY(!view.showsSheet());
        view.selectTab(QStringLiteral("timeline"));
        view.setTimelineModeByName(QStringLiteral("day")); // the date picker opens on the day
        view.requestCategoryEditor();
        QVERIFY(view.showCategoryEditor());
        QVERIFY(!view.showsSheet());
        view.closeCategoryEditor();
        view.openTimelineReview();
        QVERIFY(view.showTimelineReview());
        QVERIFY(!view.showsSheet());
        view.closeTimelineReview();
        QCOMPARE(sheet.size(), 0);
        view.requestDatePicker();
        QVERIFY(view.showsSheet());
        view.closeDatePicker();
        QVERIFY(!view.showsSheet());
        QCOMPARE(sheet.size(), 2);
    }

    void failedCardWritePutsTheShownTitleBack()
    {
        Fixture f(at(2025, 12, 9, 15, 0));
        MainView& view = f.make();
        const qint64 id = f.insertCard(QStringLiteral("Original"), at(2025, 12, 9, 9), at(2025, 12, 9, 10));
        view.selectTimelineActivity(f.activityOf(id));
        // The database refuses every change of the cards from now on.
        f.storage->pool().write([](Connection& db) {
            db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON timeline_cards "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        });
        view.handleTitleChange(QStringLiteral("Renamed"), *view.selectedActivity());
        QCOMPARE(view.selectedActivityTitle(), QStringLiteral("Renamed"));
        QTRY_COMPARE(view.selectedActivityTitle(), QStringLiteral("Original"));
        QVERIFY(!view.cardActionError().isEmpty());
        QCOMPARE(f.cardField(id, QStringLiteral("title")).toString(), QStringLiteral("Original"));
    }

    void retriedBatchReloadsTheViewsAndLetsItsCardGo()
    {
        Fixture f(at(2025, 12, 9, 15, 0));
        MainView& view = f.make();
        const qint64 id = f.insertCard(QStringLiteral("Processing failed"), at(2025, 12, 9, 9), at(2025, 12, 9, 10));
        TimelineActivity card = f.activityOf(id);
        card.batchId = 41;
        view.selectTimelineActivity(card);
        TimelineFailureToastPayload toast;
        toast.message = QStringLiteral("Ombrix couldn't finish this batch. Check Settings > Providers and configure a backup provider.");
        toast.batchId = 41;
        TimelineFailureToastCenter::post(toast);
        QTRY_VERIFY(view.showFailureToast());
        QSignalSpy refresh(&view, &MainView::refreshActivitiesTriggerChanged);
        // Another batch of the run: the views reload, the selection and the
        // failure notice of batch 41 stay.
        view.handleRetryBatchCompleted(40);
        QCOMPARE(refresh.size(), 1);
        QVERIFY(view.hasSelectedActivity());
        QVERIFY(view.showFailureToast());
        view.handleRetryBatchCompleted(41);
        QVERIFY(!view.hasSelectedActivity());
        QVERIFY(!view.showFailureToast());
        QVERIFY(refresh.size() >= 2);
    }

    void feedbackSubmitCarriesTheSharedLog()
    {
        Fixture f(at(2025, 12, 9, 15, 0));
        MainView& view = f.make();
        const qint64 id = f.insertCard(QStringLiteral("Wrote"), at(2025, 12, 9, 9), at(2025, 12, 9, 10));
        view.selectTimelineActivity(f.activityOf(id));
        view.handleTimelineRating(TimelineRatingDirection::down);
        view.setFeedbackMessage(QStringLiteral("  too short "));
        view.handleFeedbackSubmit({{QStringLiteral("support_log"), QStringLiteral("log text")}});
        const auto submitted = named(*f.sink, QStringLiteral("timeline_summary_feedback_submitted"));
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted[0].value(QStringLiteral("support_log")).toString(), QStringLiteral("log text"));
        QCOMPARE(submitted[0].value(QStringLiteral("feedback_message_length")).toInt(), 9);
        QCOMPARE(submitted[0].value(QStringLiteral("feedback_message")).toString(), QStringLiteral("too short"));
        QTRY_COMPARE(view.feedbackMode(), TimelineFeedbackMode::thanks);
    }

    void copyGivesTheDayAndWeekTexts()
    {
        Fixture f(at(2025, 12, 9, 2, 30));
        MainView& view = f.make();
        f.insertCard(QStringLiteral("Late work"), at(2025, 12, 8, 22), at(2025, 12, 8, 23));
        f.insertCard(QStringLiteral("Monday"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
        view.copyTimelineToClipboard();
        const QDateTime now = at(2025, 12, 9, 2, 30);
        QCOMPARE(f.clipboard, TimelineClipboardFormatter::makeClipboardText(
                                  at(2025, 12, 8), f.storage->fetchTimelineCards(QStringLiteral("2025-12-08")), now));
        QVERIFY(f.clipboard.contains(QStringLiteral("Late work")));
        QCOMPARE(view.copyState(), TimelineCopyState::copied);
        QCOMPARE(named(*f.sink, QStringLiteral("timeline_copied")).last().value(QStringLiteral("timeline_day")),
                 QStringLiteral("2025-12-08"));
        QTRY_COMPARE_WITH_TIMEOUT(view.copyState(), TimelineCopyState::idle, 5000);

        view.setTimelineMode(TimelineMode::week);
        view.copyTimelineToClipboard();
        const TimelineWeekRange week = view.timelineWeekRange();
        QCOMPARE(f.clipboard, TimelineClipboardFormatter::makeClipboardText(
                                  week, f.storage->fetchTimelineCardsByTimeRange(week.weekStart, week.weekEnd), now));
        const QVariantMap properties = named(*f.sink, QStringLiteral("timeline_copied")).last();
        QCOMPARE(properties.value(QStringLiteral("week_start")), QStringLiteral("2025-12-08"));
        QVERIFY(!properties.contains(QStringLiteral("timeline_day")));
    }

    void countsLoadForTheShownWeekAndDay()
    {
        Fixture f(at(2025, 12, 9, 15, 0));
        MainView& view = f.make();
        f.insertCard(QStringLiteral("A"), at(2025, 12, 9, 9), at(2025, 12, 9, 11));
        f.insertCard(QStringLiteral("Idle"), at(2025, 12, 9, 12), at(2025, 12, 9, 12, 59), QVariant(),
                     QStringLiteral("Idle"));
        view.layoutAppeared();
        QTRY_COMPARE(view.weeklyTrackedMinutes(), 179.0);
        QCOMPARE(view.trackedHoursBold(), QStringLiteral("2 hours"));
        QTRY_COMPARE(view.cardsToReviewCount(), 2);
        QCOMPARE(view.cardsToReviewPromptCount(), 2);
        view.layoutDisappeared();
    }
};

QTEST_MAIN(MainViewTest)
#include "tst_main_view.moc"
