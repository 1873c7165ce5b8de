// "Weekly view is ready" in the whole program, with a fake notification
// server on the program's private bus: with 119 analysed batches the lock
// screen's button keeps a due time 15 minutes ahead; the program restarted on
// a clock past it posts the notice once, and its click opens Weekly.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/TimelineSeed.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace {

QDateTime at(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

const QDateTime kNow = at(10, 28, 14);

// The tree's buttons, for failure messages.
QString buttonsOf(const AppSandbox& sandbox)
{
    QStringList lines = sandbox.accessibleTree().split(u'\n');
    lines.removeIf([](const QString& line) { return !line.contains(u"button"_qs); });
    return lines.join(u'\n');
}

} // namespace

class WeeklyNoticeRoadTest : public QObject {
    Q_OBJECT

private slots:
    void readyNoticeAfterARestartOpensWeekly()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs));
        QVERIFY(notifications.isRegistered());
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, kNow.toString(Qt::ISODate));
        sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}});
        TimelineSeed seed(sandbox.storage());
        seed.batches(119, at(9, 1, 9));
        sandbox.closeStorage();

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"29h 45m / 30h"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(u"Notify me when ready"_qs, u"push button"_qs));
        // The fake server answers the program while this loop runs.
        BOUNDED_TRY_VERIFY(sandbox.settings().contains(u"weeklyUnlockNotificationDue"_qs), 30000);
        QVERIFY2(sandbox.waitForAccessible(u"We'll notify you"_qs, u"push button"_qs, 20000),
                 qPrintable(buttonsOf(sandbox)));
        // Kept a batch's 15 minutes ahead of the program's clock (which runs on from 14:00).
        const QDateTime due = QDateTime::fromString(sandbox.settings().value(u"weeklyUnlockNotificationDue"_qs).toString(),
                                                    Qt::ISODateWithMs);
        QVERIFY2(due >= kNow.addSecs(900) && due < kNow.addSecs(900 + 300), qPrintable(due.toString(Qt::ISODate)));
        QVERIFY(notifications.notices().isEmpty());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        // Restarted twenty minutes on: the notice comes once, on its own.
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, kNow.addSecs(1200).toString(Qt::ISODate));
        QVERIFY(sandbox.launch());
        auto again = qScopeGuard([&] { sandbox.kill(); });
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notices().size(), 1, 60000);
        QVERIFY2(sandbox.waitForAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        const FakeNotificationServer::Notice notice = notifications.notices().first();
        QCOMPARE(notice.summary, u"Weekly view is ready"_qs);
        QCOMPARE(notice.body, u"Click to open your weekly review."_qs);
        QVERIFY(!sandbox.accessibleTree().contains(u"29h 45m / 30h"_qs));
        BOUNDED_TRY_VERIFY(!sandbox.settings().contains(u"weeklyUnlockNotificationDue"_qs), 5000);

        // Its click opens Weekly (still locked: the lock screen with its count).
        notifications.invokeAction(notice.id);
        BOUNDED_TRY_VERIFY(sandbox.accessibleTree(5000).contains(u"29h 45m / 30h"_qs), 30000);
        QTest::qWait(1000);
        QCOMPARE(notifications.notices().size(), 1);

        again.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WeeklyNoticeRoadTest)
#include "tst_x11_weekly_notice_road.moc"
