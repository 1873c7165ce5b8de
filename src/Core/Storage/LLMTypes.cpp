#include "Core/Storage/LLMTypes.h"

#include "Utilities/JsonFields.h"

using JsonFields::readOptionalText;

QJsonObject AppSites::toJson() const
{
    QJsonObject object;
    JsonFields::writeOptionalText(object, QLatin1String("primary"), primary);
    JsonFields::writeOptionalText(object, QLatin1String("secondary"), secondary);
    return object;
}

std::optional<AppSites> AppSites::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    AppSites sites;
    if (!readOptionalText(object, QLatin1String("primary"), sites.primary)
        || !readOptionalText(object, QLatin1String("secondary"), sites.secondary))
        return std::nullopt;
    return sites;
}

QString llmProviderIDText(LLMProviderID id)
{
    switch (id) {
    case LLMProviderID::ombrix: return QStringLiteral("ombrix");
    case LLMProviderID::gemini: return QStringLiteral("gemini");
    case LLMProviderID::chatGPT: return QStringLiteral("chatgpt");
    case LLMProviderID::claude: return QStringLiteral("claude");
    case LLMProviderID::openAICompatible: return QStringLiteral("openai_compatible");
    case LLMProviderID::local: return QStringLiteral("local");
    }
    Q_UNREACHABLE();
}

std::optional<LLMProviderID> llmProviderIDFromText(const QString& text)
{
    for (const auto id : {LLMProviderID::ombrix, LLMProviderID::gemini, LLMProviderID::chatGPT, LLMProviderID::claude,
                          LLMProviderID::openAICompatible, LLMProviderID::local}) {
        if (llmProviderIDText(id) == text)
            return id;
    }
    return std::nullopt;
}
