#include "Core/Notifications/NotificationService.h"
#include "Platform/DesktopNotifications.h"
#include "helpers/FakeNotificationServer.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

namespace {

QString busAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }

struct Service {
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    QList<NotificationService::Tap> taps;
    QStringList events;
    QStringList scheduledDays;
    NotificationService service{{&desktop,
                                 [this](const QString& event, const QVariantMap&) { events << event; },
                                 [this](const NotificationService::Tap& tap) { taps << tap; },
                                 [this](const QString& day) { scheduledDays << day; }}};
};

} // namespace

class NotificationServiceTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAServerNothingIsPostedAndTheStatusIsNotAuthorized()
    {
        Service s;
        std::optional<NotificationService::AuthorizationStatus> status;
        s.service.authorizationStatus([&](NotificationService::AuthorizationStatus answer) { status = answer; });
        QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), 10000);
        QCOMPARE(*status, NotificationService::AuthorizationStatus::notDetermined);
        s.service.scheduleDailyRecapReadyNotification(QStringLiteral("2026-03-10"));
        QTRY_COMPARE(s.events, QStringList{QStringLiteral("daily_auto_generation_notification_skipped")});
        QVERIFY(s.scheduledDays.isEmpty());
    }

    void dailyRecapIsPostedAndItsClickNavigates()
    {
        FakeNotificationServer server(busAddress());
        QVERIFY(server.isRegistered());
        Service s;
        std::optional<NotificationService::AuthorizationStatus> status;
        s.service.authorizationStatus([&](NotificationService::AuthorizationStatus answer) { status = answer; });
        QTRY_VERIFY(status.has_value());
        QCOMPARE(*status, NotificationService::AuthorizationStatus::authorized);

        s.service.scheduleDailyRecapReadyNotification(QStringLiteral(" 2026-03-10\n"));
        QTRY_COMPARE(s.scheduledDays, QStringList{QStringLiteral("2026-03-10")});
        QCOMPARE(server.notices().size(), 1);
        const FakeNotificationServer::Notice notice = server.notices().first();
        QCOMPARE(notice.summary, QStringLiteral("Your daily recap for yesterday is ready"));
        QVERIFY(notice.actions.contains(QStringLiteral("default")));
        QVERIFY(s.events.contains(QStringLiteral("daily_auto_generation_notification_scheduled")));

        server.invokeAction(notice.id + 100); // not ours: ignored
        server.invokeAction(notice.id);
        QTRY_COMPARE(s.taps.size(), 1);
        QCOMPARE(s.taps.first().identifier, QStringLiteral("daily.recap.2026-03-10"));
        QCOMPARE(s.taps.first().type, QStringLiteral("daily_recap"));
        QCOMPARE(s.taps.first().userInfo.value(QStringLiteral("day")).toString(), QStringLiteral("2026-03-10"));
        QVERIFY(s.events.contains(QStringLiteral("daily_auto_generation_notification_clicked")));

        // The same day again replaces the shown notice.
        s.service.scheduleDailyRecapReadyNotification(QStringLiteral("2026-03-10"));
        QTRY_COMPARE(server.notices().size(), 2);
        QTRY_COMPARE(server.closedIds(), QList<uint>{notice.id});
    }

    void emptyDayIsSkipped()
    {
        FakeNotificationServer server(busAddress());
        Service s;
        s.service.scheduleDailyRecapReadyNotification(QStringLiteral("  "));
        QTest::qWait(200);
        QVERIFY(server.notices().isEmpty());
        QVERIFY(s.events.isEmpty());
    }
};

QTEST_GUILESS_MAIN(NotificationServiceTest)
#include "tst_dbus_notification_service.moc"
