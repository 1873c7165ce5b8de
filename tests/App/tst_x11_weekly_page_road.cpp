// The Weekly tab's page in the whole program: the readiness gate with 119 and
// 120 analysed batches, the entry week chosen among three seeded weeks, the
// title and the arrows, and the banner of a thin week.

#include "Core/Weekly/WeeklyDateRange.h"
#include "helpers/AppSandbox.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

QDateTime at(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

// Wednesday 28 October 2026, 14:00: the week of Monday 26 October is the current one.
const QDateTime kNow = at(10, 28, 14);

void prepare(AppSandbox& sandbox)
{
    sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, kNow.toString(Qt::ISODate));
    sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}});
}

} // namespace

class WeeklyPageRoadTest : public QObject {
    Q_OBJECT

private slots:
    void openOnTheNewestWeekWithFifteenHours()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox);
        TimelineSeed seed(sandbox.storage());
        seed.batches(120, at(9, 1, 9));
        // This week: 5 hours. The week of 19 October: 15 hours. Of 12 October: 16h 40m.
        seed.card(at(10, 27, 9), at(10, 27, 14), u"Parser"_qs, u"Work"_qs, u"Xcode"_qs);
        for (int day = 19; day < 22; ++day)
            seed.card(at(10, day, 9), at(10, day, 14), u"Design"_qs, u"Work"_qs, u"Figma"_qs);
        seed.card(at(10, 13, 8), at(10, 13, 16, 20), u"Review"_qs, u"Work"_qs, u"Slack"_qs);
        seed.card(at(10, 14, 8), at(10, 14, 16, 20), u"Review"_qs, u"Work"_qs, u"Slack"_qs);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        const WeeklyDateRange current = WeeklyDateRange::containing(kNow);
        const QString entryTitle = current.shifted(-1).title();
        QVERIFY2(sandbox.waitForAccessible(entryTitle, u"heading"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(entryTitle.contains(u"October 19"_qs));
        // The week's cards, not the banner.
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Work, 15hr 0min, 100%"_qs, u"check box"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(u"more to unlock this week"_qs));

        // One step forward: the current, thin week, with what it still needs.
        QVERIFY(sandbox.pressAccessible(u"Next week"_qs, u"push button"_qs));
        QVERIFY2(sandbox.waitForAccessible(current.title(), u"heading"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"10h more to unlock this week"_qs, {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"5h / 15h"_qs));
        // The next arrow does nothing on the current week.
        QVERIFY(sandbox.pressAccessible(u"Next week"_qs, u"push button"_qs));
        QTest::qWait(500);
        QVERIFY(sandbox.waitForAccessible(current.title(), u"heading"_qs));
        QVERIFY(!sandbox.accessibleTree().contains(current.shifted(1).title()));

        // Back two weeks: 16h 40m, the cards again.
        QVERIFY(sandbox.pressAccessible(u"Previous week"_qs, u"push button"_qs));
        QVERIFY(sandbox.waitForAccessible(entryTitle, u"heading"_qs));
        QVERIFY(sandbox.pressAccessible(u"Previous week"_qs, u"push button"_qs));
        QVERIFY(sandbox.waitForAccessible(current.shifted(-2).title(), u"heading"_qs));
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Work, 16hr 40min, 100%"_qs, u"check box"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void lockedWithOneBatchShort()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox);
        TimelineSeed seed(sandbox.storage());
        seed.batches(118, at(9, 1, 9));
        seed.card(at(10, 27, 9), at(10, 27, 14), u"Parser"_qs, u"Work"_qs, u"Xcode"_qs); // with its own batch: 119
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"29h 45m / 30h"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"Notify me when ready"_qs, u"push button"_qs));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WeeklyPageRoadTest)
#include "tst_x11_weekly_page_road.moc"
