// The whole program follows the desktop's colour scheme while it runs: a
// portal on the program's private bus answers "light" at launch, then says
// "prefer dark" with its SettingChanged signal, and the open window turns dark
// (its sidebar and its menu bar, sampled on the screen), then light again.

#include "helpers/TestPaths.h"

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

class AppearanceRoadTest : public QObject {
    Q_OBJECT

private slots:
    void windowFollowsTheDesktopsSchemeWhileOpen()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = 2; // prefer light
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        const QRect sidebar = sandbox.accessibleExtents(QStringLiteral("Timeline"), QStringLiteral("push button"));
        QVERIFY(!sidebar.isEmpty());
        const QRect menu = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("menu bar"));
        QVERIFY2(!menu.isEmpty(), qPrintable(sandbox.accessibleTree()));
        // The menu bar beside its one menu.
        const QRect menuBar(menu.right() + 40, menu.y() + 2, 200, qMax(4, menu.height() - 4));
        BOUNDED_TRY_VERIFY(AppSandbox::meanLightness(sidebar) > 150, 10000);
        BOUNDED_TRY_VERIFY(AppSandbox::meanLightness(menuBar) > 150, 10000);
        QTest::qWait(500);

        QVERIFY(portal.sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u));
        BOUNDED_TRY_VERIFY2(AppSandbox::meanLightness(sidebar) < 110, qPrintable(QString::number(AppSandbox::meanLightness(sidebar))), 10000);
        BOUNDED_TRY_VERIFY2(AppSandbox::meanLightness(menuBar) < 110, qPrintable(QString::number(AppSandbox::meanLightness(menuBar))), 10000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(TestPaths::screenshots("/appearance_road_dark.png"));

        QVERIFY(portal.sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u));
        BOUNDED_TRY_VERIFY(AppSandbox::meanLightness(sidebar) > 150, 10000);
        BOUNDED_TRY_VERIFY(AppSandbox::meanLightness(menuBar) > 150, 10000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(AppearanceRoadTest)
#include "tst_x11_appearance_road.moc"
