#include "Core/DaySummary/DaySummaryStats.h"

#include "Core/Storage/StorageModels.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QTest>

using namespace DaySummaryStats;

namespace {

TimelineCard card(const QString& start, const QString& end, const QString& category = QStringLiteral("Work"),
                  std::optional<qint64> recordId = std::nullopt)
{
    TimelineCard c;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.category = category;
    c.recordId = recordId;
    return c;
}

// A card on minutes [start, end) of the logical day.
CardWithDuration span(qint64 start, qint64 end, const QString& category = QStringLiteral("Work"),
                      std::optional<qint64> recordId = std::nullopt)
{
    return {card({}, {}, category, recordId), double(end - start) * 60, start, end};
}

TimelineCategory category(const QString& name, qint64 order, bool isSystem = false)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.colorHex = QStringLiteral("#112233");
    c.order = order;
    c.isSystem = isSystem;
    return c;
}

QList<std::pair<qint64, qint64>> spans(const QList<CardWithDuration>& cards)
{
    QList<std::pair<qint64, qint64>> result;
    for (const auto& c : cards)
        result.append({c.startMinutes, c.endMinutes});
    return result;
}

using Spans = QList<std::pair<qint64, qint64>>;

} // namespace

class TestDaySummaryStats : public QObject {
    Q_OBJECT

private slots:
    void placesCardsOnTheLogicalDay_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<Spans>("expected");
        QTest::newRow("4:00 AM is minute 0") << "4:00 AM" << "4:01 AM" << Spans{{0, 1}};
        QTest::newRow("3:59 AM is minute 1439") << "3:58 AM" << "3:59 AM" << Spans{{1438, 1439}};
        QTest::newRow("3:30-4:30 AM is cut at the day's end") << "3:30 AM" << "4:30 AM" << Spans{{1410, 1440}};
        QTest::newRow("across midnight") << "11:30 PM" << "12:30 AM" << Spans{{1170, 1230}};
        QTest::newRow("end before start runs to the day's end") << "10:00 AM" << "9:00 AM" << Spans{{360, 1440}};
        QTest::newRow("equal times are left out") << "9:00 AM" << "9:00 AM" << Spans{};
        QTest::newRow("a word is left out") << "noon" << "1:00 PM" << Spans{};
        QTest::newRow("an empty text is left out") << "" << "1:00 PM" << Spans{};
    }
    void placesCardsOnTheLogicalDay()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(Spans, expected);
        const auto result = precomputeCardDurations({card(start, end)});
        QCOMPARE(spans(result), expected);
        for (const auto& c : result)
            QCOMPARE(c.duration, double(c.endMinutes - c.startMinutes) * 60);
        QCOMPARE(timelineMinutes(QStringLiteral("12:00 AM")), 1200);
        QCOMPARE(timelineMinutes(QStringLiteral("11:59 PM")), 1199);
    }

    void removesOverlapsEarlierCardsWin_data()
    {
        QTest::addColumn<QList<CardWithDuration>>("cards");
        QTest::addColumn<Spans>("expected");
        QTest::addColumn<QList<qint64>>("recordIds");
        QTest::newRow("a later card loses its beginning")
            << QList<CardWithDuration>{span(60, 120), span(90, 150)} << Spans{{60, 120}, {120, 150}} << QList<qint64>{};
        QTest::newRow("a card inside disappears")
            << QList<CardWithDuration>{span(60, 120), span(70, 100)} << Spans{{60, 120}} << QList<qint64>{};
        QTest::newRow("same start keeps the longer")
            << QList<CardWithDuration>{span(60, 90), span(60, 120)} << Spans{{60, 120}} << QList<qint64>{};
        QTest::newRow("same span keeps the smaller record id, none counting as 0")
            << QList<CardWithDuration>{span(60, 120, "Work", 7), span(60, 120, "Work", std::nullopt),
                                       span(60, 120, "Work", 3)}
            << Spans{{60, 120}} << QList<qint64>{0};
    }
    void removesOverlapsEarlierCardsWin()
    {
        QFETCH(QList<CardWithDuration>, cards);
        QFETCH(Spans, expected);
        QFETCH(QList<qint64>, recordIds);
        const auto result = removeOverlaps(cards);
        QCOMPARE(spans(result), expected);
        for (int i = 0; i < recordIds.size(); ++i)
            QCOMPARE(result[i].card.recordId.value_or(0), recordIds[i]);
    }

    void systemCardsNeverCount()
    {
        const QList<TimelineCategory> categories{category("Work", 0), category("Idle", 1, true)};
        const QList<CardWithDuration> cards{span(60, 180, "System"), span(90, 150, "Work"), span(200, 260, " SYSTEM "),
                                            span(300, 310, "system"), span(400, 460, "Idle")};
        QCOMPARE(computeTotalCapturedTime(cards, categories), 60.0 * 60);
        const QList<DayGoalCategorySnapshot> everything{{"X", "system", "", 0}, {"Y", "work", "", 1}};
        QCOMPARE(computeTotalFocusTime(cards, everything, categories), 60.0 * 60);
        QCOMPARE(computeTotalDistractedTime(cards, everything, {}), 60.0 * 60); // Idle is no goal category here
        QCOMPARE(computeCategoryDurations(cards, categories).size(), 1);
    }

    void ordersCategoriesByWholeMinutesThenOrderThenName()
    {
        const TimelineCategory late = category("Late", 5);
        const TimelineCategory early = category("Early", 1);
        // Equal whole minutes: by category order; the unmatched text after the matched ones.
        const QList<CardWithDuration> cards{
            {card({}, {}, "Late"), 10.5 * 60, 0, 10}, {card({}, {}, "Early"), 10.9 * 60, 20, 30},
            {card({}, {}, "Mystery"), 10.2 * 60, 40, 50}, {card({}, {}, "Big"), 30 * 60, 60, 90}};
        QList<CategoryTimeData> result = computeCategoryDurations(cards, {late, early});
        QStringList names;
        for (const auto& entry : result)
            names << entry.name;
        QCOMPARE(names, (QStringList{"Big", "Early", "Late", "Mystery"}));
        QCOMPARE(result[1].id, uuidText(early.id));
        QCOMPARE(result[3].colorHex, QStringLiteral("#E5E7EB"));
        QCOMPARE(result[3].id, CategoryTimeData::stableFallbackID("Mystery", "#E5E7EB"));
    }

    void tieOnWholeMinutesUsesCategoryOrder()
    {
        // Fractional minutes only arise through the stored seconds; build them directly.
        const TimelineCategory a = category("A", 2);
        const TimelineCategory b = category("B", 1);
        QList<CardWithDuration> cards{span(0, 10, "A"), span(20, 30, "B")};
        auto result = computeCategoryDurations(cards, {a, b});
        QCOMPARE(result[0].name, QStringLiteral("B"));
        QCOMPARE(result[1].name, QStringLiteral("A"));
    }

    void categoryTextsDifferingInCaseAreOneEntry()
    {
        const QList<CardWithDuration> cards{span(0, 10, "Writing"), span(10, 20, "  writing "), span(20, 30, "WRITING")};
        const auto result = computeCategoryDurations(cards, {});
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0].name, QStringLiteral("Writing"));
        QCOMPARE(result[0].duration, 30.0 * 60);
        QCOMPARE(result[0].colorHex, QStringLiteral("#E5E7EB"));
    }

    void focusBlocksJoinGapsOfFourMinutes_data()
    {
        QTest::addColumn<QList<CardWithDuration>>("cards");
        QTest::addColumn<int>("blocks");
        QTest::newRow("4-minute gap joins") << QList<CardWithDuration>{span(94, 120), span(60, 90)} << 1;
        QTest::newRow("5-minute gap separates") << QList<CardWithDuration>{span(60, 90), span(95, 120)} << 2;
        QTest::newRow("non-focus card not counted") << QList<CardWithDuration>{span(60, 90, "Chat")} << 0;
        QTest::newRow("no cards") << QList<CardWithDuration>{} << 0;
    }
    void focusBlocksJoinGapsOfFourMinutes()
    {
        QFETCH(QList<CardWithDuration>, cards);
        QFETCH(int, blocks);
        const TimelineCategory work = category("Work", 0);
        const QDateTime base(QDate(2024, 5, 1), QTime(4, 0));
        // Held only by name: the snapshot's id is some other category's.
        const QList<DayGoalCategorySnapshot> focus{{"00000000-0000-0000-0000-000000000001", "work", "", 0}};
        const auto result = computeFocusBlocks(cards, focus, base, {work});
        QCOMPARE(result.size(), blocks);
        if (blocks == 1) {
            QCOMPARE(result[0].startTime, QDateTime(QDate(2024, 5, 1), QTime(5, 0)));
            QCOMPARE(result[0].endTime, QDateTime(QDate(2024, 5, 1), QTime(6, 0)));
        }
    }

    void focusBlockTimesAreClockTimesOnADaylightSavingNight()
    {
        // Run under TZ=America/New_York: on 2024-11-03 the clocks go back at 2:00.
        QCOMPARE(QDateTime(QDate(2024, 11, 3), QTime(12, 0)).offsetFromUtc(), -5 * 3600);
        const TimelineCategory work = category("Work", 0);
        const QList<DayGoalCategorySnapshot> focus{DayGoalCategorySnapshot::fromCategory(work, 0)};
        const QDateTime base(QDate(2024, 11, 2), QTime(4, 0)); // the day before, still daylight time
        // 10:00 PM – 11:00 PM and 3:00 AM – 3:30 AM on the logical day of 2024-11-02.
        const auto blocks = computeFocusBlocks({span(1080, 1140), span(1380, 1410)}, focus, base, {work});
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].startTime, QDateTime(QDate(2024, 11, 2), QTime(22, 0)));
        QCOMPARE(blocks[1].startTime, QDateTime(QDate(2024, 11, 3), QTime(3, 0)));
        QCOMPARE(blocks[1].endTime, QDateTime(QDate(2024, 11, 3), QTime(3, 30)));
        QCOMPARE(blocks[1].startTime.toString("h:mm AP"), QStringLiteral("3:00 AM"));
        // The day's start plus m × 60 s would be an hour early here.
        QCOMPARE(base.addSecs(1380 * 60).time(), QTime(2, 0));
        QCOMPARE(instantOfMinute(base, 1440), QDateTime(QDate(2024, 11, 3), QTime(4, 0)));
    }

    void reviewSummary_data()
    {
        QTest::addColumn<QList<TimelineReviewRatingSegment>>("segments");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<double>("productive");
        QTest::addColumn<double>("distracted");
        QTest::addColumn<qint64>("lastEnd");
        const qint64 day = 1714550400; // 2024-05-01 04:00 in New York
        QTest::newRow("none") << QList<TimelineReviewRatingSegment>{} << false << 1.0 / 3 << 1.0 / 3 << qint64(0);
        QTest::newRow("outside the day")
            << QList<TimelineReviewRatingSegment>{{1, day - 100, day, "focused"}} << false << 1.0 / 3 << 1.0 / 3
            << qint64(0);
        QTest::newRow("03:00-05:00 counts from 04:00")
            << QList<TimelineReviewRatingSegment>{{1, day - 3600, day + 3600, " Focused "}} << true << 1.0 << 0.0
            << day + 3600;
        QTest::newRow("30 focused, 10 distracted, an unknown word ignored")
            << QList<TimelineReviewRatingSegment>{{1, day, day + 1800, "FOCUSED"},
                                                  {2, day + 1800, day + 2400, "distracted"},
                                                  {3, day + 2400, day + 9000, "sleepy"}}
            << true << 0.75 << 0.25 << day + 2400;
        QTest::newRow("past the day's end is cut")
            << QList<TimelineReviewRatingSegment>{{1, day + 86000, day + 90000, "neutral"}} << true << 0.0 << 0.0
            << day + 86400;
    }
    void reviewSummary()
    {
        QFETCH(QList<TimelineReviewRatingSegment>, segments);
        QFETCH(bool, hasData);
        QFETCH(double, productive);
        QFETCH(double, distracted);
        QFETCH(qint64, lastEnd);
        const qint64 day = 1714550400;
        const auto summary = makeReviewSummary(segments, day, day + 86400);
        QCOMPARE(summary.hasData, hasData);
        QCOMPARE(summary.productiveRatio, productive);
        QCOMPARE(summary.distractedRatio, distracted);
        if (hasData)
            QCOMPARE(summary.lastReviewedAt->toSecsSinceEpoch(), lastEnd);
        else
            QCOMPARE(summary, TimelineReviewSummarySnapshot::placeholder());
        if (segments.size() == 1 && hasData && productive == 1.0)
            QCOMPARE(summary.productiveDuration, 3600.0);
    }

    void goalCategoryResultsFollowSortOrderAndSavedNames()
    {
        const TimelineCategory work = category("Work renamed", 0);
        const QList<DayGoalCategorySnapshot> snapshots{{uuidText(work.id), "Work", "#000000", 2},
                                                       {"DELETED", "Reading", "#ABCDEF", 0},
                                                       {"GONE", "Nothing", "#111111", 1}};
        const QList<CategoryTimeData> durations{CategoryTimeData(work, 600),
                                                CategoryTimeData(std::nullopt, " reading", "#E5E7EB", 300)};
        const auto results = goalCategoryResults(snapshots, durations, {work});
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0], (DayGoalCategoryResult{"DELETED", "Reading", "#ABCDEF", 300}));
        QCOMPARE(results[1].duration, 0.0);
        QCOMPARE(results[2], (DayGoalCategoryResult{uuidText(work.id), "Work renamed", "#112233", 600}));
    }

    void referenceStatsAverageOverSevenDays()
    {
        StorageFixture f;
        f.open();
        const TimelineCategory work = category("Work", 0);
        // 70 minutes yesterday, nothing on the six days before.
        const QDateTime today(QDate(2024, 5, 10), QTime(12, 0));
        const QDateTime start(QDate(2024, 5, 9), QTime(9, 0));
        TimelineSeed(f.storage()).card(start, start.addSecs(4200), "Title", "Work");
        const auto stats = makeGoalSetupReferenceStats(today, today, f.storage(), {work});
        QCOMPARE(stats.yesterdayByCategoryID.value(uuidText(work.id)), 4200.0);
        QCOMPARE(stats.yesterdayByCategoryName.value("work"), 4200.0);
        QCOMPARE(stats.lastWeekAverageByCategoryID.value(uuidText(work.id)), 600.0);
        QCOMPARE(stats.lastWeekAverageByCategoryName.value("work"), 600.0);

        const auto empty = makeGoalSetupReferenceStats(today.addDays(30), today.addDays(30), f.storage(), {work});
        QVERIFY(empty == DayGoalSetupReferenceStats::empty());
    }

    void categoryTimeDataTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59.0 << "0m";
        QTest::newRow("60 s") << 60.0 << "1m";
        QTest::newRow("3599 s") << 3599.0 << "59m";
        QTest::newRow("3600 s") << 3600.0 << "1h";
        QTest::newRow("3660 s") << 3660.0 << "1h 1m";
        QTest::newRow("7200 s") << 7200.0 << "2h";
    }
    void categoryTimeDataTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(CategoryTimeData(std::nullopt, "x", "#fff", seconds).formattedDuration(), text);
        QCOMPARE(CategoryTimeData(std::nullopt, " Writing ", "#ABCDEF", 0).id,
                 CategoryTimeData(std::nullopt, "writing", "#abcdef", 0).id);
        QCOMPARE(CategoryTimeData(std::nullopt, "x", "nope", 0).color().red, 142 / 255.0);
    }
};

QTEST_GUILESS_MAIN(TestDaySummaryStats)
#include "tst_day_summary_stats.moc"
