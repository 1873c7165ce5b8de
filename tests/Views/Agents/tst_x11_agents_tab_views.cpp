#include "helpers/TestPaths.h"

#include "Core/AgentAccess/AgentsDashboardHost.h"
#include "Views/Agents/AgentsTabModel.h"
#include "Platform/GraphicsBackend.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/QmlHarness.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>


// The Agents tab's states in light and dark, and the dashboard page shown in
// a web view with the software renderer, following the window's theme.
class TestAgentsTabViews : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    QList<QUrl> m_opened;

    std::unique_ptr<AgentsDashboardHost> makeHost(const QString& shell)
    {
        AgentsDashboardHost::Dependencies deps;
        deps.settings = m_settings.get();
        deps.package = QStringLiteral("dash@1.4.0");
        deps.homeFolder = QDir(m_dir.path()).filePath(QStringLiteral("home"));
        deps.leaseFolder = m_dir.path();
        deps.shell = shell;
        deps.uptime = [] { return 1.0; };
        deps.schedule = [](double, std::function<void()>) -> AgentsDashboardHost::Cancel { return [] {}; };
        deps.openExternally = [this](const QUrl& url) { m_opened.append(url); };
        return std::make_unique<AgentsDashboardHost>(deps);
    }
    QString waitingShell()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("waiting-shell"));
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\nexec sleep 60\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return path;
    }
    void shoot(QmlHarness& qml, const QString& name)
    {
        for (bool dark : {false, true}) {
            ThemeSingleton::instance().setDark(dark);
            qml.window()->setColor(dark ? QColor(0x1f, 0x1f, 0x22) : QColor(Qt::white)); // the window behind the panel
            QTest::qWait(50);
            QVERIFY(!qml.saveScreenshot(name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"))).isEmpty());
        }
        ThemeSingleton::instance().setDark(false);
    }

private slots:
    void init()
    {
        QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(QDir(m_dir.path()).filePath(QStringLiteral("settings.json")));
        m_opened.clear();
    }

    void onboardingStates()
    {
        auto host = makeHost(waitingShell());
        AgentsTabModel tab(*host, *m_settings, [](const QString&) {});
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("agentsTab"), &tab);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Agents/AgentsTabView.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&tab)}}, QSize(900, 640));
        QVERIFY(root);
        QCOMPARE(tab.state(), QStringLiteral("introduction"));
        shoot(qml, QStringLiteral("agents_tab_introduction"));
        QVERIFY(qml.find(QStringLiteral("agentsSetUp"))->isVisible());

        qml.click(qml.find(QStringLiteral("agentsSetUp")));
        QTRY_COMPARE(tab.state(), QStringLiteral("preparing"));
        shoot(qml, QStringLiteral("agents_tab_preparing"));

        host->stop();
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void failureCards()
    {
        auto host = makeHost(QDir(m_dir.path()).filePath(QStringLiteral("missing-shell")));
        AgentsTabModel tab(*host, *m_settings, [](const QString&) {});
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Agents/AgentsTabView.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&tab)}}, QSize(900, 640));
        QVERIFY(root);
        tab.setUp();
        QTRY_COMPARE(tab.state(), QStringLiteral("failed"));
        QVERIFY(qml.find(QStringLiteral("agentsOnboardingRetry"))->isVisible());
        shoot(qml, QStringLiteral("agents_tab_failed"));

        m_settings->setBool(AgentsTabModel::kOnboardingKey, true);
        tab.appear();
        QCOMPARE(tab.state(), QStringLiteral("panelFailed"));
        QVERIFY(qml.find(QStringLiteral("agentsPanelRetry"))->isVisible());
        shoot(qml, QStringLiteral("agents_tab_panel_failed"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The page draws in the web view, its dark flag follows the window's
    // theme, and a link to the same server by name goes out to the browser.
    void dashboardPageFollowsTheTheme()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest&) {
            LoopbackResponse response;
            response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            QFile page(TestPaths::source("/fixtures/agents-dashboard/themed-page.html"));
            page.open(QIODevice::ReadOnly);
            response.body = page.readAll();
            return response;
        });
        m_settings->setBool(AgentsTabModel::kOnboardingKey, true);
        auto host = makeHost(waitingShell());
        AgentsTabModel tab(*host, *m_settings, [](const QString&) {});
        QmlHarness qml;
        qml.setChecksTextOverlaps(false); // the page's own text is not laid out by us
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Agents/AgentsTabView.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&tab)}}, QSize(900, 640));
        QVERIFY(root);
        tab.appear();
        QCOMPARE(tab.state(), QStringLiteral("panelStarting"));
        shoot(qml, QStringLiteral("agents_tab_panel_starting"));
        host->takeOutput(QStringLiteral("dash is running at http://localhost:%1/\n").arg(server.port()));
        QCOMPARE(tab.state(), QStringLiteral("page"));
        QTRY_VERIFY_WITH_TIMEOUT(host->isReady(), 30000);
        QObject* web = qml.find<QObject>(QStringLiteral("agentsDashboardPage"));
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(web->property("title").toString(),
                                  QStringLiteral("dark=false color=rgb(34, 34, 34) style=1"), 20000);
        QTest::qWait(300);
        const QImage light = qml.grab();
        qml.saveScreenshot(QStringLiteral("agents_tab_page_light"));

        ThemeSingleton::instance().setDark(true);
        qml.window()->setColor(QColor(0x1f, 0x1f, 0x22));
        QTRY_COMPARE_WITH_TIMEOUT(web->property("title").toString(),
                                  QStringLiteral("dark=true color=rgb(255, 255, 255) style=1"), 20000);
        QTest::qWait(300);
        qml.saveScreenshot(QStringLiteral("agents_tab_page_dark"));
        ThemeSingleton::instance().setDark(false);
        QTRY_COMPARE_WITH_TIMEOUT(web->property("title").toString(),
                                  QStringLiteral("dark=false color=rgb(34, 34, 34) style=1"), 20000);

        // The page drew something: dark heading text on the light page.
        int darkPixels = 0;
        for (int y = 0; y < light.height(); y += 4)
            for (int x = 0; x < light.width(); x += 4)
                darkPixels += qGray(light.pixel(x, y)) < 100 ? 1 : 0;
        QVERIFY2(darkPixels > 20, "the web view drew nothing");

        // A click on the link to the same server by the name localhost.
        QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, QStringLiteral("document.getElementById('away').click()")));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        QCOMPARE(m_opened[0], QUrl(QStringLiteral("http://localhost:1/")));
        QVERIFY(host->isReady()); // the page stayed
        host->stop();
    }
};

int main(int argc, char** argv)
{
    GraphicsBackend::chooseForApplication(); // as the application draws
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium's sandbox refuses to run as root
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    TestAgentsTabViews test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_agents_tab_views.moc"
