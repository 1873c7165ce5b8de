// The buses the programs of a sandbox reach. A sandbox made without a session
// bus has none: not the program, not a child started with its environment,
// and nothing started for them lives on after the program (libdbus and GLib
// would start a bus on the X display through dbus-launch where dbus-x11 is
// installed, with the machine's services, for as long as the display lasts).
// A sandbox's accessibility clients reach its own accessibility bus, whatever
// address an earlier bus left on the display's root.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The processes whose environment names `home` as HOME: what was started in
// the sandbox and lives on.
QStringList processesWithHome(const QString& home)
{
    const QByteArray wanted = "HOME=" + QFile::encodeName(home);
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(wanted))
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        command.open(QIODevice::ReadOnly);
        found << pid + u' ' + QString::fromLocal8Bit(command.readAll().replace('\0', ' ')).trimmed();
    }
    return found;
}

// Sets (or, with an empty address, removes) the accessibility bus's address on
// the root of the test's X display, as another bus's launcher would.
bool setDisplayAccessibilityBus(const QByteArray& address)
{
    const QStringList arguments = address.isEmpty()
        ? QStringList{QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("AT_SPI_BUS")}
        : QStringList{QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("AT_SPI_BUS"), QStringLiteral("8s"),
                      QStringLiteral("-set"), QStringLiteral("AT_SPI_BUS"), QString::fromUtf8(address)};
    return QProcess::execute(QStringLiteral("xprop"), arguments) == 0;
}

} // namespace

class SandboxBusesTest : public QObject {
    Q_OBJECT

private slots:
    void aSandboxWithoutABusHasNone()
    {
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The program goes its way without one, up to its window.
        QVERIFY2(sandbox.waitForOutput("[Appearance] No session bus", 60000), sandbox.outputEnd().constData());
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(QStringLiteral("Ombrix")), 60000);

        // A child asks as libdbus and GLib ask.
        QProcess child;
        child.setProcessEnvironment(sandbox.environment());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                    "org.freedesktop.DBus.GetId && echo 'libdbus found a bus'; "
                                    "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                                    "--method org.freedesktop.DBus.GetId && echo 'GLib found a bus'; exit 0")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray said = child.readAll();
        QVERIFY2(!said.contains("found a bus"), said.constData());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QStringList left;
        BOUNDED_TRY_VERIFY2((left = processesWithHome(sandbox.homeFolder())).isEmpty(), qPrintable(left.join(u'\n')),
                            20000);
    }

    // The address of an accessibility bus whose folder has gone, left on the
    // display's root at each step.
    void accessibilityClientsReachTheSandboxsOwnBus_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("left before the sandbox") << "before";
        QTest::newRow("written once the program runs") << "running";
        QTest::newRow("written before the program's next launch") << "relaunch";
    }

    void accessibilityClientsReachTheSandboxsOwnBus()
    {
        QFETCH(QString, step);
        QByteArray stale;
        {
            QTemporaryDir gone;
            stale = "unix:path=" + QFile::encodeName(gone.filePath(QStringLiteral("at-spi/bus_0")));
        }
        const auto clear = qScopeGuard([] { setDisplayAccessibilityBus({}); });
        if (step == u"before")
            QVERIFY(setDisplayAccessibilityBus(stale));
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (step == u"running") {
            BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(QStringLiteral("Ombrix")), 60000);
            QVERIFY(setDisplayAccessibilityBus(stale));
        } else if (step == u"relaunch") {
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("push button"), 60000),
                     sandbox.outputEnd().constData());
            QCOMPARE(sandbox.terminate(), 0);
            QVERIFY(setDisplayAccessibilityBus(stale));
            QVERIFY(sandbox.launch());
        }

        // The screen reader finds the program, and the program answers it.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("push button"), 60000),
                 sandbox.outputEnd().constData());
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SandboxBusesTest)
#include "tst_x11_sandbox_buses.moc"
