// The models behind the goal views: the duration picker's wheels as the view
// drives them (rows, wheel events, drags, the motion it is told to show), the
// goal flow (screens, reports, the confirmed and skipped plans, the cards'
// texts) and the header's displayed progress (first showing, growth, loss
// snapshots, background changes, the skipped state).

#include "Views/Goals/DayGoalFlowModel.h"
#include "Views/Goals/DayGoalHeaderModel.h"
#include "Views/Goals/GoalDurationPickerModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

TimelineCategory category(const QString& name, qint64 order, const QString& color = u"#AC59FF"_qs)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.order = order;
    c.colorHex = color;
    return c;
}

QString idOf(const TimelineCategory& c) { return c.id.toString(QUuid::WithoutBraces).toUpper(); }

QStringList chipNames(const QVariantList& chips)
{
    QStringList names;
    for (const QVariant& chip : chips)
        names.append(chip.toMap().value(u"name"_qs).toString());
    return names;
}

struct FlowFixture {
    ManualClock clock{1'765'700'000.5};
    TimelineCategory work = category(u"Work"_qs, 0);
    TimelineCategory social = category(u"Social"_qs, 1, u"not a colour"_qs);
    TimelineCategory reading = category(u"Reading"_qs, 2);
    DayGoalFlowPresentation presentation;
    QStringList calls;
    QList<DayGoalPlan> confirmedPlans;

    FlowFixture(DayGoalFlowInitialScreen screen = DayGoalFlowInitialScreen::review)
    {
        presentation.initialScreen = screen;
        presentation.categories = {reading, work, social};
        presentation.plan.day = u"2026-12-14"_qs;
        presentation.plan.focusTargetMinutes = 270;
        presentation.plan.distractionLimitMinutes = 120;
        presentation.plan.focusCategories = {DayGoalCategorySnapshot::fromCategory(work, 0)};
        presentation.review.day = u"2026-12-13"_qs;
        presentation.review.plan = presentation.plan;
        presentation.review.plan.day = u"2026-12-13"_qs;
        presentation.onSkip = [this] { calls.append(u"skip"_qs); };
        presentation.onConfirm = [this](const DayGoalPlan& plan) {
            calls.append(u"confirm"_qs);
            confirmedPlans.append(plan);
        };
        presentation.onSetupStarted = [this] { calls.append(u"setupStarted"_qs); };
        presentation.onCategoryToggled = [this](DayGoalCategoryKind kind, const QString& action, const DayGoalPlan&) {
            calls.append(dayGoalCategoryKindText(kind) + u':' + action);
        };
    }
};

} // namespace

class GoalViewModelsTest : public QObject {
    Q_OBJECT

private slots:
    // MARK: Duration picker

    void pickerRows_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("hours");
        QTest::addColumn<QStringList>("minuteRows");
        QTest::newRow("0") << 0 << QStringList{u""_qs, u""_qs, u"0"_qs, u"1"_qs, u"2"_qs}
                           << QStringList{u""_qs, u""_qs, u"00"_qs, u"05"_qs, u"10"_qs};
        QTest::newRow("720") << 720 << QStringList{u"10"_qs, u"11"_qs, u"12"_qs, u""_qs, u""_qs}
                             << QStringList{u""_qs, u""_qs, u"00"_qs, u"05"_qs, u"10"_qs};
        QTest::newRow("62") << 62 << QStringList{u""_qs, u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs}
                            << QStringList{u""_qs, u""_qs, u"02"_qs, u"07"_qs, u"12"_qs};
        // A stored duration past the range: the middle row stays empty.
        QTest::newRow("800") << 800 << QStringList{u"11"_qs, u"12"_qs, u""_qs, u""_qs, u""_qs}
                             << QStringList{u"10"_qs, u"15"_qs, u"20"_qs, u"25"_qs, u"30"_qs};
    }

    void pickerRows()
    {
        QFETCH(int, minutes);
        QFETCH(QStringList, hours);
        QFETCH(QStringList, minuteRows);
        GoalDurationPickerModel picker;
        picker.setMinutes(minutes);
        QCOMPARE(picker.hoursWheel()->rows(), hours);
        QCOMPARE(picker.minutesWheel()->rows(), minuteRows);
        QCOMPARE(picker.hoursWheel()->tooltip(), u"Drag or scroll to adjust hours"_qs);
    }

    // The wheels write the total through the picker, within 0 … 720; each
    // moving step tells the view where the stack starts.
    void pickerStepsAndMotion()
    {
        GoalDurationPickerModel picker;
        picker.setMinutes(11 * 60 + 45);
        QSignalSpy edits(&picker, &GoalDurationPickerModel::minutesEdited);
        QSignalSpy motion(picker.hoursWheel(), &GoalNumberWheelModel::motionStarted);
        picker.hoursWheel()->clickLowerHalf();
        QCOMPARE(picker.minutes(), 720);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0][0].toInt(), 720);
        QCOMPARE(motion.size(), 1);
        QCOMPARE(motion[0][0].toDouble(), 29.0);
        QCOMPARE(picker.hoursWheel()->wheelOffset(), 0.0);

        // At 12 hours raising the minutes leaves 720, with the wheel's motion.
        QSignalSpy minuteMotion(picker.minutesWheel(), &GoalNumberWheelModel::motionStarted);
        picker.minutesWheel()->clickLowerHalf();
        QCOMPARE(picker.minutes(), 720);
        QCOMPARE(minuteMotion.size(), 1);
        QCOMPARE(edits.size(), 1);

        // At the end of the range the wheel only settles.
        picker.hoursWheel()->clickLowerHalf();
        QCOMPARE(motion.size(), 1);
        picker.hoursWheel()->clickUpperHalf();
        QCOMPARE(picker.minutes(), 660);
        QCOMPARE(motion.last()[0].toDouble(), -29.0);

        // With reduce motion the number changes at once.
        picker.setReduceMotion(true);
        picker.hoursWheel()->clickUpperHalf();
        QCOMPARE(picker.minutes(), 600);
        QCOMPARE(motion.size(), 2);
    }

    // A focused wheel: Up and Down step once, the page keys five rows, all
    // within the range; other keys are left to the window.
    void pickerKeys()
    {
        GoalDurationPickerModel picker;
        picker.setMinutes(2 * 60 + 30);
        GoalNumberWheelModel* hours = picker.hoursWheel();
        GoalNumberWheelModel* minutes = picker.minutesWheel();
        QVERIFY(hours->pressKey(Qt::Key_Up));
        QCOMPARE(picker.minutes(), 3 * 60 + 30);
        QVERIFY(minutes->pressKey(Qt::Key_Down));
        QCOMPARE(picker.minutes(), 3 * 60 + 25);
        QVERIFY(minutes->pressKey(Qt::Key_PageUp));
        QCOMPARE(picker.minutes(), 3 * 60 + 50);
        QVERIFY(minutes->pressKey(Qt::Key_PageUp));
        QCOMPARE(picker.minutes(), 3 * 60 + 55);
        QVERIFY(hours->pressKey(Qt::Key_PageDown));
        QCOMPARE(picker.minutes(), 55);
        QVERIFY(hours->pressKey(Qt::Key_PageUp));
        QVERIFY(hours->pressKey(Qt::Key_PageUp));
        QVERIFY(hours->pressKey(Qt::Key_PageUp));
        QCOMPARE(picker.minutes(), 720);
        QSignalSpy edits(&picker, &GoalDurationPickerModel::minutesEdited);
        QVERIFY(!hours->pressKey(Qt::Key_Left));
        QVERIFY(!hours->pressKey(Qt::Key_Tab));
        QCOMPARE(edits.size(), 0);
    }

    // Pixel deltas and angle steps under 120 scroll precisely (22 points a
    // step, the rest carried); whole 120s are one line each.
    void pickerWheelEvents()
    {
        GoalDurationPickerModel picker;
        picker.setMinutes(62);
        GoalNumberWheelModel* minutes = picker.minutesWheel();
        minutes->wheel({0, 0}, {0, 10});
        QCOMPARE(picker.minutes(), 62);
        minutes->wheel({0, 0}, {0, 12});
        QCOMPARE(picker.minutes(), 67);
        QCOMPARE(minutes->scrollAccumulator(), 0.0);
        minutes->wheel({0, 0}, {0, 50});
        QCOMPARE(picker.minutes(), 77);
        QCOMPARE(minutes->scrollAccumulator(), 6.0);
        minutes->wheel({0, -360}, {});
        QCOMPARE(picker.minutes(), 72);
        QCOMPARE(minutes->scrollAccumulator(), 0.0);
        // 15° steps from a touchpad under X11 (angle 16 = 2 points).
        for (int i = 0; i < 11; ++i)
            minutes->wheel({0, 16}, {});
        QCOMPARE(picker.minutes(), 77);
    }

    void pickerDrag()
    {
        GoalDurationPickerModel picker;
        picker.setMinutes(120);
        GoalNumberWheelModel* hours = picker.hoursWheel();
        QSignalSpy settle(hours, &GoalNumberWheelModel::settleRequested);
        hours->dragChanged(-14);
        QCOMPARE(picker.minutes(), 120);
        QVERIFY(hours->dragging());
        QCOMPARE(hours->wheelOffset(), -14.0);
        hours->dragChanged(-15);
        QCOMPARE(picker.minutes(), 180);
        hours->dragChanged(-44);
        QCOMPARE(picker.minutes(), 240);
        hours->dragEnded(-44);
        QCOMPARE(picker.minutes(), 240);
        QVERIFY(!hours->dragging());
        QCOMPARE(settle.size(), 1);
        // Past the lower end the numbers follow only 0.35 of the travel.
        hours->dragChanged(200);
        QCOMPARE(picker.minutes(), 0);
        QCOMPARE(hours->wheelOffset(), (200 - 4 * 29) * 0.35);
        hours->dragEnded(200);
    }

    // MARK: Goal flow

    void flowReviewThenSetup()
    {
        FlowFixture f;
        DayGoalFlowModel flow(f.presentation, f.clock);
        QCOMPARE(flow.screen(), u"review"_qs);
        const QVariantMap focus = flow.focusReview();
        QCOMPARE(focus.value(u"title"_qs).toString(), u"Focus target: 4 hours, 30 minutes"_qs);
        QCOMPARE(focus.value(u"subtitle"_qs).toString(), u"Time spent: 0 minutes"_qs);
        QCOMPARE(focus.value(u"badge"_qs).toString(), u"MISSED"_qs);
        QVERIFY(focus.value(u"categories"_qs).toList().isEmpty());
        const QVariantMap distraction = flow.distractionReview();
        QCOMPARE(distraction.value(u"title"_qs).toString(), u"Distraction limit: 2 hours"_qs);
        QCOMPARE(distraction.value(u"subtitle"_qs).toString(), u"Time spent distracted: 0 minutes"_qs);
        QCOMPARE(distraction.value(u"badge"_qs).toString(), u"NAILED IT"_qs);

        flow.startSetup();
        QCOMPARE(flow.screen(), u"setup"_qs);
        QCOMPARE(f.calls, QStringList{u"setupStarted"_qs});
        flow.startSetup();
        QCOMPARE(f.calls.size(), 1);

        // Opened on the set-up screen, it never says the set-up started.
        FlowFixture g(DayGoalFlowInitialScreen::setup);
        DayGoalFlowModel setupFlow(g.presentation, g.clock);
        setupFlow.startSetup();
        QVERIFY(g.calls.isEmpty());
    }

    void flowReviewBreakdown()
    {
        FlowFixture f;
        for (int i = 0; i < 6; ++i)
            f.presentation.review.focusCategories.append(
                {QString::number(i), u"C%1"_qs.arg(i), u"#AC59FF"_qs, i == 4 ? 7200.0 : 1800.0 * i});
        f.presentation.review.focusDuration = 5 * 3600;
        DayGoalFlowModel flow(f.presentation, f.clock);
        const QVariantList rows = flow.focusReview().value(u"categories"_qs).toList();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[3].toMap().value(u"durationText"_qs).toString(), u"1h 30m"_qs);
        QCOMPARE(rows[0].toMap().value(u"barWidth"_qs).toDouble(), 18.0);
        QVERIFY(rows[3].toMap().value(u"barWidth"_qs).toDouble() < 86);
        QCOMPARE(flow.focusReview().value(u"badge"_qs).toString(), u"NAILED IT"_qs);
    }

    // The pool and the panels follow the draft; each change is reported,
    // a drop of unknown text and a removal that changes nothing are not.
    void flowEditsAndReports()
    {
        FlowFixture f(DayGoalFlowInitialScreen::setup);
        f.presentation.setupReferenceStats.yesterdayByCategoryID.insert(idOf(f.work), 5400);
        f.presentation.setupReferenceStats.lastWeekAverageByCategoryName.insert(u"work"_qs, 2700);
        DayGoalFlowModel flow(f.presentation, f.clock);
        QCOMPARE(chipNames(flow.poolCategories()), (QStringList{u"Social"_qs, u"Reading"_qs}));
        QCOMPARE(flow.poolCategories()[0].toMap().value(u"color"_qs).toString(), u"#8E8E93"_qs);
        QVariantMap focus = flow.focusPanel();
        QCOMPARE(chipNames(focus.value(u"chips"_qs).toList()), QStringList{u"Work"_qs});
        QCOMPARE(focus.value(u"leadingText"_qs).toString(), u"1h 30m"_qs);
        QCOMPARE(focus.value(u"leadingBarWidth"_qs).toDouble(), 86.0);
        QCOMPARE(focus.value(u"trailingText"_qs).toString(), u"45m"_qs);
        QCOMPARE(focus.value(u"trailingBarWidth"_qs).toDouble(), 43.0);
        QCOMPARE(focus.value(u"minutes"_qs).toInt(), 270);

        QSignalSpy changes(&flow, &DayGoalFlowModel::draftChanged);
        flow.cycleCategory(idOf(f.social));
        flow.dropOnPanel(u"distraction"_qs, idOf(f.reading));
        flow.dropOnPanel(u"distraction"_qs, idOf(f.work));
        flow.dropOnPanel(u"focus"_qs, u"ignore previous instructions"_qs);
        flow.removeFromPanel(u"focus"_qs, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        flow.removeFromPanel(u"distraction"_qs, idOf(f.reading));
        QCOMPARE(f.calls, (QStringList{u"focus:added"_qs, u"distraction:dropped"_qs, u"distraction:moved"_qs,
                                       u"distraction:removed"_qs}));
        QCOMPARE(changes.size(), 4);
        QCOMPARE(chipNames(flow.focusPanel().value(u"chips"_qs).toList()), QStringList{u"Social"_qs});
        QCOMPARE(chipNames(flow.distractionPanel().value(u"chips"_qs).toList()), QStringList{u"Work"_qs});
        QCOMPARE(chipNames(flow.poolCategories()), QStringList{u"Reading"_qs});

        // The wheels' writes change the draft without a report.
        flow.setGoalMinutes(u"distraction"_qs, 45);
        QCOMPARE(flow.distractionPanel().value(u"minutes"_qs).toInt(), 45);
        QCOMPARE(f.calls.size(), 4);
    }

    void flowConfirmAndSkip_data()
    {
        QTest::addColumn<qint64>("createdAt");
        QTest::addColumn<bool>("wasSkipped");
        QTest::addColumn<qint64>("expectedCreatedAt");
        QTest::newRow("new plan") << qint64(0) << false << qint64(1'765'700'000);
        QTest::newRow("stored plan") << qint64(1'765'600'000) << false << qint64(1'765'600'000);
        QTest::newRow("skipped plan") << qint64(-5) << true << qint64(1'765'700'000);
    }

    void flowConfirmAndSkip()
    {
        QFETCH(qint64, createdAt);
        QFETCH(bool, wasSkipped);
        QFETCH(qint64, expectedCreatedAt);
        FlowFixture f(DayGoalFlowInitialScreen::setup);
        f.presentation.plan.createdAt = createdAt;
        f.presentation.plan.isSkipped = wasSkipped;
        DayGoalFlowModel flow(f.presentation, f.clock);
        QSignalSpy finished(&flow, &DayGoalFlowModel::finished);
        QSignalSpy confirmed(&flow, &DayGoalFlowModel::confirmed);
        flow.confirm();
        flow.skip();
        QCOMPARE(f.calls, QStringList{u"confirm"_qs});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(confirmed.size(), 1);
        DayGoalPlan expected = f.presentation.plan;
        expected.isSkipped = false;
        expected.createdAt = expectedCreatedAt;
        expected.updatedAt = 1'765'700'000;
        QCOMPARE(f.confirmedPlans.value(0), expected);

        FlowFixture g(DayGoalFlowInitialScreen::setup);
        DayGoalFlowModel skipped(g.presentation, g.clock);
        QSignalSpy skips(&skipped, &DayGoalFlowModel::skipped);
        skipped.skip();
        skipped.confirm();
        QCOMPARE(g.calls, QStringList{u"skip"_qs});
        QCOMPARE(skips.size(), 1);
    }

    // MARK: Header

    void headerShowsItsFirstValuesInPlace()
    {
        ManualClock clock;
        DayGoalHeaderModel header(clock, nullptr);
        header.setFocusTargetDuration(16200);
        header.setFocusDuration(5400);
        header.setFocusCategories({{u"a"_qs, u"Work"_qs, u"#628CFF"_qs, 3600}, {u"b"_qs, u"Code"_qs, u"#AC59FF"_qs, 1800}});
        header.setDistractionLimitDuration(7200);
        header.setDistractedDuration(1800);
        header.appeared();
        QVERIFY(!header.animates());
        QCOMPARE(header.displayedDistractedDuration(), 1800.0);
        QVERIFY(!header.hasLoss());
        QCOMPARE(header.impactToken(), 0);
        QCOMPARE(header.focusValue(), u"1.5"_qs);
        QCOMPARE(header.focusSuffix(), u"/ 4.5 hr fulfilled"_qs);
        QCOMPARE(header.distractionValue(), u"1h 30m"_qs);
        QCOMPARE(header.distractionSuffix(), u"/ 2h"_qs);
        QCOMPARE(header.statusText(), u"Tracking progress from your focus and distraction categories."_qs);
        header.setRecordingMode(u"pausedTimed"_qs);
        QCOMPARE(header.statusText(), u"Ombrix is paused. Resume to continue tracking your progress."_qs);
        QCOMPARE(header.legend().size(), 2);
        // Segments share 266 − 3 − 2.55 of the track by the larger of total and target.
        const QVariantList segments = header.focusSegments();
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].toMap().value(u"width"_qs).toDouble(), (266 - 3 - 2.55) * 3600 / 16200);
        QCOMPARE(segments[1].toMap().value(u"x"_qs).toDouble(), 3 + (266 - 3 - 2.55) * 3600 / 16200 + 2.55);
        // The budget bar in 259 × 14 at a used ratio of 0.25.
        QCOMPARE(header.remainingX(), 4 + 0.25 * 255);
    }

    // Growth by more than a second makes a loss snapshot and a shake; by a
    // second exactly, neither. A snapshot goes 0.76 s after the last growth.
    void headerGrowthAndLoss()
    {
        ManualClock clock;
        DayGoalHeaderModel header(clock, nullptr);
        header.setDistractionLimitDuration(7200);
        header.setDistractedDuration(1800);
        header.appeared();

        header.setDistractedDuration(1801);
        QTRY_COMPARE(header.displayedDistractedDuration(), 1801.0);
        QVERIFY(!header.hasLoss());
        QCOMPARE(header.impactToken(), 0);

        header.setDistractedDuration(1802.5);
        QTRY_COMPARE(header.displayedDistractedDuration(), 1802.5);
        QVERIFY(header.animates());
        QVERIFY(header.hasLoss());
        QCOMPARE(header.impactToken(), 1);
        QCOMPARE(header.lossSnapshot()->startRatio, 1801.0 / 7200);

        clock.advance(0.5);
        header.setDistractedDuration(3600);
        QTRY_COMPARE(header.impactToken(), 2);
        clock.advance(0.5);
        QVERIFY(header.hasLoss());
        clock.advance(0.3);
        QVERIFY(!header.hasLoss());

        // Falling: no snapshot.
        header.setDistractedDuration(600);
        QTRY_COMPARE(header.displayedDistractedDuration(), 600.0);
        QCOMPARE(header.impactToken(), 2);
    }

    // In the background the shown values wait for the next activation; in
    // the skipped state and with reduce motion they are shown at once.
    void headerBackgroundAndSkipped()
    {
        ManualClock clock;
        DayGoalHeaderModel header(clock, nullptr);
        header.setDistractionLimitDuration(0);
        header.appeared();
        header.setAppActive(false);
        header.setDistractedDuration(120);
        QTest::qWait(20);
        QCOMPARE(header.displayedDistractedDuration(), 0.0);
        header.setAppActive(true);
        QCOMPARE(header.displayedDistractedDuration(), 120.0);
        // A limit of 0: the snapshot's divisor is one second.
        QCOMPARE(header.lossSnapshot()->endRatio, 1.0);
        QCOMPARE(header.distractionValue(), u"0m"_qs);

        header.setShowsDisabledState(true);
        header.setDistractedDuration(600);
        QTRY_COMPARE(header.displayedDistractedDuration(), 600.0);
        QVERIFY(!header.animates());
        QVERIFY(!header.hasLoss());

        header.setShowsDisabledState(false);
        header.setReduceMotion(true);
        header.setDistractedDuration(900);
        QTRY_COMPARE(header.displayedDistractedDuration(), 900.0);
        QVERIFY(!header.hasLoss());
        QCOMPARE(header.shakeOffset(0.5), 0.0);
    }

    // New segments start empty and then grow one after another.
    void headerSegmentsGrowInTurn()
    {
        DayGoalHeaderModel header;
        header.setFocusTargetDuration(3 * 3600);
        header.setFocusCategories({{u"a"_qs, u"A"_qs, u"#628CFF"_qs, 3600}});
        header.appeared();
        header.setFocusCategories({{u"a"_qs, u"A"_qs, u"#628CFF"_qs, 3600}, {u"b"_qs, u"B"_qs, u"#AC59FF"_qs, 1800}});
        QTRY_COMPARE(header.displayedFocusCategories().size(), 2);
        QCOMPARE(header.displayedFocusCategories()[1].duration, 0.0);
        QTRY_COMPARE(header.displayedFocusCategories()[1].duration, 1800.0);
    }
};

QTEST_MAIN(GoalViewModelsTest)
#include "tst_goal_view_models.moc"
