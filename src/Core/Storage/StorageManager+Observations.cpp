#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageQueryHelpers.h"

using StorageSQL::unixSeconds;

namespace {

QList<Observation> observations(const QList<Row>& rows)
{
    QList<Observation> result;
    result.reserve(rows.size());
    for (const Row& row : rows) {
        Observation o;
        o.id = row.int64(QStringLiteral("id"));
        o.batchId = row.int64(QStringLiteral("batch_id"));
        o.startTs = row.int64(QStringLiteral("start_ts"));
        o.endTs = row.int64(QStringLiteral("end_ts"));
        o.observation = row.string(QStringLiteral("observation"));
        o.metadata = row.optionalString(QStringLiteral("metadata"));
        o.llmModel = row.optionalString(QStringLiteral("llm_model"));
        o.createdAt = StorageSQL::sqliteDate(row.value(QStringLiteral("created_at")));
        result.append(std::move(o));
    }
    return result;
}

} // namespace

void StorageManager::saveObservations(qint64 batchId, const QList<Observation>& items)
{
    if (items.isEmpty())
        return;
    try {
        timedWrite(QStringLiteral("saveObservations(%1_items)").arg(items.size()), [&](Connection& db) {
            for (const Observation& o : items)
                db.execute(QStringLiteral("INSERT INTO observations(batch_id, start_ts, end_ts, observation, metadata, llm_model) "
                                          "VALUES (?, ?, ?, ?, ?, ?)"),
                           {batchId, o.startTs, o.endTs, o.observation, StorageSQL::value(o.metadata),
                            StorageSQL::value(o.llmModel)});
        });
    } catch (...) {
    }
}

QList<Observation> StorageManager::fetchObservationsByTimeRange(const QDateTime& from, const QDateTime& to)
{
    const qint64 f = unixSeconds(from);
    const qint64 t = unixSeconds(to);
    try {
        return m_db->read([&](Connection& db) {
            // Overlapping [from, to) or starting inside it; each half walks its own index.
            return observations(db.fetchAll(QStringLiteral("SELECT * FROM observations WHERE id IN ("
                                                           "SELECT id FROM observations WHERE end_ts > ? AND +start_ts < ? "
                                                           "UNION ALL SELECT id FROM observations WHERE start_ts >= ? AND start_ts < ?) "
                                                           "ORDER BY start_ts ASC"),
                                            {f, t, f, t}));
        });
    } catch (...) {
        return {};
    }
}

QList<Observation> StorageManager::fetchObservations(qint64 startTs, qint64 endTs)
{
    try {
        return m_db->read([&](Connection& db) {
            return observations(db.fetchAll(
                QStringLiteral("SELECT * FROM observations WHERE start_ts >= ? AND end_ts <= ? ORDER BY start_ts ASC"),
                {startTs, endTs}));
        });
    } catch (...) {
        return {};
    }
}

void StorageManager::insertLLMCall(const LLMCallDBRecord& r)
{
    using StorageSQL::value;
    try {
        m_db->write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO llm_calls (batch_id, call_group_id, attempt, provider, model, operation, "
                                      "status, latency_ms, http_status, request_method, request_url, request_headers, "
                                      "request_body, response_headers, response_body, error_domain, error_code, error_message) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {value(r.batchId), value(r.callGroupId), r.attempt, r.provider, value(r.model), r.operation, r.status,
                        value(r.latencyMs), value(r.httpStatus), value(r.requestMethod), value(r.requestURL),
                        value(r.requestHeadersJSON), value(r.requestBody), value(r.responseHeadersJSON),
                        value(r.responseBody), value(r.errorDomain), value(r.errorCode), value(r.errorMessage)});
        });
    } catch (...) {
    }
}
