// Stored cards to timeline activities, display blocks and today's recording
// window: the clock rules, the ids, which failed cards stay visible (against a
// real SQLite storage and real capture files), merging and trimming.

#include "Models/Timeline/TimelineActivityLoader.h"
#include "Models/Timeline/TimelineDays.h"
#include "Models/Timeline/TimelinePositioning.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QtTest>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TimelineCard storedCard(const QString& day, const QString& start, const QString& end, const QString& title = QStringLiteral("Card"))
{
    TimelineCard card;
    card.day = day;
    card.startTimestamp = start;
    card.endTimestamp = end;
    card.title = title;
    card.category = QStringLiteral("Work");
    card.subcategory = QStringLiteral("Coding");
    return card;
}

TimelineActivity activity(const QDateTime& start, const QDateTime& end, const QString& title = QStringLiteral("Card"),
                          std::optional<qint64> batchId = std::nullopt)
{
    TimelineActivity a;
    a.id = title + start.toString(Qt::ISODate) + end.toString(Qt::ISODate);
    a.startTime = start;
    a.endTime = end;
    a.title = title;
    a.batchId = batchId;
    return a;
}

QString failed()
{
    return TimelineActivity::failedTitle();
}

using Span = QPair<QDateTime, QDateTime>;

QList<Span> spans(const QList<TimelineDisplaySegment>& segments)
{
    QList<Span> result;
    for (const TimelineDisplaySegment& s : segments)
        result.append({s.start, s.end});
    return result;
}

} // namespace

class TimelineActivitiesTest : public QObject {
    Q_OBJECT

private slots:
    void clockTextsBecomeInstantsOnTheLogicalDay_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("expectedStart");
        QTest::addColumn<QDateTime>("expectedEnd");

        QTest::newRow("evening into midnight") << "11:45 PM" << "12:30 AM" << local(2024, 3, 5, 23, 45) << local(2024, 3, 6, 0, 30);
        QTest::newRow("small hours move to the next date") << "1:15 AM" << "2:00 AM" << local(2024, 3, 6, 1, 15) << local(2024, 3, 6, 2, 0);
        QTest::newRow("12:00 AM is hour 0 and moves") << "12:00 AM" << "12:30 AM" << local(2024, 3, 6, 0, 0) << local(2024, 3, 6, 0, 30);
        QTest::newRow("12:00 PM is noon and stays") << "12:00 PM" << "1:00 PM" << local(2024, 3, 5, 12, 0) << local(2024, 3, 5, 13, 0);
        QTest::newRow("3:55 to 4:05: the end moves by the order rule")
            << "3:55 AM" << "4:05 AM" << local(2024, 3, 6, 3, 55) << local(2024, 3, 6, 4, 5);
        QTest::newRow("end before start runs into the next day") << "9:00 PM" << "8:00 PM" << local(2024, 3, 5, 21, 0) << local(2024, 3, 6, 20, 0);
        QTest::newRow("equal times give zero length") << "10:00 AM" << "10:00 AM" << local(2024, 3, 5, 10, 0) << local(2024, 3, 5, 10, 0);
    }

    void clockTextsBecomeInstantsOnTheLogicalDay()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        const QList<TimelineActivity> activities
            = TimelineActivityLoader::buildActivities({storedCard(QStringLiteral("2024-03-05"), start, end)});
        QCOMPARE(activities.size(), 1);
        QTEST(activities.constFirst().startTime, "expectedStart");
        QTEST(activities.constFirst().endTime, "expectedEnd");
    }

    void idsAreStableAndUniqueWithinALoad()
    {
        const QString day = QStringLiteral("2024-03-05");
        TimelineCard recorded = storedCard(day, QStringLiteral("9:00 AM"), QStringLiteral("9:30 AM"));
        recorded.recordId = 42;
        TimelineCard batched = storedCard(day, QStringLiteral("10:00 AM"), QStringLiteral("10:30 AM"));
        batched.batchId = 7;
        const TimelineCard orphan = storedCard(day, QStringLiteral("11:00 AM"), QStringLiteral("11:30 AM"));

        const QList<TimelineActivity> activities
            = TimelineActivityLoader::buildActivities({recorded, recorded, batched, batched, batched, orphan});
        QCOMPARE(activities.size(), 6);
        QCOMPARE(activities[0].id, QStringLiteral("record:42"));
        QCOMPARE(activities[1].id, QStringLiteral("record:42-1"));
        const QString batchId = QStringLiteral("batch:7-%1-%2-%3")
                                    .arg(local(2024, 3, 5, 10, 0).toMSecsSinceEpoch())
                                    .arg(local(2024, 3, 5, 10, 30).toMSecsSinceEpoch())
                                    .arg(TimelineActivity::stableHash(QStringLiteral("Card|Work|Coding")));
        QCOMPARE(activities[2].id, batchId);
        QCOMPARE(activities[3].id, batchId + QStringLiteral("-1"));
        QCOMPARE(activities[4].id, batchId + QStringLiteral("-2"));
        QVERIFY(activities[5].id.startsWith(QStringLiteral("batch:unknown-")));

        // djb2 in base 36, the same on every run.
        QCOMPARE(TimelineActivity::stableHash(QString()), QStringLiteral("45h"));
        QCOMPARE(TimelineActivity::stableHash(QStringLiteral("Card|Work|Coding")), QStringLiteral("20573xf2ife7i"));
        QCOMPARE(TimelineActivityLoader::buildActivities({recorded, batched}).at(1).id, batchId);
    }

    void unreadableCardsAreLeftOutAndTheRestKeepTheirOrder()
    {
        const QList<TimelineActivity> activities = TimelineActivityLoader::buildActivities({
            storedCard(QStringLiteral("2024-03-05"), QStringLiteral("9:00 AM"), QStringLiteral("9:30 AM"), QStringLiteral("first")),
            storedCard(QString(), QStringLiteral("9:30 AM"), QStringLiteral("9:45 AM"), QStringLiteral("no day")),
            storedCard(QStringLiteral("2024-03-05"), QStringLiteral("soon"), QStringLiteral("9:45 AM"), QStringLiteral("no clock")),
            storedCard(QStringLiteral("2024-03-05"), QStringLiteral("8:00 AM"), QStringLiteral("8:30 AM"), QStringLiteral("last")),
        });
        QCOMPARE(activities.size(), 2);
        QCOMPARE(activities[0].title, QStringLiteral("first"));
        QCOMPARE(activities[1].title, QStringLiteral("last"));
    }

    void failedCardsShowOnlyWhileTheirBatchCanBeRetried()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDate day(2024, 3, 5);
        const qint64 batch = seed.failedBatch(QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 15)));
        seed.card(QDateTime(day, QTime(11, 0)), QDateTime(day, QTime(11, 30)), QStringLiteral("processing failed"),
                  QStringLiteral("Work"));

        auto titles = [&] {
            QStringList list;
            for (const TimelineActivity& a :
                 TimelineActivityLoader::dayPayload(QDateTime(day, QTime(12, 0)), storage, local(2024, 3, 9, 12, 0)).activities)
                list.append(a.title);
            return list;
        };
        // The lower-case title is an ordinary card and always shown.
        QCOMPARE(titles(), (QStringList{failed(), QStringLiteral("processing failed")}));

        const QString file = seed.captureFile(batch);
        QVERIFY(QFile::rename(file, file + QStringLiteral(".moved")));
        QCOMPARE(titles(), QStringList{QStringLiteral("processing failed")});
        QVERIFY(QFile::rename(file + QStringLiteral(".moved"), file));
        QCOMPARE(titles().size(), 2);

        TimelineCard withoutBatch = storedCard(QStringLiteral("2024-03-05"), QStringLiteral("9:00 AM"), QStringLiteral("9:15 AM"), failed());
        QVERIFY(!TimelineActivityLoader::shouldDisplay(withoutBatch, storage));
        withoutBatch.batchId = batch + 100; // a batch without captures
        QVERIFY(!TimelineActivityLoader::shouldDisplay(withoutBatch, storage));
    }

    void weekReadsTheSundayNightOfItsLastDay()
    {
        // Monday 2024-03-04 … Sunday 2024-03-10; the small hours after the
        // Sunday belong to the Sunday, those before the Monday to the week before.
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        seed.card(local(2024, 3, 4, 1, 0), local(2024, 3, 4, 1, 30), QStringLiteral("previous Sunday night"), QStringLiteral("Work"));
        seed.card(local(2024, 3, 5, 1, 0), local(2024, 3, 5, 1, 30), QStringLiteral("Monday night"), QStringLiteral("Work"));
        seed.card(local(2024, 3, 11, 1, 0), local(2024, 3, 11, 1, 30), QStringLiteral("Sunday night"), QStringLiteral("Work"));
        const TimelineWeekRange week = TimelineDays::weekContaining(local(2024, 3, 6, 12, 0));
        const QList<PositionedActivity> cards
            = WeekGridGeometry::positionedActivities(TimelineActivityLoader::activities(week, storage), week);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].title, QStringLiteral("Monday night"));
        QCOMPARE(cards[0].columnIndex, 0); // 01:00 on Tuesday is Monday's column
        QCOMPARE(cards[0].yPosition, 1260 * 1.85 + 1);
        QCOMPARE(cards[1].title, QStringLiteral("Sunday night"));
        QCOMPARE(cards[1].columnIndex, 6);
        // 01:00 on a Monday shows the week before.
        QCOMPARE(TimelineDays::weekContaining(local(2024, 3, 11, 1, 0)).days.constFirst().dayString, QStringLiteral("2024-03-04"));
    }

    void failuresWithinAMinuteMerge()
    {
        const QDateTime t = local(2024, 3, 5, 10, 0);
        QList<TimelineDisplaySegment> merged = TimelineActivityLoader::resolveDisplaySegments(
            {activity(t.addSecs(16 * 60), t.addSecs(30 * 60), failed(), 8), activity(t, t.addSecs(15 * 60), failed(), 7)});
        QCOMPARE(merged.size(), 1);
        QCOMPARE(spans(merged), (QList<Span>{{t, t.addSecs(30 * 60)}}));
        QCOMPARE(merged[0].failureCount(), 2);
        QCOMPARE(merged[0].batchIds(), (QList<qint64>{7, 8}));

        const QList<TimelineDisplaySegment> apart = TimelineActivityLoader::resolveDisplaySegments(
            {activity(t, t.addSecs(15 * 60), failed(), 7), activity(t.addSecs(16 * 60 + 1), t.addSecs(30 * 60), failed(), 8)});
        QCOMPARE(apart.size(), 2);

        // Same batch twice: its id once. An ordinary activity between keeps failures apart.
        const QList<TimelineDisplaySegment> sameBatch = TimelineActivityLoader::resolveDisplaySegments(
            {activity(t, t.addSecs(600), failed(), 7), activity(t.addSecs(600), t.addSecs(1200), failed(), 7)});
        QCOMPARE(sameBatch[0].batchIds(), QList<qint64>{7});
        const QList<TimelineDisplaySegment> between = TimelineActivityLoader::resolveDisplaySegments(
            {activity(t, t.addSecs(600), failed(), 7), activity(t.addSecs(600), t.addSecs(660), QStringLiteral("Work"), 8),
             activity(t.addSecs(660), t.addSecs(1200), failed(), 9)});
        QCOMPARE(between.size(), 3);
        QCOMPARE(between[1].failureCount(), 0);
        // A failure after an ordinary activity never joins it.
        const QList<TimelineDisplaySegment> afterOrdinary = TimelineActivityLoader::resolveDisplaySegments(
            {activity(t, t.addSecs(600), QStringLiteral("Work")), activity(t.addSecs(600), t.addSecs(1200), failed(), 7)});
        QCOMPARE(afterOrdinary.size(), 2);
    }

    void overlapsAreTrimmed_data()
    {
        QTest::addColumn<QList<Span>>("input");
        QTest::addColumn<QList<Span>>("expected");
        auto m = [](int minutes) { return local(2024, 3, 5, 10, 0).addSecs(minutes * 60); };
        QTest::newRow("longer A keeps its longer part before B")
            << QList<Span>{{m(0), m(60)}, {m(30), m(40)}} << QList<Span>{{m(0), m(30)}, {m(30), m(40)}};
        QTest::newRow("longer B starts after A") << QList<Span>{{m(0), m(30)}, {m(20), m(60)}} << QList<Span>{{m(0), m(30)}, {m(30), m(60)}};
        QTest::newRow("equal spans trim the later") << QList<Span>{{m(0), m(30)}, {m(15), m(45)}} << QList<Span>{{m(0), m(30)}, {m(30), m(45)}};
        QTest::newRow("identical spans leave one") << QList<Span>{{m(0), m(30)}, {m(0), m(30)}} << QList<Span>{{m(0), m(30)}};
        QTest::newRow("touching blocks stay") << QList<Span>{{m(0), m(30)}, {m(30), m(60)}} << QList<Span>{{m(0), m(30)}, {m(30), m(60)}};
    }

    void overlapsAreTrimmed()
    {
        QFETCH(QList<Span>, input);
        QList<TimelineActivity> activities;
        for (const Span& span : input)
            activities.append(activity(span.first, span.second));
        QTEST(spans(TimelineActivityLoader::resolveDisplaySegments(activities)), "expected");
    }

    void recordingWindowStaysInTodayAndClearOfBlocks_data()
    {
        QTest::addColumn<QDateTime>("shown");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<Span>>("blocks");
        QTest::addColumn<QDateTime>("start"); // invalid: no window
        QTest::addColumn<QDateTime>("end");
        const QDateTime noon = local(2024, 3, 5, 12, 0);
        QTest::newRow("yesterday has none") << noon.addDays(-1) << local(2024, 3, 5, 10, 0) << QList<Span>{} << QDateTime() << QDateTime();
        QTest::newRow("centred on now") << noon << local(2024, 3, 5, 10, 0) << QList<Span>{}
                                        << local(2024, 3, 5, 9, 52, 30) << local(2024, 3, 5, 10, 7, 30);
        QTest::newRow("held at the day start") << noon << local(2024, 3, 5, 4, 3) << QList<Span>{} << local(2024, 3, 5, 4, 0)
                                               << local(2024, 3, 5, 4, 15);
        QTest::newRow("held at the day end, still yesterday's day")
            << noon << local(2024, 3, 6, 3, 58) << QList<Span>{} << local(2024, 3, 6, 3, 45) << local(2024, 3, 6, 4, 0);
        QTest::newRow("moved behind a block") << noon << local(2024, 3, 5, 10, 0)
                                              << QList<Span>{{local(2024, 3, 5, 9, 30), local(2024, 3, 5, 9, 55)}}
                                              << local(2024, 3, 5, 9, 55) << local(2024, 3, 5, 10, 10);
        QTest::newRow("no room left in the day") << noon << local(2024, 3, 5, 22, 0)
                                                 << QList<Span>{{local(2024, 3, 5, 21, 0), local(2024, 3, 6, 4, 0)}} << QDateTime()
                                                 << QDateTime();
        QTest::newRow("blocks up to 03:50 leave no full window")
            << noon << local(2024, 3, 6, 3, 55) << QList<Span>{{local(2024, 3, 6, 3, 0), local(2024, 3, 6, 3, 50)}} << QDateTime()
            << QDateTime();
    }

    void recordingWindowStaysInTodayAndClearOfBlocks()
    {
        QFETCH(QDateTime, shown);
        QFETCH(QDateTime, now);
        QFETCH(QList<Span>, blocks);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QList<TimelineDisplaySegment> segments;
        for (const Span& span : blocks)
            segments.append(TimelineDisplaySegment(activity(span.first, span.second), span.first, span.second));
        const auto window = TimelineActivityLoader::recordingProjectionWindow(shown, segments, now);
        QCOMPARE(window.has_value(), start.isValid());
        if (window) {
            QCOMPARE(window->start, start);
            QCOMPARE(window->end, end);
        }
    }
};

QTEST_GUILESS_MAIN(TimelineActivitiesTest)
#include "tst_timeline_activities.moc"
