#include "Core/Notifications/NotificationBadgeManager.h"
#include "Platform/LauncherBadge.h"
#include "Platform/SettingsStore.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the launcher's "Update" signals seen on the session bus, on a
// connection of its own as a dock has: Qt D-Bus may hand a connection its own
// signals out of the order they were sent in, while another connection gets
// them in order.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    LauncherListener() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher")))
    {
        m_bus.connect({}, {}, LauncherBadge::interfaceName(), QStringLiteral("Update"), this, SLOT(onUpdate(QDBusMessage)));
        // The bus answers a connection's calls in order: once this one is
        // answered, the match above is in place for signals sent after it.
        m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    ~LauncherListener() override { QDBusConnection::disconnectFromBus(m_bus.name()); }
    QList<QVariantList> updates;
public slots:
    void onUpdate(const QDBusMessage& message) { updates << message.arguments(); }

private:
    QDBusConnection m_bus;
};

} // namespace

class NotificationBadgesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private slots:
    void init() { QFile::remove(settingsPath()); }

    void badgeCountSumsUnreadRepliesAndAShownRecap_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("registerRecap");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("three replies and a recap") << 3 << true << 4 << QStringLiteral("4");
        QTest::newRow("nothing") << 0 << false << 0 << QString();
        QTest::newRow("negative count is 0") << -2 << true << 1 << QStringLiteral("1");
    }
    void badgeCountSumsUnreadRepliesAndAShownRecap()
    {
        QFETCH(int, unread);
        QFETCH(bool, registerRecap);
        SettingsStore settings(settingsPath());
        NotificationBadgeManager badges(settings);
        badges.setSupportUnreadCount(unread);
        if (registerRecap) {
            badges.registerDailyRecapReady(QStringLiteral("2025-03-04"));
            badges.registerDailyRecapReady(QStringLiteral("2025-03-05")); // counted once
        }
        QTEST(badges.badgeCount(), "count");
        QTEST(NotificationBadgeManager::badgeLabel(badges.badgeCount()), "label");
        QCOMPARE(settings.int64Value(NotificationBadgeManager::supportUnreadCountKey()), qint64(std::max(0, unread)));
    }

    void stateSurvivesARestart()
    {
        {
            SettingsStore settings(settingsPath());
            NotificationBadgeManager badges(settings);
            badges.registerDailyRecapReady(QStringLiteral("2025-03-04"));
            badges.setSupportUnreadCount(2);
        }
        SettingsStore settings(settingsPath());
        NotificationBadgeManager badges(settings);
        QVERIFY(badges.hasPendingDailyRecap());
        QCOMPARE(badges.badgeCount(), 3);
        const auto context = badges.consumePendingDailyRecapContext();
        QVERIFY(context);
        QCOMPARE(context->targetDay, std::optional<QString>(QStringLiteral("2025-03-04")));
        QVERIFY(!badges.hasPendingDailyRecap());
        QVERIFY(!badges.consumePendingDailyRecapContext()); // handed out once
        QVERIFY(!settings.contains(NotificationBadgeManager::pendingDailyTargetDayKey()));
    }

    void clearingTheBadgeKeepsTheRecapReady()
    {
        SettingsStore settings(settingsPath());
        NotificationBadgeManager badges(settings);
        QVERIFY(!badges.consumePendingDailyRecapContext()); // nothing ready
        badges.registerDailyRecapReady(QString());
        QVERIFY(badges.hasPendingDailyRecap());
        QVERIFY(!settings.contains(NotificationBadgeManager::pendingDailyTargetDayKey()));
        QSignalSpy counts(&badges, &NotificationBadgeManager::badgeCountChanged);
        badges.clearDailyBadge();
        QVERIFY(!badges.hasPendingDailyRecap());
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.first().first().toInt(), 0);
        const auto context = badges.consumePendingDailyRecapContext();
        QVERIFY(context);
        QCOMPARE(context->targetDay, std::nullopt);
    }

    void launcherGetsTheCountOfTheDesktopEntry()
    {
        LauncherListener listener;
        LauncherBadge badge;
        badge.setCount(2);
        badge.setCount(0);
        QTRY_COMPARE(listener.updates.size(), 2);
        QCOMPARE(listener.updates[0].value(0).toString(), QStringLiteral("application://ombrix.desktop"));
        const auto properties = [&](int i) {
            return qdbus_cast<QVariantMap>(listener.updates[i].value(1));
        };
        QCOMPARE(properties(0).value(QStringLiteral("count")).toLongLong(), 2);
        QCOMPARE(properties(0).value(QStringLiteral("count-visible")).toBool(), true);
        QCOMPARE(properties(1).value(QStringLiteral("count-visible")).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(NotificationBadgesTest)
#include "tst_dbus_notification_badges.moc"
