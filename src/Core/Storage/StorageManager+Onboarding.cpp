#include "Core/Storage/StorageManager.h"

#include "Core/Storage/ProviderKeyNames.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageQueryHelpers.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QJsonDocument>

using StorageSQL::unixSeconds;

namespace {

const QString kProductDomain = QStringLiteral("ombrix.app");
const QString kHostedProviderName = QStringLiteral("Ombrix");

} // namespace

QString StorageManager::buildOnboardingSummary() const
{
    const std::optional<LLMProviderID> primary =
        m_environment.primaryProvider ? m_environment.primaryProvider() : std::nullopt;
    QString head = QStringLiteral("You successfully installed Ombrix.");
    if (primary) {
        switch (*primary) {
        case LLMProviderID::gemini:
            head = QStringLiteral("You successfully installed Ombrix and configured it with Gemini AI.");
            break;
        case LLMProviderID::chatGPT:
            head = QStringLiteral("You successfully installed Ombrix with ChatGPT.");
            break;
        case LLMProviderID::claude:
            head = QStringLiteral("You successfully installed Ombrix with Claude.");
            break;
        case LLMProviderID::openAICompatible:
            head = QStringLiteral("You successfully installed Ombrix with your OpenAI-compatible provider.");
            break;
        case LLMProviderID::local:
            head = settings().stringValue(ProviderKeyNames::localEngine()) == QLatin1String("lmstudio")
                ? QStringLiteral("You successfully installed Ombrix with LM Studio — your data stays 100% on your device.")
                : QStringLiteral("You successfully installed Ombrix with Ollama — your data stays 100% on your device.");
            break;
        case LLMProviderID::ombrix:
            head = QStringLiteral("You successfully installed Ombrix with ") + kHostedProviderName + QStringLiteral(".");
            break;
        }
    }
    return head
        + QStringLiteral(" Come back in 30 minutes to see your first real activity card! ✨ (This is a sample card, so you "
                         "can see what your timeline will look like.)");
}

bool StorageManager::createOnboardingCard()
{
    const QDateTime end = clock().now();
    const QDateTime start = end.addSecs(-780);
    const std::optional<QString> firstCategory =
        m_environment.firstNonIdleCategoryName ? m_environment.firstNonIdleCategoryName() : std::nullopt;
    TimelineMetadata metadata;
    metadata.appSites = AppSites{kProductDomain, std::nullopt};
    const SqlArguments args{QVariant(),
                            StorageSQL::clockText(start),
                            StorageSQL::clockText(end),
                            unixSeconds(start),
                            unixSeconds(end),
                            getDayInfoFor4AMBoundary(start).dayString,
                            QStringLiteral("Installed Ombrix!"),
                            buildOnboardingSummary(),
                            firstCategory.value_or(QStringLiteral("Work")),
                            QStringLiteral("Setup"),
                            QString(QLatin1String("")),
                            QString::fromUtf8(QJsonDocument(metadata.toJson()).toJson(QJsonDocument::Compact))};
    try {
        timedWrite(QStringLiteral("createOnboardingCard"), [&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO timeline_cards(batch_id, start, end, start_ts, end_ts, day, title, "
                                      "summary, category, subcategory, detailed_summary, metadata) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       args);
        });
        return true;
    } catch (...) {
        return false;
    }
}

// MARK: Debug listings

namespace {

const QString kLLMCallColumns = QStringLiteral("SELECT created_at, batch_id, call_group_id, attempt, provider, model, operation, "
                                               "status, latency_ms, http_status, request_method, request_url, request_body, "
                                               "response_body, error_message FROM llm_calls ");

QList<LLMCallDebugEntry> llmCallEntries(const QList<Row>& rows)
{
    QList<LLMCallDebugEntry> entries;
    for (const Row& row : rows) {
        LLMCallDebugEntry e;
        e.createdAt = StorageSQL::sqliteDate(row.value(QStringLiteral("created_at")));
        e.batchId = row.optionalInt64(QStringLiteral("batch_id"));
        e.callGroupId = row.optionalString(QStringLiteral("call_group_id"));
        e.attempt = row.int64(QStringLiteral("attempt"));
        e.provider = row.string(QStringLiteral("provider"));
        e.model = row.optionalString(QStringLiteral("model"));
        e.operation = row.string(QStringLiteral("operation"));
        e.status = row.string(QStringLiteral("status"));
        e.latencyMs = row.optionalInt64(QStringLiteral("latency_ms"));
        e.httpStatus = row.optionalInt64(QStringLiteral("http_status"));
        e.requestMethod = row.optionalString(QStringLiteral("request_method"));
        e.requestURL = row.optionalString(QStringLiteral("request_url"));
        e.requestBody = row.optionalString(QStringLiteral("request_body"));
        e.responseBody = row.optionalString(QStringLiteral("response_body"));
        e.errorMessage = row.optionalString(QStringLiteral("error_message"));
        entries.append(std::move(e));
    }
    return entries;
}

} // namespace

QList<TimelineCardDebugEntry> StorageManager::fetchRecentTimelineCardsForDebug(int limit)
{
    try {
        return m_db->read([&](Connection& db) {
            QList<TimelineCardDebugEntry> entries;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT batch_id, day, start, end, category, subcategory, title, "
                                                             "summary, detailed_summary, created_at FROM timeline_cards "
                                                             "WHERE is_deleted = 0 ORDER BY created_at DESC, id DESC LIMIT ?"),
                                              {limit})) {
                TimelineCardDebugEntry e;
                e.createdAt = StorageSQL::sqliteDate(row.value(QStringLiteral("created_at")));
                e.batchId = row.optionalInt64(QStringLiteral("batch_id"));
                e.day = row.string(QStringLiteral("day"));
                e.startTime = row.string(QStringLiteral("start"));
                e.endTime = row.string(QStringLiteral("end"));
                e.category = row.string(QStringLiteral("category"));
                e.subcategory = row.optionalString(QStringLiteral("subcategory"));
                e.title = row.string(QStringLiteral("title"));
                e.summary = row.optionalString(QStringLiteral("summary"));
                e.detailedSummary = row.optionalString(QStringLiteral("detailed_summary"));
                entries.append(std::move(e));
            }
            return entries;
        });
    } catch (...) {
        return {};
    }
}

QList<LLMCallDebugEntry> StorageManager::fetchRecentLLMCallsForDebug(int limit)
{
    try {
        return m_db->read([&](Connection& db) {
            return llmCallEntries(db.fetchAll(kLLMCallColumns + QStringLiteral("ORDER BY created_at DESC, id DESC LIMIT ?"), {limit}));
        });
    } catch (...) {
        return {};
    }
}

QList<LLMCallDebugEntry> StorageManager::fetchLLMCallsForBatches(const QList<qint64>& batchIds, int limit)
{
    if (batchIds.isEmpty() || limit <= 0)
        return {};
    SqlArguments args = StorageSQL::idArguments(batchIds);
    args.append(limit);
    try {
        return m_db->read([&](Connection& db) {
            return llmCallEntries(db.fetchAll(kLLMCallColumns
                                                  + QStringLiteral("WHERE batch_id IN (%1) ORDER BY created_at DESC, id DESC LIMIT ?")
                                                        .arg(Connection::placeholders(batchIds.size())),
                                              args));
        });
    } catch (...) {
        return {};
    }
}

QList<AnalysisBatchDebugEntry> StorageManager::fetchRecentAnalysisBatchesForDebug(int limit)
{
    try {
        return m_db->read([&](Connection& db) {
            QList<AnalysisBatchDebugEntry> entries;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, status, batch_start_ts, batch_end_ts, created_at, reason "
                                                             "FROM analysis_batches ORDER BY id DESC LIMIT ?"),
                                              {limit})) {
                AnalysisBatchDebugEntry e;
                e.id = row.int64(QStringLiteral("id"));
                e.status = row.optionalString(QStringLiteral("status")).value_or(QStringLiteral("unknown"));
                e.startTs = row.int64(QStringLiteral("batch_start_ts"));
                e.endTs = row.int64(QStringLiteral("batch_end_ts"));
                e.createdAt = StorageSQL::sqliteDate(row.value(QStringLiteral("created_at")));
                e.reason = row.optionalString(QStringLiteral("reason"));
                entries.append(std::move(e));
            }
            return entries;
        });
    } catch (...) {
        return {};
    }
}
