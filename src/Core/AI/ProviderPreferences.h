#pragma once

#include "Core/AI/AgentReplyShapes.h"

#include <QString>

#include <exception>
#include <optional>

class SettingsStore;

// The card-prompt overrides of one provider family, kept as JSON bytes in the
// settings store.
class PromptOverridePreferences {
public:
    explicit PromptOverridePreferences(QString key) : m_key(std::move(key)) {}

    const QString& key() const { return m_key; }
    // The stored overrides; all blocks absent when nothing readable is stored.
    ActivityCardPromptOverrides load(const SettingsStore& settings) const;
    // Stores and reads back; on a mismatch puts back what was stored before and
    // throws ProviderPromptPreferencesError.
    void saveVerified(const ActivityCardPromptOverrides& overrides, SettingsStore& settings) const;

private:
    QString m_key;
};

namespace CodexPromptPreferences {
inline PromptOverridePreferences preferences() { return PromptOverridePreferences(QStringLiteral("chatGPTPromptOverrides")); }
ActivityCardPromptOverrides load(const SettingsStore& settings);
void saveVerified(const ActivityCardPromptOverrides& overrides, SettingsStore& settings);
} // namespace CodexPromptPreferences

namespace ClaudePromptPreferences {
inline PromptOverridePreferences preferences() { return PromptOverridePreferences(QStringLiteral("claudePromptOverrides")); }
ActivityCardPromptOverrides load(const SettingsStore& settings);
void saveVerified(const ActivityCardPromptOverrides& overrides, SettingsStore& settings);
} // namespace ClaudePromptPreferences

class OmbrixEndpointPreferencesError : public std::exception {
public:
    enum class Kind { writeVerificationFailed };
    Kind kind = Kind::writeVerificationFailed;
    const char* what() const noexcept override { return "OmbrixEndpointPreferencesError.writeVerificationFailed"; }
};

// The hosted service's base URL override ("ombrixProviderEndpointV2").
namespace OmbrixEndpointPreferences {
// The saved text trimmed; none when absent or blank.
std::optional<QString> load(const SettingsStore& settings);
// Stores the trimmed text, or removes the key for an absent or blank one, and
// reads it back; on a mismatch puts back what was stored and throws
// OmbrixEndpointPreferencesError.
void saveVerified(const std::optional<QString>& endpoint, SettingsStore& settings);
} // namespace OmbrixEndpointPreferences

// Puts back a remembered settings value: the value itself, or no key when it
// was absent.
void restoreSettingsValue(SettingsStore& settings, const QString& key, const QJsonValue& previous);
