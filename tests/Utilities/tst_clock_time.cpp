#include "Utilities/ClockTime.h"

#include <QTest>

class ClockTimeTests : public QObject {
    Q_OBJECT

private slots:
    void parseTimeHMMA_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: none
        QTest::newRow("h:mm a") << "9:05 AM" << 545;
        QTest::newRow("no blank") << "9:05AM" << 545;
        QTest::newRow("two-digit hour, lower case") << "09:05 am" << 545;
        QTest::newRow("white space around") << "  9:05 AM \n" << 545;
        QTest::newRow("pm without blank, line break after") << " 9:05PM\n" << 1265;
        QTest::newRow("midnight") << "12:00 AM" << 0;
        QTest::newRow("half past noon") << "12:30 PM" << 750;
        QTest::newRow("last minute") << "11:59 PM" << 1439;
        QTest::newRow("lower-case pm") << "1:07 pm" << 787;
        QTest::newRow("mixed case") << "1:07 Pm" << 787;
        QTest::newRow("no marker") << "9:05" << -1;
        QTest::newRow("24-hour") << "21:05" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("word") << "noon" << -1;
        QTest::newRow("hour 13") << "13:05 PM" << -1;
        QTest::newRow("hour 0") << "0:30 AM" << -1;
        QTest::newRow("minute 60") << "9:60 AM" << -1;
        QTest::newRow("one-digit minute") << "9:5 AM" << -1;
        QTest::newRow("two blanks") << "9:05  AM" << -1;
        QTest::newRow("with a date") << "2024-01-01 9:05 AM" << -1;
        QTest::newRow("three-digit hour") << "109:05 AM" << -1;
        QTest::newRow("three-digit minutes") << "9:055 AM" << -1;
        QTest::newRow("tab before the marker") << "9:05\tAM" << -1;
        QTest::newRow("split marker") << "9:05 A M" << -1;
        QTest::newRow("marker and more") << "9:05 AMX" << -1;
        QTest::newRow("marker alone") << "9:05 A" << -1;
        QTest::newRow("carriage return after") << "9:05 Am\x0d" << 545;
        QTest::newRow("at sign for A") << "9:05 @M" << -1;
        QTest::newRow("wide digits") << "\uFF19:05 AM" << -1;
        QTest::newRow("wide marker") << "9:05 \uFF21\uFF2D" << -1;
    }

    void parseTimeHMMA()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        const std::optional<qint64> parsed = ::parseTimeHMMA(text);
        QCOMPARE(parsed, minutes < 0 ? std::nullopt : std::optional<qint64>(minutes));
    }

    void formatClockTimeUsesTheLocalTwelveHourForm()
    {
        const QDate day(2024, 3, 5);
        QCOMPARE(formatClockTime(QDateTime(day, QTime(21, 30))), QStringLiteral("9:30 PM"));
        QCOMPARE(formatClockTime(QDateTime(day, QTime(0, 0))), QStringLiteral("12:00 AM"));
        QCOMPARE(formatClockTime(QDateTime(day, QTime(12, 5))), QStringLiteral("12:05 PM"));
        // 13:05 UTC is 9:05 daylight time in New York, the tests' time zone.
        QCOMPARE(formatClockTime(QDateTime(QDate(2024, 3, 15), QTime(13, 5), Qt::UTC)), QStringLiteral("9:05 AM"));
    }
};

QTEST_GUILESS_MAIN(ClockTimeTests)
#include "tst_clock_time.moc"
