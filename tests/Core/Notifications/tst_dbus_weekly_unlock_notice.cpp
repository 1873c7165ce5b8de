// "Weekly view is ready" on a private bus with a fake notification server:
// the due time kept in the settings store, posted from our own timer (also
// by a fresh instance after a restart) only while the page is still locked,
// dropped on cancel; its click is handed on as a weekly tap.

#include "Core/Notifications/NotificationService.h"
#include "Core/Notifications/WeeklyUnlockNotice.h"
#include "Platform/Clock.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "helpers/FakeNotificationServer.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString busAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }

struct Setup {
    QTemporaryDir folder;
    SettingsStore settings{folder.filePath(QStringLiteral("settings.json"))};
    ManualClock clock{1'790'000'000.0};
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    QList<NotificationService::Tap> taps;
    NotificationService service{{&desktop, {}, [this](const NotificationService::Tap& tap) { taps << tap; }, {}}};
    bool locked = true;

    std::unique_ptr<WeeklyUnlockNotice> notice()
    {
        return std::make_unique<WeeklyUnlockNotice>(WeeklyUnlockNotice::Dependencies{
            &service, &settings, &clock, [this](std::function<void(bool)> answer) { answer(locked); }});
    }
};

std::optional<WeeklyUnlockNotifier::Result> scheduleAndWait(WeeklyUnlockNotice& notice, const QDateTime& due)
{
    std::optional<WeeklyUnlockNotifier::Result> result;
    notice.schedule(due, [&](WeeklyUnlockNotifier::Result r) { result = r; });
    QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
}

} // namespace

class WeeklyUnlockNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAServerItIsDeniedAndNothingKept()
    {
        Setup s;
        auto notice = s.notice();
        QCOMPARE(scheduleAndWait(*notice, s.clock.now().addSecs(900)), WeeklyUnlockNotifier::Result::denied);
        QVERIFY(!notice->dueTime());
        QCOMPARE(notice->authorization(), WeeklyUnlockNotifier::Authorization::denied);
    }

    void keptAcrossARestartPostedWhenDueAndItsClickIsAWeeklyTap()
    {
        FakeNotificationServer server(busAddress());
        QVERIFY(server.isRegistered());
        Setup s;
        {
            auto notice = s.notice();
            const QDateTime due = s.clock.now().addSecs(900);
            QCOMPARE(scheduleAndWait(*notice, due), WeeklyUnlockNotifier::Result::scheduled);
            QCOMPARE(notice->dueTime(), std::optional<QDateTime>(due));
            QCOMPARE(s.settings.value(WeeklyUnlockNotice::kDueKey).toString(), due.toString(Qt::ISODateWithMs));
        } // the program quits before it is due

        // Restarted past the due time: posted once, a second later.
        s.settings.reload();
        s.clock.advance(1200);
        auto restarted = s.notice();
        restarted->start();
        QTRY_COMPARE_WITH_TIMEOUT(server.notices().size(), 1, 10000);
        const FakeNotificationServer::Notice posted = server.notices().first();
        QCOMPARE(posted.summary, QStringLiteral("Weekly view is ready"));
        QCOMPARE(posted.body, QStringLiteral("Click to open your weekly review."));
        QVERIFY(!restarted->dueTime());
        QTest::qWait(1500);
        QCOMPARE(server.notices().size(), 1);

        server.invokeAction(posted.id);
        QTRY_COMPARE(s.taps.size(), 1);
        QCOMPARE(s.taps.first().identifier, QStringLiteral("weekly.unlock"));
        QCOMPARE(s.taps.first().type, QStringLiteral("weekly_unlock"));
    }

    void notPostedOnceUnlockedNorAfterCancel()
    {
        FakeNotificationServer server(busAddress());
        Setup s;
        auto notice = s.notice();
        // A date in the past is kept a second ahead.
        QCOMPARE(scheduleAndWait(*notice, s.clock.now().addSecs(-30)), WeeklyUnlockNotifier::Result::scheduled);
        QCOMPARE(notice->dueTime(), std::optional<QDateTime>(s.clock.now().addSecs(1)));
        s.locked = false; // the page unlocked meanwhile
        QTRY_VERIFY_WITH_TIMEOUT(!notice->dueTime(), 5000);
        QTest::qWait(200);
        QVERIFY(server.notices().isEmpty());

        s.locked = true;
        QCOMPARE(scheduleAndWait(*notice, s.clock.now().addMSecs(1500)), WeeklyUnlockNotifier::Result::scheduled);
        notice->cancel();
        QVERIFY(!notice->dueTime());
        QTest::qWait(2000);
        QVERIFY(server.notices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(WeeklyUnlockNoticeTest)
#include "tst_dbus_weekly_unlock_notice.moc"
