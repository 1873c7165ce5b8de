#include "Views/Main/PendingNotificationNavigation.h"
#include "System/AppNotifications.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using Destination = PendingNotificationNavigationDestination;
Q_DECLARE_METATYPE(Destination)

namespace {
// The navigation notifications posted while the spy lives, as "name" or "name day".
class NavigationSpy {
public:
    NavigationSpy() : m_spy(&AppNotifications::shared(), &AppNotifications::posted) {}

    QStringList posts() const
    {
        QStringList out;
        for (const QList<QVariant>& args : m_spy) {
            const QVariantMap info = args.at(1).toMap();
            out.append(info.isEmpty() ? args.at(0).toString()
                                      : args.at(0).toString() + QLatin1Char(' ') + info.value(QStringLiteral("day")).toString());
        }
        return out;
    }

private:
    QSignalSpy m_spy;
};
} // namespace

class TestPendingNavigation : public QObject {
    Q_OBJECT

private slots:
    void init() { PendingNotificationNavigation::clearPendingDestination(); }

    void eachDestinationMapsToItsNotification_data()
    {
        QTest::addColumn<Destination>("destination");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("userInfo");
        const QString daily = QStringLiteral("navigateToDaily");
        QTest::newRow("daily without a day") << Destination::daily() << daily << QVariantMap();
        QTest::newRow("daily with an empty day") << Destination::daily(QString()) << daily << QVariantMap();
        QTest::newRow("daily with a day") << Destination::daily(QStringLiteral("2025-03-14")) << daily
                                          << QVariantMap{{QStringLiteral("day"), QStringLiteral("2025-03-14")}};
        QTest::newRow("weekly") << Destination::weekly() << QStringLiteral("navigateToWeekly") << QVariantMap();
        QTest::newRow("support") << Destination::support() << QStringLiteral("navigateToSupport") << QVariantMap();
    }

    void eachDestinationMapsToItsNotification()
    {
        QFETCH(Destination, destination);
        QFETCH(QString, name);
        QFETCH(QVariantMap, userInfo);
        const NavigationNotification notification = PendingNotificationNavigation::notificationFor(destination);
        QCOMPARE(notification.name, name);
        QCOMPARE(notification.userInfo, userInfo);
    }

    void overlappingDispatchesPostOnceAndClearTheDestination()
    {
        NavigationSpy spy;
        PendingNotificationNavigation::setPendingDestination(Destination::weekly());
        PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.02);
        PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.01);
        PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.03);
        QVERIFY(PendingNotificationNavigation::hasPendingNotificationNavigation());
        QTRY_COMPARE(spy.posts(), QStringList{QStringLiteral("navigateToWeekly")});
        QVERIFY(!PendingNotificationNavigation::hasPendingNotificationNavigation());
        QTest::qWait(60);
        QCOMPARE(spy.posts().size(), 1);
    }

    void dispatchWithNothingPendingSchedulesNothing()
    {
        NavigationSpy spy;
        PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.01);
        // A destination stored after the call is not picked up by it.
        PendingNotificationNavigation::setPendingDestination(Destination::support());
        QTest::qWait(50);
        QVERIFY(spy.posts().isEmpty());
        QVERIFY(PendingNotificationNavigation::hasPendingNotificationNavigation());
    }

    void pendingDestinationSkipsTheLaunchAnimation()
    {
        NavigationSpy spy;
        PendingNotificationNavigation::setPendingDestination(Destination::weekly());
        LaunchRevealController reveal;
        QElapsedTimer elapsed;
        elapsed.start();
        reveal.launchAnimationAppeared();
        QVERIFY(!reveal.showVideoLaunch());
        QCOMPARE(reveal.contentOpacity(), 1.0);
        QCOMPARE(reveal.contentScale(), 1.0);
        QVERIFY(reveal.revealedAtOnce());

        // The window content and activation come right after: still one post.
        reveal.windowContentAppeared();
        reveal.applicationBecameActive();
        QTRY_COMPARE(spy.posts(), QStringList{QStringLiteral("navigateToWeekly")});
        QVERIFY(elapsed.elapsed() >= 95);
        QTest::qWait(150);
        QCOMPARE(spy.posts().size(), 1);
    }

    void activationDuringTheLaunchAnimationLeavesTheDestinationToItsCompletion()
    {
        NavigationSpy spy;
        PendingNotificationNavigation::setPendingDestination(Destination::daily(QStringLiteral("2025-03-14")));
        LaunchRevealController reveal;
        reveal.applicationBecameActive();
        reveal.windowContentAppeared();
        QTest::qWait(60);
        QVERIFY(spy.posts().isEmpty());
        QVERIFY(PendingNotificationNavigation::hasPendingNotificationNavigation());

        QSignalSpy launchGone(&reveal, &LaunchRevealController::showVideoLaunchChanged);
        reveal.launchAnimationCompleted();
        QCOMPARE(reveal.contentOpacity(), 1.0);
        QCOMPARE(reveal.contentScale(), 1.0);
        QVERIFY(reveal.showVideoLaunch());
        QVERIFY(!reveal.revealedAtOnce());
        QTRY_VERIFY(!reveal.showVideoLaunch()); // 0.1 s later
        QVERIFY(spy.posts().isEmpty());         // the post waits 0.3 s
        QTRY_COMPARE(spy.posts(), QStringList{QStringLiteral("navigateToDaily 2025-03-14")});
        QCOMPARE(launchGone.size(), 1);
        QVERIFY(!PendingNotificationNavigation::hasPendingNotificationNavigation());
    }

    void launchAnimationPlaysWhenNothingIsPending()
    {
        LaunchRevealController reveal;
        reveal.launchAnimationAppeared();
        QVERIFY(reveal.showVideoLaunch());
        QCOMPARE(reveal.contentOpacity(), 0.0);
        QCOMPARE(reveal.contentScale(), 0.98);
    }
};

QTEST_GUILESS_MAIN(TestPendingNavigation)
#include "tst_pending_navigation.moc"
