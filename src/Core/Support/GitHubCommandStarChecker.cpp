#include "Core/Support/GitHubCommandStarChecker.h"

#include "Platform/DesktopEntries.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <limits>

GitHubCommandStarChecker::GitHubCommandStarChecker()
    : GitHubCommandStarChecker(
          [](const QString& command, double timeoutSeconds) {
              return LoginShellRunner::run(command, {}, timeoutSeconds);
          },
          [] { return passwordManagerInstalled(DesktopEntries::scan()); })
{
}

GitHubCommandStarChecker::GitHubCommandStarChecker(Run run, std::function<bool()> browserMode)
    : m_run(std::move(run)), m_browserMode(std::move(browserMode))
{
}

bool GitHubCommandStarChecker::passwordManagerInstalled(const DesktopEntries& entries)
{
    for (const DesktopEntry& entry : entries.entries()) {
        const QString id = entry.id.toLower();
        if (id == QLatin1String("1password") || id == QLatin1String("com.1password.1password"))
            return true;
    }
    return false;
}

std::optional<qint64> GitHubCommandStarChecker::parseCount(const QString& output)
{
    const QString text = output.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

GitHubStarCheck GitHubCommandStarChecker::check()
{
    QElapsedTimer elapsed;
    elapsed.start();
    GitHubStarCheck result;
    const auto done = [&](GitHubStarCheck::Status status) {
        result.status = status;
        result.durationMs = elapsed.elapsed();
        return result;
    };
    if (shouldUseBrowser())
        return done(GitHubStarCheck::Status::unavailable);
    if (m_run(QStringLiteral("gh --version"), commandTimeoutSeconds).exitCode != 0) {
        result.ghInstalled = false;
        result.ghAuthenticated = false;
        return done(GitHubStarCheck::Status::unavailable);
    }
    result.ghInstalled = true;
    const LoginShellResult probe = m_run(QStringLiteral("gh api user/starred/") + repository(), commandTimeoutSeconds);
    if (probe.exitCode == 0) {
        result.starredByRepo.insert(shortName(), true);
    } else if (probe.stderr_.contains(QLatin1String("404"))) {
        result.starredByRepo.insert(shortName(), false);
    } else {
        result.ghAuthenticated = !(probe.stderr_.contains(QLatin1String("auth login"))
                                   || probe.stderr_.contains(QLatin1String("not logged")));
        return done(GitHubStarCheck::Status::unavailable);
    }
    result.ghAuthenticated = true;
    return done(result.starredByRepo.value(shortName()) ? GitHubStarCheck::Status::starred
                                                        : GitHubStarCheck::Status::notStarred);
}

std::optional<int> GitHubCommandStarChecker::stargazerCount()
{
    if (shouldUseBrowser())
        return std::nullopt;
    const LoginShellResult result = m_run(QStringLiteral("gh api repos/") + repository()
                                              + QStringLiteral(" --jq .stargazers_count"),
                                          commandTimeoutSeconds);
    if (result.exitCode != 0)
        return std::nullopt;
    const std::optional<qint64> count = parseCount(result.stdout_);
    if (!count || *count < 0 || *count > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*count);
}

bool GitHubCommandStarChecker::starOmbrix()
{
    if (shouldUseBrowser())
        return false;
    return m_run(QStringLiteral("gh api -X PUT user/starred/") + repository(), starTimeoutSeconds).exitCode == 0;
}
