#pragma once

#include "Core/AI/Agents/LoginShellRunner.h"
#include "System/GitHubStarPrompt.h"

#include <functional>

class DesktopEntries;

// The star check and star through GitHub's `gh` tool in the person's login
// shell, with their own sign-in. Only the project's own repository is asked
// about and starred. In browser mode (the 1Password desktop application is
// installed, whose shell integration may prompt) no `gh` is ever run.
// Blocking: called off the GUI thread.
class GitHubCommandStarChecker final : public GitHubStarChecker {
public:
    using Run = std::function<LoginShellResult(const QString& command, double timeoutSeconds)>;

    static QString repository() { return QStringLiteral("ombrix/ombrix"); }
    static QString shortName() { return QStringLiteral("Ombrix"); }
    static constexpr double commandTimeoutSeconds = 10;
    static constexpr double starTimeoutSeconds = 15;

    // The login-shell runner and a desktop-entry scan for browser mode.
    GitHubCommandStarChecker();
    GitHubCommandStarChecker(Run run, std::function<bool()> browserMode);

    // Whether one of the 1Password applications has a desktop entry.
    static bool passwordManagerInstalled(const DesktopEntries& entries);
    // "+12", "1234\n": the number; empty, other text or out of range: none.
    static std::optional<qint64> parseCount(const QString& output);

    GitHubStarCheck check() override;
    std::optional<int> stargazerCount() override;
    bool starOmbrix() override;
    bool shouldUseBrowser() override { return m_browserMode(); }

private:
    Run m_run;
    std::function<bool()> m_browserMode;
};
