#include "App/AppHeartbeat.h"

#include "System/AppState.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/ProcessCPUMonitor.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

class RecordingSink : public AnalyticsClient {
public:
    void capture(const QString& event, const QVariantMap& properties) override { events.append({event, properties}); }
    QList<QPair<QString, QVariantMap>> events;
};

const QStringList kCpuKeys = {QStringLiteral("cpu_current_pct_bucket"), QStringLiteral("cpu_avg_pct_bucket"),
                              QStringLiteral("cpu_peak_pct_bucket"), QStringLiteral("cpu_sample_count"),
                              QStringLiteral("cpu_sampler_interval_s")};

// Everything a heartbeat needs, in a temp folder, with a clock the test moves.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    AppState appState{settings};
    ProcessCPUMonitor cpu;
    ManualClock clock;
    bool configured = false;
    bool systemDark = false;
    int drains = 0;
    AppHeartbeat heartbeat{{analytics, settings, appState, cpu, clock, [this] { return configured; },
                            [this] { ++drains; }, [this] { return systemDark; }, clock.now()}};

    Fixture() { analytics.setClient(sink); }

    QList<QVariantMap> sent(const QString& event) const
    {
        QList<QVariantMap> out;
        for (const auto& [name, properties] : sink->events)
            if (name == event)
                out.append(properties);
        return out;
    }
};

bool hasAnyCpuKey(const QVariantMap& properties)
{
    return std::any_of(kCpuKeys.begin(), kCpuKeys.end(), [&](const QString& key) { return properties.contains(key); });
}

} // namespace

class AppHeartbeatTests : public QObject {
    Q_OBJECT

private slots:
    void appearanceFollowsPreferenceOnlyAfterOnboarding_data()
    {
        QTest::addColumn<bool>("didOnboard");
        QTest::addColumn<QString>("stored"); // empty: absent
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("effective");
        QTest::newRow("onboarding, dark chosen") << false << "dark" << true << "dark" << "light";
        QTest::newRow("onboarding, system on a dark desktop") << false << "" << true << "system" << "light";
        QTest::newRow("absent follows a dark desktop") << true << "" << true << "system" << "dark";
        QTest::newRow("system on a light desktop") << true << "system" << false << "system" << "light";
        QTest::newRow("light on a dark desktop") << true << "light" << true << "light" << "light";
        QTest::newRow("dark on a light desktop") << true << "dark" << false << "dark" << "dark";
        QTest::newRow("unknown text counts as system") << true << "sepia" << true << "system" << "dark";
    }
    void appearanceFollowsPreferenceOnlyAfterOnboarding()
    {
        QFETCH(bool, didOnboard);
        QFETCH(QString, stored);
        QFETCH(bool, systemDark);
        Fixture f;
        f.settings.setBool(QStringLiteral("didOnboard"), didOnboard);
        if (!stored.isEmpty())
            f.settings.setString(QStringLiteral("ombrixAppearance"), stored);
        f.systemDark = systemDark;
        const QVariantMap properties = f.heartbeat.heartbeatProperties();
        QTEST(properties.value(QStringLiteral("appearance")).toString(), "appearance");
        QTEST(properties.value(QStringLiteral("effective_appearance")).toString(), "effective");
    }

    void firstHeartbeatHasNoHoursAndNoCpuFiguresLaterOnesDo()
    {
        Fixture f;
        f.heartbeat.startHeartbeat();
        QCOMPARE(f.sent(QStringLiteral("app_heartbeat")).size(), 1);
        const QVariantMap first = f.sent(QStringLiteral("app_heartbeat")).at(0);
        QCOMPARE(first.value(QStringLiteral("session_hours")), QVariant(0.0));
        QVERIFY(!hasAnyCpuKey(first));

        f.clock.advance(1.26 * 3600);
        f.cpu.recordSample(12);
        f.cpu.recordSample(260);
        f.heartbeat.sendHeartbeat();
        const QVariantMap second = f.sent(QStringLiteral("app_heartbeat")).at(1);
        QCOMPARE(second.value(QStringLiteral("session_hours")).toDouble(), 1.3);
        QCOMPARE(second.value(QStringLiteral("cpu_current_pct_bucket")).toString(), QStringLiteral(">200%"));
        QCOMPARE(second.value(QStringLiteral("cpu_avg_pct_bucket")).toString(), QStringLiteral("100-150%"));
        QCOMPARE(second.value(QStringLiteral("cpu_peak_pct_bucket")).toString(), QStringLiteral(">200%"));
        QCOMPARE(second.value(QStringLiteral("cpu_sample_count")), QVariant(2));
        QCOMPARE(second.value(QStringLiteral("cpu_sampler_interval_s")), QVariant(30));

        // No sample since the last heartbeat: no CPU figures.
        f.heartbeat.sendHeartbeat();
        QVERIFY(!hasAnyCpuKey(f.sent(QStringLiteral("app_heartbeat")).at(2)));
        f.heartbeat.stopHeartbeat();
    }

    void withoutLaunchDateThereAreNoSessionHours()
    {
        Fixture f;
        AppHeartbeat heartbeat({f.analytics, f.settings, f.appState, f.cpu, f.clock, {}, {}, {}, std::nullopt});
        QVERIFY(!heartbeat.heartbeatProperties().contains(QStringLiteral("session_hours")));
    }

    void timelineModeGoesOnlyWithTheTimelineTab_data()
    {
        QTest::addColumn<QString>("tab"); // empty: none reported
        QTest::addColumn<QString>("mode"); // empty: none
        QTest::addColumn<QVariant>("currentTab");
        QTest::addColumn<QVariant>("timelineMode");
        QTest::newRow("no tab") << "" << "" << QVariant() << QVariant();
        QTest::newRow("timeline with mode") << "timeline" << "day" << QVariant(QStringLiteral("timeline"))
                                            << QVariant(QStringLiteral("day"));
        QTest::newRow("timeline without mode") << "timeline" << "" << QVariant(QStringLiteral("timeline")) << QVariant();
        QTest::newRow("weekly with mode") << "weekly" << "day" << QVariant(QStringLiteral("weekly")) << QVariant();
    }
    void timelineModeGoesOnlyWithTheTimelineTab()
    {
        QFETCH(QString, tab);
        QFETCH(QString, mode);
        Fixture f;
        if (!tab.isEmpty())
            f.appState.updateCurrentUIContext(tab, mode.isEmpty() ? std::nullopt : std::optional<QString>(mode));
        const QVariantMap properties = f.heartbeat.heartbeatProperties();
        QTEST(properties.value(QStringLiteral("current_tab")), "currentTab");
        QTEST(properties.value(QStringLiteral("timeline_mode")), "timelineMode");
    }

    void foregroundPeriodsReportTheirRoundedDuration()
    {
        Fixture f;
        f.heartbeat.setupForegroundTracking();
        f.clock.advance(12.34);
        f.heartbeat.applicationDidResignActive();
        f.heartbeat.applicationDidBecomeActive();
        f.clock.advance(12.36);
        f.heartbeat.applicationDidResignActive();
        // A second resign without a start in between sends nothing.
        f.clock.advance(5);
        f.heartbeat.applicationDidResignActive();

        const auto sessions = f.sent(QStringLiteral("app_foreground_session"));
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions.at(0), (QVariantMap{{QStringLiteral("duration_seconds"), 12.3}}));
        QCOMPARE(sessions.at(1), (QVariantMap{{QStringLiteral("duration_seconds"), 12.4}}));
    }

    void periodsEndOnlyWhenLeavingTheActiveState()
    {
        Fixture f;
        f.heartbeat.setupForegroundTracking();
        f.clock.advance(3);
        f.heartbeat.applicationStateChanged(Qt::ApplicationInactive);
        f.heartbeat.applicationStateChanged(Qt::ApplicationHidden);
        f.heartbeat.applicationStateChanged(Qt::ApplicationActive);
        f.clock.advance(7);
        f.heartbeat.applicationStateChanged(Qt::ApplicationSuspended);

        const auto sessions = f.sent(QStringLiteral("app_foreground_session"));
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions.at(0).value(QStringLiteral("duration_seconds")).toDouble(), 3.0);
        QCOMPARE(sessions.at(1).value(QStringLiteral("duration_seconds")).toDouble(), 7.0);
    }

    void agentUsageQueueIsDrainedOnlyWhenAnalyticsWasConfigured()
    {
        Fixture f;
        f.heartbeat.sendHeartbeat();
        f.heartbeat.applicationDidBecomeActive();
        QCOMPARE(f.drains, 0);
        f.configured = true;
        f.heartbeat.sendHeartbeat();
        f.heartbeat.applicationDidBecomeActive();
        QCOMPARE(f.drains, 2);
        // Resigning does not drain.
        f.heartbeat.applicationDidResignActive();
        QCOMPARE(f.drains, 2);
    }

    void roundedToTenthRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("12.34") << 12.34 << 12.3;
        QTest::newRow("12.36") << 12.36 << 12.4;
        QTest::newRow("0.05") << 0.05 << 0.1;
        QTest::newRow("-0.05") << -0.05 << -0.1;
        QTest::newRow("0") << 0.0 << 0.0;
    }
    void roundedToTenthRoundsHalvesAwayFromZero()
    {
        QFETCH(double, value);
        QTEST(AppHeartbeat::roundedToTenth(value), "rounded");
    }
};

QTEST_GUILESS_MAIN(AppHeartbeatTests)
#include "tst_app_heartbeat.moc"
