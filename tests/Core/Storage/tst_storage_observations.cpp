#include "Core/Storage/StorageManager.h"
#include "Platform/Logging.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// The lines of a truncation that wrote something.
const QRegularExpression succeeded(QStringLiteral("^\\[StorageManager\\] (Truncated|WAL checkpoint completed)"));

QDateTime local(int hour, int minute)
{
    return QDateTime(QDate(2025, 3, 14), QTime(hour, minute));
}

Observation observation(const QDateTime& from, const QDateTime& to, const QString& text = QStringLiteral("o"))
{
    Observation o;
    o.batchId = 999; // never used: the argument names the batch
    o.startTs = from.toSecsSinceEpoch();
    o.endTs = to.toSecsSinceEpoch();
    o.observation = text;
    return o;
}

QStringList texts(const QList<Observation>& list)
{
    QStringList out;
    for (const Observation& o : list)
        out.append(o.observation);
    return out;
}

struct Store {
    Store() : s(f.open()) {}

    qint64 batch(qint64 id, const QString& status = QStringLiteral("pending"), const QVariant& reason = {})
    {
        s.pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO analysis_batches(id, batch_start_ts, batch_end_ts, status, reason) VALUES (?, 1, 2, ?, ?)"),
                       {id, status, reason});
        });
        return id;
    }

    QVariant scalar(const QString& sql, const SqlArguments& args = {})
    {
        return s.pool().read([&](Connection& db) { return db.fetchScalar(sql, args); });
    }

    LLMCallDBRecord call(std::optional<qint64> batch, const QString& provider = QStringLiteral("gemini"))
    {
        LLMCallDBRecord r;
        r.batchId = batch;
        r.attempt = 2;
        r.provider = provider;
        r.operation = QStringLiteral("transcribe");
        r.status = QStringLiteral("success");
        return r;
    }

    StorageFixture f;
    StorageManager& s;
};

QString body(int length)
{
    QString text(length, QLatin1Char('a'));
    text[0] = QChar(0x00E9); // one character, two UTF-8 bytes: lengths count characters
    return text;
}

} // namespace

class StorageObservationTests : public QObject {
    Q_OBJECT

private slots:
    void observationsAreStoredUnderTheGivenBatchAllOrNothing()
    {
        Store t;
        CrashReporterScope reporter;
        t.s.saveObservations(t.batch(1), {});
        QVERIFY(reporter->breadcrumbs().isEmpty()); // no write at all

        Observation full = observation(local(10, 0), local(10, 5), QStringLiteral("coding"));
        full.metadata = QStringLiteral("{}");
        full.llmModel = QStringLiteral("gemini-2.5");
        t.s.saveObservations(1, {full, observation(local(10, 5), local(10, 10))});
        QCOMPARE(reporter->withMessage(QStringLiteral("DB write: saveObservations(2_items)")).size(), 1);
        const QList<Observation> stored = t.s.fetchObservations(0, 2'000'000'000);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].batchId, 1);
        QCOMPARE(stored[0].llmModel, std::optional<QString>(QStringLiteral("gemini-2.5")));
        QCOMPARE(stored[0].metadata, std::optional<QString>(QStringLiteral("{}")));
        QVERIFY(stored[0].createdAt && stored[0].createdAt->isValid());
        QVERIFY(qAbs(stored[0].createdAt->secsTo(QDateTime::currentDateTimeUtc())) < 120);
        QVERIFY(!stored[1].metadata);

        // A batch that does not exist fails the whole call.
        t.s.saveObservations(42, {observation(local(11, 0), local(11, 5)), observation(local(11, 5), local(11, 10))});
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM observations")).toInt(), 2);
    }

    void timeWindowReads()
    {
        Store t;
        t.batch(1);
        t.s.saveObservations(1, {observation(local(9, 55), local(10, 5), QStringLiteral("overlaps start")),
                                 observation(local(9, 50), local(10, 0), QStringLiteral("ends at start")),
                                 observation(local(10, 15), local(10, 20), QStringLiteral("starts at end")),
                                 observation(local(10, 0), local(10, 0), QStringLiteral("zero at start")),
                                 observation(local(10, 3), local(10, 12), QStringLiteral("inside"))});
        QCOMPARE(texts(t.s.fetchObservationsByTimeRange(local(10, 0), local(10, 15))),
                 (QStringList{QStringLiteral("overlaps start"), QStringLiteral("zero at start"), QStringLiteral("inside")}));
        QCOMPARE(texts(t.s.fetchObservations(local(10, 0).toSecsSinceEpoch(), local(10, 15).toSecsSinceEpoch())),
                 (QStringList{QStringLiteral("zero at start"), QStringLiteral("inside")}));
        // A window of one second: what starts before and ends after it.
        QCOMPARE(texts(t.s.fetchObservationsByTimeRange(local(10, 4), local(10, 4))),
                 (QStringList{QStringLiteral("overlaps start"), QStringLiteral("inside")}));
    }

    void modelCallsAreStoredOrSilentlyDropped()
    {
        Store t;
        t.s.insertLLMCall(t.call(std::nullopt));
        LLMCallDBRecord bad = t.call(1);
        bad.status = QStringLiteral("pending");
        t.s.insertLLMCall(bad); // the table refuses it; no throw
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM llm_calls")).toInt(), 1);
        const Row row = *t.s.pool().read([](Connection& db) { return db.fetchOne(QStringLiteral("SELECT * FROM llm_calls")); });
        QCOMPARE(row.int64(QStringLiteral("attempt")), 2);
        for (const char* column : {"batch_id", "call_group_id", "model", "latency_ms", "http_status", "request_method",
                                   "request_url", "request_headers", "request_body", "response_headers", "response_body",
                                   "error_domain", "error_code", "error_message"})
            QVERIFY2(row.isNull(QLatin1String(column)), column);
    }

    void debugListingsAreNewestFirstAndLimited()
    {
        Store t;
        for (qint64 id = 1; id <= 5; ++id)
            t.batch(id, QStringLiteral("completed"), id == 5 ? QVariant() : QVariant(QStringLiteral("r%1").arg(id)));
        const auto batches = t.s.fetchRecentAnalysisBatchesForDebug(3);
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches[0].id, 5);
        QVERIFY(!batches[0].reason);
        QCOMPARE(batches[2].reason, std::optional<QString>(QStringLiteral("r3")));
        QVERIFY(batches[0].createdAt);
        QCOMPARE(t.s.allBatches().size(), 5);
        QCOMPARE(t.s.allBatches().first().id, 5);

        for (int i = 0; i < 3; ++i)
            for (const qint64 batch : {4, 9, 2})
                t.s.insertLLMCall(t.call(batch, QStringLiteral("p%1-%2").arg(batch).arg(i)));
        const auto calls = t.s.fetchLLMCallsForBatches({4, 9}, 5);
        QStringList providers;
        for (const auto& c : calls)
            providers.append(c.provider);
        // Equal creation seconds: the higher row id first.
        QCOMPARE(providers, (QStringList{QStringLiteral("p9-2"), QStringLiteral("p4-2"), QStringLiteral("p9-1"),
                                         QStringLiteral("p4-1"), QStringLiteral("p9-0")}));
        QVERIFY(t.s.fetchLLMCallsForBatches({}, 20).isEmpty());
        QVERIFY(t.s.fetchLLMCallsForBatches({4}, 0).isEmpty());
        QCOMPARE(t.s.fetchRecentLLMCallsForDebug(2).size(), 2);
        QCOMPARE(t.s.fetchRecentLLMCallsForDebug(-1).size(), 9); // negative: no limit
        QCOMPARE(calls[0].attempt, 2);
        QCOMPARE(calls[0].batchId, std::optional<qint64>(9));
    }

    void oversizedBodiesAreShortenedOnceInBoundedBatches()
    {
        Store t;
        CrashReporterScope reporter;
        const QString big = body(70'000);
        LLMCallDBRecord record = t.call(std::nullopt);
        record.requestBody = big;
        record.responseBody = body(1000);
        for (int i = 0; i < 250; ++i)
            t.s.insertLLMCall(record);
        LLMCallDBRecord edge = t.call(std::nullopt);
        edge.requestBody = body(65'536);
        edge.responseBody = QStringLiteral("<truncated llm body: earlier") + QString(70'000, QLatin1Char('x'));
        t.s.insertLLMCall(edge);

        LogCapture console;
        t.s.truncateOversizedLLMCallBodiesIfNeeded();
        t.s.waitForMaintenance();

        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] Truncated")),
                 QStringList{QStringLiteral("[StorageManager] Truncated oversized LLM call bodies: 250 fields")});
        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] WAL checkpoint completed")).size(), 1);
        QCOMPARE(reporter->withMessage(QStringLiteral("DB write: truncateOversizedLLMCallBodyBatch")).size(), 4); // 100, 100, 50, 0
        const auto crumbs = reporter->withMessage(QStringLiteral("Truncated oversized LLM call bodies"));
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs[0].category, QStringLiteral("database"));
        QCOMPARE(crumbs[0].dataValue(QStringLiteral("fields_updated")).toLongLong(), 250);

        const QString expected = QStringLiteral("<truncated llm body: original_chars=70000, stored_prefix_chars=65536>\n") + big.left(65'536);
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM llm_calls WHERE request_body = ?"), {expected}).toInt(), 250);
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM llm_calls WHERE response_body = ?"), {body(1000)}).toInt(), 250);
        QCOMPARE(t.scalar(QStringLiteral("SELECT request_body FROM llm_calls WHERE id = 251")).toString(), body(65'536));
        QCOMPARE(t.scalar(QStringLiteral("SELECT length(response_body) FROM llm_calls WHERE id = 251")).toInt(), 70'028);

        // Nothing left: nothing written, recorded or checkpointed.
        console.clear();
        reporter->clear();
        t.s.truncateOversizedLLMCallBodiesIfNeeded();
        t.s.waitForMaintenance();
        // A slow machine may still print SLOW lines.
        QVERIFY(console.lines().filter(succeeded).isEmpty());
        QVERIFY(reporter->withMessage(QStringLiteral("Truncated oversized LLM call bodies")).isEmpty());
    }

    void failedTruncationIsReportedAndStops()
    {
        Store t;
        CrashReporterScope reporter;
        LLMCallDBRecord record = t.call(std::nullopt);
        record.requestBody = body(70'000);
        t.s.insertLLMCall(record);
        t.s.pool().write([](Connection& db) {
            db.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON llm_calls BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        });
        LogCapture console;
        t.s.truncateOversizedLLMCallBodiesIfNeeded();
        t.s.waitForMaintenance();
        const QStringList lines = console.linesStartingWith(QStringLiteral("[StorageManager] Failed to truncate oversized LLM call bodies: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QStringLiteral("disk full")), qPrintable(lines[0]));
        QVERIFY(console.lines().filter(succeeded).isEmpty());
        const auto crumbs = reporter->withMessage(QStringLiteral("Failed to truncate oversized LLM call bodies"));
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs[0].level, Breadcrumb::Level::Warning);
        QVERIFY(crumbs[0].dataValue(QStringLiteral("error")).toString().contains(QStringLiteral("disk full")));
    }
};

QTEST_GUILESS_MAIN(StorageObservationTests)
#include "tst_storage_observations.moc"
