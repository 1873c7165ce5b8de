// The application's wiring of the quit: once it is asked for, no timer of
// the GUI thread fires. A quit asked for cannot be taken back in a process:
// this program holds only what needs one.

#include "App/AppDelegate.h"
#include "App/ShellInstall.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/SettingsStore.h"
#include "Platform/UnixSignals.h"
#include "helpers/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

class ShellInstallTest : public QObject {
    Q_OBJECT

private slots:
    // The quit is asked for as a termination signal's handler asks for it,
    // before the event loop has taken its steps: from then on no timer of
    // the GUI thread fires, neither one started before (repeating, or due
    // later) nor one started after. Until then they fire; a worker thread's
    // timer fires after it too.
    void noGuiThreadTimerFiresOnceTheQuitIsAskedFor()
    {
        QVERIFY2(!ApplicationQuit::wasRequested(), "a quit was asked for before the test");
        TestEnvironment environment;
        SettingsStore settings(environment.configHome() + QStringLiteral("/Ombrix/settings.json"));
        AppDelegate::Dependencies dependencies;
        dependencies.settings = &settings;
        AppDelegate delegate(dependencies);
        UnixSignals unixSignals;
        installTermination(unixSignals, *qGuiApp, delegate);

        int ticks = 0;
        QTimer repeating;
        QObject::connect(&repeating, &QTimer::timeout, [&] { ++ticks; });
        repeating.start(10);
        QTRY_VERIFY(ticks >= 3);
        bool dueFired = false;
        QTimer due;
        due.setSingleShot(true);
        QObject::connect(&due, &QTimer::timeout, [&] { dueFired = true; });
        due.start(100);

        ApplicationQuit::request();
        const int ticksAtTheQuit = ticks;
        bool laterFired = false;
        QTimer::singleShot(20, qGuiApp, [&] { laterFired = true; });
        QTimer later;
        later.setSingleShot(true);
        QObject::connect(&later, &QTimer::timeout, [&] { laterFired = true; });
        later.start(0);

        // Past the moment every one of them was due: the worker's timer, due
        // last, has fired, and the GUI thread's events were handled since.
        QThread worker;
        worker.start();
        std::atomic<bool> workerFired = false;
        QTimer workers;
        workers.setSingleShot(true);
        workers.setInterval(300);
        workers.moveToThread(&worker);
        QObject::connect(&workers, &QTimer::timeout, [&] { workerFired = true; });
        QMetaObject::invokeMethod(&workers, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        QTRY_VERIFY(workerFired.load());
        QCoreApplication::processEvents();
        worker.quit();
        worker.wait();
        QCOMPARE(ticks, ticksAtTheQuit);
        QVERIFY(!dueFired);
        QVERIFY(!laterFired);
    }
};

QTEST_MAIN(ShellInstallTest)
#include "tst_shell_install.moc"
