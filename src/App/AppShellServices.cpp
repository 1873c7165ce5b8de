#include "App/AppShellServices.h"

#include "Core/AgentAccess/AgentAccessService.h"
#include "Core/Daily/DailyRecapScheduler.h"
#include "Platform/CrashReporterHelper.h"

void AppShellServices::startCrashReporterIfConfigured() { CrashReporterHelper::startIfConfigured(); }
void AppShellServices::startAgentBridge() { AgentAccessService::shared().startBridge(); }
void AppShellServices::repairStaleAgentRegistrations() { AgentAccessService::shared().repairStaleRegistrations(); }
void AppShellServices::drainAgentUsageTelemetry() { AgentAccessService::shared().drainUsage(); }
void AppShellServices::discardAgentUsageTelemetry() { AgentAccessService::shared().discardUsage(); }
void AppShellServices::startDailyRecapScheduler() { DailyRecapScheduler::shared().start(); }
void AppShellServices::stopDailyRecapScheduler()
{
    // At termination: a check still asking its provider (a local model that
    // is down, retried) would keep the process from ending.
    DailyRecapScheduler::shared().stop();
    DailyRecapScheduler::shared().cancelRunningCheck();
}

void AppShellServices::startFlowOverlay()
{
    if (m_flowOverlay)
        m_flowOverlay();
}

void AppShellServices::startSupportChatSession()
{
    m_supportChatStartRequested = true;
    if (m_supportChat)
        m_supportChat();
}

void AppShellServices::setSupportChat(std::function<void()> start)
{
    m_supportChat = std::move(start);
    if (m_supportChatStartRequested)
        m_supportChat();
}
