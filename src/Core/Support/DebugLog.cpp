#include "Core/Support/DebugLog.h"

#include "Core/Storage/StorageManager.h"
#include "Platform/SettingsStore.h"
#include "Utilities/TelemetryErrorSanitizer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <mutex>

namespace {

const QString kDiagnosticsKey = QStringLiteral("tracemillFailureDiagnostics");
constexpr qsizetype kOutputTail = 4000;
constexpr qsizetype kRecordCap = 8000;
constexpr qsizetype kKeptRecords = 3;

std::mutex& recordMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString lastCharacters(const QString& text, qsizetype count) { return text.size() <= count ? text : text.right(count); }

QString describe(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

std::optional<QString> cleaned(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString simplified = text->simplified();
    if (simplified.isEmpty())
        return std::nullopt;
    return simplified;
}

bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Long runs of base64 (inline images, uploaded files) say nothing to support.
QString elidedBinary(QString text)
{
    static const QRegularExpression base64(QStringLiteral("[A-Za-z0-9+/]{200,}={0,2}"));
    return text.replace(base64, QStringLiteral("<base64 data elided>"));
}

QStringList block(const QString& label, const QString& body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return {};
    QStringList lines{QStringLiteral("   ") + label + u':'};
    for (const QString& line : trimmed.split(u'\n'))
        lines.append(QStringLiteral("      ") + line);
    return lines;
}

QString formatted(const QDateTime& date)
{
    return date.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString formatted(const std::optional<QDateTime>& date)
{
    return date && date->isValid() ? formatted(*date) : QStringLiteral("unknown");
}

QString cardsSection(const QList<TimelineCardDebugEntry>& cards)
{
    if (cards.isEmpty())
        return QStringLiteral("--- Timeline cards: none ---");
    QStringList lines{QStringLiteral("--- Timeline cards (latest %1) ---").arg(cards.size())};
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const TimelineCardDebugEntry& card = cards[i];
        QString line = QStringLiteral("%1. [%2] %3-%4").arg(i + 1).arg(card.day, card.startTime, card.endTime);
        if (!card.title.isEmpty())
            line += QStringLiteral(" | ") + card.title;
        line += QStringLiteral(" | ") + card.category;
        if (hasText(card.subcategory))
            line += QStringLiteral(" / ") + *card.subcategory;
        line += QStringLiteral(" | created ") + formatted(card.createdAt);
        lines.append(line);
        const std::optional<QString> summary = cleaned(card.summary);
        if (summary)
            lines.append(QStringLiteral("   Summary: ") + *summary);
        if (const auto details = cleaned(card.detailedSummary); details && (!summary || *summary != *details))
            lines.append(QStringLiteral("   Details: ") + *details);
    }
    return lines.join(u'\n');
}

QString callsSection(const QList<LLMCallDebugEntry>& calls)
{
    if (calls.isEmpty())
        return QStringLiteral("--- LLM calls: none ---");
    QStringList lines{QStringLiteral("--- LLM calls (latest %1) ---").arg(calls.size())};
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const LLMCallDebugEntry& call = calls[i];
        QStringList parts{formatted(call.createdAt), call.provider};
        if (hasText(call.model))
            parts.append(*call.model);
        parts << call.operation << call.status;
        if (call.latencyMs)
            parts.append(QString::number(*call.latencyMs) + QStringLiteral("ms"));
        if (call.httpStatus)
            parts.append(QStringLiteral("HTTP ") + QString::number(*call.httpStatus));
        lines.append(QString::number(i + 1) + QStringLiteral(". ") + parts.join(QStringLiteral(" | ")));

        QStringList ids;
        if (call.batchId)
            ids.append(QStringLiteral("batch ") + QString::number(*call.batchId));
        if (hasText(call.callGroupId))
            ids.append(QStringLiteral("group ") + *call.callGroupId);
        if (call.attempt > 1)
            ids.append(QStringLiteral("attempt ") + QString::number(call.attempt));
        if (!ids.isEmpty())
            lines.append(QStringLiteral("   ") + ids.join(QStringLiteral(", ")));

        // A URL may carry a key in its query: it is redacted like the bodies.
        const QString url = TelemetryErrorSanitizer::redact(call.requestURL).value_or(QString());
        if (hasText(call.requestMethod))
            lines.append(QStringLiteral("   ") + *call.requestMethod + u' ' + url);
        else if (!url.isEmpty())
            lines.append(QStringLiteral("   URL: ") + url);
        if (const auto error = cleaned(TelemetryErrorSanitizer::redact(call.errorMessage)))
            lines.append(QStringLiteral("   Error: ") + *error);
        if (const auto request = DebugLogFormatter::formatPayload(call.requestBody))
            lines.append(block(QStringLiteral("Request"), *request));
        if (const auto response = DebugLogFormatter::formatPayload(call.responseBody))
            lines.append(block(QStringLiteral("Response"), *response));
    }
    return lines.join(u'\n');
}

QString batchesSection(const QList<AnalysisBatchDebugEntry>& batches)
{
    if (batches.isEmpty())
        return QStringLiteral("--- Analysis batches: none ---");
    QStringList lines{QStringLiteral("--- Analysis batches (latest %1) ---").arg(batches.size())};
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const AnalysisBatchDebugEntry& batch = batches[i];
        lines.append(QStringLiteral("%1. id=%2 | status=%3 | created %4")
                         .arg(i + 1)
                         .arg(batch.id)
                         .arg(batch.status, formatted(batch.createdAt)));
        lines.append(QStringLiteral("   window: ") + formatted(QDateTime::fromSecsSinceEpoch(batch.startTs))
                     + QStringLiteral(" → ") + formatted(QDateTime::fromSecsSinceEpoch(batch.endTs)));
        if (const auto reason = cleaned(batch.reason))
            lines.append(QStringLiteral("   reason: ") + *reason);
    }
    return lines.join(u'\n');
}

} // namespace

void TracemillDiagnostics::record(SettingsStore& settings, const QString& message, const QString& output,
                                  const QVariantMap& properties)
{
    QStringList keys = properties.keys();
    std::sort(keys.begin(), keys.end());
    QStringList propertyLines;
    for (const QString& key : keys)
        propertyLines.append(key + u'=' + describe(properties.value(key)));

    QString record = QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u'\n' + propertyLines.join(u'\n') + u'\n'
        + message + QStringLiteral("\nOutput tail:\n") + lastCharacters(output, kOutputTail);
    if (const QString home = QDir::homePath(); home.size() > 1)
        record.replace(home, QStringLiteral("~"));

    // Read, append and write back as one step, so that no record is lost.
    std::lock_guard lock(recordMutex());
    QJsonArray stored = settings.value(kDiagnosticsKey).toArray();
    stored.append(lastCharacters(record, kRecordCap));
    while (stored.size() > kKeptRecords)
        stored.removeFirst();
    settings.setValue(kDiagnosticsKey, stored);
}

QString TracemillDiagnostics::snapshot(const SettingsStore& settings)
{
    QStringList records;
    for (const QJsonValue& value : settings.value(kDiagnosticsKey).toArray()) {
        if (value.isString())
            records.append(value.toString());
    }
    return QStringLiteral("--- Agents startup/runtime failures (latest 3, local) ---\n")
        + (records.isEmpty() ? QStringLiteral("None recorded.") : records.join(QStringLiteral("\n\n")));
}

namespace DebugLogFormatter {

std::optional<QString> formatPayload(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = elidedBinary(text->trimmed());
    if (trimmed.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray()))
        trimmed = QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();
    QString redacted = TelemetryErrorSanitizer::redact(trimmed).value_or(QString());
    if (redacted.size() > maxPayloadCharacters) {
        const qsizetype dropped = redacted.size() - maxPayloadCharacters;
        redacted.truncate(maxPayloadCharacters);
        redacted += QStringLiteral("\n… (%1 more characters)").arg(dropped);
    }
    if (redacted.isEmpty())
        return std::nullopt;
    return redacted;
}

QString makeLog(const QList<TimelineCardDebugEntry>& timeline, const QList<LLMCallDebugEntry>& llmCalls,
                const QList<AnalysisBatchDebugEntry>& batches)
{
    return QStringList{cardsSection(timeline), callsSection(llmCalls), batchesSection(batches)}.join(
        QStringLiteral("\n\n"));
}

} // namespace DebugLogFormatter

DebugLogSnapshot DebugLogSnapshot::makeCurrent()
{
    return make(StorageManager::shared(), SettingsStore::standard());
}

DebugLogSnapshot DebugLogSnapshot::make(StorageManaging& storage, const SettingsStore& settings)
{
    const QList<TimelineCardDebugEntry> cards = storage.fetchRecentTimelineCardsForDebug(5);
    QList<qint64> batchIds;
    for (const TimelineCardDebugEntry& card : cards) {
        if (card.batchId && !batchIds.contains(*card.batchId))
            batchIds.append(*card.batchId);
    }
    QList<LLMCallDebugEntry> calls;
    QString source;
    if (!batchIds.isEmpty()) {
        calls = storage.fetchLLMCallsForBatches(batchIds, 100);
        source = QStringLiteral("timeline_batches");
    } else {
        calls = storage.fetchRecentLLMCallsForDebug(20);
        source = QStringLiteral("global");
    }
    const QList<AnalysisBatchDebugEntry> batches = storage.fetchRecentAnalysisBatchesForDebug(5);

    DebugLogSnapshot snapshot;
    snapshot.text = TracemillDiagnostics::snapshot(settings) + QStringLiteral("\n\n")
        + DebugLogFormatter::makeLog(cards, calls, batches);
    snapshot.properties = {{QStringLiteral("timeline_count"), int(cards.size())},
                           {QStringLiteral("llm_call_count"), int(calls.size())},
                           {QStringLiteral("llm_call_source"), source},
                           {QStringLiteral("batch_count"), int(batches.size())}};
    return snapshot;
}
