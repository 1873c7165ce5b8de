// The launcher that gives each tst_x11_* test an X display of its own: tests
// started at the same moment get different displays, only holders of the
// cookie get in, the program's exit status comes back and the server is gone
// afterwards.

#include "helpers/TestPaths.h"
#include "helpers/TestSessionBus.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString kLauncher = TestPaths::source("/run-with-own-display.sh");

// Runs a shell command on a display of its own.
std::unique_ptr<QProcess> startOnOwnDisplay(const QString& command,
                                            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    auto process = std::make_unique<QProcess>();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    process->setProcessEnvironment(environment);
    process->start(kLauncher, {QStringLiteral("sh"), QStringLiteral("-c"), command});
    return process;
}

} // namespace

class RunWithOwnDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void launchesAtOnceGetDisplaysOfTheirOwn()
    {
        // Each holds its display a moment, so that all of them run together,
        // and says which display it had and which server (its sibling) served it.
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < 12; ++i)
            launches.push_back(startOnOwnDisplay(
                QStringLiteral("xdpyinfo >/dev/null && echo \"$DISPLAY $(pgrep -P $PPID -x Xvfb)\" && sleep 2")));
        QSet<QString> displays;
        QStringList servers;
        for (const auto& launch : launches) {
            QVERIFY(launch->waitForFinished(120000));
            QVERIFY2(launch->exitStatus() == QProcess::NormalExit && launch->exitCode() == 0,
                     launch->readAllStandardError().constData());
            const QStringList said = QString::fromUtf8(launch->readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            QVERIFY2(said.size() == 2 && said[0].startsWith(u':'), qPrintable(said.join(u' ')));
            displays.insert(said[0]);
            servers.append(said[1].trimmed());
        }
        QCOMPARE(displays.size(), 12);
        // Every server has gone with its test.
        for (const QString& server : servers)
            QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + server), qPrintable(server));
    }

    void exitStatusComesBackAndStrangersAreRefused()
    {
        auto launch = startOnOwnDisplay(QStringLiteral("XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 && exit 1; exit 7"));
        QVERIFY(launch->waitForFinished(60000));
        QCOMPARE(launch->exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch->exitCode(), 7);
    }

    // The program, and a child of it, reach no session bus: neither one that
    // libdbus or GLib would start on the display (dbus-launch, where dbus-x11
    // is installed) nor the caller's; nor the caller's accessibility bus.
    void theProgramReachesNoSessionBus()
    {
        QTemporaryDir folder;
        TestSessionBus callers(folder.path());
        QString error;
        QVERIFY2(callers.start(QProcessEnvironment::systemEnvironment(), &error), qPrintable(error));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), callers.address());
        environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), callers.address());
        auto launch = startOnOwnDisplay(
            QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                           "org.freedesktop.DBus.GetId >/dev/null 2>&1 && echo 'libdbus found a bus'; "
                           "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                           "--method org.freedesktop.DBus.GetId >/dev/null 2>&1 && echo 'GLib found a bus'; "
                           "echo \"accessibility bus: ${AT_SPI_BUS_ADDRESS-none}\""),
            environment);
        QVERIFY(launch->waitForFinished(120000));
        QCOMPARE(launch->exitCode(), 0);
        QCOMPARE(launch->readAllStandardOutput(), QByteArray("accessibility bus: none\n"));
    }
};

QTEST_GUILESS_MAIN(RunWithOwnDisplayTest)
#include "tst_run_with_own_display.moc"
