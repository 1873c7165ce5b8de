// A launch that starts Ombrix told to stop (its last link a stop) records
// nothing on its way: no capture, and no screen cast asked of the desktop.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QString kStop = QStringLiteral("ombrix://stop");
const QString kRestoreToken = QStringLiteral("screenCastRestoreToken");

QJsonObject onboardedSettings(bool recording)
{
    return {{QStringLiteral("didOnboard"), true},
            {QStringLiteral("isRecording"), recording},
            {QStringLiteral("screenshotIntervalSeconds"), 1}};
}

qint64 captures(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots"));
}

} // namespace

class LaunchLinksTest : public QObject {
    Q_OBJECT

private slots:
    // `ombrix ombrix://stop` with recording kept on and none running starts
    // no recording on its way to the stop: no capture is stored and no
    // screen cast is asked of the desktop (whose dialog would wait for the
    // person when it refuses the kept restore token); it ends stopped, the
    // stop saved and the kept answer forgotten, as a stop does.
    void aLaunchToldToStopRecordsNothing_data()
    {
        QTest::addColumn<bool>("onWayland");
        QTest::newRow("X11") << false;
        QTest::newRow("Wayland, the kept restore token refused") << true;
    }

    void aLaunchToldToStopRecordsNothing()
    {
        QFETCH(bool, onWayland);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QJsonObject settings = onboardedSettings(true);
        std::unique_ptr<FakeDesktopPortal> portal;
        if (onWayland) {
            sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            sandbox.unsetVariable(QStringLiteral("WAYLAND_DISPLAY"));
            portal = std::make_unique<FakeDesktopPortal>(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
            QVERIFY(portal->start());
            portal->screenCast().setRefuseUnknownTokens(true);
            settings.insert(kRestoreToken, QStringLiteral("kept-from-an-earlier-share"));
        }
        sandbox.writeSettings(settings);
        QVERIFY(sandbox.launch({kStop}));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 60000);
        BOUNDED_TRY_VERIFY2(AppSandbox::isWindowShown(kTitle) || !sandbox.isRunning(), sandbox.outputEnd().constData(),
                            60000);
        const int status = sandbox.terminate(30000);
        QVERIFY2(status == 0, sandbox.outputEnd().constData());
        QCOMPARE(captures(sandbox), 0);
        if (onWayland) {
            QCOMPARE(portal->screenCast().sessionsAsked(), 0);
            QCOMPARE(portal->screenCast().selectionsAsked(), 0);
            QVERIFY(!sandbox.settings().contains(kRestoreToken));
        }
        guard.dismiss();
    }
};

QTEST_GUILESS_MAIN(LaunchLinksTest)
#include "tst_x11_launch_links.moc"
