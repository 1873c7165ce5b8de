#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Support/SupportChatSession.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "helpers/FakeNotificationServer.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    FakeNotificationServer server{qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")};
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    NotificationBadgeManager badges{settings};
    NotificationService notifications{{&desktop, {}, {}, {}, [this] { return badges.supportUnreadCount(); }}};
    SupportChatSession session{settings, badges, notifications};

    // Lets the bus answer: a post or a close that is coming has come.
    static void settle() { QTest::qWait(300); }
};

QVariantMap replies(const QVariant& unread, const QVariant& latestId = {})
{
    QVariantMap body{{QStringLiteral("unread"), unread}};
    if (latestId.isValid())
        body.insert(QStringLiteral("latestID"), latestId);
    return body;
}

} // namespace

class SupportChatSessionTest : public QObject {
    Q_OBJECT

private slots:
    void theSameReplyIsNotifiedOnceAndNoUnreadRemovesTheNotice()
    {
        Fixture f;
        QVERIFY(f.server.isRegistered());
        f.session.receiveReplies(replies(2, QStringLiteral("41")));
        f.session.receiveReplies(replies(2, QStringLiteral("41")));
        QTRY_COMPARE(f.server.notices().size(), 1);
        Fixture::settle();
        QCOMPARE(f.server.notices().size(), 1);
        QCOMPARE(f.server.notices().first().summary, QStringLiteral("New reply from Ombrix"));
        QCOMPARE(f.badges.supportUnreadCount(), 2);
        QCOMPARE(f.badges.badgeCount(), 2);

        f.session.receiveReplies(replies(0));
        QCOMPARE(f.badges.supportUnreadCount(), 0);
        QTRY_COMPARE(f.server.closedIds(), QList<uint>{f.server.notices().first().id});

        f.session.receiveReplies(replies(1, QStringLiteral("41"))); // notified already
        Fixture::settle();
        QCOMPARE(f.server.notices().size(), 1);
        f.session.receiveReplies(replies(1, QStringLiteral("42")));
        QTRY_COMPARE(f.server.notices().size(), 2);
    }

    void oddBodiesCountAsNothingToNotify_data()
    {
        QTest::addColumn<QVariantMap>("body");
        QTest::addColumn<int>("unread");
        QTest::newRow("no latest id") << replies(1) << 1;
        QTest::newRow("empty latest id") << replies(1, QString()) << 1;
        QTest::newRow("unread as text") << replies(QStringLiteral("3"), QStringLiteral("50")) << 0;
        QTest::newRow("negative unread") << replies(-4, QStringLiteral("51")) << 0;
    }
    void oddBodiesCountAsNothingToNotify()
    {
        QFETCH(QVariantMap, body);
        Fixture f;
        f.session.receiveReplies(body);
        QTEST(f.badges.supportUnreadCount(), "unread");
        Fixture::settle();
        QVERIFY(f.server.notices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SupportChatSessionTest)
#include "tst_dbus_support_chat_session.moc"
