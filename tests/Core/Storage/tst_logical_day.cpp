#include "Core/Storage/StorageDateHelpers.h"
#include "Platform/Logging.h"

#include <QtTest>

#include <ctime>

namespace {

// An instant written as local wall time with its UTC offset in hours.
QDateTime at(int y, int mo, int d, int h, int mi, int s, double offsetHours)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, int(offsetHours * 3600));
}

void setSystemZone(const QByteArray& id)
{
    qputenv("TZ", id);
    ::tzset();
}

const QByteArray kFormatterZone = "America/New_York";

} // namespace

class LogicalDayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The shared formatter takes the system zone on first use; fix it here so
        // the test does not depend on the machine's zone.
        setSystemZone(kFormatterZone);
        QCOMPARE(DateFormatter::yyyyMMdd().timeZone().id(), kFormatterZone);
    }

    void cleanup() { setSystemZone(kFormatterZone); }

    void instantBelongsToDayStartingAtFourAM_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("hours");

        const QByteArray ny = kFormatterZone;
        QTest::newRow("one second before 04:00 belongs to the previous date")
            << ny << at(2025, 3, 14, 3, 59, 59, -4) << QDate(2025, 3, 13)
            << at(2025, 3, 13, 4, 0, 0, -4) << at(2025, 3, 14, 4, 0, 0, -4) << 24;
        QTest::newRow("04:00 exactly begins a new day")
            << ny << at(2025, 3, 14, 4, 0, 0, -4) << QDate(2025, 3, 14)
            << at(2025, 3, 14, 4, 0, 0, -4) << at(2025, 3, 15, 4, 0, 0, -4) << 24;
        QTest::newRow("midnight names the previous date")
            << ny << at(2025, 3, 14, 0, 0, 0, -4) << QDate(2025, 3, 13)
            << at(2025, 3, 13, 4, 0, 0, -4) << at(2025, 3, 14, 4, 0, 0, -4) << 24;
        QTest::newRow("late evening stays on its date")
            << ny << at(2025, 3, 14, 23, 59, 59, -4) << QDate(2025, 3, 14)
            << at(2025, 3, 14, 4, 0, 0, -4) << at(2025, 3, 15, 4, 0, 0, -4) << 24;
        QTest::newRow("spring forward: the day holding the change lasts 23 hours")
            << ny << at(2025, 3, 9, 3, 30, 0, -4) << QDate(2025, 3, 8)
            << at(2025, 3, 8, 4, 0, 0, -5) << at(2025, 3, 9, 4, 0, 0, -4) << 23;
        QTest::newRow("spring forward: the next day starts at 04:00 daylight time")
            << ny << at(2025, 3, 9, 4, 0, 0, -4) << QDate(2025, 3, 9)
            << at(2025, 3, 9, 4, 0, 0, -4) << at(2025, 3, 10, 4, 0, 0, -4) << 24;
        QTest::newRow("fall back: the repeated 01:30 lies in a 25-hour day")
            << ny << at(2025, 11, 2, 1, 30, 0, -5) << QDate(2025, 11, 1)
            << at(2025, 11, 1, 4, 0, 0, -4) << at(2025, 11, 2, 4, 0, 0, -5) << 25;
        QTest::newRow("fall back: the first 01:30 lies in the same day")
            << ny << at(2025, 11, 2, 1, 30, 0, -4) << QDate(2025, 11, 1)
            << at(2025, 11, 1, 4, 0, 0, -4) << at(2025, 11, 2, 4, 0, 0, -5) << 25;

        // Baku moved its clocks at 04:00 until 2015: 04:00 was skipped in spring
        // and repeated in autumn.
        const QByteArray baku = "Asia/Baku";
        QTest::newRow("04:00 skipped: the day before ends where the clocks jump")
            << baku << at(2015, 3, 29, 3, 59, 59, 4) << QDate(2015, 3, 28)
            << at(2015, 3, 28, 4, 0, 0, 4) << at(2015, 3, 29, 5, 0, 0, 5) << 24;
        QTest::newRow("04:00 skipped: the day starts at the next existing time")
            << baku << at(2015, 3, 29, 5, 0, 0, 5) << QDate(2015, 3, 29)
            << at(2015, 3, 29, 5, 0, 0, 5) << at(2015, 3, 30, 4, 0, 0, 5) << 23;
        QTest::newRow("04:00 repeated: the day starts at its first occurrence")
            << baku << at(2015, 10, 25, 4, 30, 0, 4) << QDate(2015, 10, 25)
            << at(2015, 10, 25, 4, 0, 0, 5) << at(2015, 10, 26, 4, 0, 0, 4) << 25;
        QTest::newRow("04:00 repeated: the hour before it ends the previous day")
            << baku << at(2015, 10, 25, 3, 59, 59, 5) << QDate(2015, 10, 24)
            << at(2015, 10, 24, 4, 0, 0, 5) << at(2015, 10, 25, 4, 0, 0, 5) << 24;
    }

    void instantBelongsToDayStartingAtFourAM()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QDate, day);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, hours);

        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        LogCapture console;
        const DayInfo info = getDayInfoFor4AMBoundary(instant, tz);
        QVERIFY(console.lines().isEmpty());
        QCOMPARE(info.startOfDay, start);
        QCOMPARE(info.endOfDay, end);
        QCOMPARE(info.startOfDay.toTimeZone(tz).date(), day);
        QCOMPARE(info.startOfDay.secsTo(info.endOfDay), hours * 3600);
        QVERIFY(info.startOfDay <= instant && instant < info.endOfDay);
        // The name comes from the shared formatter's zone, whatever zone the day
        // was computed in.
        QCOMPARE(info.dayString, DateFormatter::yyyyMMdd().string(start));
        if (zone == kFormatterZone)
            QCOMPARE(info.dayString, day.toString(Qt::ISODate));
    }

    void resolvesSkippedTimesForwardAndRepeatedTimesToFirstOccurrence_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDateTime>("expected");

        const QByteArray ny = "America/New_York";
        QTest::newRow("ordinary time") << ny << QDate(2025, 3, 14) << QTime(4, 0) << at(2025, 3, 14, 4, 0, 0, -4);
        QTest::newRow("last second before a gap") << ny << QDate(2025, 3, 9) << QTime(1, 59, 59) << at(2025, 3, 9, 1, 59, 59, -5);
        QTest::newRow("start of a gap") << ny << QDate(2025, 3, 9) << QTime(2, 0) << at(2025, 3, 9, 3, 0, 0, -4);
        QTest::newRow("inside a gap") << ny << QDate(2025, 3, 9) << QTime(2, 30) << at(2025, 3, 9, 3, 0, 0, -4);
        QTest::newRow("end of a gap") << ny << QDate(2025, 3, 9) << QTime(3, 0) << at(2025, 3, 9, 3, 0, 0, -4);
        QTest::newRow("start of a repeated hour") << ny << QDate(2025, 11, 2) << QTime(1, 0) << at(2025, 11, 2, 1, 0, 0, -4);
        QTest::newRow("inside a repeated hour") << ny << QDate(2025, 11, 2) << QTime(1, 30) << at(2025, 11, 2, 1, 30, 0, -4);
        QTest::newRow("just after a repeated hour") << ny << QDate(2025, 11, 2) << QTime(2, 0) << at(2025, 11, 2, 2, 0, 0, -5);
        QTest::newRow("04:00 skipped") << QByteArray("Asia/Baku") << QDate(2015, 3, 29) << QTime(4, 0) << at(2015, 3, 29, 5, 0, 0, 5);
        QTest::newRow("04:00 repeated") << QByteArray("Asia/Baku") << QDate(2015, 10, 25) << QTime(4, 30) << at(2015, 10, 25, 4, 30, 0, 5);
        // Samoa skipped 30 December 2011 altogether.
        QTest::newRow("whole date skipped") << QByteArray("Pacific/Apia") << QDate(2011, 12, 30) << QTime(4, 0) << at(2011, 12, 31, 0, 0, 0, 14);
        QTest::newRow("zone without changes") << QByteArray("UTC") << QDate(2025, 3, 14) << QTime(4, 0) << at(2025, 3, 14, 4, 0, 0, 0);
    }

    void resolvesSkippedTimesForwardAndRepeatedTimesToFirstOccurrence()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDateTime, expected);

        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const std::optional<QDateTime> resolved = resolveLocalTime(date, time, tz);
        QVERIFY(resolved);
        QCOMPARE(*resolved, expected);
        QCOMPARE(resolved->offsetFromUtc(), expected.offsetFromUtc());
    }

    void resolvingWithoutAZoneYieldsNothing() { QVERIFY(!resolveLocalTime(QDate(2025, 3, 14), QTime(4, 0), QTimeZone())); }

    void dayNameKeepsFormatterZoneAfterSystemZoneChanges()
    {
        setSystemZone("Asia/Tokyo");
        QCOMPARE(QTimeZone::systemTimeZone().id(), QByteArray("Asia/Tokyo"));

        const DayInfo info = getDayInfoFor4AMBoundary(at(2025, 3, 14, 10, 0, 0, 9));
        QCOMPARE(info.startOfDay, at(2025, 3, 14, 4, 0, 0, 9));
        QCOMPARE(info.endOfDay, at(2025, 3, 15, 4, 0, 0, 9));
        // 04:00 in Tokyo is still the afternoon before in New York.
        QCOMPARE(info.dayString, QStringLiteral("2025-03-13"));
        QCOMPARE(DateFormatter::yyyyMMdd().timeZone().id(), kFormatterZone);
    }

    void fallsBackToCalendarDayWhenFourAMCannotBeComputed()
    {
        LogCapture console;
        const DayInfo info = getDayInfoFor4AMBoundary(at(2025, 3, 14, 18, 0, 0, 0), QTimeZone());

        QCOMPARE(console.lines(), QStringList{QStringLiteral(
            "Error: Could not calculate 4 AM for date 2025-03-14 18:00:00 +0000. Falling back to standard day.")});
        QCOMPARE(info.startOfDay, at(2025, 3, 14, 0, 0, 0, 0));
        QCOMPARE(info.endOfDay, at(2025, 3, 15, 0, 0, 0, 0));
        QCOMPARE(info.dayString, QStringLiteral("2025-03-13")); // UTC midnight named in New York
    }
};

QTEST_GUILESS_MAIN(LogicalDayTest)
#include "tst_logical_day.moc"
