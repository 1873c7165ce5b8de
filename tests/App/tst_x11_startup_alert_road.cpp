// The whole program when its database cannot be opened (a folder lies where
// the file goes): before any other window it shows its own alert window, which
// names the folder as the cause, in
// the desktop's dark appearance, with the message and a Quit button; Quit
// ends the program with status 1, and the next start does not take that end
// for a crash. A quit the session or a terminal asks for (SIGTERM, SIGINT,
// SIGHUP) while this alert or the one about the settings shows ends the run
// in order without going on into the start, with status 0 past the settings
// alert (the start would have gone on) and 1 from the database's (the start
// failed all the same); the next start then reports no unclean end.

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

#include <csignal>

namespace {

// The marker of a run under way, which an orderly end removes.
const QString kRunMarker = QStringLiteral("state/Ombrix/running");
const QByteArray kUncleanEnd = "The previous run ended without an orderly shutdown";

struct AlertCase {
    QString message;
    QString button;
    int status; // when a quit closes it
};

// Puts a folder where the settings file or the database belongs.
AlertCase blockWithAFolder(const AppSandbox& sandbox, const QString& what)
{
    if (what == QLatin1String("settings")) {
        QDir().mkpath(sandbox.settingsFile());
        return {QStringLiteral("Ombrix Can't Keep Its Settings"), QStringLiteral("Continue"), 0};
    }
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), true}});
    QDir().mkpath(sandbox.databaseFile());
    return {QStringLiteral("Ombrix Can't Open Its Database"), QStringLiteral("Quit"), 1};
}

} // namespace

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
        QVERIFY2(!QFile::exists(sandbox.path(kRunMarker)), sandbox.output().constData());
    }

    void aQuitAskedForWhileAStartupAlertShowsEndsTheRun_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<int>("number");
        for (const char* blocked : {"settings", "database"}) {
            QTest::addRow("%s, SIGTERM", blocked) << QString::fromLatin1(blocked) << SIGTERM;
            QTest::addRow("%s, SIGINT", blocked) << QString::fromLatin1(blocked) << SIGINT;
            QTest::addRow("%s, SIGHUP", blocked) << QString::fromLatin1(blocked) << SIGHUP;
        }
    }
    void aQuitAskedForWhileAStartupAlertShowsEndsTheRun()
    {
        QFETCH(QString, blocked);
        QFETCH(int, number);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const AlertCase alert = blockWithAFolder(sandbox, blocked);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(alert.button, QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.accessibleTree().contains(alert.message));

        QCOMPARE(::kill(pid_t(sandbox.processId()), number), 0);
        QCOMPARE(sandbox.waitForExit(20000), alert.status);
        QVERIFY2(!QFile::exists(sandbox.path(kRunMarker)), sandbox.output().constData());
        // It went no further: no window; past the settings alert the journal
        // was not even opened.
        QVERIFY2(!sandbox.output().contains("[OmbrixApp] Window"), sandbox.output().constData());
        if (blocked == QLatin1String("settings"))
            QVERIFY(!QFile::exists(sandbox.databaseFile()));

        // The next start shows the alert again and reports no unclean end.
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForAccessible(alert.button, QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(!sandbox.output().contains(kUncleanEnd), sandbox.output().constData());
        QCOMPARE(sandbox.terminate(20000), alert.status);
        guard.dismiss();
    }
};

QTEST_MAIN(StartupAlertRoadTest)
#include "tst_x11_startup_alert_road.moc"
