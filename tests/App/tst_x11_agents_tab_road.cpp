// The Agents tab in the whole program, driven from outside: with stand-ins
// for npx and node on the login shell's search path, "Set up Agents" starts
// the dashboard, "Open Agents" shows its page (its title over AT-SPI), and
// when the dashboard dies and the offline retry fails too, the failure card's
// "Try again" brings the page back.

#include "helpers/TestPaths.h"

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

class AgentsTabRoadTest : public QObject {
    Q_OBJECT

private:
    static void put(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Running, not merely a zombie that no one has reaped yet.
    static bool alive(const QString& pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
    }
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

private slots:
    void setUpOpenFailAndTryAgain()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString dashboard = sandbox.path(QStringLiteral("dashboard"));
        QDir().mkpath(dashboard);
        for (const QString& name : {QStringLiteral("npx"), QStringLiteral("node")})
            sandbox.installOnLoginPath(name, TestPaths::source("/fixtures/agents-dashboard/") + name);
        sandbox.setVariable(QStringLiteral("FAKE_DASHBOARD_DIR"), dashboard);
        sandbox.setVariable(QStringLiteral("OMBRIX_AGENTS_DASHBOARD_PACKAGE"), QStringLiteral("ombrix-test-dashboard@2.0.0"));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Agents"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("See how your agents spend their time"), {}, 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!QFile::exists(QDir(dashboard).filePath(QStringLiteral("count")))); // nothing runs before set-up
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Set up Agents"), QStringLiteral("push button")));
        if (!sandbox.waitForAccessible(QStringLiteral("Your dashboard is ready"), {}, 60000)) {
            for (const QString& line : sandbox.accessibleTree().split(QLatin1Char('\n')))
                qWarning("%s", qPrintable(line));
            qWarning("%s", sandbox.output().constData());
            for (const QString& name : QDir(dashboard).entryList(QDir::Files))
                qWarning("%s: %s", qPrintable(name), qPrintable(read(QDir(dashboard).filePath(name))));
            QFAIL("the dashboard did not become ready");
        }
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Open Agents"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Agents dashboard stand-in"), {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.settings().value(QStringLiteral("tracemillLastWorkingVersion")).toString(), QStringLiteral("1.2.3"));
        QCOMPARE(sandbox.settings().value(QStringLiteral("agentsOnboardingCompleted")).toBool(), true);
        QCOMPARE(QDir(sandbox.path(QStringLiteral("runtime"))).entryList({QStringLiteral("ombrix-agents-*")}).size(), 1);

        // The dashboard dies; the offline retry of 1.2.3 cannot fetch it either.
        put(QDir(dashboard).filePath(QStringLiteral("npx-exit-2")), "1");
        const QString server = read(QDir(dashboard).filePath(QStringLiteral("server-pid-1")));
        QVERIFY(!server.isEmpty());
        QCOMPARE(::kill(server.toInt(), SIGKILL), 0);
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Try again"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        const QStringList offline = read(QDir(dashboard).filePath(QStringLiteral("npx-args-2"))).split(QLatin1Char('\n'));
        QCOMPARE(offline.value(1), QStringLiteral("--offline"));
        QCOMPARE(offline.value(2), QStringLiteral("--package=ombrix-test-dashboard@1.2.3"));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Agents"), QStringLiteral("heading")));

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Try again"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Agents dashboard stand-in"), {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(read(QDir(dashboard).filePath(QStringLiteral("count"))), QStringLiteral("3"));

        // Quitting stops the dashboard and removes its lease.
        const QString third = read(QDir(dashboard).filePath(QStringLiteral("server-pid-3")));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY(!third.isEmpty());
        BOUNDED_TRY_VERIFY(!alive(third), 10000);
        QVERIFY(QDir(sandbox.path(QStringLiteral("runtime"))).entryList({QStringLiteral("ombrix-agents-*")}).isEmpty());
    }
};

QTEST_MAIN(AgentsTabRoadTest)
#include "tst_x11_agents_tab_road.moc"
