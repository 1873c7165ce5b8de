#include "Core/Storage/StorageModels.h"

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

namespace {

// JSON values of the field types.

QJsonValue toJsonValue(const QString& value) { return value; }
QJsonValue toJsonValue(qint64 value) { return value; }
QJsonValue toJsonValue(double value) { return value; }
QJsonValue toJsonValue(bool value) { return value; }
QJsonValue toJsonValue(const QUuid& value) { return uuidText(value); }
QJsonValue toJsonValue(const QDateTime& value) { return value.toUTC().toString(Qt::ISODateWithMs); }
QJsonValue toJsonValue(const QStringList& value) { return QJsonArray::fromStringList(value); }
QJsonValue toJsonValue(const QList<Distraction>& value) { return distractionsToJson(value); }
QJsonValue toJsonValue(const AppSites& value) { return value.toJson(); }
QJsonValue toJsonValue(const IdleCardMetadata& value) { return value.toJson(); }

template <typename T>
std::optional<T> parse(const QJsonValue& value);

template <>
std::optional<QString> parse(const QJsonValue& value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// A number with a fraction, or beyond the 64-bit range, is not an integer.
template <>
std::optional<qint64> parse(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 integer = value.toInteger();
    if (static_cast<double>(integer) != value.toDouble())
        return std::nullopt;
    return integer;
}

template <>
std::optional<double> parse(const QJsonValue& value)
{
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

template <>
std::optional<bool> parse(const QJsonValue& value)
{
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

template <>
std::optional<QUuid> parse(const QJsonValue& value)
{
    return value.isString() ? uuidFromText(value.toString()) : std::nullopt;
}

template <>
std::optional<QDateTime> parse(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

template <>
std::optional<QStringList> parse(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

template <>
std::optional<QList<Distraction>> parse(const QJsonValue& value) { return distractionsFromJson(value); }
template <>
std::optional<AppSites> parse(const QJsonValue& value) { return AppSites::fromJson(value); }
template <>
std::optional<IdleCardMetadata> parse(const QJsonValue& value) { return IdleCardMetadata::fromJson(value); }

// Writes a record's fields; optional ones only when present.
class Writer {
public:
    template <typename T>
    void operator()(const char* key, const T& value)
    {
        m_object.insert(QLatin1String(key), toJsonValue(value));
    }

    template <typename T>
    void operator()(const char* key, const std::optional<T>& value)
    {
        if (value)
            (*this)(key, *value);
    }

    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

// Reads a record's fields and notes any failure: a required key must
// be present with the right type; an optional key may also be missing or null.
class Reader {
public:
    explicit Reader(const QJsonValue& json) : m_object(json.toObject()), m_ok(json.isObject()) {}

    template <typename T>
    void operator()(const char* key, T& field)
    {
        if (auto parsed = parse<T>(m_object.value(QLatin1String(key))))
            field = *std::move(parsed);
        else
            m_ok = false;
    }

    template <typename T>
    void operator()(const char* key, std::optional<T>& field)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            field.reset();
        else if (!(field = parse<T>(value)))
            m_ok = false;
    }

    const QJsonObject& object() const { return m_object; }
    bool ok() const { return m_ok; }

private:
    QJsonObject m_object;
    bool m_ok;
};

// Each record's fields with their JSON keys, in declaration order. The
// distraction's id is left out: its reading is lenient.

const auto distractionFields = [](auto& d, auto& visit) {
    visit("startTime", d.startTime);
    visit("endTime", d.endTime);
    visit("title", d.title);
    visit("summary", d.summary);
    visit("videoSummaryURL", d.videoSummaryURL);
};

const auto idleFields = [](auto& m, auto& visit) {
    visit("classifierVersion", m.classifierVersion);
    visit("inputCoverageRatio", m.inputCoverageRatio);
    visit("coveredSeconds", m.coveredSeconds);
    visit("batchDurationSeconds", m.batchDurationSeconds);
    visit("largestUncoveredGapSeconds", m.largestUncoveredGapSeconds);
    visit("screenshotCount", m.screenshotCount);
    visit("sampledIdleScreenshotCount", m.sampledIdleScreenshotCount);
    visit("averageIdleSecondsAtCapture", m.averageIdleSecondsAtCapture);
    visit("maxIdleSecondsAtCapture", m.maxIdleSecondsAtCapture);
    visit("mergedWithPreviousIdle", m.mergedWithPreviousIdle);
    visit("mergeGapSeconds", m.mergeGapSeconds);
    visit("skippedLLM", m.skippedLLM);
};

const auto cardFields = [](auto& c, auto& visit) {
    visit("id", c.id);
    visit("recordId", c.recordId);
    visit("batchId", c.batchId);
    visit("startTimestamp", c.startTimestamp);
    visit("endTimestamp", c.endTimestamp);
    visit("category", c.category);
    visit("subcategory", c.subcategory);
    visit("title", c.title);
    visit("summary", c.summary);
    visit("detailedSummary", c.detailedSummary);
    visit("day", c.day);
    visit("distractions", c.distractions);
    visit("videoSummaryURL", c.videoSummaryURL);
    visit("otherVideoSummaryURLs", c.otherVideoSummaryURLs);
    visit("appSites", c.appSites);
    visit("isBackupGenerated", c.isBackupGenerated);
};

const auto metadataFields = [](auto& m, auto& visit) {
    visit("distractions", m.distractions);
    visit("appSites", m.appSites);
    visit("isBackupGenerated", m.isBackupGenerated);
    visit("idle", m.idle);
};

const auto observationFields = [](auto& o, auto& visit) {
    visit("id", o.id);
    visit("batchId", o.batchId);
    visit("startTs", o.startTs);
    visit("endTs", o.endTs);
    visit("observation", o.observation);
    visit("metadata", o.metadata);
    visit("llmModel", o.llmModel);
    visit("createdAt", o.createdAt);
};

const auto llmCallFields = [](auto& c, auto& visit) {
    visit("timestamp", c.timestamp);
    visit("latency", c.latency);
    visit("input", c.input);
    visit("output", c.output);
};

const auto standupFields = [](auto& e, auto& visit) {
    visit("standupDay", e.standupDay);
    visit("payloadJSON", e.payloadJSON);
    visit("createdAt", e.createdAt);
    visit("updatedAt", e.updatedAt);
};

template <typename Record, typename Fields>
QJsonObject write(const Record& record, Fields fields)
{
    Writer writer;
    fields(record, writer);
    return writer.object();
}

template <typename Record, typename Fields>
std::optional<Record> read(const QJsonValue& json, Fields fields)
{
    Reader reader(json);
    Record record;
    fields(record, reader);
    return reader.ok() ? std::optional(std::move(record)) : std::nullopt;
}

} // namespace

QJsonObject Distraction::toJson() const
{
    Writer writer;
    writer("id", id);
    distractionFields(*this, writer);
    return writer.object();
}

std::optional<Distraction> Distraction::fromJson(const QJsonValue& json)
{
    Reader reader(json);
    Distraction distraction; // starts with a fresh id
    if (const auto id = parse<QUuid>(reader.object().value(QLatin1String("id"))))
        distraction.id = *id;
    distractionFields(distraction, reader);
    return reader.ok() ? std::optional(std::move(distraction)) : std::nullopt;
}

QJsonArray distractionsToJson(const QList<Distraction>& distractions)
{
    QJsonArray array;
    for (const Distraction& distraction : distractions)
        array.append(distraction.toJson());
    return array;
}

std::optional<QList<Distraction>> distractionsFromJson(const QJsonValue& json)
{
    if (!json.isArray())
        return std::nullopt;
    QList<Distraction> distractions;
    for (const QJsonValue item : json.toArray()) {
        auto distraction = Distraction::fromJson(item);
        if (!distraction)
            return std::nullopt;
        distractions.append(*std::move(distraction));
    }
    return distractions;
}

QJsonObject IdleCardMetadata::toJson() const { return write(*this, idleFields); }
std::optional<IdleCardMetadata> IdleCardMetadata::fromJson(const QJsonValue& json)
{
    return read<IdleCardMetadata>(json, idleFields);
}

QJsonObject TimelineCard::toJson() const { return write(*this, cardFields); }
std::optional<TimelineCard> TimelineCard::fromJson(const QJsonValue& json)
{
    return read<TimelineCard>(json, cardFields);
}

QJsonObject TimelineMetadata::toJson() const { return write(*this, metadataFields); }
std::optional<TimelineMetadata> TimelineMetadata::fromJson(const QJsonValue& json)
{
    return read<TimelineMetadata>(json, metadataFields);
}

QJsonObject Observation::toJson() const { return write(*this, observationFields); }
std::optional<Observation> Observation::fromJson(const QJsonValue& json)
{
    return read<Observation>(json, observationFields);
}

QJsonObject LLMCall::toJson() const { return write(*this, llmCallFields); }
std::optional<LLMCall> LLMCall::fromJson(const QJsonValue& json)
{
    return read<LLMCall>(json, llmCallFields);
}

QJsonObject DailyStandupEntry::toJson() const { return write(*this, standupFields); }
std::optional<DailyStandupEntry> DailyStandupEntry::fromJson(const QJsonValue& json)
{
    return read<DailyStandupEntry>(json, standupFields);
}
