// The whole program when its database cannot be opened (a folder lies where
// the file goes): before any other window it shows its own alert window, which
// names the folder as the cause, in
// the desktop's dark appearance, with the message and a Quit button; Quit
// ends the program with status 1.

#include "helpers/TestPaths.h"

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

class StartupAlertRoadTest : public QObject {
    Q_OBJECT

private slots:
    void anUnopenableDatabaseShowsTheAlertWindowAndQuits()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = 1; // prefer dark
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(QDir().mkpath(sandbox.databaseFile()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Quit"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        const QString tree = sandbox.accessibleTree();
        QVERIFY2(tree.contains(QStringLiteral("Ombrix Can't Open Its Database")), qPrintable(tree));
        // It says what is in the way, not that the disk is full.
        QVERIFY2(tree.contains(QStringLiteral("is a folder, where its database file belongs")), qPrintable(tree));
        QVERIFY2(!tree.contains(QStringLiteral("disk is full")), qPrintable(tree));
        // No other window of the program is there.
        QVERIFY2(!tree.contains(QStringLiteral("\tTimeline\t")), qPrintable(tree));

        // The window is drawn dark, as the desktop asks: beside the button.
        const QRect button = sandbox.accessibleExtents(QStringLiteral("Quit"), QStringLiteral("push button"));
        QVERIFY(!button.isEmpty());
        const QRect beside(button.x() - 120, button.y(), 100, button.height());
        BOUNDED_TRY_VERIFY2(AppSandbox::meanLightness(beside) < 110, qPrintable(QString::number(AppSandbox::meanLightness(beside))), 10000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(TestPaths::screenshots("/startup_alert_road_dark.png"));

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Quit"), QStringLiteral("push button")));
        guard.dismiss();
        QCOMPARE(sandbox.waitForExit(30000), 1);
        QVERIFY(QFileInfo(sandbox.databaseFile()).isDir());
    }
};

QTEST_MAIN(StartupAlertRoadTest)
#include "tst_x11_startup_alert_road.moc"
