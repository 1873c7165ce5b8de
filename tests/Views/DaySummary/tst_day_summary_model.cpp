#include "Models/DaySummary/DaySummaryLayout.h"
#include "Views/DaySummary/DaySummaryModel.h"

#include "Core/Storage/StorageManager.h"
#include "Platform/SerialQueue.h"
#include "System/AnalyticsService.h"
#include "System/AppNotifications.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtMath>

#include <cmath>

namespace {

TimelineCategory category(const QString& name, qint64 order, bool isIdle = false)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.colorHex = QStringLiteral("#3366CC");
    c.order = order;
    c.isIdle = isIdle;
    return c;
}

// A storage that counts its card reads; the first read of `gatedDay` waits
// until released.
class GatedStorage : public StorageManager {
public:
    using StorageManager::StorageManager;
    QString gatedDay;
    std::atomic<bool> gateUsed = false;
    std::atomic<int> cardReads = 0;
    QSemaphore entered;
    QSemaphore release;

    QList<TimelineCard> fetchTimelineCards(const QString& day) override
    {
        ++cardReads;
        if (day == gatedDay && !gateUsed.exchange(true)) {
            entered.release();
            release.acquire();
        }
        return StorageManager::fetchTimelineCards(day);
    }
};

// A panel over a real storage in a temp folder, on 2024-05-10 at 12:00.
struct Panel {
    StorageFixture fixture;
    std::unique_ptr<GatedStorage> storage;
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    std::unique_ptr<AnalyticsService> analytics;
    ManualClock clock{double(QDateTime(QDate(2024, 5, 10), QTime(12, 0)).toSecsSinceEpoch())};
    TimelineCategory work = category("Work", 0);
    TimelineCategory writing = category("Writing", 1);
    TimelineCategory distraction = category("Distraction", 2);
    TimelineCategory idle = category("Idle", 3, true);
    QList<DayGoalFlowPresentation> presented;
    std::unique_ptr<DaySummaryModel> model;

    // No load outlives the storage it reads.
    ~Panel()
    {
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    Panel()
    {
        storage = std::make_unique<GatedStorage>(fixture.environment());
        storage->waitForMaintenance();
        analytics = std::make_unique<AnalyticsService>(fixture.settings, &clock);
        analytics->setClient(client);
        TimelineSeed seed(*storage);
        const QDate today(2024, 5, 10);
        seed.card(QDateTime(today, QTime(9, 0)), QDateTime(today, QTime(10, 30)), "Plan", "Work");
        seed.card(QDateTime(today, QTime(10, 32)), QDateTime(today, QTime(11, 0)), "Draft", "Writing");
        seed.card(QDateTime(today, QTime(11, 0)), QDateTime(today, QTime(11, 30)), "News", "Distraction");
        seed.card(QDateTime(today.addDays(-1), QTime(9, 0)), QDateTime(today.addDays(-1), QTime(10, 10)), "Y", "Work");
    }

    DaySummaryModel& make(bool withPresenter = true)
    {
        DaySummaryModel::Dependencies deps;
        deps.storage = storage.get();
        deps.settings = &fixture.settings;
        deps.analytics = analytics.get();
        deps.clock = &clock;
        if (withPresenter)
            deps.showGoalFlow = [this](const DayGoalFlowPresentation& p) { presented.append(p); };
        deps.observeTimelineNotifications = true;
        model = std::make_unique<DaySummaryModel>(deps);
        model->setSelectedDate(QDateTime(QDate(2024, 5, 10), QTime(12, 0)));
        model->setCategories({work, writing, distraction, idle});
        return *model;
    }

    void loaded()
    {
        QSignalSpy spy(model.get(), &DaySummaryModel::dataLoaded);
        QVERIFY(spy.wait(10000));
    }

    std::optional<DayGoalPlan> stored(const QString& day = QStringLiteral("2024-05-10"))
    {
        model->waitForPlanWrites();
        return storage->fetchDayGoalPlan(day);
    }
};

QStringList names(const QList<CategoryTimeData>& data)
{
    QStringList result;
    for (const auto& entry : data)
        result << entry.name;
    return result;
}

} // namespace

class TestDaySummaryModel : public QObject {
    Q_OBJECT

private slots:
    void fullLoadPublishesTheDaysFigures()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        QVERIFY(m.isLoading() && !m.hasCompletedInitialLoad() && m.showsProgress());
        QCOMPARE(m.reviewSummary(), TimelineReviewSummarySnapshot::placeholder());
        m.start();
        p.loaded();
        QVERIFY(!m.isLoading() && m.hasCompletedInitialLoad());
        QCOMPARE(names(m.cachedCategoryDurations()), (QStringList{"Work", "Distraction", "Writing"}));
        QCOMPARE(m.totalCapturedTime(), (90.0 + 28 + 30) * 60);
        // The default plan: Distraction is the distraction list, the rest focus.
        QVERIFY(!m.hasExplicitDayGoalPlan());
        QCOMPARE(m.totalFocusTime(), (90.0 + 28) * 60);
        QCOMPARE(m.totalDistractedTime(), 30.0 * 60);
        QCOMPARE(m.focusBlocks().size(), 1); // a 2-minute gap joins Work and Writing
        QCOMPARE(m.focusBlocks()[0].startTime, QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
        QCOMPARE(m.yesterdayGoalReview()->day, QStringLiteral("2024-05-09"));
        QCOMPARE(m.yesterdayGoalReview()->focusDuration, 70.0 * 60);
        QCOMPARE(m.goalSetupReferenceStats().yesterdayByCategoryName.value("work"), 4200.0);
        QCOMPARE(m.goalSetupReferenceStats().lastWeekAverageByCategoryName.value("work"), 600.0);
        QCOMPARE(m.reviewStatusText(), QStringLiteral("No reviews yet."));
        QCOMPARE(m.donutHoursText(), QStringLiteral("2 hours"));
        QCOMPARE(m.donutMinutesText(), QStringLiteral("28 minutes"));
        QCOMPARE(m.distractedRatio(), 30.0 / 148);
    }

    void quickDateChangesPublishOnlyTheLastDay()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        QSignalSpy published(&m, &DaySummaryModel::dataLoaded);
        m.setSelectedDate(QDateTime(QDate(2024, 5, 8), QTime(12, 0)));
        m.setSelectedDate(QDateTime(QDate(2024, 5, 9), QTime(12, 0)));
        QVERIFY(m.isLoading());
        // The previous day's figures stay until the new day publishes.
        QCOMPARE(m.timelineCards().size(), 3);
        QVERIFY(published.wait(10000));
        QTest::qWait(200);
        QCOMPARE(published.size(), 1);
        QCOMPARE(m.timelineCards().size(), 1);
        QCOMPARE(m.totalCapturedTime(), 70.0 * 60);
        QVERIFY(!m.isLoading());
    }

    void aHeldBackLoadFinishedAfterANewerOneIsDropped()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        p.storage->gatedDay = QStringLiteral("2024-05-08");
        m.setSelectedDate(QDateTime(QDate(2024, 5, 8), QTime(12, 0)));
        QVERIFY(p.storage->entered.tryAcquire(1, 10000));
        // A newer load of another day runs past the held one and publishes.
        m.setSelectedDate(QDateTime(QDate(2024, 5, 10), QTime(12, 0)));
        p.loaded();
        QSignalSpy published(&m, &DaySummaryModel::dataLoaded);
        p.storage->release.release();
        QTest::qWait(300);
        QCOMPARE(published.size(), 0);
        QCOMPARE(m.timelineCards().size(), 3);
        QCOMPARE(m.timelineDayInfo().dayString, QStringLiteral("2024-05-10"));
    }

    void timelineDataUpdatedReloadsOnlyTheShownDay_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("another day") << QVariantMap{{"dayString", "2024-05-09"}} << false;
        QTest::newRow("the shown day") << QVariantMap{{"dayString", "2024-05-10"}} << true;
        QTest::newRow("without a day") << QVariantMap{} << true;
        QTest::newRow("not a string") << QVariantMap{{"dayString", 20240510}} << true;
    }
    void timelineDataUpdatedReloadsOnlyTheShownDay()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, reloads);
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        QSignalSpy loading(&m, &DaySummaryModel::loadingChanged);
        AppNotifications::shared().post(AppNotifications::timelineDataUpdatedName(), userInfo);
        QCoreApplication::processEvents();
        QTRY_COMPARE(m.isLoading(), reloads);
        if (reloads)
            p.loaded();
        else
            QCOMPARE(loading.size(), 0);
    }

    void categoryChangeRecomputesWithoutReadingStorage()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        // Before the first load: empty lists, zero totals.
        m.recomputeCachedStatsForCategoryChange();
        QSignalSpy recomputed(&m, &DaySummaryModel::statsRecomputed);
        QVERIFY(recomputed.wait(5000));
        QCOMPARE(m.totalCapturedTime(), 0.0);
        m.start();
        p.loaded();
        TimelineCategory renamed = p.writing;
        renamed.name = QStringLiteral("Prose");
        const int reads = p.storage->cardReads;
        m.setCategories({p.work, renamed, p.distraction, p.idle});
        QVERIFY(recomputed.wait(5000));
        QCOMPARE(p.storage->cardReads.load(), reads);
        // Cards still say "Writing": no category of that name now, so it turns gray.
        QCOMPARE(m.cachedCategoryDurations().last().colorHex, QStringLiteral("#E5E7EB"));
    }

    void headerRowsAreTheFirstFourFocusCategoriesBySortOrder()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        QList<TimelineCategory> six;
        const QList<qint64> orders{5, 1, 1, 0, 3, 2};
        DayGoalPlan plan = DayGoalPlan::defaultPlan("2024-05-10", {});
        for (int i = 0; i < 6; ++i) {
            six.append(category(QStringLiteral("C%1").arg(i), i));
            plan.focusCategories.append(DayGoalCategorySnapshot::fromCategory(six.last(), orders[i]));
        }
        m.setCategories(six);
        m.applyGoalPlan(plan);
        QStringList rows;
        for (const auto& row : m.targetFocusCategories())
            rows << row.name;
        QCOMPARE(rows, (QStringList{"C3", "C1", "C2", "C5"}));
        // Without a plan: the default plan's focus list.
        Panel q;
        QCOMPARE(q.make().targetFocusCategories().size(), 2);
    }

    // The view reads the plan for several properties after each change; with
    // a thousand categories resolving it is what an edit costs the window.
    void goalPlanIsMadeOncePerChangeOfCategoriesPlanOrDay()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        auto readAsTheViewDoes = [&m] {
            for (int i = 0; i < 3; ++i) {
                m.focusTargetDuration();
                m.distractionLimitDuration();
                m.showsDisabledState();
                m.targetFocusCategoriesList();
                m.effectiveGoalPlan();
            }
        };
        readAsTheViewDoes();
        const int made = m.goalPlanResolutions();
        QCOMPARE(made, 1);
        // The default plan is stamped when it is asked for, as before.
        p.clock.advance(60);
        QCOMPARE(m.effectiveGoalPlan().createdAt, qint64(p.clock.absoluteTime()));
        m.setCategories({p.work, p.writing, p.distraction, p.idle}); // no change
        readAsTheViewDoes();
        QCOMPARE(m.goalPlanResolutions(), made);

        TimelineCategory renamed = p.writing;
        renamed.name = QStringLiteral("Prose");
        m.setCategories({p.work, renamed, p.distraction, p.idle});
        readAsTheViewDoes();
        QCOMPARE(m.goalPlanResolutions(), made + 1);
        QCOMPARE(m.effectiveGoalPlan().focusCategories[1].name, QStringLiteral("Prose"));

        DayGoalPlan plan = m.effectiveGoalPlan();
        plan.focusTargetMinutes = 90;
        plan.focusCategories = {DayGoalCategorySnapshot::fromCategory(p.work, 0)};
        m.applyGoalPlan(plan);
        readAsTheViewDoes();
        QCOMPARE(m.goalPlanResolutions(), made + 2);
        QCOMPARE(m.focusTargetDuration(), 90 * 60.0);
        QCOMPARE(m.targetFocusCategories().size(), 1);
        const qint64 stamped = m.effectiveGoalPlan().createdAt;
        p.clock.advance(60);
        QCOMPARE(m.effectiveGoalPlan().createdAt, stamped); // a stored plan keeps its stamps

        // Another day: made for that day.
        m.setSelectedDate(QDateTime(QDate(2024, 5, 9), QTime(12, 0)));
        QCOMPARE(m.effectiveGoalPlan().day, QStringLiteral("2024-05-09"));
        readAsTheViewDoes();
        QCOMPARE(m.goalPlanResolutions(), made + 3);
    }

    void chipTogglesStoreThePlanAndReport()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        m.toggleDistractionCategory(p.work); // Work now in both lists
        QCOMPARE(p.client->propertiesOf("day_goal_plan_updated").last().value("update_kind"),
                 QVariant("distraction_category_added"));
        m.toggleFocusCategory(p.work);
        QVERIFY(!m.focusCategoryIDs().contains(p.work.id));
        QVERIFY(m.distractionCategoryIDs().contains(p.work.id));
        auto stored = p.stored();
        QVERIFY(stored);
        QCOMPARE(stored->focusCategories.size(), 1);
        QCOMPARE(stored->focusCategories[0].name, QStringLiteral("Writing"));
        QCOMPARE(stored->distractionCategories.size(), 2);
        m.toggleFocusCategory(p.work);
        QCOMPARE(p.stored()->focusCategories.last().categoryID, uuidText(p.work.id));
        QCOMPARE(p.stored()->focusCategories.last().sortOrder, 1);

        QTRY_COMPARE(p.client->eventNames().size(), 6);
        QCOMPARE(p.client->eventNames(),
                 (QStringList{"day_goal_plan_updated", "day_goal_category_toggled", "day_goal_plan_updated",
                              "day_goal_category_toggled", "day_goal_plan_updated", "day_goal_category_toggled"}));
        const auto toggled = p.client->propertiesOf("day_goal_category_toggled");
        QCOMPARE(toggled[1].value("action"), QVariant("removed"));
        QCOMPARE(toggled[1].value("category_kind"), QVariant("focus"));
        QCOMPARE(toggled[1].value("source"), QVariant("right_panel"));
        QCOMPARE(toggled[0].value("had_existing_plan"), QVariant(false));
        QCOMPARE(toggled[1].value("had_existing_plan"), QVariant(true));
        // The totals follow the new lists at once.
        QTRY_COMPARE(m.totalFocusTime(), (28.0 + 90) * 60);
    }

    void dailyPromptOpensTheReviewOnceThenSetUp()
    {
        Panel p;
        DayGoalPlan yesterday = DayGoalPlan::defaultPlan("2024-05-09", {p.work});
        QVERIFY(p.storage->saveDayGoalPlan(yesterday));
        DaySummaryModel& m = p.make();
        QSignalSpy handled(&m, &DaySummaryModel::goalPromptHandled);
        m.setGoalPromptDay(QStringLiteral("2024-05-10")); // before the first load: waits
        QVERIFY(p.presented.isEmpty());
        m.start();
        p.loaded();
        QCOMPARE(p.presented.size(), 1);
        QCOMPARE(p.presented[0].initialScreen, DayGoalFlowInitialScreen::review);
        QCOMPARE(p.presented[0].review.day, QStringLiteral("2024-05-09"));
        QCOMPARE(p.presented[0].review.focusDuration, 4200.0);
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled[0][0].toString(), QStringLiteral("2024-05-10"));
        QCOMPARE(p.fixture.settings.stringValue("dayGoalReviewShownTimelineDay"), QStringLiteral("2024-05-10"));
        QTRY_COMPARE(p.client->propertiesOf("day_goal_flow_opened").size(), 1);
        QCOMPARE(p.client->propertiesOf("day_goal_flow_opened")[0].value("source"), QVariant("daily_prompt"));
        QCOMPARE(p.client->eventNames().last(), QStringLiteral("day_goal_review_shown"));

        // Another load of the same day does not prompt again; set goals opens on set-up.
        m.loadData();
        p.loaded();
        QCOMPARE(p.presented.size(), 1);
        m.setGoals();
        QCOMPARE(p.presented.size(), 2);
        QCOMPARE(p.presented[1].initialScreen, DayGoalFlowInitialScreen::setup);
        QTRY_COMPARE(p.client->propertiesOf("day_goal_setup_started").last().value("entry_point"),
                     QVariant("initial_screen"));
    }

    void promptWithoutPresenterStaysPending()
    {
        Panel p;
        DaySummaryModel& m = p.make(false);
        QSignalSpy handled(&m, &DaySummaryModel::goalPromptHandled);
        m.setGoalPromptDay(QStringLiteral("2024-05-10"));
        m.start();
        p.loaded();
        QCOMPARE(handled.size(), 0);
        QVERIFY(!p.fixture.settings.stringValue("dayGoalReviewShownTimelineDay"));
    }

    void confirmStoresTheFlowsPlanRenumbered()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        m.setGoals();
        QCOMPARE(p.presented.size(), 1);
        DayGoalPlan flowPlan = p.presented[0].plan;
        QCOMPARE(p.presented[0].initialScreen, DayGoalFlowInitialScreen::setup);
        flowPlan.focusTargetMinutes = 180;
        flowPlan.focusCategories = {DayGoalCategorySnapshot::fromCategory(p.writing, 7),
                                    {"OLD-ID", " work ", "#000000", 3}};
        p.presented[0].onCategoryToggled(DayGoalCategoryKind::focus, "moved_to_distraction", flowPlan);
        QVERIFY(!p.stored()); // toggles in the flow store nothing
        p.presented[0].onConfirm(flowPlan);
        const auto stored = p.stored();
        QVERIFY(stored);
        QCOMPARE(stored->focusTargetMinutes, 180);
        QCOMPARE(stored->focusCategories.size(), 2);
        QCOMPARE(stored->focusCategories[0].sortOrder, 0);
        QCOMPARE(stored->focusCategories[1].sortOrder, 1);
        QCOMPARE(stored->focusCategories[1].categoryID, uuidText(p.work.id)); // resolved by name
        QVERIFY(!stored->isSkipped);
        QTRY_VERIFY(p.client->eventNames().contains("day_goal_plan_confirmed"));
        const QStringList events = p.client->eventNames();
        QVERIFY(events.indexOf("day_goal_plan_updated") < events.indexOf("day_goal_plan_confirmed"));
        QCOMPARE(p.client->propertiesOf("day_goal_category_toggled")[0].value("source"), QVariant("goal_flow"));
        QCOMPARE(p.client->propertiesOf("day_goal_plan_confirmed")[0].value("had_existing_plan"), QVariant(false));
    }

    void skipStoresTheEffectivePlanMarkedSkipped()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        m.setGoals();
        DayGoalPlan flowPlan = p.presented[0].plan;
        flowPlan.focusTargetMinutes = 5; // the flow's copy is not used
        p.presented[0].onSkip();
        const auto stored = p.stored();
        QVERIFY(stored && stored->isSkipped);
        QCOMPARE(stored->focusTargetMinutes, 270);
        QVERIFY(m.showsDisabledState());
        QTRY_VERIFY(p.client->eventNames().contains("day_goal_plan_skipped"));
    }

    void saveFailureIsReportedAndTheDayReloaded()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        m.setGoals();
        DayGoalPlan broken = p.presented[0].plan;
        // A category twice in one list: the store refuses the whole write.
        broken.focusCategories = {DayGoalCategorySnapshot::fromCategory(p.work, 0),
                                  DayGoalCategorySnapshot::fromCategory(p.work, 1)};
        QSignalSpy failed(&m, &DaySummaryModel::goalSaveFailed);
        p.presented[0].onConfirm(broken);
        QCOMPARE(m.focusCategoryIDs().size(), 1); // applied at once
        QVERIFY(failed.wait(5000));
        p.loaded();
        QVERIFY(!p.storage->fetchDayGoalPlan("2024-05-10"));
        QVERIFY(!m.hasExplicitDayGoalPlan());
        QCOMPARE(m.focusCategoryIDs().size(), 2); // the default plan again
    }

    void plansOfADayAreWrittenInOrder()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.start();
        p.loaded();
        for (int i = 0; i < 10; ++i)
            m.toggleFocusCategory(i % 2 ? p.work : p.distraction);
        // Ten toggles alternate two categories: the last state holds.
        QCOMPARE(p.stored()->focusCategories, m.dayGoalPlan()->focusCategories);
    }

    void editorsOpenOneAtATime()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        m.editDistractionCategories();
        m.editFocusCategories();
        QVERIFY(m.isEditingFocusCategories() && !m.isEditingDistractionCategories());
        m.doneEditingDistractionCategories();
        QVERIFY(m.isEditingFocusCategories());
        m.closeEditors();
        QVERIFY(!m.isEditingFocusCategories() && !m.isEditingDistractionCategories());
    }

    void chipPoolLeavesOutSystemIdleAndTheWordSystem()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        TimelineCategory fake = category(" SYSTEM ", -1);
        m.setCategories({p.distraction, fake, p.work, p.idle});
        const auto pool = m.selectableCategories();
        QCOMPARE(pool.size(), 2);
        QCOMPARE(pool[0].name, QStringLiteral("Work"));
    }

    // The pool and the lookups behind a resolve follow each change of the
    // categories: a renamed category resolves by its id under its new name;
    // a snapshot whose id is unknown resolves by name to the first match in
    // the order of the categories as they are now; one whose category left
    // the pool stays as stored.
    void snapshotsResolveAgainstTheCategoriesAsTheyAreNow()
    {
        Panel p;
        DaySummaryModel& m = p.make();
        TimelineCategory music = category("Music", 5);
        m.setCategories({p.work, music});
        const DayGoalCategorySnapshot byID = DayGoalCategorySnapshot::fromCategory(music, 3);
        QCOMPARE(m.resolveSnapshot(byID).name, QStringLiteral("Music"));
        music.name = QStringLiteral("Songs");
        m.setCategories({p.work, music});
        QCOMPARE(m.resolveSnapshot(byID).name, QStringLiteral("Songs"));
        QCOMPARE(m.resolveSnapshot(byID).sortOrder, 3);

        DayGoalCategorySnapshot byName = byID;
        byName.categoryID = QStringLiteral("00000000-0000-0000-0000-00000000000A");
        byName.name = QStringLiteral(" songs ");
        const TimelineCategory first = category("SONGS", 1);
        m.setCategories({p.work, music, first});
        QCOMPARE(m.resolveSnapshot(byName).categoryID, uuidText(first.id));
        TimelineCategory moved = first;
        moved.order = 9;
        m.setCategories({p.work, music, moved});
        QCOMPARE(m.resolveSnapshot(byName).categoryID, uuidText(music.id));

        music.isSystem = true;
        m.setCategories({p.work, music});
        QCOMPARE(m.resolveSnapshot(byID).name, QStringLiteral("Music")); // as stored
        QCOMPARE(m.selectableCategories().size(), 1);
    }

    void layoutGeometry()
    {
        using namespace DaySummaryLayout;
        // The 90-minute longest block covers 94.05 to 182.07.
        const QDateTime ten(QDate(2024, 5, 10), QTime(10, 0));
        FocusBlock longest{QUuid::createUuid(), ten, ten.addSecs(5400)};
        FocusBlock before{QUuid::createUuid(), ten.addSecs(-3600), ten.addSecs(-3540)};
        FocusBlock outside{QUuid::createUuid(), ten.addSecs(-4 * 3600), ten.addSecs(-3 * 3600)};
        const auto bars = focusBars({before, longest, outside});
        QCOMPARE(bars.size(), 2);
        QVERIFY(qAbs(bars[1].x - 94.05) < 0.01);
        QVERIFY(qAbs(bars[1].x + bars[1].width - 182.07) < 0.01);
        QVERIFY(bars[1].isLongest && bars[1].height == 50);
        QCOMPARE(bars[0].width, 8.0); // a 1-minute block is drawn 8 wide
        QCOMPARE(bars[0].y, 22.44);
        QVERIFY(focusBars({FocusBlock{QUuid::createUuid(), ten, ten}}).isEmpty());

        const auto disc = distractionDisc(0.25);
        QCOMPARE(disc.diameter, 68.0);
        QCOMPARE(disc.x, 34.0);
        QVERIFY(qAbs(disc.y - 63.132) < 1e-9);
        QVERIFY(!distractionDisc(0.000013).visible);
        QVERIFY(distractionDisc(0.000014).visible);
        QCOMPARE(distractionDisc(3).diameter, 136.0);
        QCOMPARE(distractedRatio(10, 5), 1.0);
        QCOMPARE(distractedRatio(10, 0), 0.0);

        // The editor's chip area is 358 − 2 × 10 − 32 = 306 points.
        QCOMPARE(chipRows({100, 100, 100}, 306, 4), (QList<int>{2, 1}));
        QCOMPARE(chipRows({151, 151}, 306, 4), (QList<int>{2}));
        QCOMPARE(chipRows({400}, 306, 4), (QList<int>{1}));
        QCOMPARE(chipRows({}, 306, 4), (QList<int>{}));

        QCOMPARE(formattedDuration(5400), QStringLiteral("1 hour, 30 minutes"));
        QCOMPARE(formattedDuration(-5), QStringLiteral("0 minutes"));
    }

    // The ring of a chart 201 points across: R = 100.5, the ring from 75.375
    // out; its middle line at 87.9375.
    void donutSectorOutlines()
    {
        using namespace DaySummaryLayout;
        const auto sectors = donutSectors({CategoryTimeData(std::nullopt, "a", "#fff", 3), CategoryTimeData(std::nullopt, "b", "#000", 1)});
        QCOMPARE(sectors.size(), 2);
        QCOMPARE(sectors[0].startAngle, -90.0);
        QCOMPARE(sectors[0].sweepAngle, 270.0);
        QCOMPARE(sectors[1].startAngle, 180.0);
        QCOMPARE(sectors[1].sweepAngle, 90.0);
        QVERIFY(donutSectors({}).isEmpty());
        QVERIFY(donutSectors({CategoryTimeData(std::nullopt, "a", "#fff", 0)}).isEmpty());

        const QPointF c(100.5, 100.5);
        // A point at `radius` beside the nine o'clock seam, `across` points
        // into the second sector (negative: into the first).
        const auto atSeam = [&](double radius, double across) {
            return c + QPointF(-std::sqrt(radius * radius - across * across), -across);
        };
        const auto inside = [](const QList<QPainterPath>& ring) {
            return [ring](QPointF p) {
                QList<bool> hits;
                for (const QPainterPath& path : ring)
                    hits.append(path.contains(p));
                return hits;
            };
        };

        // Each edge 1.5 points in: a gap of 3 along the seam.
        const auto ring = inside(donutRing(sectors, 201, 0));
        QCOMPARE(ring(atSeam(87.9375, 1.4)), (QList<bool>{false, false}));
        QCOMPARE(ring(atSeam(87.9375, -1.4)), (QList<bool>{false, false}));
        QCOMPARE(ring(atSeam(87.9375, 1.6)), (QList<bool>{false, true}));
        QCOMPARE(ring(atSeam(87.9375, -1.6)), (QList<bool>{true, false}));
        // Corners rounded by 6: beside the seam at the outer and inner edges
        // nothing is drawn, further along the arcs the ring is full.
        QCOMPARE(ring(atSeam(100.2, 1.6)), (QList<bool>{false, false}));
        QCOMPARE(ring(atSeam(75.7, 1.6)), (QList<bool>{false, false}));
        QCOMPARE(ring(atSeam(100.2, 10)), (QList<bool>{false, true}));
        QCOMPARE(ring(atSeam(75.7, -10)), (QList<bool>{true, false}));
        QCOMPARE(ring(c), (QList<bool>{false, false}));

        // Shrunk by 4 (the glow's cut-out): 79.375 to 96.5, edges 5.5 in.
        const auto shrunk = inside(donutRing(sectors, 201, 4));
        QCOMPARE(shrunk(atSeam(87.9375, 5.3)), (QList<bool>{false, false}));
        QCOMPARE(shrunk(atSeam(87.9375, 5.7)), (QList<bool>{false, true}));
        QCOMPARE(shrunk(atSeam(96.8, 20)), (QList<bool>{false, false}));
        QCOMPARE(shrunk(atSeam(96.2, 20)), (QList<bool>{false, true}));
        QCOMPARE(shrunk(atSeam(79.1, 20)), (QList<bool>{false, false}));
        QCOMPARE(shrunk(atSeam(79.7, 20)), (QList<bool>{false, true}));

        // One entry: the whole ring, without a seam.
        const QPainterPath whole = donutRing(donutSectors({CategoryTimeData(std::nullopt, "a", "#fff", 60)}), 201, 0).value(0);
        for (int degrees = 0; degrees < 360; degrees += 15) {
            const double a = qDegreesToRadians(double(degrees));
            QVERIFY2(whole.contains(c + 87.9375 * QPointF(std::cos(a), std::sin(a))), qPrintable(QString::number(degrees)));
        }
        QVERIFY(!whole.contains(c));

        // Slivers: 1° is narrower than its two gaps and draws nothing; 2°
        // leaves a wedge from the outer edge in to where its edges meet (85.9).
        const DonutSector oneDegree{0, 1, {}}, twoDegrees{0, 2, {}};
        QVERIFY(donutRing({oneDegree}, 201, 0).value(0).isEmpty());
        const QPainterPath wedge = donutRing({twoDegrees}, 201, 0).value(0);
        const QPointF along(std::cos(qDegreesToRadians(1.0)), std::sin(qDegreesToRadians(1.0)));
        QVERIFY(wedge.contains(c + 95 * along));
        QVERIFY(!wedge.contains(c + 84 * along));
    }
};

QTEST_GUILESS_MAIN(TestDaySummaryModel)
#include "tst_day_summary_model.moc"
