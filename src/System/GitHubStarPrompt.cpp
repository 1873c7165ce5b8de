#include "System/GitHubStarPrompt.h"

#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

GitHubStarPromptState::GitHubStarPromptState(SettingsStore& settings, const Clock& clock)
    : m_settings(settings), m_clock(clock)
{
}

bool GitHubStarPromptState::isDue() const
{
    if (m_settings.boolValue(doneKey(), false))
        return false;
    const std::optional<QDateTime> lastAttempt = m_settings.dateValue(lastAttemptAtKey());
    if (!lastAttempt)
        return true;
    return m_clock.now().toMSecsSinceEpoch() - lastAttempt->toMSecsSinceEpoch() >= dueIntervalSeconds * 1000;
}

void GitHubStarPromptState::markShown()
{
    const QDateTime now = m_clock.now();
    m_settings.setDate(lastAttemptAtKey(), now);
    m_settings.setInt64(shownCountKey(), shownCount() + 1);
    m_settings.setDate(lastShownAtKey(), now);
}

void GitHubStarPromptState::markBrowserPromptShown()
{
    m_settings.setBool(hasShownBrowserPromptKey(), true);
    m_settings.setDate(lastShownAtKey(), m_clock.now());
}

void GitHubStarPromptState::markDone()
{
    m_settings.setBool(doneKey(), true);
}

void GitHubStarPromptState::markAttempted()
{
    m_settings.setDate(lastAttemptAtKey(), m_clock.now());
}

bool GitHubStarPromptState::hasShownBrowserPrompt() const
{
    return m_settings.boolValue(hasShownBrowserPromptKey(), false);
}

qint64 GitHubStarPromptState::shownCount() const
{
    return m_settings.int64Value(shownCountKey()).value_or(0);
}

QString GitHubStarCheck::statusText(Status status)
{
    switch (status) {
    case Status::notStarred:
        return QStringLiteral("notStarred");
    case Status::starred:
        return QStringLiteral("starred");
    case Status::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

QVariantMap GitHubStarCheck::analyticsProperties() const
{
    QVariantMap properties{{QStringLiteral("gh_status"), statusText(status)},
                           {QStringLiteral("check_duration_ms"), durationMs}};
    if (ghInstalled)
        properties.insert(QStringLiteral("gh_installed"), *ghInstalled);
    if (ghAuthenticated)
        properties.insert(QStringLiteral("gh_authenticated"), *ghAuthenticated);
    for (auto it = starredByRepo.begin(); it != starredByRepo.end(); ++it)
        properties.insert(it.key().toLower() + QStringLiteral("_starred"), it.value());
    return properties;
}

namespace {
class UnavailableGitHubStarChecker final : public GitHubStarChecker {
public:
    GitHubStarCheck check() override { return {}; }
    std::optional<int> stargazerCount() override { return std::nullopt; }
    bool starOmbrix() override { return false; }
    bool shouldUseBrowser() override { return true; }
};
} // namespace

std::shared_ptr<GitHubStarChecker> GitHubStarChecker::createDefault()
{
    return std::make_shared<UnavailableGitHubStarChecker>();
}

namespace GitHubStarService {
bool starOmbrix(GitHubStarChecker& checker)
{
    return !checker.shouldUseBrowser() && checker.starOmbrix();
}
} // namespace GitHubStarService
