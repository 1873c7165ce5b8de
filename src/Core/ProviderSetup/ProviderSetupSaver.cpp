#include "Core/ProviderSetup/ProviderSetupSaver.h"

#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "Utilities/TextTrimming.h"

namespace {

using Failure = ProviderSetupSaveFailure;
using Done = std::function<void(Failure)>;

// One item the save puts into (or takes out of) the secret store.
struct SecretWrite {
    QString name;
    std::optional<QString> value;    // none: remove the item
    std::optional<QString> previous; // what the store held before
};

// The secret-store part of a save: what was written, and how a write failed.
struct SecretJournal {
    QList<SecretWrite> written;
    std::optional<Failure> failure;
};

QList<SecretWrite> secretWrites(const ProviderSetupSaveRequest& request)
{
    const auto optionalKey = [](const QString& key) { return key.isEmpty() ? std::nullopt : std::optional(key); };
    switch (request.opened) {
    case LLMProviderID::local:
        return {{LocalAPIKeyStorage::keychainName(), optionalKey(request.localAPIKey.trimmed()), std::nullopt}};
    case LLMProviderID::openAICompatible:
        return {{ProviderKeyNames::compatibleSecret(), optionalKey(request.compatibleAPIKey.trimmed()), std::nullopt}};
    case LLMProviderID::gemini:
        if (const QString key = withoutWhitespace(request.geminiAPIKey); !key.isEmpty())
            return {{ProviderKeyNames::geminiSecret(), key, std::nullopt}};
        return {};
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude:
    case LLMProviderID::ombrix:
        break;
    }
    return {};
}

// Puts back what the save wrote to the secret store; the outcome is told once
// that is done.
void rollBackSecrets(KeychainManager* keychain, const QList<SecretWrite>& written, Failure failure, QObject* context,
                     const Done& done)
{
    KeychainQueue::run<bool>(
        context,
        [keychain, written] {
            bool restored = true;
            for (auto it = written.crbegin(); it != written.crend(); ++it) {
                const bool undone = it->previous ? keychain->store(*it->previous, it->name) : keychain->remove(it->name);
                if (!undone)
                    qCWarning(lcKeyring).noquote() << QStringLiteral("[Keyring] Could not put back the key '") + it->name
                                                          + QStringLiteral("' after a failed save");
                restored = restored && undone;
            }
            return restored;
        },
        [done, failure](const bool&) { done(failure); });
}

// The settings part, after the keys are stored; none when all stuck.
std::optional<Failure> writeSettings(SettingsStore& settings, const ProviderSetupSaveRequest& request)
{
    QList<std::pair<QString, QJsonValue>> journal; // key, previous value (undefined: absent)
    // Notes a key's value before something else writes it.
    const auto remember = [&settings, &journal](const QString& key) { journal.append({key, settings.value(key)}); };
    const auto set = [&settings, &remember](const QString& key, const QJsonValue& value) {
        remember(key);
        if (value.isUndefined())
            settings.remove(key);
        else
            settings.setValue(key, value);
    };
    const auto rollBack = [&settings, &journal] {
        for (auto it = journal.crbegin(); it != journal.crend(); ++it) {
            if (it->second.isUndefined())
                settings.remove(it->first);
            else
                settings.setValue(it->first, it->second);
        }
    };

    switch (request.opened) {
    case LLMProviderID::local:
        // The key now lives in the secret store, never in the settings file.
        if (settings.value(LocalAPIKeyStorage::settingsKey()) != QJsonValue::Undefined)
            set(LocalAPIKeyStorage::settingsKey(), QJsonValue::Undefined);
        set(ProviderKeyNames::localModelId(), request.localModelId);
        remember(ProviderKeyNames::localModelPreset());
        LocalModelPreferences::syncPreset(request.localEngine, request.localModelId, settings);
        set(ProviderKeyNames::localEngine(), localEngineText(request.localEngine));
        set(ProviderKeyNames::localBaseURL(), request.localBaseURL);
        break;
    case LLMProviderID::openAICompatible:
        remember(OpenAICompatiblePreferences::storageKey());
        if (!OpenAICompatiblePreferences::save(request.compatible, settings)) {
            rollBack();
            return Failure::endpointNotSaved;
        }
        break;
    case LLMProviderID::gemini:
        remember(GeminiModelPreference::settingsKey);
        GeminiModelPreference{request.geminiModel}.save(settings);
        break;
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude:
    case LLMProviderID::ombrix:
        break;
    }

    try {
        LLMProviderSetupPreferences::markComplete(request.provider, settings);
    } catch (const LLMProviderSetupPreferencesError&) {
        rollBack();
        return Failure::setupNotMarked;
    }
    return std::nullopt;
}

} // namespace

namespace ProviderSetupSaver {

void save(SettingsStore& settings, KeychainManager& keychain, const ProviderSetupSaveRequest& given,
          QObject* context, std::function<void(ProviderSetupSaveFailure)> done)
{
    ProviderSetupSaveRequest request = given;
    request.compatible.baseURL = request.compatible.baseURL.trimmed();
    request.compatible.modelID = request.compatible.modelID.trimmed();
    if (request.opened == LLMProviderID::openAICompatible && !request.compatible.isComplete()) {
        done(Failure::incompleteEndpoint);
        return;
    }
    // The keys first: when the secret store refuses one nothing else changes.
    const QList<SecretWrite> secrets = secretWrites(request);
    SettingsStore* store = &settings;
    KeychainManager* keys = &keychain;
    KeychainQueue::run<SecretJournal>(
        context,
        [keys, secrets]() {
            SecretJournal journal;
            for (SecretWrite write : secrets) {
                // A key the store could not read is never overwritten: it
                // could not be put back if the save fails later.
                const SecretStore::Lookup before = keys->read(write.name);
                // With no Secret Service at all there is no item to take
                // out: a blank key needs no keyring. Any other failure to
                // read still stops the save.
                if (!write.value && before.status == SecretStore::Status::notAvailable) {
                    qCInfo(lcKeyring).noquote() << QStringLiteral("[Keyring] Leaving the key '") + write.name
                                                       + QStringLiteral("' as it is: no Secret Service to remove it from");
                    continue;
                }
                if (before.status != SecretStore::Status::found && before.status != SecretStore::Status::itemNotFound) {
                    journal.failure = before.status == SecretStore::Status::notAvailable ? Failure::noSecretService
                                                                                         : Failure::secretStoreRefused;
                    break;
                }
                write.previous = before.secret;
                const bool stored = write.value ? keys->store(*write.value, write.name) : keys->remove(write.name);
                if (!stored) {
                    journal.failure = Failure::secretStoreRefused;
                    break;
                }
                journal.written.append(write);
            }
            return journal;
        },
        [store, keys, request, context, done](const SecretJournal& journal) {
            if (journal.failure) {
                rollBackSecrets(keys, journal.written, *journal.failure, context, done);
                return;
            }
            if (const std::optional<Failure> failure = writeSettings(*store, request)) {
                rollBackSecrets(keys, journal.written, *failure, context, done);
                return;
            }
            done(Failure::none);
        });
}

} // namespace ProviderSetupSaver
