#include "Views/Agents/AgentsTabModel.h"

#include "Core/AgentAccess/AgentsDashboardHost.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

const QString AgentsTabModel::kOnboardingKey = QStringLiteral("agentsOnboardingCompleted");

AgentsTabModel::AgentsTabModel(AgentsDashboardHost& host, SettingsStore& settings, Capture capture, QObject* parent)
    : QObject(parent), m_host(&host), m_settings(settings), m_capture(std::move(capture))
{
    if (!m_capture)
        m_capture = [](const QString& event) { AnalyticsService::shared().capture(event); };
    for (auto signal : {&AgentsDashboardHost::pageChanged, &AgentsDashboardHost::errorChanged,
                        &AgentsDashboardHost::readyChanged, &AgentsDashboardHost::startedChanged})
        connect(m_host, signal, this, &AgentsTabModel::stateChanged);
}

bool AgentsTabModel::onboardingCompleted() const
{
    return m_settings.boolValue(kOnboardingKey, false);
}

QString AgentsTabModel::state() const
{
    if (!m_host->isConfigured())
        return QStringLiteral("unconfigured");
    if (!onboardingCompleted()) {
        if (!m_setupStarted)
            return QStringLiteral("introduction");
        if (m_host->hasError())
            return QStringLiteral("failed");
        return m_host->isReady() ? QStringLiteral("ready") : QStringLiteral("preparing");
    }
    if (m_host->hasPage())
        return QStringLiteral("page");
    return m_host->hasError() ? QStringLiteral("panelFailed") : QStringLiteral("panelStarting");
}

QString AgentsTabModel::onboardingTitle() const
{
    if (!m_setupStarted)
        return tr("See how your agents spend their time");
    return m_host->isReady() ? tr("Your dashboard is ready") : tr("Set up Agents");
}

QString AgentsTabModel::downloadNote() const
{
    if (!m_host->isConfigured())
        return tr("No Agents dashboard is configured in this build, so there is nothing to set up.");
    return tr("Setting up downloads the npm package %1, version %2, and runs it on this computer.")
        .arg(m_host->packageName(), m_host->packageVersion());
}

QString AgentsTabModel::darkFlagScript(bool dark)
{
    return QStringLiteral("document.documentElement.dataset.ombrixDark = '%1';")
        .arg(dark ? QStringLiteral("true") : QStringLiteral("false"));
}

void AgentsTabModel::appear()
{
    m_host->tabAppeared();
    m_setupStarted = m_host->hasStarted();
    if (onboardingCompleted() && m_host->isConfigured())
        m_host->startIfNeeded();
    emit stateChanged();
}

void AgentsTabModel::disappear()
{
    m_host->tabDisappeared();
}

void AgentsTabModel::setUp()
{
    if (!m_host->isConfigured())
        return;
    m_setupStarted = true;
    m_host->startIfNeeded();
    emit stateChanged();
}

void AgentsTabModel::tryAgain()
{
    m_host->start();
}

void AgentsTabModel::retryFromPanel()
{
    m_capture(QStringLiteral("tracemill_retry_clicked"));
    m_host->start();
}

void AgentsTabModel::openAgents()
{
    m_settings.setBool(kOnboardingKey, true);
    emit stateChanged();
}

void AgentsTabModel::openNodeDownload()
{
    m_host->newWindowRequested(QUrl(nodeDownloadUrl()));
}
