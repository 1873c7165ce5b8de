#pragma once

#include "Core/AI/Agents/AgentRunTypes.h"

#include <QString>

#include <functional>
#include <optional>

// A temporary Codex home for one retry after an "invalid transport" failure:
// a private folder holding only a copy of the sign-in cache, handed to the
// agent through CODEX_HOME.
struct CodexFallbackContext {
    EnvironmentMap environment; // exactly CODEX_HOME = the folder
    QString brokenConfigPath;   // the configuration file the failure points at
    bool didCopyAuth = false;
    QString homePath;
    std::function<void()> cleanup; // removes the folder; errors ignored
};

namespace CodexFallbackHome {

// "$CODEX_HOME/config.toml" when set and not empty, else "~/.codex/config.toml".
QString defaultCodexConfigPath();

// The configuration file named in an invalid-transport failure, or the
// fallback (or default) one; none when the text tells of no such failure.
std::optional<QString> invalidTransportConfigPath(const QString& stderrText,
                                                  const std::optional<QString>& fallbackConfigPath = std::nullopt);

// The folder the temporary homes are made in: $XDG_RUNTIME_DIR, else the
// system's temporary folder.
QString temporaryRoot();
constexpr const char* folderPrefix = "Ombrix-codex-home-";

// Makes the temporary home (mode 0700, name "Ombrix-codex-home-XXXXXX") with a
// 0600 copy of the sign-in cache. The cache is only ever copied from the
// default Codex folder, never from a folder named in the agent's output.
std::optional<CodexFallbackContext> makeContext(const QString& stderrText,
                                                const std::optional<QString>& fallbackConfigPath = std::nullopt);

// Removes homes that an earlier run of the application left behind.
void sweepLeftovers();

} // namespace CodexFallbackHome
