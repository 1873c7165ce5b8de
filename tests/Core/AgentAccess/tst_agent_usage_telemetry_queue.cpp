#include "Core/AgentAccess/AgentUsageTelemetryQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray record(const QJsonObject& changes = {}, const QStringList& without = {})
{
    QJsonObject r{{"schema_version", 1},      {"interface", "mcp"},           {"operation", "get_timeline"},
                  {"outcome", "success"},     {"duration_bucket", "under_100ms"}, {"cli_version", "0.1.0"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        r.insert(it.key(), it.value());
    for (const QString& key : without)
        r.remove(key);
    return QJsonDocument(r).toJson(QJsonDocument::Compact);
}

} // namespace

class TestAgentUsageTelemetryQueue : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    bool m_optedIn = true;
    QList<QVariantMap> m_sent;
    int m_flushes = 0;
    std::function<void()> m_onCapture;

    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    AgentUsageTelemetryQueue queue(int lockWaitMs = 2000)
    {
        return AgentUsageTelemetryQueue({m_dir.path(), file("agent-telemetry.ndjson"), file("agent-telemetry.pending.ndjson"),
                                         file("agent-telemetry.lock"), [this] { return m_optedIn; },
                                         [this](const QString& event, const QVariantMap& properties) {
                                             QCOMPARE(event, QStringLiteral("agent_command_executed"));
                                             m_sent.append(properties);
                                             if (m_onCapture)
                                                 m_onCapture();
                                         },
                                         [this] { ++m_flushes; }, lockWaitMs});
    }

    void write(const QString& name, const QByteArray& bytes, bool append = false)
    {
        QFile f(file(name));
        QVERIFY(f.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void init()
    {
        m_optedIn = true;
        m_sent.clear();
        m_flushes = 0;
        m_onCapture = {};
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(file(name));
    }

    void recordsAreKeptOnlyWithListedValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("hasFailureCategory");
        QTest::newRow("plain") << record() << true << false;
        QTest::newRow("schema 2") << record({{"schema_version", 2}}) << false << false;
        QTest::newRow("version of 33") << record({{"cli_version", QString(33, 'a')}}) << false << false;
        QTest::newRow("version of 32, mixed") << record({{"cli_version", "1.2-rc.3" + QString(24, 'b')}}) << true << false;
        QTest::newRow("empty version") << record({{"cli_version", ""}}) << false << false;
        QTest::newRow("version with plus") << record({{"cli_version", "1.0+x"}}) << false << false;
        QTest::newRow("version with space") << record({{"cli_version", "1.0 x"}}) << false << false;
        QTest::newRow("version in other digits") << record({{"cli_version", QStringLiteral("١.٢")}}) << true << false;
        QTest::newRow("failure category null") << record({{"failure_category", QJsonValue::Null}}) << true << false;
        QTest::newRow("failure without category") << record({{"outcome", "failure"}}) << true << false;
        QTest::newRow("failure category listed") << record({{"outcome", "failure"}, {"failure_category", "not_found"}}) << true << true;
        QTest::newRow("failure category unlisted") << record({{"failure_category", "segfault"}}) << false << false;
        QTest::newRow("unlisted operation") << record({{"operation", "rm_rf"}}) << false << false;
        QTest::newRow("unlisted interface") << record({{"interface", "web"}}) << false << false;
        QTest::newRow("missing bucket") << record({}, {"duration_bucket"}) << false << false;
        QTest::newRow("extra keys") << record({{"window_title", "secret"}}) << true << false;
        QTest::newRow("not json") << QByteArray("{oops") << false << false;
    }

    void recordsAreKeptOnlyWithListedValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, kept);
        QFETCH(bool, hasFailureCategory);
        const auto properties = AgentUsageTelemetryQueue::analyticsProperties(line);
        QCOMPARE(properties.has_value(), kept);
        if (kept) {
            QCOMPARE(properties->contains(QStringLiteral("failure_category")), hasFailureCategory);
            QVERIFY(!properties->contains(QStringLiteral("window_title")));
            QCOMPARE(properties->size(), hasFailureCategory ? 7 : 6);
        }
    }

    void aDrainSendsPendingFirstSkipsBadLinesAndDeletesBoth()
    {
        write("agent-telemetry.pending.ndjson", record({{"operation", "get_status"}}) + "\n");
        write("agent-telemetry.ndjson", "\n" + record() + "\nnot a record\n\n" + record({{"operation", "get_daily"}}) + "\n");
        queue().drain();
        QCOMPARE(m_sent.size(), 3);
        QCOMPARE(m_sent.at(0).value("operation").toString(), QStringLiteral("get_status"));
        QCOMPARE(m_sent.at(2).value("operation").toString(), QStringLiteral("get_daily"));
        QCOMPARE(m_flushes, 1);
        QVERIFY(!QFile::exists(file("agent-telemetry.ndjson")));
        QVERIFY(!QFile::exists(file("agent-telemetry.pending.ndjson")));
    }

    void withAnalyticsOffBothFilesGoUnsent()
    {
        m_optedIn = false;
        write("agent-telemetry.pending.ndjson", record() + "\n");
        write("agent-telemetry.ndjson", record() + "\n");
        queue().drain();
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(m_flushes, 0);
        QVERIFY(!QFile::exists(file("agent-telemetry.ndjson")));
        QVERIFY(!QFile::exists(file("agent-telemetry.pending.ndjson")));
    }

    void afterTenClaimsLaterRecordsWait()
    {
        // Each send appends a record, as a tool running meanwhile would.
        m_onCapture = [this] { write("agent-telemetry.ndjson", record() + "\n", true); };
        write("agent-telemetry.ndjson", record() + "\n");
        queue().drain();
        QCOMPARE(m_sent.size(), 10);
        QVERIFY(QFile::exists(file("agent-telemetry.ndjson")));
    }

    // A pipe in the queue's place is passed over, not waited on.
    void aPipeForTheQueueHoldsNoDrain()
    {
        const QByteArray queuePath = QFile::encodeName(file("agent-telemetry.ndjson"));
        QCOMPARE(::mkfifo(queuePath.constData(), 0600), 0);
        auto draining = std::async(std::launch::async, [this] { queue().drain(); });
        const bool ended = draining.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended) {
            // Lets a drain that waits on the pipe go.
            const int writer = ::open(QFile::encodeName(file("agent-telemetry.pending.ndjson")).constData(),
                                      O_WRONLY | O_NONBLOCK);
            ::close(writer);
        }
        draining.wait();
        QVERIFY2(ended, "the drain waited on the pipe");
        QVERIFY(m_sent.isEmpty());
    }

    void theLockWaitIsBounded()
    {
        write("agent-telemetry.ndjson", record() + "\n");
        const int holder = ::open(QFile::encodeName(file("agent-telemetry.lock")).constData(), O_RDWR | O_CREAT, 0600);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QElapsedTimer clock;
        clock.start();
        queue(300).drain();
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(m_sent.isEmpty());
        QVERIFY(QFile::exists(file("agent-telemetry.ndjson")));
        ::close(holder);
        queue().drain();
        QCOMPARE(m_sent.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAgentUsageTelemetryQueue)
#include "tst_agent_usage_telemetry_queue.moc"
