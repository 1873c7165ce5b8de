// What the review loads: which cards are still to review (coverage of their
// span by stored ratings, clipped to the logical day), the "System" filter,
// the order, the day's summary, and where stored cards' clock times land.

#include "Models/Review/TimelineReviewDay.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QTest>

namespace {

// The logical day of 5 March 2025 (04:00 to 04:00, New York time in the tests).
const QDateTime kDayStart(QDate(2025, 3, 5), QTime(4, 0));
const qint64 kStart = kDayStart.toSecsSinceEpoch();
const qint64 kEnd = kDayStart.addDays(1).toSecsSinceEpoch();

TimelineActivity activity(const QString& id, qint64 start, qint64 end)
{
    TimelineActivity a;
    a.id = id;
    a.startTime = QDateTime::fromSecsSinceEpoch(start);
    a.endTime = QDateTime::fromSecsSinceEpoch(end);
    return a;
}

TimelineReviewRatingSegment rating(qint64 start, qint64 end, const QString& text = QStringLiteral("focused"))
{
    return {0, start, end, text};
}

TimelineCard storedCard(const QString& start, const QString& end, std::optional<qint64> recordId = std::nullopt,
                        std::optional<qint64> batchId = std::nullopt)
{
    TimelineCard card;
    card.startTimestamp = start;
    card.endTimestamp = end;
    card.recordId = recordId;
    card.batchId = batchId;
    card.title = QStringLiteral("Writing");
    card.category = QStringLiteral("Work");
    card.subcategory = QStringLiteral("Docs");
    return card;
}

} // namespace

class ReviewDayTest : public QObject {
    Q_OBJECT

private slots:
    void coverage_data()
    {
        QTest::addColumn<qint64>("cardStart");
        QTest::addColumn<qint64>("cardEnd");
        QTest::addColumn<QList<TimelineReviewRatingSegment>>("ratings");
        QTest::addColumn<bool>("offered");
        const qint64 t = kStart + 3600;
        QTest::newRow("no ratings") << t << t + 600 << QList<TimelineReviewRatingSegment>{} << true;
        QTest::newRow("479 of 600 s") << t << t + 600 << QList{rating(t, t + 479)} << true;
        QTest::newRow("480 of 600 s") << t << t + 600 << QList{rating(t, t + 480)} << false;
        QTest::newRow("touching ratings join") << t << t + 200
                                               << QList{rating(t, t + 100), rating(t + 100, t + 200)} << false;
        QTest::newRow("overlapping ratings count once")
            << t << t + 300 << QList{rating(t, t + 150, QStringLiteral("neutral")), rating(t + 50, t + 200)} << true;
        QTest::newRow("a rating from before 04:00") << kStart << kStart + 200 << QList{rating(kStart - 500, kStart + 100)}
                                                    << true;
        QTest::newRow("a card past the day's end")
            << kEnd - 300 << kEnd + 300 << QList{rating(kEnd - 300, kEnd + 300)} << true;
        QTest::newRow("an unknown rating text still covers")
            << t << t + 600 << QList{rating(t, t + 600, QStringLiteral("Focused"))} << false;
        QTest::newRow("an empty card is offered") << t << t << QList{rating(t - 10, t + 10)} << true;
        QTest::newRow("a rating outside the day") << t << t + 600 << QList{rating(kEnd, kEnd + 9000)} << true;
    }
    void coverage()
    {
        QFETCH(qint64, cardStart);
        QFETCH(qint64, cardEnd);
        QFETCH(QList<TimelineReviewRatingSegment>, ratings);
        QFETCH(bool, offered);
        const QList<TimelineActivity> kept = TimelineReviewDay::filterUnreviewedActivities(
            {activity(QStringLiteral("card"), cardStart, cardEnd)}, ratings, kStart, kEnd);
        QCOMPARE(kept.size() == 1, offered);
    }

    void laterCardsSeeSegmentsAgain()
    {
        // One rating over two overlapping cards: the cursor does not skip it.
        const qint64 t = kStart + 7200;
        const QList<TimelineActivity> kept = TimelineReviewDay::filterUnreviewedActivities(
            {activity(QStringLiteral("a"), t, t + 600), activity(QStringLiteral("b"), t + 100, t + 700),
             activity(QStringLiteral("c"), t + 2000, t + 2600)},
            {rating(t, t + 700)}, kStart, kEnd);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().id, QStringLiteral("c"));
    }

    void placementAndIds()
    {
        const QDateTime date(QDate(2025, 3, 5), QTime(12, 0));
        const QList<TimelineActivity> placed = TimelineReviewDay::makeTimelineActivities(
            {storedCard("12:30 AM", "1:15 AM", 1), storedCard("11:30 PM", "12:15 AM", 2),
             storedCard("3:59 AM", "4:10 AM", 3), storedCard("4:00 AM", "4:10 AM", 4),
             storedCard("5:00 PM", "4:30 PM", 5), storedCard("", "4:30 PM", 6), storedCard("noon", "1:00 PM", 7)},
            date);
        QCOMPARE(placed.size(), 5);
        QCOMPARE(placed[0].startTime, QDateTime(QDate(2025, 3, 6), QTime(0, 30)));
        QCOMPARE(placed[0].endTime, QDateTime(QDate(2025, 3, 6), QTime(1, 15)));
        QCOMPARE(placed[1].startTime, QDateTime(QDate(2025, 3, 5), QTime(23, 30)));
        QCOMPARE(placed[1].startTime.secsTo(placed[1].endTime), 45 * 60);
        QCOMPARE(placed[2].startTime, QDateTime(QDate(2025, 3, 6), QTime(3, 59)));
        QCOMPARE(placed[3].startTime, QDateTime(QDate(2025, 3, 5), QTime(4, 0)));
        QCOMPARE(placed[4].endTime, QDateTime(QDate(2025, 3, 6), QTime(16, 30)));

        const QList<TimelineActivity> same = TimelineReviewDay::makeTimelineActivities(
            {storedCard("9:00 AM", "9:30 AM", std::nullopt, 7), storedCard("9:00 AM", "9:30 AM", std::nullopt, 7),
             storedCard("9:00 AM", "9:30 AM", std::nullopt, 7), storedCard("1:00 PM", "2:00 PM", 42),
             storedCard("3:00 PM", "4:00 PM", 42), storedCard("5:00 PM", "6:00 PM")},
            date);
        QVERIFY(same[0].id.startsWith(QLatin1String("batch:7-")));
        QCOMPARE(same[1].id, same[0].id + QStringLiteral("-1"));
        QCOMPARE(same[2].id, same[0].id + QStringLiteral("-2"));
        QCOMPARE(same[3].id, QStringLiteral("record:42"));
        QCOMPARE(same[4].id, QStringLiteral("record:42-1"));
        QVERIFY(same[5].id.startsWith(QLatin1String("batch:unknown-")));
    }

    void systemCards_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("system");
        QTest::newRow("System") << "System" << true;
        QTest::newRow("lower case") << "system" << true;
        QTest::newRow("spaces and newline") << "  SYSTEM\n" << true;
        QTest::newRow("Systems") << "Systems" << false;
        QTest::newRow("Work") << "Work" << false;
    }
    void systemCards()
    {
        QFETCH(QString, category);
        QFETCH(bool, system);
        QCOMPARE(TimelineReviewDay::isSystemCategory(category), system);
    }

    void loadingADayFromStorage()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDateTime nine(QDate(2025, 3, 5), QTime(9, 0));
        seed.card(nine.addSecs(3600), nine.addSecs(4200), QStringLiteral("Later"), QStringLiteral("Work"));
        seed.card(nine, nine.addSecs(600), QStringLiteral("First"), QStringLiteral("Work"));
        seed.card(nine.addSecs(1200), nine.addSecs(1800), QStringLiteral("Updates"), QStringLiteral(" system "));
        seed.card(nine.addSecs(2400), nine.addSecs(3000), QStringLiteral("Rated"), QStringLiteral("Personal"));
        storage.applyReviewRating(nine.addSecs(2400).toSecsSinceEpoch(), nine.addSecs(3000).toSecsSinceEpoch(),
                                  QStringLiteral("distracted"));
        storage.applyReviewRating(nine.toSecsSinceEpoch(), nine.addSecs(60).toSecsSinceEpoch(),
                                  QStringLiteral("focused"));

        // Selected at 01:30 on 6 March: still the day of 5 March.
        const TimelineReviewDayBounds bounds = TimelineReviewDayBounds::of(
            QDateTime(QDate(2025, 3, 6), QTime(1, 30)), QDateTime(QDate(2025, 3, 6), QTime(1, 30)));
        QCOMPARE(bounds.dayString, QStringLiteral("2025-03-05"));
        QCOMPARE(bounds.startTs, kStart);
        const TimelineReviewDayLoad day = TimelineReviewDay::load(storage, bounds);
        QVERIFY(day.hasAnyActivities);
        QCOMPARE(day.activities.size(), 2);
        QCOMPARE(day.activities[0].title, QStringLiteral("First"));
        QCOMPARE(day.activities[1].title, QStringLiteral("Later"));
        QCOMPARE(day.summary.durationByRating.value(TimelineReviewRating::distracted), 600.0);
        QCOMPARE(day.summary.durationByRating.value(TimelineReviewRating::focused), 60.0);

        // A day of System cards only: nothing at all to review.
        const QDateTime other(QDate(2025, 3, 3), QTime(10, 0));
        seed.card(other, other.addSecs(600), QStringLiteral("Idle"), QStringLiteral("System"));
        const TimelineReviewDayLoad systemDay =
            TimelineReviewDay::load(storage, TimelineReviewDayBounds::of(other, other.addDays(5)));
        QVERIFY(!systemDay.hasAnyActivities);
        QVERIFY(systemDay.activities.isEmpty());
    }
};

QTEST_MAIN(ReviewDayTest)
#include "tst_review_day.moc"
