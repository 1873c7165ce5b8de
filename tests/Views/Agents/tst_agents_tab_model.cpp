#include "Core/AgentAccess/AgentsDashboardHost.h"
#include "Views/Agents/AgentsTabModel.h"
#include "Platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the Agents tab shows, over a host whose "login shell" is a stand-in
// that just waits (or is missing), so that no package ever runs.
class TestAgentsTabModel : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;

    QString waitingShell()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("waiting-shell"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\nexec sleep 30\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return path;
    }
    std::unique_ptr<AgentsDashboardHost> makeHost(const QString& shell, const QString& package = QStringLiteral("dash@1.4.0"))
    {
        AgentsDashboardHost::Dependencies deps;
        deps.settings = m_settings.get();
        deps.package = package;
        deps.homeFolder = QDir(m_dir.path()).filePath(QStringLiteral("home"));
        deps.leaseFolder = m_dir.path();
        deps.shell = shell;
        deps.uptime = [] { return 1.0; };
        deps.schedule = [](double, std::function<void()>) -> AgentsDashboardHost::Cancel { return [] {}; };
        deps.openExternally = [](const QUrl&) {};
        return std::make_unique<AgentsDashboardHost>(deps);
    }

private slots:
    void init()
    {
        QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(QDir(m_dir.path()).filePath(QStringLiteral("settings.json")));
    }

    void onboardingThenDashboard()
    {
        auto host = makeHost(waitingShell());
        AgentsTabModel tab(*host, *m_settings, [](const QString&) {});
        tab.appear();
        QCOMPARE(tab.state(), QStringLiteral("introduction"));
        QCOMPARE(tab.onboardingTitle(), QStringLiteral("See how your agents spend their time"));
        QVERIFY(!host->hasStarted()); // nothing starts before "Set up Agents"
        QVERIFY(tab.downloadNote().contains(QStringLiteral("dash, version 1.4.0")));

        tab.setUp();
        QCOMPARE(tab.state(), QStringLiteral("preparing"));
        QCOMPARE(tab.onboardingTitle(), QStringLiteral("Set up Agents"));
        host->takeOutput(QStringLiteral("dash is running at http://localhost:4100/\n"));
        QCOMPARE(tab.state(), QStringLiteral("preparing")); // loading, not loaded
        host->pageFinished(host->pageGeneration());
        QCOMPARE(tab.state(), QStringLiteral("ready"));
        QCOMPARE(tab.onboardingTitle(), QStringLiteral("Your dashboard is ready"));

        // Leaving and coming back keeps the set-up's state, and the page.
        tab.disappear();
        QStringList events;
        AgentsTabModel again(*host, *m_settings, [&events](const QString& event) { events.append(event); });
        again.appear();
        QCOMPARE(again.state(), QStringLiteral("ready"));

        again.openAgents();
        QCOMPARE(again.state(), QStringLiteral("page"));
        QVERIFY(m_settings->boolValue(AgentsTabModel::kOnboardingKey, false));

        host->pageProcessTerminated(host->pageGeneration());
        QCOMPARE(again.state(), QStringLiteral("panelFailed"));
        QCOMPARE(host->error(), QStringLiteral("Tracemill’s window stopped responding. Try again."));
        again.appear(); // a failure stays until "Try again"
        QCOMPARE(again.state(), QStringLiteral("panelFailed"));
        again.retryFromPanel();
        QCOMPARE(again.state(), QStringLiteral("panelStarting"));
        QCOMPARE(events, QStringList{QStringLiteral("tracemill_retry_clicked")});
        host->stop();
    }

    void failedSetUpShowsTheFailureUntilTriedAgain()
    {
        auto host = makeHost(QDir(m_dir.path()).filePath(QStringLiteral("no-such-shell")));
        AgentsTabModel tab(*host, *m_settings, [](const QString&) {});
        tab.appear();
        tab.setUp();
        QTRY_COMPARE(tab.state(), QStringLiteral("failed"));
        QVERIFY(host->error().startsWith(QStringLiteral("Couldn’t start Tracemill: ")));
        QStringList events;
        AgentsTabModel later(*host, *m_settings, [&events](const QString& event) { events.append(event); });
        later.appear();
        QCOMPARE(later.state(), QStringLiteral("failed"));
        later.tryAgain(); // the onboarding's retry: a new start, no event
        QVERIFY(!host->hasError() || host->error().startsWith(QStringLiteral("Couldn’t start Tracemill: ")));
        QTRY_COMPARE(later.state(), QStringLiteral("failed"));
        QVERIFY(events.isEmpty());
    }

    void withoutAPackageNothingIsOffered()
    {
        auto host = makeHost(waitingShell(), QString());
        AgentsTabModel tab(*host, *m_settings, [](const QString&) {});
        m_settings->setBool(AgentsTabModel::kOnboardingKey, true);
        tab.appear();
        tab.setUp();
        QCOMPARE(tab.state(), QStringLiteral("unconfigured"));
        QVERIFY(!host->hasStarted());
        QVERIFY(tab.downloadNote().startsWith(QStringLiteral("No Agents dashboard is configured")));
    }

    void darkFlag()
    {
        QCOMPARE(AgentsTabModel::darkFlagScript(true), QStringLiteral("document.documentElement.dataset.ombrixDark = 'true';"));
        QCOMPARE(AgentsTabModel::darkFlagScript(false), QStringLiteral("document.documentElement.dataset.ombrixDark = 'false';"));
    }
};

QTEST_GUILESS_MAIN(TestAgentsTabModel)
#include "tst_agents_tab_model.moc"
