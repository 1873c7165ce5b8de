#include "Core/AgentAccess/AgentsDashboardUsage.h"

#include <QTest>

// The Agents tab's usage session on a manual clock.
class TestAgentsDashboardUsage : public QObject {
    Q_OBJECT

private:
    double m_now = 1000;
    bool m_enabled = true;
    QStringList m_sent; // "event key=value ..." in order

    AgentsDashboardUsage make()
    {
        return AgentsDashboardUsage([this] { return m_now; }, [this] { return m_enabled; },
                                    [this](const QString& event, const QVariantMap& properties) {
                                        QString line = event;
                                        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                                            line += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value().toString();
                                        m_sent.append(line);
                                    });
    }

private slots:
    void init()
    {
        m_now = 1000;
        m_enabled = true;
        m_sent.clear();
    }

    void shownOverALoadedPageStartsAtOnce()
    {
        auto usage = make();
        usage.setForeground(true);
        usage.setReady(true);
        usage.appear(true);
        QVERIFY(usage.isRunning());
        usage.appear(true); // shown again without being hidden: nothing
        m_now += 12.34;
        usage.disappear();
        QCOMPARE(m_sent, (QStringList{"tracemill_opened already_loaded=true",
                                      "tracemill_session_ended duration_seconds=12.3 reason=tab_closed"}));
        usage.disappear(); // no session: nothing sent
        QCOMPARE(m_sent.size(), 2);
    }

    void sessionWaitsForThePageAndTheForeground()
    {
        auto usage = make();
        usage.appear(false);
        QCOMPARE(m_sent, QStringList{"tracemill_opened already_loaded=false"});
        usage.setReady(true);
        QVERIFY(!usage.isRunning()); // the application is not active yet
        usage.setReady(false);       // no session: nothing sent
        usage.setReady(true);
        usage.setForeground(true);
        QVERIFY(usage.isRunning());
        m_now += 5;
        usage.setForeground(false);
        usage.setForeground(true);
        QVERIFY(usage.isRunning()); // a new session while the tab is still shown
        m_now += 0.06;
        usage.setReady(false);
        m_now += 1;
        usage.setReady(true);
        usage.terminate();
        QCOMPARE(m_sent, (QStringList{"tracemill_opened already_loaded=false",
                                      "tracemill_session_ended duration_seconds=5 reason=background",
                                      "tracemill_session_ended duration_seconds=0.1 reason=unavailable",
                                      "tracemill_session_ended duration_seconds=0 reason=app_exit"}));
    }

    void consentOffDropsTheSessionAndOnStartsANewOne()
    {
        auto usage = make();
        usage.setReady(true);
        usage.appear(true);
        m_enabled = false;
        m_now += 3;
        usage.consentChanged();
        QVERIFY(!usage.isRunning());
        usage.disappear();
        usage.appear(true);
        QCOMPARE(m_sent, QStringList{"tracemill_opened already_loaded=true"});
        m_enabled = true;
        usage.consentChanged();
        QVERIFY(usage.isRunning());
        m_now += 2;
        m_enabled = false;
        usage.disappear(); // ends silently while opted out
        QVERIFY(!usage.isRunning());
        QCOMPARE(m_sent.size(), 1);
    }

    void durationRounding_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("reported");
        QTest::newRow("12.34") << 12.34 << 12.3;
        QTest::newRow("0.06") << 0.06 << 0.1;
        QTest::newRow("half away from zero") << 0.25 << 0.3;
        QTest::newRow("clock went backwards") << -4.0 << 0.0;
    }
    void durationRounding()
    {
        QFETCH(double, seconds);
        QFETCH(double, reported);
        QCOMPARE(AgentsDashboardUsage::roundedDuration(seconds), reported);
    }
};

QTEST_GUILESS_MAIN(TestAgentsDashboardUsage)
#include "tst_agents_dashboard_usage.moc"
