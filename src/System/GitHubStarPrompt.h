#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class Clock;
class SettingsStore;


// The pacing of the repository star prompt, kept in the settings.
class GitHubStarPromptState {
public:
    static constexpr double dueIntervalSeconds = 259200; // three days between attempts

    static QString doneKey() { return QStringLiteral("gitHubStarPromptDone"); }
    static QString lastAttemptAtKey() { return QStringLiteral("gitHubStarPromptLastAttemptAt"); }
    static QString shownCountKey() { return QStringLiteral("gitHubStarPromptShownCount"); }
    static QString lastShownAtKey() { return QStringLiteral("gitHubStarPromptLastShownAt"); }
    static QString hasShownBrowserPromptKey() { return QStringLiteral("hasShownGitHubStarPrompt"); }

    static QString repositoryURL() { return QStringLiteral("https://github.com/ombrix/ombrix"); }

    GitHubStarPromptState(SettingsStore& settings, const Clock& clock);

    // Not done, and the last attempt is absent, unreadable or at least three days old.
    bool isDue() const;
    void markShown();             // last attempt = last shown = now, shown count + 1
    void markBrowserPromptShown(); // browser prompt shown, last shown = now
    void markDone();
    void markAttempted(); // last attempt = now
    bool hasShownBrowserPrompt() const;
    qint64 shownCount() const;

private:
    SettingsStore& m_settings;
    const Clock& m_clock;
};

// What the command-line tool said about the project's repositories.
struct GitHubStarCheck {
    enum class Status { unavailable, notStarred, starred };

    Status status = Status::unavailable;
    std::optional<bool> ghInstalled;
    std::optional<bool> ghAuthenticated;
    QMap<QString, bool> starredByRepo; // an entry only where the tool answered
    qint64 durationMs = 0;

    static QString statusText(Status status); // "unavailable", "notStarred", "starred"

    // "gh_status", "gh_installed" and "gh_authenticated" when known,
    // "<repository, lower case>_starred" per answered repository, "check_duration_ms".
    QVariantMap analyticsProperties() const;
};

// Asks the command-line tool about the repository and stars it. Called off the
// GUI thread; implementations must be thread-safe.
class GitHubStarChecker {
public:
    virtual ~GitHubStarChecker() = default;

    virtual GitHubStarCheck check() = 0;
    virtual std::optional<int> stargazerCount() = 0;
    // Stars the project repository; true when the command succeeded.
    virtual bool starOmbrix() = 0;
    // True when the star must go through the browser instead of the tool.
    virtual bool shouldUseBrowser() = 0;

    // No command-line tool is used yet: every check is "unavailable" and the
    // star goes through the browser.
    static std::shared_ptr<GitHubStarChecker> createDefault();
};

namespace GitHubStarService {
// False at once when the browser path is required; otherwise the checker's star.
bool starOmbrix(GitHubStarChecker& checker);
} // namespace GitHubStarService
