#include "Core/AI/LLMProviderRouting.h"

#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/ProviderPreferences.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

LLMProviderRouting::LLMProviderRouting(qint64 schemaVersion, LLMProviderID primary, std::optional<LLMProviderID> secondary)
    : schemaVersion(schemaVersion), primary(primary), secondary(secondary == primary ? std::nullopt : secondary)
{
}

const char* LLMProviderRoutingStoreError::what() const noexcept
{
    switch (kind) {
    case Kind::unsupportedSchemaVersion: return "LLMProviderRoutingStoreError.unsupportedSchemaVersion";
    case Kind::corruptStoredValue: return "LLMProviderRoutingStoreError.corruptStoredValue";
    case Kind::invalidRouting: return "LLMProviderRoutingStoreError.invalidRouting";
    case Kind::encodingFailed: return "LLMProviderRoutingStoreError.encodingFailed";
    case Kind::writeVerificationFailed: return "LLMProviderRoutingStoreError.writeVerificationFailed";
    }
    return "LLMProviderRoutingStoreError";
}

// MARK: Legacy migration

namespace LegacyLLMProviderMigration {
namespace {

enum class Agent { codex, claude };

struct PrimarySelection {
    LLMProviderID primary = LLMProviderID::gemini;
    std::optional<QString> ombrixEndpoint;
    std::optional<QString> localEndpoint;
};

std::optional<QString> normalized(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

Agent agentFrom(const std::optional<QString>& text, Agent fallback)
{
    const std::optional<QString> name = normalized(text);
    if (!name)
        return fallback;
    const QString lower = name->toLower();
    if (lower == QLatin1String("codex"))
        return Agent::codex;
    if (lower == QLatin1String("claude"))
        return Agent::claude;
    return fallback;
}

LLMProviderID providerOf(Agent agent)
{
    return agent == Agent::claude ? LLMProviderID::claude : LLMProviderID::chatGPT;
}

std::optional<LLMProviderID> providerFromName(const std::optional<QString>& text, Agent agent)
{
    const std::optional<QString> name = normalized(text);
    if (!name)
        return std::nullopt;
    const QString lower = name->toLower();
    if (lower == QLatin1String("ollama"))
        return LLMProviderID::local;
    if (lower == QLatin1String("chatgpt_claude"))
        return providerOf(agent);
    return llmProviderIDFromText(lower);
}

// The older coded provider choice: an object with exactly one case key.
std::optional<PrimarySelection> selectionFromProviderType(const QByteArray& data, Agent preferred)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    static const QStringList cases = {QStringLiteral("geminiDirect"), QStringLiteral("ombrixBackend"),
                                      QStringLiteral("ollamaLocal"), QStringLiteral("chatGPTClaude")};
    QString found;
    for (const QString& key : cases) {
        if (!object.contains(key))
            continue;
        if (!found.isEmpty())
            return std::nullopt; // two or more case keys
        found = key;
    }
    if (found.isEmpty() || !object.value(found).isObject())
        return std::nullopt;
    const QJsonObject payload = object.value(found).toObject();
    PrimarySelection selection;
    if (found == QLatin1String("geminiDirect")) {
        selection.primary = LLMProviderID::gemini;
    } else if (found == QLatin1String("chatGPTClaude")) {
        selection.primary = providerOf(preferred);
    } else {
        const QJsonValue endpoint = payload.value(QLatin1String("endpoint"));
        if (!endpoint.isString())
            return std::nullopt;
        if (found == QLatin1String("ombrixBackend")) {
            selection.primary = LLMProviderID::ombrix;
            selection.ombrixEndpoint = normalized(endpoint.toString());
        } else {
            selection.primary = LLMProviderID::local;
            selection.localEndpoint = normalized(endpoint.toString());
        }
    }
    return selection;
}

PrimarySelection primarySelection(const SettingsStore& settings, Agent preferred)
{
    if (const auto data = settings.dataValue(QStringLiteral("llmProviderType"))) {
        if (auto selection = selectionFromProviderType(*data, preferred))
            return *selection;
    }
    PrimarySelection selection;
    selection.primary = providerFromName(settings.stringValue(QStringLiteral("selectedLLMProvider")), preferred)
                            .value_or(LLMProviderID::gemini);
    return selection;
}

} // namespace

Result migrate(const SettingsStore& settings)
{
    const Agent preferred = agentFrom(settings.stringValue(QStringLiteral("vaviVADPreferredTool")), Agent::codex);
    const PrimarySelection selection = primarySelection(settings, preferred);
    const Agent backupAgent = agentFrom(settings.stringValue(QStringLiteral("llmBackupVaviVADTool")), preferred);
    const std::optional<LLMProviderID> secondary =
        providerFromName(settings.stringValue(QStringLiteral("llmBackupProviderId")), backupAgent);

    Result result;
    result.routing = LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, selection.primary, secondary);
    if (const auto data = settings.dataValue(QStringLiteral("vaviVADPromptOverrides")))
        result.sharedPromptOverrides = ActivityCardPromptOverrides::fromJsonData(*data).value_or(ActivityCardPromptOverrides{});
    result.ombrixEndpointOverride = selection.ombrixEndpoint;
    result.localEndpointOverride = selection.localEndpoint;

    if (settings.boolValue(QStringLiteral("chatgpt_claudeSetupComplete")) == std::optional<bool>(true)) {
        const auto isCommandLine = [](std::optional<LLMProviderID> id) {
            return id == LLMProviderID::chatGPT || id == LLMProviderID::claude;
        };
        if (isCommandLine(result.routing.primary))
            result.completedLegacyCLIProvider = result.routing.primary;
        else if (isCommandLine(result.routing.secondary))
            result.completedLegacyCLIProvider = result.routing.secondary;
        else
            result.completedLegacyCLIProvider = providerOf(preferred);
    }
    return result;
}

} // namespace LegacyLLMProviderMigration

// MARK: Routing store

namespace LLMProviderRoutingStore {
namespace {

QMutex& storeLock()
{
    static QMutex lock; // not recursive: nothing under it calls load or save
    return lock;
}

LLMProviderRouting decodeStored(const SettingsStore& settings)
{
    using Error = LLMProviderRoutingStoreError;
    const std::optional<QByteArray> data = settings.dataValue(storageKey());
    if (!data)
        throw Error(Error::Kind::corruptStoredValue);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw Error(Error::Kind::corruptStoredValue);
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QLatin1String("schemaVersion"));
    const QJsonValue primary = object.value(QLatin1String("primary"));
    const QJsonValue secondary = object.value(QLatin1String("secondary"));
    if (!version.isDouble() || double(version.toInteger()) != version.toDouble() || !primary.isString())
        throw Error(Error::Kind::corruptStoredValue);
    const std::optional<LLMProviderID> primaryID = llmProviderIDFromText(primary.toString());
    std::optional<LLMProviderID> secondaryID;
    if (!secondary.isUndefined() && !secondary.isNull()) {
        secondaryID = secondary.isString() ? llmProviderIDFromText(secondary.toString()) : std::nullopt;
        if (!secondaryID)
            throw Error(Error::Kind::corruptStoredValue);
    }
    if (!primaryID)
        throw Error(Error::Kind::corruptStoredValue);
    if (version.toInteger() != LLMProviderRouting::currentSchemaVersion)
        throw Error::unsupportedSchemaVersion(version.toInteger());
    if (secondaryID == primaryID)
        throw Error(Error::Kind::invalidRouting);
    return LLMProviderRouting(version.toInteger(), *primaryID, secondaryID);
}

LLMProviderRouting lockedSave(const LLMProviderRouting& routing, SettingsStore& settings)
{
    using Error = LLMProviderRoutingStoreError;
    if (routing.schemaVersion != LLMProviderRouting::currentSchemaVersion)
        throw Error::unsupportedSchemaVersion(routing.schemaVersion);
    const LLMProviderRouting toStore(LLMProviderRouting::currentSchemaVersion, routing.primary, routing.secondary);
    const QJsonValue previous = settings.value(storageKey());
    settings.setData(storageKey(), encode(toStore));
    try {
        const LLMProviderRouting readBack = decodeStored(settings);
        if (readBack == toStore)
            return readBack;
    } catch (const Error&) {
        restoreSettingsValue(settings, storageKey(), previous);
        throw;
    }
    restoreSettingsValue(settings, storageKey(), previous);
    throw Error(Error::Kind::writeVerificationFailed);
}

// Writes the side settings of the older versions that are not there yet.
LegacyLLMProviderMigration::Result migrateLegacyArtifacts(SettingsStore& settings)
{
    const LegacyLLMProviderMigration::Result result = LegacyLLMProviderMigration::migrate(settings);
    if (!settings.contains(CodexPromptPreferences::preferences().key()))
        CodexPromptPreferences::saveVerified(result.sharedPromptOverrides, settings);
    if (!settings.contains(ClaudePromptPreferences::preferences().key()))
        ClaudePromptPreferences::saveVerified(result.sharedPromptOverrides, settings);
    if (result.ombrixEndpointOverride && !settings.contains(QStringLiteral("ombrixProviderEndpointV2")))
        OmbrixEndpointPreferences::saveVerified(result.ombrixEndpointOverride, settings);

    const QString localKey = ProviderKeyNames::localBaseURL();
    if (result.localEndpointOverride && settings.stringValue(localKey).value_or(QString()).trimmed().isEmpty()) {
        const QJsonValue previous = settings.value(localKey);
        settings.setString(localKey, *result.localEndpointOverride);
        if (settings.stringValue(localKey) != result.localEndpointOverride) {
            restoreSettingsValue(settings, localKey, previous);
            throw LLMProviderRoutingStoreError(LLMProviderRoutingStoreError::Kind::writeVerificationFailed);
        }
    }
    if (result.completedLegacyCLIProvider
        && !LLMProviderSetupPreferences::isComplete(*result.completedLegacyCLIProvider, settings))
        LLMProviderSetupPreferences::markComplete(*result.completedLegacyCLIProvider, settings);
    return result;
}

} // namespace

QByteArray encode(const LLMProviderRouting& routing)
{
    QJsonObject object{{QStringLiteral("schemaVersion"), routing.schemaVersion},
                       {QStringLiteral("primary"), llmProviderIDText(routing.primary)}};
    if (routing.secondary)
        object.insert(QStringLiteral("secondary"), llmProviderIDText(*routing.secondary));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LLMProviderRouting load(SettingsStore& settings)
{
    QMutexLocker locker(&storeLock());
    if (settings.contains(storageKey()))
        return decodeStored(settings);
    return lockedSave(migrateLegacyArtifacts(settings).routing, settings);
}

void save(const LLMProviderRouting& routing, SettingsStore& settings)
{
    QMutexLocker locker(&storeLock());
    if (!settings.contains(storageKey()))
        migrateLegacyArtifacts(settings);
    lockedSave(routing, settings);
}

} // namespace LLMProviderRoutingStore
