// The day canvas's and the week grid's models without a window: loads run
// off the GUI thread and only the newest is applied, each applied day load
// announces itself, the selection, the recording status card and its click,
// the week's columns and the debounced hover, and the block list's updates
// in place (only the rows and roles that changed are announced).

#include "System/AppNotifications.h"
#include "Models/Goals/DayGoalHeaderRules.h"
#include "Models/Timeline/TimelineDays.h"
#include "Views/Timeline/DayCanvasModel.h"
#include "Views/Timeline/WeekGridModel.h"
#include "helpers/TimelineViewFixture.h"

#include <QSemaphore>

#include <atomic>
#include <QSignalSpy>
#include <QtTest>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

QStringList postedDays(const QSignalSpy& spy)
{
    QStringList days;
    for (const QList<QVariant>& call : spy)
        days.append(call.at(0).toMap().value(QStringLiteral("dayString")).toString());
    return days;
}

QStringList titles(TimelineBlockListModel* blocks)
{
    QStringList list;
    for (int i = 0; i < blocks->count(); ++i)
        list.append(blocks->get(i, QStringLiteral("title")).toString());
    return list;
}

constexpr int kWait = 20000;

// A card "day N" from 9 to 10 AM on each day N of March 2024 from `first` to `last`.
void seedMarchDays(TimelineViewFixture& fixture, int first, int last)
{
    for (int day = first; day <= last; ++day)
        fixture.seed->card(local(2024, 3, day, 9), local(2024, 3, day, 10), QStringLiteral("day %1").arg(day), QStringLiteral("Work"));
}

} // namespace

class TimelineViewModelsTest : public QObject {
    Q_OBJECT

private slots:
    void twoQuickDateChangesShowOnlyTheLastDay()
    {
        TimelineViewFixture fixture(local(2024, 3, 8, 12));
        seedMarchDays(fixture, 4, 6);
        DayCanvasModel model;
        model.setServices(fixture.services());
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::timelineDataUpdated);

        model.setSelectedDate(local(2024, 3, 4, 12));
        model.setActive(true);
        model.setSelectedDate(local(2024, 3, 5, 12));
        model.setSelectedDate(local(2024, 3, 6, 12));
        QTRY_COMPARE_WITH_TIMEOUT(model.dayString(), QStringLiteral("2024-03-06"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), kWait);
        QCOMPARE(titles(model.blocks()), QStringList{QStringLiteral("day 6")});
        QTRY_VERIFY_WITH_TIMEOUT(!posted.isEmpty(), kWait);
        QTest::qWait(50);
        QCOMPARE(postedDays(posted), QStringList(posted.size(), QStringLiteral("2024-03-06")));
    }

    void aLoadHeldBackUntilANewerOneAppliedIsDropped()
    {
        TimelineViewFixture fixture(local(2024, 3, 8, 12));
        fixture.seed->card(local(2024, 3, 4, 9), local(2024, 3, 4, 10), QStringLiteral("held"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 5, 9), local(2024, 3, 5, 10), QStringLiteral("newer"), QStringLiteral("Work"));
        DayCanvasModel model;
        model.setServices(fixture.services());
        QSemaphore entered, release;
        model.setLoadHook([&](const QString& day) {
            if (day == QLatin1String("2024-03-04")) {
                entered.release();
                release.tryAcquire(1, 60000);
            }
        });
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::timelineDataUpdated);
        QSignalSpy dropped(&model.runner(), &LatestResultRunner::dropped);

        model.setSelectedDate(local(2024, 3, 4, 12));
        model.setActive(true);
        QVERIFY(entered.tryAcquire(1, kWait));
        model.setSelectedDate(local(2024, 3, 5, 12));
        QTRY_COMPARE_WITH_TIMEOUT(model.dayString(), QStringLiteral("2024-03-05"), kWait);
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, kWait);
        QTest::qWait(50);
        QCOMPARE(model.dayString(), QStringLiteral("2024-03-05"));
        QCOMPARE(titles(model.blocks()), QStringList{QStringLiteral("newer")});
        QVERIFY(!postedDays(posted).contains(QStringLiteral("2024-03-04")));
        QVERIFY(postedDays(posted).contains(QStringLiteral("2024-03-05")));
    }

    void anEmptyDayStillAnnouncesItsLoad()
    {
        TimelineViewFixture fixture(local(2024, 3, 8, 12));
        DayCanvasModel model;
        model.setServices(fixture.services());
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::timelineDataUpdated);
        model.setSelectedDate(local(2024, 3, 2, 9));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(postedDays(posted), QStringList{QStringLiteral("2024-03-02")}, kWait);
        QVERIFY(!model.hasAnyActivities());
        QCOMPARE(model.blocks()->count(), 0);
    }

    void selectionFollowsTapsAndReloads()
    {
        TimelineViewFixture fixture(local(2024, 3, 8, 12));
        const qint64 first = fixture.seed->card(local(2024, 3, 5, 9), local(2024, 3, 5, 10), QStringLiteral("one"), QStringLiteral("Work"));
        const qint64 second = fixture.seed->card(local(2024, 3, 5, 11), local(2024, 3, 5, 12), QStringLiteral("two"), QStringLiteral("Work"));
        DayCanvasModel model;
        model.setServices(fixture.services());
        model.setSelectedDate(local(2024, 3, 5, 12));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(model.blocks()->count(), 2, kWait);
        QSignalSpy selected(&model, &TimelineViewModel::activitySelected);
        QSignalSpy cleared(&model, &TimelineViewModel::selectionCleared);
        const QString one = QStringLiteral("record:%1").arg(first);
        const QString two = QStringLiteral("record:%1").arg(second);

        model.tapCard(one);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("one"));
        QVERIFY(model.blocks()->get(0, QStringLiteral("selected")).toBool());
        model.tapCard(two); // moves in one step
        QCOMPARE(model.selectedCardId(), two);
        QCOMPARE(cleared.size(), 0);
        model.tapCard(two);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(model.selectedCardId().isEmpty() && model.selectedActivityId().isEmpty());
        model.clearSelection(); // nothing selected: nothing written
        QCOMPARE(cleared.size(), 1);

        // A selected card that is gone after a reload is cleared; one that stays stays selected.
        model.tapCard(one);
        fixture.storage->deleteTimelineCard(second);
        model.reload();
        QTRY_COMPARE_WITH_TIMEOUT(model.blocks()->count(), 1, kWait);
        QCOMPARE(model.selectedCardId(), one);
        fixture.storage->deleteTimelineCard(first);
        model.reload();
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 2, kWait);
        QVERIFY(model.selectedActivityId().isEmpty());
    }

    void statusCardShowsTheRecordingModeOnTodayAndActsOnClicks()
    {
        TimelineViewFixture fixture(local(2024, 3, 5, 14));
        fixture.seed->card(local(2024, 3, 5, 13, 30), local(2024, 3, 5, 13, 55), QStringLiteral("recent"), QStringLiteral("Work"));
        DayCanvasModel model;
        model.setServices(fixture.services());
        model.setSelectedDate(local(2024, 3, 5, 8));
        model.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(model.statusCardVisible(), kWait);
        // Pushed behind the 13:55 block: 13:55 to 14:10.
        QCOMPARE(model.statusCardY(), (9 * 60 + 55) * 2.8 + 1);
        QCOMPARE(model.statusCardHeight(), 15 * 2.8 - 2);

        QCOMPARE(model.recordingMode(), QStringLiteral("stopped"));
        model.statusCardTapped();
        QCOMPARE(fixture.startCalls, 1);
        QCOMPARE(fixture.analyticsClient->eventNames().last(), QStringLiteral("timeline_stopped_card_clicked"));
        QCOMPARE(model.recordingMode(), QStringLiteral("active"));
        model.statusCardTapped(); // the generating card does nothing
        QCOMPARE(fixture.startCalls + fixture.resumeCalls, 1);

        fixture.appState->setIsRecording(false);
        fixture.pauseManager.pauseUntil(local(2024, 3, 5, 14, 3));
        QCOMPARE(model.recordingMode(), QStringLiteral("paused"));
        model.statusCardTapped();
        QCOMPARE(fixture.resumeCalls, 1);
        QCOMPARE(fixture.analyticsClient->eventNames().last(), QStringLiteral("timeline_paused_card_clicked"));
        QCOMPARE(fixture.analyticsClient->events().last().properties.value(QStringLiteral("action")).toString(), QStringLiteral("resume_recording"));

        // Another day: no status card.
        model.setSelectedDate(local(2024, 3, 4, 12));
        QTRY_COMPARE_WITH_TIMEOUT(model.dayString(), QStringLiteral("2024-03-04"), kWait);
        QVERIFY(!model.statusCardVisible());
    }

    // The whole mode for the day panel's header (a timed pause, an open pause
    // and stopped recording each read apart), the status card's three.
    void recordingModeNamesEachCase_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("controlMode");
        QTest::addColumn<QString>("cardMode");
        QTest::addColumn<QString>("headerStatus");
        const QString tracking = QStringLiteral("Tracking progress from your focus and distraction categories.");
        const QString paused = QStringLiteral("Ombrix is paused. Resume to continue tracking your progress.");
        const QString start = QStringLiteral("Start Ombrix to continue tracking your progress.");
        QTest::newRow("recording") << true << QString() << u"active"_qs << u"active"_qs << tracking;
        QTest::newRow("stopped") << false << QString() << u"stopped"_qs << u"stopped"_qs << start;
        QTest::newRow("timed pause") << false << u"timed"_qs << u"pausedTimed"_qs << u"paused"_qs << paused;
        QTest::newRow("open pause") << false << u"open"_qs << u"pausedIndefinite"_qs << u"paused"_qs << paused;
    }
    void recordingModeNamesEachCase()
    {
        QFETCH(bool, recording);
        QFETCH(QString, pause);
        QFETCH(QString, controlMode);
        QFETCH(QString, cardMode);
        QFETCH(QString, headerStatus);
        TimelineViewFixture fixture(local(2024, 3, 5, 14));
        DayCanvasModel model;
        model.setServices(fixture.services());
        QSignalSpy changed(&model, &TimelineViewModel::statusCardChanged);
        if (pause == QLatin1String("timed"))
            fixture.pauseManager.pauseUntil(local(2024, 3, 5, 14, 30));
        else if (pause == QLatin1String("open"))
            fixture.pauseManager.pauseIndefinitely();
        fixture.appState->setIsRecording(recording);
        if (recording || !pause.isEmpty())
            QVERIFY(!changed.isEmpty()); // the bindings hear of it
        QCOMPARE(model.recordingControlMode(), controlMode);
        QCOMPARE(model.recordingMode(), cardMode);
        QCOMPARE(DayGoalHeaderRules::statusText(recordingControlModeFromName(model.recordingControlMode())), headerStatus);
    }

    void weekGridShowsSevenLogicalDays()
    {
        // Thursday 2024-03-07 at 14:00 is now.
        TimelineViewFixture fixture(local(2024, 3, 7, 14));
        fixture.seed->card(local(2024, 3, 6, 1, 0), local(2024, 3, 6, 1, 30), QStringLiteral("after midnight"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 7, 9, 0), local(2024, 3, 7, 10, 0), QStringLiteral("today"), QStringLiteral("Personal"));
        WeekGridModel model;
        model.setServices(fixture.services());
        model.setSelectedDate(local(2024, 3, 7, 12));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(model.blocks()->count(), 2, kWait);

        const QVariantList days = model.days();
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.at(0).toMap().value(QStringLiteral("dayString")).toString(), QStringLiteral("2024-03-04"));
        QVERIFY(days.at(3).toMap().value(QStringLiteral("isToday")).toBool());
        QCOMPARE(model.blocks()->get(0, QStringLiteral("columnIndex")).toInt(), 1); // Wednesday 01:00 is Tuesday's
        QCOMPARE(model.blocks()->get(1, QStringLiteral("columnIndex")).toInt(), 3);
        QCOMPARE(model.blocks()->get(1, QStringLiteral("yPosition")).toDouble(), 556.0);
        QVERIFY(model.statusCardVisible());
        QCOMPARE(model.statusCardColumn(), 3);
        QCOMPARE(model.statusCardY(), (9 * 60 + 52) * 1.85 + 1);

        // A date in the same week does not reload; another week does.
        QSignalSpy applied(&model.runner(), &LatestResultRunner::applied);
        model.setSelectedDate(local(2024, 3, 9, 12));
        QTest::qWait(100);
        QCOMPARE(applied.size(), 0);
        model.setSelectedDate(local(2024, 3, 12, 12));
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, kWait);
        QCOMPARE(model.blocks()->count(), 0);
        QVERIFY(!model.statusCardVisible());
    }

    // The weeks on each side are read ahead once the grid has settled; a step
    // to one shows it at once. A change to the stored cards (the page's
    // reload) drops them, a reading in flight then included, and a card
    // written without a notice is caught by the read that follows the step.
    void weekNeighboursAreReadAheadAndDroppedWhenCardsChange()
    {
        TimelineViewFixture fixture(local(2024, 3, 20, 12)); // Wednesday of the week of March 18
        fixture.seed->card(local(2024, 3, 5, 9), local(2024, 3, 5, 10), QStringLiteral("week 4 a"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 7, 9), local(2024, 3, 7, 10), QStringLiteral("week 4 b"), QStringLiteral("Work"));
        const qint64 eleventh = fixture.seed->card(local(2024, 3, 12, 9), local(2024, 3, 12, 10), QStringLiteral("week 11"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 19, 9), local(2024, 3, 19, 10), QStringLiteral("week 18"), QStringLiteral("Work"));
        WeekGridModel model;
        model.setServices(fixture.services());
        QSemaphore held, release;
        std::atomic<bool> holdPrepare = false;
        model.setLoadHook([&](const QString& key) {
            if (holdPrepare && key == QLatin1String("prepare:2024-03-04")) {
                held.release();
                release.tryAcquire(1, 60000);
            }
        });
        model.setSelectedDate(local(2024, 3, 13, 12));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(titles(model.blocks()), QStringList{QStringLiteral("week 11")}, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model.preparedWeeks(), (QStringList{QStringLiteral("2024-03-04"), QStringLiteral("2024-03-18")}), kWait);

        // Back a week: shown before the event loop runs again.
        model.setSelectedDate(local(2024, 3, 6, 12));
        QCOMPARE(titles(model.blocks()), (QStringList{QStringLiteral("week 4 a"), QStringLiteral("week 4 b")}));
        // Forward first after a step forward; no week after today's.
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours() && model.preparedWeeks().size() == 2, kWait);
        model.setSelectedDate(local(2024, 3, 13, 12));
        QCOMPARE(titles(model.blocks()), QStringList{QStringLiteral("week 11")});
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours() && model.preparedWeeks().size() == 2, kWait);
        QCOMPARE(model.preparedWeeks(), (QStringList{QStringLiteral("2024-03-18"), QStringLiteral("2024-03-04")}));
        model.setSelectedDate(local(2024, 3, 20, 12));
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours() && !model.preparedWeeks().isEmpty(), kWait);
        QCOMPARE(model.preparedWeeks(), QStringList{QStringLiteral("2024-03-11")});

        // A card changed and the page reloads: what was read ahead goes at once.
        fixture.storage->deleteTimelineCard(eleventh);
        fixture.seed->card(local(2024, 3, 14, 9), local(2024, 3, 14, 10), QStringLiteral("week 11 edited"), QStringLiteral("Work"));
        model.reload();
        QVERIFY(model.preparedWeeks().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours() && !model.preparedWeeks().isEmpty(), kWait);
        model.setSelectedDate(local(2024, 3, 13, 12));
        QCOMPARE(titles(model.blocks()), QStringList{QStringLiteral("week 11 edited")});

        // A reading held back when the cards change is not kept.
        holdPrepare = true;
        QTRY_VERIFY_WITH_TIMEOUT(held.available() > 0, kWait); // the week of March 4, read with both cards
        held.acquire();
        fixture.seed->card(local(2024, 3, 8, 9), local(2024, 3, 8, 10), QStringLiteral("week 4 c"), QStringLiteral("Work"));
        holdPrepare = false;
        model.reload();
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours()
                                     && model.preparedWeeks().contains(QStringLiteral("2024-03-04")), kWait);
        model.setSelectedDate(local(2024, 3, 6, 12));
        QCOMPARE(titles(model.blocks()).size(), 3);

        // A card written with no notice: the read behind the step brings it.
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours()
                                     && model.preparedWeeks().contains(QStringLiteral("2024-02-26")), kWait);
        fixture.seed->card(local(2024, 2, 27, 9), local(2024, 2, 27, 10), QStringLiteral("unannounced"), QStringLiteral("Work"));
        model.setSelectedDate(local(2024, 2, 28, 12));
        QVERIFY(titles(model.blocks()).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(titles(model.blocks()), QStringList{QStringLiteral("unannounced")}, kWait);

        // Hidden, the grid keeps nothing read ahead.
        QTRY_VERIFY_WITH_TIMEOUT(!model.preparedWeeks().isEmpty(), kWait);
        model.setActive(false);
        QVERIFY(model.preparedWeeks().isEmpty());
    }

    // A new week fills the cards in view first; the rows out of view (in the
    // old week and the new) follow after the first frame.
    void aNewWeekFillsTheCardsInViewFirst()
    {
        TimelineViewFixture fixture(local(2024, 3, 20, 12));
        fixture.seed->card(local(2024, 3, 5, 5), local(2024, 3, 5, 5, 30), QStringLiteral("new early"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 5, 12), local(2024, 3, 5, 13), QStringLiteral("new noon"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 12, 5), local(2024, 3, 12, 5, 30), QStringLiteral("old early"), QStringLiteral("Work"));
        fixture.seed->card(local(2024, 3, 12, 12), local(2024, 3, 12, 13), QStringLiteral("old noon"), QStringLiteral("Work"));
        WeekGridModel model;
        model.setServices(fixture.services());
        model.setProperty("viewportTop", 700.0); // 10:18 to 14:00 in view
        model.setProperty("viewportHeight", 400.0);
        model.setSelectedDate(local(2024, 3, 13, 12));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(titles(model.blocks()), (QStringList{QStringLiteral("old early"), QStringLiteral("old noon")}), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(model.preparedWeeks().contains(QStringLiteral("2024-03-04")), kWait);

        model.setSelectedDate(local(2024, 3, 6, 12));
        QCOMPARE(titles(model.blocks()), (QStringList{QStringLiteral("old early"), QStringLiteral("new noon")}));
        QTRY_COMPARE_WITH_TIMEOUT(titles(model.blocks()), (QStringList{QStringLiteral("new early"), QStringLiteral("new noon")}), kWait);
    }

    // The day canvas reads the day before and after (none after today) and
    // shows a step to one at once, with its entrance as always; a new hour
    // height drops them (their places were measured at the old one).
    void dayNeighboursAreReadAheadAndShowWithTheirEntrance()
    {
        TimelineViewFixture fixture(local(2024, 3, 8, 12));
        seedMarchDays(fixture, 5, 8);
        DayCanvasModel model;
        model.setServices(fixture.services());
        model.setSelectedDate(local(2024, 3, 7, 12));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(model.dayString(), QStringLiteral("2024-03-07"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model.preparedDays(), (QStringList{QStringLiteral("2024-03-06"), QStringLiteral("2024-03-08")}), kWait);

        model.setSelectedDate(local(2024, 3, 6, 12));
        QCOMPARE(model.dayString(), QStringLiteral("2024-03-06"));
        QCOMPARE(titles(model.blocks()), QStringList{QStringLiteral("day 6")});
        QVERIFY(!model.blocks()->get(0, QStringLiteral("entered")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(model.blocks()->get(0, QStringLiteral("entered")).toBool(), kWait);

        model.setSelectedDate(local(2024, 3, 8, 12)); // two days on: nothing read ahead for it
        QTRY_COMPARE_WITH_TIMEOUT(model.dayString(), QStringLiteral("2024-03-08"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours() && !model.preparedDays().isEmpty(), kWait);
        QCOMPARE(model.preparedDays(), QStringList{QStringLiteral("2024-03-07")});
        model.setHourHeight(100);
        QVERIFY(model.preparedDays().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !model.preparingNeighbours() && !model.preparedDays().isEmpty(), kWait);
        model.setSelectedDate(local(2024, 3, 7, 12));
        QCOMPARE(model.blocks()->get(0, QStringLiteral("yPosition")).toDouble(), 5 * 100.0 + 1);
    }

    void weekHourLabelsRunFromFourInTheMorningToThree()
    {
        WeekGridModel model;
        const QStringList expected{
            u"4:00 AM"_qs,  u"5:00 AM"_qs,  u"6:00 AM"_qs,  u"7:00 AM"_qs,  u"8:00 AM"_qs, u"9:00 AM"_qs,
            u"10:00 AM"_qs, u"11:00 AM"_qs, u"12:00 PM"_qs, u"1:00 PM"_qs,  u"2:00 PM"_qs, u"3:00 PM"_qs,
            u"4:00 PM"_qs,  u"5:00 PM"_qs,  u"6:00 PM"_qs,  u"7:00 PM"_qs,  u"8:00 PM"_qs, u"9:00 PM"_qs,
            u"10:00 PM"_qs, u"11:00 PM"_qs, u"12:00 AM"_qs, u"1:00 AM"_qs,  u"2:00 AM"_qs, u"3:00 AM"_qs};
        QCOMPARE(model.hourLabels(), expected);
    }

    void weekHoverIsDebouncedAndGrowsToTheMeasuredHeight()
    {
        TimelineViewFixture fixture(local(2024, 3, 7, 14));
        const qint64 id = fixture.seed->card(local(2024, 3, 7, 9, 0), local(2024, 3, 7, 9, 20), QStringLiteral("short"), QStringLiteral("Work"));
        WeekGridModel model;
        model.setServices(fixture.services());
        model.setSelectedDate(local(2024, 3, 7, 12));
        model.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(model.blocks()->count(), 1, kWait);
        const QString card = QStringLiteral("record:%1").arg(id);
        const double height = 20 * 1.85 - 2;

        model.setCardHovered(card, true);
        QVERIFY(model.hoveredCardId().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(model.hoveredCardId(), card, kWait);
        QCOMPARE(model.blocks()->get(0, QStringLiteral("effectiveHeight")).toDouble(), height + 4);
        model.reportExpandedHeight(card, 90);
        QCOMPARE(model.blocks()->get(0, QStringLiteral("effectiveHeight")).toDouble(), 94.0);
        // Leaving and coming back within the delay keeps the card grown.
        model.setCardHovered(card, false);
        model.setCardHovered(card, true);
        QTest::qWait(WeekGridModel::kHoverEnterDelayMs * 2);
        QCOMPARE(model.hoveredCardId(), card);
        model.pointerLeftCards();
        QVERIFY(model.hoveredCardId().isEmpty());
        QCOMPARE(model.blocks()->get(0, QStringLiteral("effectiveHeight")).toDouble(), height);

        QSignalSpy cleared(&model, &TimelineViewModel::selectionCleared);
        model.tapCard(card);
        QCOMPARE(model.selectedActivityId(), card);
        model.tapCard(card);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(model.selectedActivityId().isEmpty());
    }

    // A reload changes rows in place: each run of changed rows is announced
    // once, with only the roles that changed in it (the cards re-evaluate
    // just those bindings); unchanged rows are left alone; a shorter or
    // longer list removes or inserts only the difference.
    void blockRowsAnnounceOnlyTheRunsAndRolesThatChanged()
    {
        auto row = [](int i, const QString& title) {
            TimelineBlockRow r;
            r.block.id = QStringLiteral("record:%1").arg(i);
            r.block.title = title;
            r.block.yPosition = 10.0 * i;
            r.block.height = 8;
            return r;
        };
        QList<TimelineBlockRow> rows;
        for (int i = 0; i < 6; ++i)
            rows.append(row(i, QStringLiteral("old %1").arg(i)));
        TimelineBlockListModel blocks;
        blocks.setRows(rows);
        QSignalSpy changed(&blocks, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&blocks, &QAbstractItemModel::rowsRemoved);

        QList<TimelineBlockRow> next = rows;
        for (int i = 0; i < 3; ++i)
            next[i] = row(i + 10, QStringLiteral("new %1").arg(i)); // another day's cards in the first three slots
        next[4].selected = true;
        next[5].selected = true;
        next[5].block.yPosition = 99;
        blocks.setRows(next);

        QCOMPARE(changed.size(), 2);
        using Roles = QList<int>;
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.at(0).at(2).value<Roles>(),
                 (Roles{TimelineBlockListModel::BlockIdRole, TimelineBlockListModel::TitleRole,
                        TimelineBlockListModel::DisplayTitleRole, TimelineBlockListModel::YPositionRole}));
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 4);
        QCOMPARE(changed.at(1).at(1).toModelIndex().row(), 5);
        QCOMPARE(changed.at(1).at(2).value<Roles>(),
                 (Roles{TimelineBlockListModel::YPositionRole, TimelineBlockListModel::SelectedRole}));
        QCOMPARE(titles(&blocks), (QStringList{"new 0", "new 1", "new 2", "old 3", "old 4", "old 5"}));
        QCOMPARE(blocks.get(5, QStringLiteral("yPosition")).toDouble(), 99.0);

        // The same list again announces nothing; a shorter one removes the tail only.
        changed.clear();
        blocks.setRows(next);
        QCOMPARE(changed.size(), 0);
        blocks.setRows(next.mid(0, 4));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(blocks.count(), 4);
    }
};

QTEST_MAIN(TimelineViewModelsTest)
#include "tst_timeline_view_models.moc"
