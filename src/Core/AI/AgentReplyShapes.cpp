#include "Core/AI/AgentReplyShapes.h"

#include "Utilities/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool readOptionalText(const QJsonObject& object, const char* key, std::optional<QString>& field)
{
    return JsonFields::readOptionalText(object, QLatin1String(key), field);
}

bool readText(const QJsonObject& object, const char* key, QString& field)
{
    return JsonFields::readText(object, QLatin1String(key), field);
}

void writeOptionalText(QJsonObject& object, const char* key, const std::optional<QString>& field)
{
    JsonFields::writeOptionalText(object, QLatin1String(key), field);
}

template <typename T>
std::optional<QList<T>> readList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> items;
    for (const QJsonValue item : value.toArray()) {
        auto decoded = T::fromJson(item);
        if (!decoded)
            return std::nullopt;
        items.append(*std::move(decoded));
    }
    return items;
}

template <typename T>
QJsonArray writeList(const QList<T>& items)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

} // namespace

// MARK: ActivityCardPromptOverrides

bool ActivityCardPromptOverrides::isEmpty() const
{
    for (const auto* block : {&titleBlock, &summaryBlock, &detailedBlock}) {
        if (*block && !(*block)->trimmed().isEmpty())
            return false;
    }
    return true;
}

QString ActivityCardPromptOverrides::resolvedBlock(const QString& defaultBlock, const std::optional<QString>& custom)
{
    const QString trimmed = custom.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? defaultBlock : trimmed;
}

QJsonObject ActivityCardPromptOverrides::toJson() const
{
    QJsonObject object;
    writeOptionalText(object, "titleBlock", titleBlock);
    writeOptionalText(object, "summaryBlock", summaryBlock);
    writeOptionalText(object, "detailedBlock", detailedBlock);
    return object;
}

std::optional<ActivityCardPromptOverrides> ActivityCardPromptOverrides::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    ActivityCardPromptOverrides overrides;
    if (!readOptionalText(object, "titleBlock", overrides.titleBlock)
        || !readOptionalText(object, "summaryBlock", overrides.summaryBlock)
        || !readOptionalText(object, "detailedBlock", overrides.detailedBlock))
        return std::nullopt;
    return overrides;
}

std::optional<ActivityCardPromptOverrides> ActivityCardPromptOverrides::fromJsonData(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

const char* ProviderPromptPreferencesError::what() const noexcept
{
    return kind == Kind::encodingFailed ? "ProviderPromptPreferencesError.encodingFailed"
                                        : "ProviderPromptPreferencesError.writeVerificationFailed";
}

// MARK: AgentCLICardsEnvelope

QJsonObject AgentCLICardsEnvelope::Item::toJson() const
{
    QJsonObject object;
    writeOptionalText(object, "start", start);
    writeOptionalText(object, "end", end);
    writeOptionalText(object, "startTime", startTime);
    writeOptionalText(object, "endTime", endTime);
    object.insert(QLatin1String("category"), category);
    object.insert(QLatin1String("subcategory"), subcategory);
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("summary"), summary);
    writeOptionalText(object, "detailedSummary", detailedSummary);
    if (distractions)
        object.insert(QLatin1String("distractions"), distractionsToJson(*distractions));
    if (appSites)
        object.insert(QLatin1String("appSites"), appSites->toJson());
    return object;
}

std::optional<AgentCLICardsEnvelope::Item> AgentCLICardsEnvelope::Item::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    Item item;
    if (!readOptionalText(object, "start", item.start) || !readOptionalText(object, "end", item.end)
        || !readOptionalText(object, "startTime", item.startTime)
        || !readOptionalText(object, "endTime", item.endTime) || !readText(object, "category", item.category)
        || !readText(object, "subcategory", item.subcategory) || !readText(object, "title", item.title)
        || !readText(object, "summary", item.summary)
        || !readOptionalText(object, "detailedSummary", item.detailedSummary))
        return std::nullopt;
    const QJsonValue distractions = object.value(QLatin1String("distractions"));
    if (!distractions.isUndefined() && !distractions.isNull()) {
        item.distractions = distractionsFromJson(distractions);
        if (!item.distractions)
            return std::nullopt;
    }
    const QJsonValue appSites = object.value(QLatin1String("appSites"));
    if (!appSites.isUndefined() && !appSites.isNull()) {
        item.appSites = AppSites::fromJson(appSites);
        if (!item.appSites)
            return std::nullopt;
    }
    return item;
}

QJsonObject AgentCLICardsEnvelope::toJson() const
{
    return {{QStringLiteral("cards"), writeList(cards)}};
}

std::optional<AgentCLICardsEnvelope> AgentCLICardsEnvelope::fromJson(const QJsonValue& json)
{
    auto cards = readList<Item>(json.toObject().value(QLatin1String("cards")));
    if (!json.isObject() || !cards)
        return std::nullopt;
    return AgentCLICardsEnvelope{*std::move(cards)};
}

// MARK: SegmentMergeResponse

QJsonObject SegmentMergeResponse::Segment::toJson() const
{
    return {{QStringLiteral("start"), start}, {QStringLiteral("end"), end}, {QStringLiteral("description"), description}};
}

std::optional<SegmentMergeResponse::Segment> SegmentMergeResponse::Segment::fromJson(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    Segment segment;
    if (!json.isObject() || !readText(object, "start", segment.start) || !readText(object, "end", segment.end)
        || !readText(object, "description", segment.description))
        return std::nullopt;
    return segment;
}

QJsonObject SegmentMergeResponse::toJson() const
{
    return {{QStringLiteral("segments"), writeList(segments)}};
}

std::optional<SegmentMergeResponse> SegmentMergeResponse::fromJson(const QJsonValue& json)
{
    auto segments = readList<Segment>(json.toObject().value(QLatin1String("segments")));
    if (!json.isObject() || !segments)
        return std::nullopt;
    return SegmentMergeResponse{*std::move(segments)};
}
