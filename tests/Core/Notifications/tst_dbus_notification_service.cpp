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
    int unread = 0;
    NotificationService service{{&desktop,
                                 [this](const QString& event, const QVariantMap&) { events << event; },
                                 [this](const NotificationService::Tap& tap) { taps << tap; },
                                 [this](const QString& day) { scheduledDays << day; },
                                 [this] { return unread; }}};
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

        QCOMPARE(notice.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("ombrix"));
        QCOMPARE(notice.replacesId, 0u);

        // A second recap replaces the shown notice in place; it is not closed.
        s.service.scheduleDailyRecapReadyNotification(QStringLiteral("2026-03-10"));
        QTRY_COMPARE(s.scheduledDays.size(), 2);
        QCOMPARE(server.notices().size(), 2);
        QCOMPARE(server.notices().last().replacesId, notice.id);
        QCOMPARE(server.notices().last().id, notice.id);
        QVERIFY(server.closedIds().isEmpty());
        server.invokeAction(notice.id);
        QTRY_COMPARE(s.taps.size(), 2); // the replacement still routes
    }

    void supportReplyIsPostedOnlyWithUnreadRepliesAndRemovedOnClear()
    {
        FakeNotificationServer server(busAddress());
        QVERIFY(server.isRegistered());
        Service s;
        s.service.notifySupportReply(); // unread 0: nothing
        // The count is read once the server has answered: let that happen first.
        bool answered = false;
        s.service.authorizationStatus([&](NotificationService::AuthorizationStatus) { answered = true; });
        QTRY_VERIFY(answered);
        QVERIFY(server.notices().isEmpty());
        s.unread = 2;
        s.service.notifySupportReply();
        QTRY_COMPARE(server.notices().size(), 1);
        const FakeNotificationServer::Notice notice = server.notices().first();
        QCOMPARE(notice.summary, QStringLiteral("New reply from Ombrix"));
        QCOMPARE(notice.body, QStringLiteral("You have a new support reply. Open Support to read it."));
        QTRY_COMPARE(s.service.serverId(QStringLiteral("support.reply")), notice.id);

        server.invokeAction(notice.id);
        QTRY_COMPARE(s.taps.size(), 1);
        QCOMPARE(s.taps.first().identifier, QStringLiteral("support.reply"));
        QCOMPARE(s.taps.first().type, QStringLiteral("support_reply"));
        QVERIFY(s.events.isEmpty()); // support notices send no analytics

        s.service.clearSupportReplyNotification();
        QTRY_COMPARE(server.closedIds(), QList<uint>{notice.id});
        QCOMPARE(s.service.serverId(QStringLiteral("support.reply")), 0u);
        s.service.clearSupportReplyNotification(); // nothing shown: nothing closed
        QTest::qWait(100);
        QCOMPARE(server.closedIds().size(), 1);
    }

    void aNoticeRemovedBeforeTheServerAnsweredIsClosed()
    {
        FakeNotificationServer server(busAddress());
        Service s;
        bool accepted = false;
        s.service.post({QStringLiteral("support.reply"), QStringLiteral("t"), QStringLiteral("b"), {},
                        [&](bool ok) { accepted = ok; }});
        s.service.remove(QStringLiteral("support.reply")); // the server has not answered yet
        QTRY_VERIFY(accepted);
        QTRY_COMPARE(server.closedIds(), QList<uint>{server.notices().first().id});
        QCOMPARE(s.service.serverId(QStringLiteral("support.reply")), 0u);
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
