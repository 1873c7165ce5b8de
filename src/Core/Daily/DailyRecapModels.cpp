#include "Core/Daily/DailyRecapModels.h"

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (UTC), the payload's date reference.
constexpr double referenceDateOffset = 978307200.0;

} // namespace

// MARK: Provider

namespace DailyRecapProviders {

QList<DailyRecapProvider> allCases()
{
    return {DailyRecapProvider::ombrix, DailyRecapProvider::claude, DailyRecapProvider::chatgpt,
            DailyRecapProvider::gemini, DailyRecapProvider::local,  DailyRecapProvider::none};
}

QString rawValue(DailyRecapProvider provider)
{
    switch (provider) {
    case DailyRecapProvider::ombrix: return QStringLiteral("ombrix");
    case DailyRecapProvider::local: return QStringLiteral("local");
    case DailyRecapProvider::gemini: return QStringLiteral("gemini");
    case DailyRecapProvider::chatgpt: return QStringLiteral("chatgpt");
    case DailyRecapProvider::claude: return QStringLiteral("claude");
    case DailyRecapProvider::none: return QStringLiteral("none");
    }
    return {};
}

std::optional<DailyRecapProvider> fromRawValue(const QString& text)
{
    for (DailyRecapProvider provider : allCases())
        if (rawValue(provider) == text)
            return provider;
    return std::nullopt;
}

QString displayName(DailyRecapProvider provider)
{
    switch (provider) {
    case DailyRecapProvider::ombrix: return QStringLiteral("Ombrix backend");
    case DailyRecapProvider::local: return QStringLiteral("Local");
    case DailyRecapProvider::gemini: return QStringLiteral("Gemini");
    case DailyRecapProvider::chatgpt: return QStringLiteral("ChatGPT");
    case DailyRecapProvider::claude: return QStringLiteral("Claude");
    case DailyRecapProvider::none: return QStringLiteral("No provider");
    }
    return {};
}

QString selectionLabel(DailyRecapProvider provider)
{
    switch (provider) {
    case DailyRecapProvider::gemini: return QStringLiteral("Gemini 3.8 Flash");
    case DailyRecapProvider::chatgpt: return QStringLiteral("GPT-6 Astra");
    case DailyRecapProvider::claude: return QStringLiteral("Claude Opus");
    case DailyRecapProvider::none: return QStringLiteral("No provider selected (Daily off)");
    default: return displayName(provider);
    }
}

QString pickerSubtitle(DailyRecapProvider provider)
{
    switch (provider) {
    case DailyRecapProvider::ombrix: return QStringLiteral("Uses Ombrix's hosted service for best performance.");
    case DailyRecapProvider::local:
        return QStringLiteral("Uses Ollama, LM Studio, or another local-compatible server on this computer.");
    case DailyRecapProvider::none:
        return QStringLiteral("Turns off Daily recap generation until you pick another provider.");
    default: return selectionLabel(provider);
    }
}

QString runtimeLabel(DailyRecapProvider provider)
{
    switch (provider) {
    case DailyRecapProvider::ombrix: return QStringLiteral("ombrix_backend");
    case DailyRecapProvider::local: return QStringLiteral("local_llm");
    case DailyRecapProvider::gemini: return QStringLiteral("gemini_direct");
    case DailyRecapProvider::chatgpt:
    case DailyRecapProvider::claude: return QStringLiteral("chat_cli");
    case DailyRecapProvider::none: return QStringLiteral("disabled");
    }
    return {};
}

std::optional<QString> modelOrTool(DailyRecapProvider provider, const SettingsStore& settings)
{
    switch (provider) {
    case DailyRecapProvider::local: return currentLocalModelID(settings);
    case DailyRecapProvider::gemini: return QStringLiteral("gemini-3.8-flash");
    case DailyRecapProvider::chatgpt: return QStringLiteral("gpt-6-astra");
    case DailyRecapProvider::claude: return QStringLiteral("opus");
    default: return std::nullopt;
    }
}

std::optional<DailyRecapProvider> stored(const SettingsStore& settings)
{
    if (const std::optional<QString> text = settings.stringValue(settingsKey()))
        return fromRawValue(*text);
    return std::nullopt;
}

DailyRecapProvider load(SettingsStore& settings, bool hostedServiceAvailable)
{
    if (const std::optional<DailyRecapProvider> provider = stored(settings))
        if (hostedServiceAvailable || *provider != DailyRecapProvider::ombrix)
            return *provider;
    const DailyRecapProvider chosen = migrateInitialSelection(settings, hostedServiceAvailable);
    save(chosen, settings);
    return chosen;
}

void save(DailyRecapProvider provider, SettingsStore& settings) { settings.setString(settingsKey(), rawValue(provider)); }

DailyRecapProvider migrateInitialSelection(SettingsStore& settings, bool hostedServiceAvailable)
{
    if (settings.boolValue(unlockedKey(), false) && hostedServiceAvailable)
        return DailyRecapProvider::ombrix;
    std::optional<LLMProviderRouting> routing;
    try {
        routing = LLMProviderRoutingStore::load(settings);
    } catch (...) {
        return DailyRecapProvider::none;
    }
    switch (routing->primary) {
    case LLMProviderID::ombrix: return hostedServiceAvailable ? DailyRecapProvider::ombrix : DailyRecapProvider::none;
    case LLMProviderID::gemini: return DailyRecapProvider::gemini;
    case LLMProviderID::chatGPT: return DailyRecapProvider::chatgpt;
    case LLMProviderID::claude: return DailyRecapProvider::claude;
    case LLMProviderID::local: return DailyRecapProvider::local;
    case LLMProviderID::openAICompatible: return DailyRecapProvider::none;
    }
    return DailyRecapProvider::none;
}

QString currentLocalModelID(const SettingsStore& settings)
{
    const QString stored = settings.stringValue(ProviderKeyNames::localModelId()).value_or(QString()).trimmed();
    if (!stored.isEmpty())
        return stored;
    const LocalEngine engine =
        localEngineFromText(settings.stringValue(ProviderKeyNames::localEngine()).value_or(QStringLiteral("ollama")))
            .value_or(LocalEngine::ollama);
    return LocalModelPreferences::defaultModelId(engine);
}

} // namespace DailyRecapProviders

// MARK: Metadata

bool DailyStandupGenerationMetadata::operator==(const DailyStandupGenerationMetadata& other) const
{
    return provider == other.provider && runtime == other.runtime && modelOrTool == other.modelOrTool
           && sourceDay == other.sourceDay && generatedAt == other.generatedAt;
}

DailyStandupGenerationMetadata DailyStandupGenerationMetadata::make(DailyRecapProvider provider,
                                                                    const SettingsStore& settings,
                                                                    std::optional<QString> sourceDay,
                                                                    std::optional<QDateTime> generatedAt)
{
    return {provider, DailyRecapProviders::runtimeLabel(provider), DailyRecapProviders::modelOrTool(provider, settings),
            std::move(sourceDay), std::move(generatedAt)};
}

const DailyStandupGenerationMetadata& DailyStandupGenerationMetadata::legacyOmbrix()
{
    static const DailyStandupGenerationMetadata value{DailyRecapProvider::ombrix, QStringLiteral("ombrix_backend"),
                                                      std::nullopt, std::nullopt, std::nullopt};
    return value;
}

// MARK: Draft JSON

namespace {

QJsonArray bulletsJson(const QList<DailyBulletItem>& items)
{
    QJsonArray array;
    for (const DailyBulletItem& item : items)
        array.append(QJsonObject{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces).toUpper()},
                                 {QStringLiteral("text"), item.text}});
    return array;
}

std::optional<QList<DailyBulletItem>> bulletsFrom(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<DailyBulletItem> items;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue text = object.value(QStringLiteral("text"));
        if (!entry.isObject() || !id.isString() || !text.isString())
            return std::nullopt;
        const QString idText = id.toString();
        const QUuid uuid = QUuid::fromString(idText);
        if (uuid.isNull() || idText.size() != 36)
            return std::nullopt;
        items.append({uuid, text.toString()});
    }
    return items;
}

// An optional member: absent or null gives none; another type fails.
template <typename T, typename F>
bool optionalMember(const QJsonObject& object, const QString& key, std::optional<T>& out, F read)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    return read(value, out);
}

} // namespace

QJsonObject DailyStandupDraft::toJson() const
{
    QJsonObject object{{QStringLiteral("highlightsTitle"), highlightsTitle},
                       {QStringLiteral("highlights"), bulletsJson(highlights)},
                       {QStringLiteral("tasksTitle"), tasksTitle},
                       {QStringLiteral("tasks"), bulletsJson(tasks)},
                       {QStringLiteral("blockersTitle"), blockersTitle},
                       {QStringLiteral("blockersBody"), blockersBody}};
    if (generation) {
        QJsonObject meta{{QStringLiteral("provider"), DailyRecapProviders::rawValue(generation->provider)},
                         {QStringLiteral("runtime"), generation->runtime}};
        if (generation->modelOrTool)
            meta.insert(QStringLiteral("modelOrTool"), *generation->modelOrTool);
        if (generation->sourceDay)
            meta.insert(QStringLiteral("sourceDay"), *generation->sourceDay);
        if (generation->generatedAt)
            meta.insert(QStringLiteral("generatedAt"),
                        double(generation->generatedAt->toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset);
        object.insert(QStringLiteral("generation"), meta);
    }
    return object;
}

QString DailyStandupDraft::toPayloadJSON() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

std::optional<DailyStandupDraft> DailyStandupDraft::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    DailyStandupDraft draft;
    for (const auto& [key, field] : {std::pair{QStringLiteral("highlightsTitle"), &draft.highlightsTitle},
                                     std::pair{QStringLiteral("tasksTitle"), &draft.tasksTitle},
                                     std::pair{QStringLiteral("blockersTitle"), &draft.blockersTitle},
                                     std::pair{QStringLiteral("blockersBody"), &draft.blockersBody}}) {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    const auto highlights = bulletsFrom(object.value(QStringLiteral("highlights")));
    const auto tasks = bulletsFrom(object.value(QStringLiteral("tasks")));
    if (!highlights || !tasks)
        return std::nullopt;
    draft.highlights = *highlights;
    draft.tasks = *tasks;

    const QJsonValue generation = object.value(QStringLiteral("generation"));
    if (generation.isUndefined() || generation.isNull())
        return draft;
    if (!generation.isObject())
        return std::nullopt;
    const QJsonObject meta = generation.toObject();
    const QJsonValue provider = meta.value(QStringLiteral("provider"));
    const QJsonValue runtime = meta.value(QStringLiteral("runtime"));
    if (!provider.isString() || !runtime.isString())
        return std::nullopt;
    const std::optional<DailyRecapProvider> known = DailyRecapProviders::fromRawValue(provider.toString());
    if (!known)
        return std::nullopt;
    DailyStandupGenerationMetadata metadata{*known, runtime.toString(), std::nullopt, std::nullopt, std::nullopt};
    const auto readText = [](const QJsonValue& value, std::optional<QString>& out) {
        if (!value.isString())
            return false;
        out = value.toString();
        return true;
    };
    const auto readDate = [](const QJsonValue& value, std::optional<QDateTime>& out) {
        if (!value.isDouble())
            return false;
        out = QDateTime::fromMSecsSinceEpoch(qint64((value.toDouble() + referenceDateOffset) * 1000.0), Qt::UTC);
        return true;
    };
    if (!optionalMember(meta, QStringLiteral("modelOrTool"), metadata.modelOrTool, readText)
        || !optionalMember(meta, QStringLiteral("sourceDay"), metadata.sourceDay, readText)
        || !optionalMember(meta, QStringLiteral("generatedAt"), metadata.generatedAt, readDate))
        return std::nullopt;
    draft.generation = metadata;
    return draft;
}

std::optional<DailyStandupDraft> DailyStandupDraft::fromPayloadJSON(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

bool DailyStandupDraft::hasGeneratedContent() const
{
    return !highlights.isEmpty() || !tasks.isEmpty() || !blockersBody.trimmed().isEmpty();
}

// MARK: Placeholders

namespace DailyStandupPlaceholder {
QString notGeneratedMessage()
{
    return QStringLiteral("Daily data has not been generated yet. If this is unexpected, please report a bug.");
}
QString insufficientHistoryMessage()
{
    return QStringLiteral("Not enough captured activity in the previous 3 days to generate a standup.");
}
QString noProviderMessage()
{
    return QStringLiteral(
        "No Daily provider is selected. Click the gear button above, then choose a provider to turn recap generation "
        "back on.");
}
QString generatedTomorrowMessage() { return QStringLiteral("Today's daily recap will be generated tomorrow morning."); }
QStringList all()
{
    return {notGeneratedMessage(), insufficientHistoryMessage(), noProviderMessage(), generatedTomorrowMessage()};
}
} // namespace DailyStandupPlaceholder

namespace {
DailyStandupDraft placeholder(const QString& highlightsTitle, const QString& tasksTitle, const QString& message)
{
    return {highlightsTitle, {DailyBulletItem{QUuid::createUuid(), message}}, tasksTitle,
            {DailyBulletItem{QUuid::createUuid(), message}}, QStringLiteral("Blockers"), message, std::nullopt};
}
} // namespace

const DailyStandupDraft& DailyStandupDraft::defaultDraft()
{
    static const DailyStandupDraft draft = placeholder(QStringLiteral("Yesterday's highlights"),
                                                       QStringLiteral("Today's tasks"),
                                                       DailyStandupPlaceholder::notGeneratedMessage());
    return draft;
}

const DailyStandupDraft& DailyStandupDraft::insufficientHistory()
{
    static const DailyStandupDraft draft = placeholder(QStringLiteral("Recent highlights"), QStringLiteral("Tasks"),
                                                       DailyStandupPlaceholder::insufficientHistoryMessage());
    return draft;
}

const DailyStandupDraft& DailyStandupDraft::noProviderSelected()
{
    static const DailyStandupDraft draft = placeholder(QStringLiteral("Yesterday's highlights"),
                                                       QStringLiteral("Today's tasks"),
                                                       DailyStandupPlaceholder::noProviderMessage());
    return draft;
}

// MARK: Source days

QSet<QString> DailyRecapSourceDayResolver::consumedSourceDays(const QList<DailyStandupEntry>& entries)
{
    QSet<QString> days;
    for (const DailyStandupEntry& entry : entries) {
        const std::optional<DailyStandupDraft> draft = DailyStandupDraft::fromPayloadJSON(entry.payloadJSON);
        if (!draft || !draft->generation || !draft->generation->sourceDay)
            continue;
        const QString day = draft->generation->sourceDay->trimmed();
        if (!day.isEmpty())
            days.insert(day);
    }
    return days;
}

// MARK: Errors

DailyRecapGeneratorError::DailyRecapGeneratorError(Kind kind, QString payload)
    : std::runtime_error("daily recap"), kind(kind), payload(std::move(payload))
{
}

QString DailyRecapGeneratorError::description() const
{
    switch (kind) {
    case Kind::emptyCards: return QStringLiteral("No timeline cards were found for %1.").arg(payload);
    case Kind::emptyGeneratedContent:
        return QStringLiteral("Daily generation returned no usable items for %1.").arg(payload);
    case Kind::invalidJSONResponse:
        return QStringLiteral("The model did not return valid JSON.\n\nRAW OUTPUT:\n") + payload;
    case Kind::invalidResponseShape:
        return QStringLiteral("The model returned JSON, but it did not match the Daily recap schema.\n\nRAW OUTPUT:\n")
               + payload;
    case Kind::noProviderSelected:
        return QStringLiteral("No Daily provider is selected. Choose one from the gear button above to turn Daily "
                              "generation back on.");
    case Kind::missingOmbrixAuthToken: return QStringLiteral("Ombrix backend auth token is unavailable.");
    case Kind::missingLocalConfiguration:
        return QStringLiteral("Local Daily generation is not configured. Set up Ollama or LM Studio, or pick a "
                              "different provider.");
    case Kind::missingGeminiAPIKey: return QStringLiteral("Gemini API key is missing.");
    case Kind::missingCodexCLI: return QStringLiteral("Codex CLI is not installed.");
    case Kind::missingClaudeCLI: return QStringLiteral("Claude Code is not installed.");
    }
    return {};
}
