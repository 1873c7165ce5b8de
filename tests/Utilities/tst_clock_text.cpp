// Clock times in the window follow the person's locale and its hour cycle,
// one rule for every label: 12 hours with AM/PM, or 24 hours.

#include "Utilities/LocalizedDates.h"

#include <QTest>

class ClockTextTest : public QObject {
    Q_OBJECT

private slots:
    void timesFollowTheLocalesHourCycle_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("morning");
        QTest::addColumn<QString>("afternoon");
        QTest::addColumn<QString>("hour");
        QTest::newRow("en_US counts 12") << u"en_US"_qs << u"9:05 AM"_qs << u"5:40 PM"_qs << u"9 AM"_qs;
        QTest::newRow("C reads as POSIX English") << u"en_US_POSIX"_qs << u"9:05 AM"_qs << u"5:40 PM"_qs << u"9 AM"_qs;
        QTest::newRow("en_GB counts 24") << u"en_GB"_qs << u"09:05"_qs << u"17:40"_qs << u"09"_qs;
        QTest::newRow("de_DE counts 24") << u"de_DE"_qs << u"09:05"_qs << u"17:40"_qs << u"09 Uhr"_qs;
    }

    void timesFollowTheLocalesHourCycle()
    {
        QFETCH(QString, locale);
        QFETCH(QString, morning);
        QFETCH(QString, afternoon);
        QFETCH(QString, hour);
        const QDate day(2025, 3, 12);
        QCOMPARE(ClockText::time(QDateTime(day, QTime(9, 5)), locale), morning);
        QCOMPARE(ClockText::time(QDateTime(day, QTime(17, 40)), locale), afternoon);
        QCOMPARE(ClockText::hour(9, locale), hour);
    }

    // The process's own locale: the C locale of the tests reads as en_US_POSIX.
    void defaultLocaleIsThePersons()
    {
        const QDateTime at(QDate(2025, 3, 12), QTime(14, 0));
        QCOMPARE(ClockText::time(at), ClockText::time(at, SkeletonDateFormatter::currentLocaleName()));
        QCOMPARE(ClockText::time(14), ClockText::time(at));
        QCOMPARE(ClockText::hour(14), ClockText::hour(14, SkeletonDateFormatter::currentLocaleName()));
    }
};

QTEST_GUILESS_MAIN(ClockTextTest)
#include "tst_clock_text.moc"
