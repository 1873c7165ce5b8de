// The badges in the whole program: two unread support replies and a ready
// daily recap stored before launch show as the Support and Daily badges and
// go out to the launcher as the count 3; opening Daily takes its share away.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

namespace {

// Listens on the program's bus for the launcher's "Update" signal.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    explicit LauncherListener(const QString& busAddress)
        : m_name(u"launcher-listener-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_bus(QDBusConnection::connectToBus(busAddress, m_name))
    {
        m_bus.connect({}, {}, u"com.canonical.Unity.LauncherEntry"_qs, u"Update"_qs, this, SLOT(onUpdate(QDBusMessage)));
    }
    ~LauncherListener() override { QDBusConnection::disconnectFromBus(m_name); }
    QList<qint64> counts;
public slots:
    void onUpdate(const QDBusMessage& message)
    {
        if (message.arguments().value(0).toString() == u"application://ombrix.desktop"_qs)
            counts << qdbus_cast<QVariantMap>(message.arguments().value(1)).value(u"count"_qs).toLongLong();
    }

private:
    QString m_name;
    QDBusConnection m_bus;
};

// The badges the tree reports as shown (hidden ones stay in the tree).
QStringList shownBadges(const AppSandbox& sandbox)
{
    QStringList names;
    for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree()))
        if (node.name.endsWith(u" badge"_qs) && node.isShowing())
            names.append(node.name);
    return names;
}

} // namespace

class BadgesRoadTest : public QObject {
    Q_OBJECT

private slots:
    void storedRepliesAndRecapShowAsBadges()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        LauncherListener launcher(sandbox.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs));
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"gitHubStarPromptDone"_qs, true},
                               {u"support.unreadCount"_qs, 2},
                               {u"notificationBadge.pendingDailyReady"_qs, true},
                               {u"notificationBadge.pendingDailyVisible"_qs, true},
                               {u"notificationBadge.pendingDailyTargetDay"_qs, u"2026-03-04"_qs}});

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(u"Support badge"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"Daily badge"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(launcher.counts.contains(3), 20000);

        // Opening Daily consumes the ready recap: its badge goes, the count drops to 2.
        QVERIFY(sandbox.pressAccessible(u"Daily"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(launcher.counts.last(), 2, 20000);
        BOUNDED_TRY_VERIFY(!sandbox.settings().value(u"notificationBadge.pendingDailyReady"_qs).toBool(), 5000);
        QVERIFY(!shownBadges(sandbox).contains(u"Daily badge"_qs));
        QVERIFY(shownBadges(sandbox).contains(u"Support badge"_qs));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(BadgesRoadTest)
#include "tst_x11_badges_road.moc"
