#include "helpers/TestPaths.h"

#include "Core/AgentAccess/AgentsDashboardHost.h"
#include "Platform/SettingsStore.h"
#include "helpers/FakeAgents.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


// The dashboard host against stand-ins for npx and node on the login shell's
// search path; the stand-in serves a page on a loopback port.
class TestAgentsDashboardHost : public QObject {
    Q_OBJECT

private:
    struct Timer {
        double seconds;
        std::function<void()> action;
        bool cancelled = false;
    };
    std::unique_ptr<FakeAgents> m_agents;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    QList<std::shared_ptr<Timer>> m_timers;
    QList<QPair<QString, QVariantMap>> m_events;
    QList<QPair<QString, QVariantMap>> m_failures;
    QList<QUrl> m_opened;
    double m_uptime = 100;

    QString dashboardDir() const { return QDir(m_dir->path()).filePath(QStringLiteral("dashboard")); }
    QString home() const { return QDir(m_dir->path()).filePath(QStringLiteral("it's home/agents")); }
    QString leases() const { return QDir(m_dir->path()).filePath(QStringLiteral("run")); }
    void put(const QString& name, const QByteArray& content) const
    {
        QFile file(QDir(dashboardDir()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString read(const QString& name) const
    {
        QFile file(QDir(dashboardDir()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList npxArgs(int call) const
    {
        return read(QStringLiteral("npx-args-%1").arg(call)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int calls() const { return read(QStringLiteral("count")).trimmed().toInt(); }
    std::optional<QString> m_blocked; // why no web page can be made

    std::unique_ptr<AgentsDashboardHost> makeHost(const QString& package = QStringLiteral("ombrix-test-dashboard@2.0.0"))
    {
        AgentsDashboardHost::Dependencies deps;
        deps.settings = m_settings.get();
        deps.package = package;
        deps.homeFolder = home();
        deps.leaseFolder = leases();
        deps.shell = QStringLiteral("/bin/bash");
        deps.uptime = [this] { return m_uptime; };
        deps.schedule = [this](double seconds, std::function<void()> action) -> AgentsDashboardHost::Cancel {
            auto timer = std::make_shared<Timer>(Timer{seconds, std::move(action)});
            m_timers.append(timer);
            return [timer] { timer->cancelled = true; };
        };
        deps.capture = [this](const QString& event, const QVariantMap& properties) { m_events.append({event, properties}); };
        deps.analyticsEnabled = [] { return true; };
        deps.applicationActive = [] { return true; };
        deps.openExternally = [this](const QUrl& url) { m_opened.append(url); };
        deps.webPagesBlocked = [this] { return m_blocked; };
        auto host = std::make_unique<AgentsDashboardHost>(deps);
        connect(host.get(), &AgentsDashboardHost::failed, this,
                [this](const QString& category, const QVariantMap& properties) { m_failures.append({category, properties}); });
        return host;
    }
    // Fires the last start-up time-out as a clock past it would.
    void fireTimeout()
    {
        QVERIFY(!m_timers.isEmpty());
        const auto timer = m_timers.last();
        QCOMPARE(timer->seconds, 120.0);
        if (!timer->cancelled)
            timer->action();
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : m_events)
            names.append(event.first);
        return names;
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
    void writeProfilePath(const QString& path)
    {
        QFile profile(QDir(m_agents->path()).filePath(QStringLiteral("home/.bash_profile")));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write("export PATH=\"" + path.toUtf8() + "\"\n");
    }

private slots:
    void init()
    {
        m_agents = std::make_unique<FakeAgents>();
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dashboardDir());
        QDir().mkpath(leases());
        for (const QString& name : {QStringLiteral("npx"), QStringLiteral("node")}) {
            QVERIFY(QFile::copy(TestPaths::source("/fixtures/agents-dashboard/") + name,
                                m_agents->bin(name)));
            QFile::setPermissions(m_agents->bin(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("FAKE_DASHBOARD_DIR", dashboardDir().toUtf8());
        m_settings = std::make_unique<SettingsStore>(QDir(m_dir->path()).filePath(QStringLiteral("settings.json")));
        m_timers.clear();
        m_events.clear();
        m_failures.clear();
        m_opened.clear();
        m_blocked.reset();
    }
    void cleanup()
    {
        m_settings.reset();
        m_dir.reset();
        m_agents.reset();
    }

    // The ready line shows the page of the server's loopback address; a loaded
    // page stores the version; stopping kills the server and removes the lease.
    void readyLineShowsThePageAndStopEndsTheServer()
    {
        auto host = makeHost();
        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(host->hasPage(), 15000);
        QVERIFY(!host->hasError());
        const QUrl page = host->pageUrl();
        QCOMPARE(page.scheme(), QStringLiteral("http"));
        QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(page.path(), QStringLiteral("/"));

        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QVERIFY(reply->readAll().contains("<title>Agents dashboard stand-in</title>"));

        const QStringList args = npxArgs(1);
        QCOMPARE(args.mid(0, 3), (QStringList{QStringLiteral("--yes"), QStringLiteral("--prefer-online"),
                                              QStringLiteral("--package=ombrix-test-dashboard@2.0.0")}));
        // The launcher's path went through both shells intact, apostrophe and all.
        const QString launcher = QDir(home()).filePath(QStringLiteral("launcher.cjs"));
        QCOMPARE(read(QStringLiteral("node-args-1")).split(QLatin1Char('\n')).value(0), launcher);
        QFile launcherFile(launcher);
        QVERIFY(launcherFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(launcherFile.readAll()), AgentsDashboardHost::launcherScript());
        QCOMPARE(host->version(), std::optional<QString>(QStringLiteral("1.2.3")));
        const QString lease = host->leasePath();
        QVERIFY(lease.startsWith(leases() + QStringLiteral("/ombrix-agents-")));
        QVERIFY(QFile::exists(lease));
        // The server's process prints the ready line and the launcher its
        // number: the two come in either order, as far apart as the machine's
        // load puts them.
        QTRY_VERIFY_WITH_TIMEOUT(host->serverPid().has_value(), 15000);
        const QString server = read(QStringLiteral("server-pid-1"));
        QCOMPARE(QString::number(*host->serverPid()), server);

        QSignalSpy ready(host.get(), &AgentsDashboardHost::readyChanged);
        host->pageFinished(host->pageGeneration() - 1); // an older page's report
        QVERIFY(!host->isReady());
        host->pageFinished(host->pageGeneration());
        QVERIFY(host->isReady());
        QCOMPARE(m_settings->stringValue(AgentsDashboardHost::kVersionKey), std::optional<QString>(QStringLiteral("1.2.3")));
        QCOMPARE(eventNames(), (QStringList{QStringLiteral("tracemill_launch_started"), QStringLiteral("tracemill_launch_completed")}));
        QCOMPARE(m_events.last().second.value(QStringLiteral("outcome")), QVariant(QStringLiteral("success")));
        QCOMPARE(m_events.last().second.value(QStringLiteral("tracemill_version")), QVariant(QStringLiteral("1.2.3")));
        fireTimeout(); // cancelled by the load
        QVERIFY(!host->hasError());

        host->stop();
        QVERIFY(!host->hasPage());
        QVERIFY(!host->isReady());
        QVERIFY(!QFile::exists(lease));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(server), 10000);
        QTest::qWait(300); // the old attempt's exit arrives and is ignored
        QVERIFY(!host->hasError());
        QVERIFY(m_failures.isEmpty());
    }

    // Where no web page can be made (run as root with Chromium's sandbox on),
    // nothing is started: the tab shows why.
    void withoutWebPagesNothingStarts()
    {
        m_blocked = u"web pages cannot be shown while Ombrix runs as root"_qs;
        auto host = makeHost();
        host->startIfNeeded();
        QVERIFY(host->hasError());
        QCOMPARE(host->error(), u"web pages cannot be shown while Ombrix runs as root"_qs);
        QVERIFY(!host->hasPage());
        QVERIFY(host->leasePath().isEmpty());
        QCOMPARE(calls(), 0);
        host->start(); // "Try again" says the same
        QCOMPARE(host->error(), u"web pages cannot be shown while Ombrix runs as root"_qs);
        QCOMPARE(calls(), 0);
    }

    // No node or npx: the shell says so and exits 127 before any version.
    void missingRuntime()
    {
        writeProfilePath(QDir(m_dir->path()).filePath(QStringLiteral("empty")));
        auto host = makeHost();
        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(host->hasError(), 15000);
        QVERIFY2(host->error().startsWith(QStringLiteral("Tracemill stopped (exit 127).\n\n")), qPrintable(host->error()));
        QVERIFY2(host->error().contains(QStringLiteral("\nNode.js and npm were not found. Install Node.js, then try again.\n")), qPrintable(host->error()));
        QCOMPARE(m_failures.size(), 1);
        QCOMPARE(m_failures[0].first, QStringLiteral("missing_runtime"));
        QCOMPARE(m_failures[0].second.value(QStringLiteral("will_try_fallback")), QVariant(false));
        QCOMPARE(m_failures[0].second.value(QStringLiteral("startup_stage")), QVariant(QStringLiteral("shell_or_npx")));
        QVERIFY(host->leasePath().isEmpty());
        QCOMPARE(calls(), 0);
    }

    // Status 127 after the version line is the package's own exit.
    void exitAfterVersionIsProcessExit()
    {
        put(QStringLiteral("mode-1"), "exit:127");
        auto host = makeHost();
        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(host->hasError(), 15000);
        QCOMPARE(m_failures.size(), 1);
        QCOMPARE(m_failures[0].first, QStringLiteral("process_exit"));
        QCOMPARE(m_failures[0].second.value(QStringLiteral("termination_status")), QVariant(127));
        QCOMPARE(m_failures[0].second.value(QStringLiteral("startup_stage")), QVariant(QStringLiteral("package_resolved")));
        QCOMPARE(eventNames().last(), QStringLiteral("tracemill_launch_completed"));
        QCOMPARE(m_events.last().second.value(QStringLiteral("outcome")), QVariant(QStringLiteral("failure")));
    }

    // A page that never comes: the time-out fails the attempt; an older
    // attempt's time-out does nothing.
    void startupTimeout()
    {
        put(QStringLiteral("mode-1"), "silent");
        put(QStringLiteral("mode-2"), "silent");
        auto host = makeHost();
        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(host->serverPid().has_value(), 15000);
        const auto first = m_timers.last();
        host->start(); // a restart
        QTRY_VERIFY_WITH_TIMEOUT(host->serverPid().has_value(), 15000);
        QVERIFY(first->cancelled);
        first->action();
        QVERIFY(!host->hasError());

        const QString server = read(QStringLiteral("server-pid-2"));
        fireTimeout();
        QCOMPARE(host->error(), QStringLiteral("Tracemill took too long to start. Check your connection and try again."));
        QCOMPARE(m_failures.size(), 1);
        QCOMPARE(m_failures[0].first, QStringLiteral("timeout"));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(server), 10000);
        QTest::qWait(300);
        QCOMPARE(m_failures.size(), 1); // the ended process's exit is not a second failure
    }

    // One offline retry with the last version that worked; its failure shows,
    // and "Try again" starts the build's version online again.
    void failureFallsBackOnceToTheLastWorkingVersion()
    {
        m_settings->setString(AgentsDashboardHost::kVersionKey, QStringLiteral("1.0.0"));
        put(QStringLiteral("npx-exit-1"), "1");
        put(QStringLiteral("npx-exit-2"), "1");
        auto host = makeHost();
        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_failures.size() == 2, 15000);
        QTRY_VERIFY(host->hasError());
        QCOMPARE(m_failures[0].second.value(QStringLiteral("will_try_fallback")), QVariant(true));
        QCOMPARE(m_failures[1].second.value(QStringLiteral("will_try_fallback")), QVariant(false));
        QCOMPARE(m_failures[1].second.value(QStringLiteral("mode")), QVariant(QStringLiteral("cached_fallback")));
        QCOMPARE(m_failures[1].second.value(QStringLiteral("fallback_from_attempt_id")),
                 m_failures[0].second.value(QStringLiteral("attempt_id")));
        QCOMPARE(npxArgs(2).mid(0, 3), (QStringList{QStringLiteral("--yes"), QStringLiteral("--offline"),
                                                    QStringLiteral("--package=ombrix-test-dashboard@1.0.0")}));
        QTest::qWait(300);
        QCOMPARE(calls(), 2);

        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(host->hasPage(), 15000);
        QCOMPARE(npxArgs(3).mid(1, 2), (QStringList{QStringLiteral("--prefer-online"),
                                                    QStringLiteral("--package=ombrix-test-dashboard@2.0.0")}));
        QCOMPARE(m_events.last().second.value(QStringLiteral("mode")), QVariant(QStringLiteral("latest")));
        QVERIFY(!m_events.last().second.contains(QStringLiteral("fallback_from_attempt_id")));
        host->stop();
    }

    // A stored version that is not a version number never reaches npx.
    void storedTextThatIsNoVersionIsDiscarded()
    {
        m_settings->setString(AgentsDashboardHost::kVersionKey, QStringLiteral("1.0.0; touch /tmp/x"));
        put(QStringLiteral("npx-exit-1"), "1");
        auto host = makeHost();
        host->start();
        QTRY_VERIFY_WITH_TIMEOUT(host->hasError(), 15000);
        QTest::qWait(300);
        QCOMPARE(calls(), 1);
        QVERIFY(!m_settings->contains(AgentsDashboardHost::kVersionKey));
    }

    void commandTextEscapesEveryWord()
    {
        const QString text = AgentsDashboardHost::commandText(QStringLiteral("@scope/dash"), QStringLiteral("latest"), false,
                                                              QStringLiteral("'/it'\\''s/launcher.cjs'"));
        QVERIFY(text.endsWith(QStringLiteral(
            "exec npx --yes --prefer-online --package='@scope/dash@latest' -c 'node '\\''/it'\\''\\'\\'''\\''s/launcher.cjs'\\'' "
            "\"$(command -v '\\''dash'\\'')\"'")));
        QVERIFY(AgentsDashboardHost::isValidPackageName(QStringLiteral("@scope/dash")));
        for (const char* bad : {"", "Dash", "dash;rm", "dash name", "../dash", "dash@1.0.0", "$(x)"})
            QVERIFY2(!AgentsDashboardHost::isValidPackageName(QString::fromUtf8(bad)), bad);
        // The build names an exact version: a tag, a range or no version
        // at all configures nothing, and nothing runs.
        QCOMPARE(AgentsDashboardHost::pinnedPackage(QStringLiteral("@scope/dash@1.2.3")),
                 std::optional(std::make_pair(QStringLiteral("@scope/dash"), QStringLiteral("1.2.3"))));
        for (const char* bad : {"dash; rm -rf ~@1.0.0", "dash", "@scope/dash", "dash@latest", "dash@^1.0.0", "dash@1.0", "@1.0.0"}) {
            auto host = makeHost(QString::fromUtf8(bad));
            QVERIFY2(!host->isConfigured(), bad);
            host->start();
            QVERIFY(host->hasError());
        }
        QCOMPARE(calls(), 0);
    }

    void outputLines_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("port");
        const QString ready = QStringLiteral("ombrix-test-dashboard is running at http://localhost:%1/\n");
        QTest::newRow("pre-release version") << QStringList{"OMBRIX_AGENT_VERSION=1.4.0-beta.2\n"} << "1.4.0-beta.2" << 0 << 0;
        QTest::newRow("two numbers") << QStringList{"OMBRIX_AGENT_VERSION=1.4\n"} << "" << 0 << 0;
        QTest::newRow("a word") << QStringList{"OMBRIX_AGENT_VERSION=latest\n"} << "" << 0 << 0;
        QTest::newRow("later version wins")
            << QStringList{"OMBRIX_AGENT_VERSION=1.0.0\nOMBRIX_AGENT_VERSION=2.0.0\n"} << "2.0.0" << 0 << 0;
        QTest::newRow("pid 1") << QStringList{"OMBRIX_AGENT_PID=1\n"} << "" << 0 << 0;
        QTest::newRow("pid empty") << QStringList{"OMBRIX_AGENT_PID=\n"} << "" << 0 << 0;
        QTest::newRow("pid letters") << QStringList{"OMBRIX_AGENT_PID=12ab\n"} << "" << 0 << 0;
        // Above any process id this system hands out, so stopping signals no one.
        QTest::newRow("pid taken") << QStringList{"OMBRIX_AGENT_PID=2000000000\n"} << "" << 2000000000 << 0;
        QTest::newRow("ready split across chunks")
            << QStringList{"ombrix-test-dashboard is running at http://loc", "alhost:4100/\n"} << "" << 0 << 4100;
        QTest::newRow("ready without line feed") << QStringList{ready.arg(4100).chopped(1)} << "" << 0 << 0;
        QTest::newRow("ready inside a longer line")
            << QStringList{"\x1b[32m> ombrix-test-dashboard is running at http://localhost:4100/ (ctrl-c)\n"} << "" << 0 << 4100;
        QTest::newRow("port 0") << QStringList{ready.arg(0)} << "" << 0 << 0;
        QTest::newRow("port 70000") << QStringList{ready.arg(70000)} << "" << 0 << 0;
        QTest::newRow("second ready line ignored") << QStringList{ready.arg(4100), ready.arg(4200)} << "" << 0 << 4100;
        QTest::newRow("another program's ready line")
            << QStringList{"other is running at http://localhost:4100/\n"} << "" << 0 << 0;
    }
    void outputLines()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QString, version);
        QFETCH(int, pid);
        QFETCH(int, port);
        auto host = makeHost();
        for (const QString& chunk : chunks)
            host->takeOutput(chunk);
        QCOMPARE(host->version().value_or(QString()), version);
        QCOMPARE(host->serverPid().value_or(0), pid);
        QCOMPARE(host->hasPage(), port != 0);
        if (port)
            QCOMPARE(host->pageUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        if (pid)
            host->takeOutput(QStringLiteral("OMBRIX_AGENT_PID=1\n")); // not taken over a good one
        QCOMPARE(host->serverPid().value_or(0), pid);
    }

    void outputIsBounded()
    {
        auto host = makeHost();
        host->takeOutput(QString(40000, QLatin1Char('x')));
        QCOMPARE(host->output().size(), AgentsDashboardHost::kOutputLimit);
    }

    // Only the dashboard's own origin loads inside; other web addresses open
    // in the browser (the same server named localhost too); other schemes drop.
    void navigationPolicy()
    {
        auto host = makeHost();
        host->takeOutput(QStringLiteral("ombrix-test-dashboard is running at http://localhost:4100/\n"));
        struct Case {
            const char* url;
            bool inside;
            bool opened;
        };
        const Case cases[] = {
            {"http://127.0.0.1:4100/", true, false},
            {"http://127.0.0.1:4100/day/2026-12-14?x=1#top", true, false},
            {"http://localhost:4100/", false, true},
            {"http://127.0.0.1:4101/", false, true},
            {"https://127.0.0.1:4100/", false, true},
            {"https://example.com/docs", false, true},
            {"file:///etc/passwd", false, false},
            {"javascript:alert(1)", false, false},
            {"mailto:someone@example.com", false, false},
            {"ombrix://settings", false, false},
            {"", false, false},
        };
        for (const Case& c : cases) {
            m_opened.clear();
            const QUrl url(QString::fromUtf8(c.url));
            QCOMPARE(host->acceptNavigation(url), c.inside);
            QCOMPARE(m_opened.size(), c.opened ? 1 : 0);
            m_opened.clear();
            host->newWindowRequested(url);
            QCOMPARE(m_opened.size(), (c.opened || c.inside) && !url.isEmpty() ? 1 : 0);
        }
        host->stop();
        QVERIFY(!host->acceptNavigation(QUrl(QStringLiteral("http://127.0.0.1:4100/"))));
    }
};

QTEST_GUILESS_MAIN(TestAgentsDashboardHost)
#include "tst_agents_dashboard_host.moc"
