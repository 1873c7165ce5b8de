#pragma once

#include "Core/AI/AgentReplyShapes.h"
#include "Core/Storage/LLMTypes.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

class SettingsStore;

// Which provider does the analysis (primary) and which one stands in (secondary).
struct LLMProviderRouting {
    static constexpr qint64 currentSchemaVersion = 2;

    // A secondary equal to the primary is dropped.
    LLMProviderRouting(qint64 schemaVersion, LLMProviderID primary, std::optional<LLMProviderID> secondary = std::nullopt);

    qint64 schemaVersion = currentSchemaVersion;
    LLMProviderID primary = LLMProviderID::gemini;
    std::optional<LLMProviderID> secondary;

    bool operator==(const LLMProviderRouting&) const = default;
};

class LLMProviderRoutingStoreError : public std::exception {
public:
    enum class Kind { unsupportedSchemaVersion, corruptStoredValue, invalidRouting, encodingFailed, writeVerificationFailed };
    explicit LLMProviderRoutingStoreError(Kind kind, qint64 version = 0) : kind(kind), version(version) {}
    static LLMProviderRoutingStoreError unsupportedSchemaVersion(qint64 version)
    {
        return LLMProviderRoutingStoreError(Kind::unsupportedSchemaVersion, version);
    }
    const char* what() const noexcept override;
    bool operator==(const LLMProviderRoutingStoreError& other) const { return kind == other.kind && version == other.version; }

    Kind kind;
    qint64 version; // the unsupported schema version
};

// What older versions' provider settings mean today. Only reads.
namespace LegacyLLMProviderMigration {

struct Result {
    LLMProviderRouting routing{LLMProviderRouting::currentSchemaVersion, LLMProviderID::gemini};
    ActivityCardPromptOverrides sharedPromptOverrides;
    std::optional<QString> ombrixEndpointOverride;
    std::optional<QString> localEndpointOverride;
    std::optional<LLMProviderID> completedLegacyCLIProvider;

    bool operator==(const Result&) const = default;
};

Result migrate(const SettingsStore& settings);

} // namespace LegacyLLMProviderMigration

// The routing under "llmProviderRoutingV2": a data value holding compact JSON
// {"schemaVersion":2,"primary":…,"secondary":…}. Reads and writes are
// serialised by one process-wide lock and every write is read back; a failed
// write leaves the stored value as it was. The first load or save converts the
// settings of older versions. Both throw LLMProviderRoutingStoreError or the
// error of a side setting written by that conversion.
namespace LLMProviderRoutingStore {

inline QString storageKey() { return QStringLiteral("llmProviderRoutingV2"); }

LLMProviderRouting load(SettingsStore& settings);
void save(const LLMProviderRouting& routing, SettingsStore& settings);

QByteArray encode(const LLMProviderRouting& routing);

} // namespace LLMProviderRoutingStore
