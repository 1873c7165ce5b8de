#include "Core/Storage/StorageManager.h"
#include "helpers/StorageFixture.h"

#include <QTest>

namespace {

void execute(StorageManager& storage, const QString& sql, const SqlArguments& args = {})
{
    storage.timedWrite(QStringLiteral("test"), [&](Connection& db) { db.execute(sql, args); });
}

// Ratings as "start-end:rating", by start.
QStringList ratingRows(StorageManager& storage)
{
    return storage.timedRead(QStringLiteral("test"), [](Connection& db) {
        QStringList rows;
        for (const Row& row : db.fetchAll(QStringLiteral(
                 "SELECT start_ts, end_ts, rating FROM timeline_review_ratings ORDER BY start_ts, end_ts")))
            rows.append(QStringLiteral("%1-%2:%3")
                            .arg(row.int64(QStringLiteral("start_ts")))
                            .arg(row.int64(QStringLiteral("end_ts")))
                            .arg(row.string(QStringLiteral("rating"))));
        return rows;
    });
}

void insertRatings(StorageManager& storage, const QStringList& rows)
{
    for (const QString& row : rows) {
        const QStringList parts = row.split(QRegularExpression(QStringLiteral("[-:]")));
        execute(storage, QStringLiteral("INSERT INTO timeline_review_ratings (start_ts, end_ts, rating) VALUES (?, ?, ?)"),
                {parts[0].toLongLong(), parts[1].toLongLong(), parts[2]});
    }
}

void insertCard(StorageManager& storage, const QVariant& startTs, const QVariant& endTs,
                const QString& category = QStringLiteral("Work"), const QString& day = QStringLiteral("2024-03-05"),
                bool deleted = false)
{
    execute(storage,
            QStringLiteral("INSERT INTO timeline_cards (start, end, start_ts, end_ts, day, title, category, is_deleted) "
                           "VALUES ('9:00 AM', '10:00 AM', ?, ?, ?, 'Card', ?, ?)"),
            {startTs, endTs, day, category, deleted ? 1 : 0});
}

qint64 localTs(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch();
}

DayGoalCategorySnapshot snapshot(const QString& id, const QString& name, qint64 sortOrder = 0)
{
    return {id, name, QStringLiteral("#123456"), sortOrder};
}

DayGoalPlan plan(const QString& day, bool skipped = false)
{
    return {day, 270, 120, {}, {}, skipped, 0, 0};
}

QStringList recentLabels(StorageManager& storage)
{
    QStringList labels;
    for (const RecentDatabaseOperation& op : storage.contentionTracker().recentOperations())
        labels.append(op.label);
    return labels;
}

} // namespace

class TestStorageGoalsRatings : public QObject {
    Q_OBJECT

private slots:
    // MARK: Day goal plans

    void plansAreFoundByDayAndLatestOnOrBefore()
    {
        StorageFixture f;
        f.open();
        QCOMPARE(f->fetchDayGoalPlan(QStringLiteral("2024-05-03")), std::nullopt);

        DayGoalPlan third = plan(QStringLiteral("2024-05-03"), true);
        f->saveDayGoalPlan(third);
        DayGoalPlan seventh = plan(QStringLiteral("2024-05-07"));
        seventh.focusTargetMinutes = 90;
        f->saveDayGoalPlan(seventh);

        const auto stored = f->fetchDayGoalPlan(QStringLiteral("2024-05-03"));
        QVERIFY(stored);
        QVERIFY(stored->isSkipped);
        QVERIFY(stored->focusCategories.isEmpty() && stored->distractionCategories.isEmpty());
        QCOMPARE(f->fetchMostRecentDayGoalPlan(QStringLiteral("2024-05-05"))->day, QStringLiteral("2024-05-03"));
        QCOMPARE(f->fetchMostRecentDayGoalPlan(QStringLiteral("2024-05-07"))->focusTargetMinutes, 90);
        QCOMPARE(f->fetchMostRecentDayGoalPlan(QStringLiteral("2024-05-02")), std::nullopt);
        QVERIFY(recentLabels(f.storage()).contains(QStringLiteral("fetchMostRecentDayGoalPlan")));
    }

    void savingKeepsCreationTimeAndRenumbersCategories()
    {
        ManualClock clock(1700000000.5);
        StorageFixture f;
        f.clock = &clock;
        f.open();
        const QString day = QStringLiteral("2024-05-03");

        DayGoalPlan first = plan(day);
        first.focusCategories = {snapshot(QStringLiteral("A"), QStringLiteral("Code"), 5),
                                 snapshot(QStringLiteral("B"), QStringLiteral("Docs"), 2),
                                 snapshot(QStringLiteral("C"), QStringLiteral("Mail"), 9)};
        first.distractionCategories = {snapshot(QStringLiteral("A"), QStringLiteral("Code"), 4)};
        f->saveDayGoalPlan(first);
        auto stored = f->fetchDayGoalPlan(day);
        QCOMPARE(stored->createdAt, 1700000000);
        QCOMPARE(stored->updatedAt, 1700000000);
        QCOMPARE(stored->focusCategories,
                 (QList<DayGoalCategorySnapshot>{snapshot(QStringLiteral("A"), QStringLiteral("Code"), 0),
                                                 snapshot(QStringLiteral("B"), QStringLiteral("Docs"), 1),
                                                 snapshot(QStringLiteral("C"), QStringLiteral("Mail"), 2)}));
        QCOMPARE(stored->distractionCategories,
                 (QList<DayGoalCategorySnapshot>{snapshot(QStringLiteral("A"), QStringLiteral("Code"), 0)}));

        clock.advance(100);
        DayGoalPlan second = plan(day, true);
        second.createdAt = 5;
        second.focusCategories = {snapshot(QStringLiteral("B"), QStringLiteral("Docs"))};
        f->saveDayGoalPlan(second);
        stored = f->fetchDayGoalPlan(day);
        QCOMPARE(stored->createdAt, 1700000000);
        QCOMPARE(stored->updatedAt, 1700000100);
        QVERIFY(stored->isSkipped);
        QCOMPARE(stored->focusCategories, second.focusCategories);
        QVERIFY(stored->distractionCategories.isEmpty());
    }

    void categoryRepeatedInOneListFailsTheSaveAndKeepsOldPlan()
    {
        StorageFixture f;
        f.open();
        const QString day = QStringLiteral("2024-05-03");
        DayGoalPlan old = plan(day);
        old.focusCategories = {snapshot(QStringLiteral("A"), QStringLiteral("Code"))};
        QVERIFY(f->saveDayGoalPlan(old));
        const auto before = f->fetchDayGoalPlan(day);

        DayGoalPlan repeated = plan(day);
        repeated.focusTargetMinutes = 10;
        repeated.focusCategories = {snapshot(QStringLiteral("B"), QStringLiteral("Docs")),
                                    snapshot(QStringLiteral("B"), QStringLiteral("Docs again"))};
        QVERIFY(!f->saveDayGoalPlan(repeated)); // reported, not thrown

        QCOMPARE(f->fetchDayGoalPlan(day), before);
        const auto ops = f->contentionTracker().recentOperations();
        const auto save = std::find_if(ops.rbegin(), ops.rend(), [](const auto& op) {
            return op.label == QLatin1String("saveDayGoalPlan");
        });
        QVERIFY(save != ops.rend() && save->failed);

        f->saveDayGoalPlan(repeated.forDay(QStringLiteral("2024-05-04")));
        QCOMPARE(f->fetchDayGoalPlan(QStringLiteral("2024-05-04")), std::nullopt);
    }

    void countsDaysWithLiveCardsExceptTheGivenDay()
    {
        StorageFixture f;
        f.open();
        insertCard(f.storage(), 1, 2, QStringLiteral("Work"), QStringLiteral("2024-05-01"));
        insertCard(f.storage(), 3, 4, QStringLiteral("Work"), QStringLiteral("2024-05-01"));
        insertCard(f.storage(), 5, 6, QStringLiteral("Work"), QStringLiteral("2024-05-02"));
        insertCard(f.storage(), 7, 8, QStringLiteral("Work"), QStringLiteral("2024-05-03"), true);
        insertCard(f.storage(), 9, 10, QStringLiteral("Work"), QStringLiteral("2024-05-04"));

        QCOMPARE(f->countDistinctTimelineDays(QStringLiteral("2024-05-04")), 2);
        QCOMPARE(f->countDistinctTimelineDays(QStringLiteral("2024-06-01")), 3);
    }

    void skippedPlansCountUntilTheFirstKeptOne_data()
    {
        QTest::addColumn<QStringList>("plans"); // "day:skipped"
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("expected");

        const QStringList withKeptDay{QStringLiteral("2024-05-09:1"), QStringLiteral("2024-05-08:1"),
                                      QStringLiteral("2024-05-06:0"), QStringLiteral("2024-05-05:1"),
                                      QStringLiteral("2024-05-10:1")};
        QTest::newRow("run ends at kept plan") << withKeptDay << qint64(5) << 2;
        QTest::newRow("limit bounds the run") << withKeptDay << qint64(1) << 1;
        QTest::newRow("limit zero") << withKeptDay << qint64(0) << 0;
        const QStringList withGap{QStringLiteral("2024-05-09:1"), QStringLiteral("2024-05-07:1"),
                                  QStringLiteral("2024-05-06:0")};
        QTest::newRow("missing day neither counts nor ends") << withGap << qint64(5) << 2;
        const QStringList allSkipped{QStringLiteral("2024-05-09:1"), QStringLiteral("2024-05-01:1"),
                                     QStringLiteral("2024-04-01:1")};
        QTest::newRow("negative limit is unbounded") << allSkipped << qint64(-1) << 3;
    }

    void skippedPlansCountUntilTheFirstKeptOne()
    {
        QFETCH(QStringList, plans);
        QFETCH(qint64, limit);
        QFETCH(int, expected);
        StorageFixture f;
        f.open();
        for (const QString& entry : plans)
            f->saveDayGoalPlan(plan(entry.section(QLatin1Char(':'), 0, 0), entry.endsWith(QLatin1String(":1"))));

        QCOMPARE(f->consecutiveSkippedDayGoalCount(QStringLiteral("2024-05-10"), limit), expected);
    }

    // MARK: Review ratings

    void ratingSplitsWhatItOverlaps_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty table") << QStringList() << qint64(100) << qint64(200)
                                     << QStringList{QStringLiteral("100-200:focused")};
        QTest::newRow("inside an older rating")
            << QStringList{QStringLiteral("100-200:neutral")} << qint64(120) << qint64(180)
            << QStringList{QStringLiteral("100-120:neutral"), QStringLiteral("120-180:focused"),
                           QStringLiteral("180-200:neutral")};
        QTest::newRow("two partial overlaps")
            << QStringList{QStringLiteral("50-120:neutral"), QStringLiteral("150-250:distracted")} << qint64(100)
            << qint64(200)
            << QStringList{QStringLiteral("50-100:neutral"), QStringLiteral("100-200:focused"),
                           QStringLiteral("200-250:distracted")};
        QTest::newRow("touching ratings untouched")
            << QStringList{QStringLiteral("0-100:neutral"), QStringLiteral("200-300:neutral")} << qint64(100)
            << qint64(200)
            << QStringList{QStringLiteral("0-100:neutral"), QStringLiteral("100-200:focused"),
                           QStringLiteral("200-300:neutral")};
        QTest::newRow("same span replaced") << QStringList{QStringLiteral("100-200:neutral")} << qint64(100)
                                            << qint64(200) << QStringList{QStringLiteral("100-200:focused")};
        QTest::newRow("covers several")
            << QStringList{QStringLiteral("100-110:neutral"), QStringLiteral("110-120:neutral"),
                           QStringLiteral("130-140:neutral")}
            << qint64(90) << qint64(150) << QStringList{QStringLiteral("90-150:focused")};
        QTest::newRow("empty span ignored") << QStringList{QStringLiteral("100-200:neutral")} << qint64(150)
                                            << qint64(150) << QStringList{QStringLiteral("100-200:neutral")};
        QTest::newRow("reversed span ignored") << QStringList{QStringLiteral("100-200:neutral")} << qint64(180)
                                               << qint64(120) << QStringList{QStringLiteral("100-200:neutral")};
    }

    void ratingSplitsWhatItOverlaps()
    {
        QFETCH(QStringList, existing);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QStringList, expected);
        StorageFixture f;
        f.open();
        insertRatings(f.storage(), existing);
        const QList<qint64> oldIds = [&] {
            QList<qint64> ids;
            for (const auto& segment : f->fetchReviewRatingSegments(0, 1000))
                ids.append(segment.id);
            return ids;
        }();

        f->applyReviewRating(start, end, QStringLiteral("focused"));

        QCOMPARE(ratingRows(f.storage()), expected);
        const bool applied = start < end;
        QCOMPARE(recentLabels(f.storage()).contains(QStringLiteral("applyReviewRating")), applied);
        // Only the rows clear of the span keep their ids; split pieces are new rows.
        qsizetype clear = 0;
        for (const QString& row : existing) {
            const QStringList parts = row.split(QRegularExpression(QStringLiteral("[-:]")));
            clear += parts[1].toLongLong() <= start || parts[0].toLongLong() >= end;
        }
        qsizetype kept = 0;
        for (const auto& segment : f->fetchReviewRatingSegments(0, 1000))
            kept += oldIds.contains(segment.id);
        QCOMPARE(kept, applied ? clear : existing.size());
    }

    void ratedSpansAreReadWholeAndTouchingOnesLeftOut()
    {
        StorageFixture f;
        f.open();
        insertRatings(f.storage(), {QStringLiteral("200-300:neutral"), QStringLiteral("50-150:focused"),
                                    QStringLiteral("0-50:distracted")});

        const auto segments = f->fetchReviewRatingSegments(100, 200);
        QCOMPARE(segments.size(), 1);
        QCOMPARE(segments.first().startTs, 50);
        QCOMPARE(segments.first().endTs, 150);
        QCOMPARE(segments.first().rating, QStringLiteral("focused"));
        QVERIFY(f->fetchReviewRatingSegments(200, 100).isEmpty());
        QVERIFY(f->hasAnyTimelineReviewRating());
    }

    void coverageIsClippedAndMerged_data()
    {
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("touching merge") << QStringList{QStringLiteral("40-50:a"), QStringLiteral("10-20:a"),
                                                       QStringLiteral("20-30:b")}
                                        << QStringList{QStringLiteral("10-30"), QStringLiteral("40-50")};
        QTest::newRow("contained") << QStringList{QStringLiteral("10-60:a"), QStringLiteral("20-30:a")}
                                   << QStringList{QStringLiteral("10-60")};
        QTest::newRow("clipped to window") << QStringList{QStringLiteral("-50-5:a"), QStringLiteral("90-150:a")}
                                           << QStringList{QStringLiteral("0-5"), QStringLiteral("90-100")};
        QTest::newRow("outside window") << QStringList{QStringLiteral("100-200:a")} << QStringList();
    }

    void coverageIsClippedAndMerged()
    {
        QFETCH(QStringList, segments);
        QFETCH(QStringList, expected);
        QList<TimelineReviewRatingSegment> input;
        for (const QString& s : segments) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^(-?\\d+)-(\\d+):(\\w+)$")).match(s);
            input.append({0, m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3)});
        }
        QStringList merged;
        for (const ReviewCoverageSpan& span : StorageManager::mergeCoverageSegments(input, 0, 100))
            merged.append(QStringLiteral("%1-%2").arg(span.start).arg(span.end));
        QCOMPARE(merged, expected);
    }

    void overlapCursorCarriesAcrossSpans()
    {
        const QList<ReviewCoverageSpan> coverage{{10, 20}, {30, 40}, {50, 60}};
        qsizetype cursor = 0;
        QCOMPARE(StorageManager::overlapSeconds(0, 35, coverage, cursor), 15);
        QCOMPARE(StorageManager::overlapSeconds(35, 55, coverage, cursor), 10);
        QCOMPARE(cursor, 1);
        QCOMPARE(StorageManager::overlapSeconds(55, 55, coverage, cursor), 0);
        QCOMPARE(StorageManager::overlapSeconds(70, 80, coverage, cursor), 0);
        QCOMPARE(cursor, 3);
    }

    void cardCountsAsUnreviewedBelowThreshold_data()
    {
        QTest::addColumn<qint64>("covered");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("expected");
        QTest::newRow("79 of 100 at 0.8") << qint64(79) << 0.8 << 1;
        QTest::newRow("80 of 100 at 0.8") << qint64(80) << 0.8 << 0;
        QTest::newRow("none covered at 0") << qint64(0) << 0.0 << 0;
        QTest::newRow("fully covered at 1") << qint64(100) << 1.0 << 0;
        QTest::newRow("fully covered above 1") << qint64(100) << 1.01 << 1;
    }

    void cardCountsAsUnreviewedBelowThreshold()
    {
        QFETCH(qint64, covered);
        QFETCH(double, threshold);
        QFETCH(int, expected);
        StorageFixture f;
        f.open();
        const qint64 start = localTs(2024, 3, 5, 10);
        insertCard(f.storage(), start, start + 100);
        // Coverage in two rated pieces that touch, with a rating elsewhere in the day.
        if (covered > 0) {
            f->applyReviewRating(start, start + covered / 2, QStringLiteral("focused"));
            f->applyReviewRating(start + covered / 2, start + covered, QStringLiteral("neutral"));
        }
        f->applyReviewRating(start + 500, start + 900, QStringLiteral("focused"));

        QCOMPARE(f->fetchUnreviewedTimelineCardCount(QStringLiteral("2024-03-05"), threshold), expected);
    }

    void countBelongsCardsToTheDayByStart()
    {
        StorageFixture f;
        f.open();
        const qint64 dayStart = localTs(2024, 3, 5, 4);
        const qint64 dayEnd = localTs(2024, 3, 6, 4);
        insertCard(f.storage(), dayStart - 10, dayStart + 100);              // starts the day before
        insertCard(f.storage(), dayEnd - 1, dayEnd + 99);                    // 03:59:59 next date: counts
        insertCard(f.storage(), dayEnd, dayEnd + 100);                       // next day
        insertCard(f.storage(), dayStart + 10, dayStart + 20, QStringLiteral(" system "));
        insertCard(f.storage(), dayStart + 30, dayStart + 40, QStringLiteral("System"));
        insertCard(f.storage(), dayStart + 50, QVariant());                  // no end: invalid
        insertCard(f.storage(), dayStart + 60, dayStart + 60);               // empty: invalid
        insertCard(f.storage(), dayStart + 70, dayStart + 80, QStringLiteral("Work"), QStringLiteral("2024-03-05"),
                   true);                                                    // deleted
        f->applyReviewRating(dayStart - 1000, dayEnd + 1000, QStringLiteral("focused"));

        // The 03:59:59 card has 1 of its 100 seconds inside the day, so it stays unreviewed.
        QCOMPARE(f->fetchUnreviewedTimelineCardCount(QStringLiteral("2024-03-05"), 0.8), 3);
        QCOMPARE(f->fetchUnreviewedTimelineCardCount(QStringLiteral("2024-03-05"), 0.01), 2);
        QVERIFY(recentLabels(f.storage()).contains(QStringLiteral("fetchUnreviewedTimelineCardCount.cards")));
    }

    void countWithoutUsableDayOrCardsReadsNoRatings()
    {
        StorageFixture f;
        f.open();
        insertCard(f.storage(), localTs(2024, 3, 5, 12), localTs(2024, 3, 5, 13), QStringLiteral("System"));
        QCOMPARE(f->fetchUnreviewedTimelineCardCount(QStringLiteral("2024-03-05"), 0.8), 0);
        QCOMPARE(f->fetchUnreviewedTimelineCardCount(QString(), 0.8), 0);
        QCOMPARE(f->fetchUnreviewedTimelineCardCount(QStringLiteral("March 5"), 0.8), 0);
        QVERIFY(!recentLabels(f.storage()).contains(QStringLiteral("fetchReviewRatingSegments")));
    }

    void recentRatingLooksBackCalendarDays()
    {
        // 2024-03-12 12:00 in New York; seven calendar days back crosses the
        // clock change of 2024-03-10, so the window is 7 × 24 h − 1 h long.
        ManualClock clock(double(localTs(2024, 3, 12, 12)));
        StorageFixture f;
        f.clock = &clock;
        f.open();
        const qint64 windowStart = localTs(2024, 3, 5, 12);
        QVERIFY(!f->hasAnyTimelineReviewRating());

        f->applyReviewRating(windowStart - 100, windowStart, QStringLiteral("focused"));
        QVERIFY(!f->hasReviewRatingInRecentTimelineDays(7));
        QVERIFY(f->hasReviewRatingInRecentTimelineDays(8));
        QVERIFY(!f->hasReviewRatingInRecentTimelineDays(0));
        QVERIFY(!f->hasReviewRatingInRecentTimelineDays(-3));

        f->applyReviewRating(windowStart, windowStart + 1, QStringLiteral("neutral"));
        QVERIFY(f->hasReviewRatingInRecentTimelineDays(7));
    }
};

QTEST_GUILESS_MAIN(TestStorageGoalsRatings)
#include "tst_storage_goals_ratings.moc"
