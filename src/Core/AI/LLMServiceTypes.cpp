#include "Core/AI/LLMServiceTypes.h"

#include "Platform/SettingsStore.h"

#include <QJsonArray>

QList<LLMProviderID> allLLMProviderIDs()
{
    return {LLMProviderID::ombrix, LLMProviderID::gemini, LLMProviderID::chatGPT,
            LLMProviderID::claude, LLMProviderID::openAICompatible, LLMProviderID::local};
}

QString llmProviderAnalyticsName(LLMProviderID id)
{
    switch (id) {
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude: return QStringLiteral("chat_cli");
    case LLMProviderID::local: return QStringLiteral("ollama");
    default: return llmProviderIDText(id);
    }
}

QString llmProviderSetupFlagKey(LLMProviderID id)
{
    return llmProviderIDText(id) + QStringLiteral("SetupComplete");
}

// MARK: ActivityCardData

namespace {
// Calls f(key, field) for the seven required texts, in order.
template <typename Card, typename F>
void forEachCardText(Card& card, F&& f)
{
    f("startTime", card.startTime);
    f("endTime", card.endTime);
    f("category", card.category);
    f("subcategory", card.subcategory);
    f("title", card.title);
    f("summary", card.summary);
    f("detailedSummary", card.detailedSummary);
}
} // namespace

QJsonObject ActivityCardData::toJson() const
{
    QJsonObject object;
    forEachCardText(*this, [&](const char* key, const QString& text) { object.insert(QLatin1String(key), text); });
    if (distractions)
        object.insert(QLatin1String("distractions"), distractionsToJson(*distractions));
    if (appSites)
        object.insert(QLatin1String("appSites"), appSites->toJson());
    return object;
}

std::optional<ActivityCardData> ActivityCardData::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    ActivityCardData card;
    bool complete = true;
    forEachCardText(card, [&](const char* key, QString& text) {
        const QJsonValue value = object.value(QLatin1String(key));
        complete = complete && value.isString();
        text = value.toString();
    });
    if (!complete)
        return std::nullopt;
    const QJsonValue distractions = object.value(QLatin1String("distractions"));
    if (!distractions.isUndefined() && !distractions.isNull()) {
        card.distractions = distractionsFromJson(distractions);
        if (!card.distractions)
            return std::nullopt;
    }
    const QJsonValue appSites = object.value(QLatin1String("appSites"));
    if (!appSites.isUndefined() && !appSites.isNull()) {
        card.appSites = AppSites::fromJson(appSites);
        if (!card.appSites)
            return std::nullopt;
    }
    return card;
}

// MARK: Dashboard chat

QString dashboardChatProviderText(DashboardChatProvider provider)
{
    switch (provider) {
    case DashboardChatProvider::gemini: return QStringLiteral("gemini");
    case DashboardChatProvider::codex: return QStringLiteral("codex");
    case DashboardChatProvider::claude: return QStringLiteral("claude");
    }
    Q_UNREACHABLE();
}

QString dashboardChatRuntimeLabel(DashboardChatProvider provider)
{
    return provider == DashboardChatProvider::gemini ? QStringLiteral("gemini_function_calling")
                                                     : QStringLiteral("chat_cli");
}

DashboardChatProvider dashboardChatProviderFromStoredValue(const std::optional<QString>& stored)
{
    for (const auto provider : {DashboardChatProvider::gemini, DashboardChatProvider::codex, DashboardChatProvider::claude}) {
        if (stored && *stored == dashboardChatProviderText(provider))
            return provider;
    }
    return DashboardChatProvider::gemini;
}

QString dashboardChatTurnRoleText(DashboardChatTurnRole role)
{
    return role == DashboardChatTurnRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

QString dashboardChatTurnPromptLabel(DashboardChatTurnRole role)
{
    return role == DashboardChatTurnRole::user ? QStringLiteral("User") : QStringLiteral("Assistant");
}

QString dashboardChatTurnGeminiRole(DashboardChatTurnRole role)
{
    return role == DashboardChatTurnRole::user ? QStringLiteral("user") : QStringLiteral("model");
}

QJsonObject DashboardChatTurn::toJson() const
{
    return {{QStringLiteral("role"), dashboardChatTurnRoleText(role)}, {QStringLiteral("content"), content}};
}

std::optional<DashboardChatTurn> DashboardChatTurn::fromJson(const QJsonValue& json)
{
    const QJsonValue role = json.toObject().value(QLatin1String("role"));
    const QJsonValue content = json.toObject().value(QLatin1String("content"));
    if (!json.isObject() || !content.isString())
        return std::nullopt;
    for (const auto candidate : {DashboardChatTurnRole::user, DashboardChatTurnRole::assistant}) {
        if (role.isString() && role.toString() == dashboardChatTurnRoleText(candidate))
            return DashboardChatTurn{candidate, content.toString()};
    }
    return std::nullopt;
}

// MARK: Set-up flags

bool LLMProviderSetupPreferences::isComplete(LLMProviderID id, const SettingsStore& settings)
{
    return settings.boolValue(llmProviderSetupFlagKey(id), false);
}

void LLMProviderSetupPreferences::markComplete(LLMProviderID id, SettingsStore& settings)
{
    const QString key = llmProviderSetupFlagKey(id);
    const QJsonValue previous = settings.value(key);
    settings.setBool(key, true);
    if (settings.boolValue(key) == std::optional<bool>(true))
        return;
    if (previous.isUndefined())
        settings.remove(key);
    else
        settings.setValue(key, previous);
    throw LLMProviderSetupPreferencesError{};
}
