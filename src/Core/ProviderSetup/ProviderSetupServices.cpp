#include "Core/ProviderSetup/ProviderSetupServices.h"

#include "Core/AI/Agents/CodexExecutableResolver.h"
#include "Core/AI/Gemini/GeminiAPIHelper.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/DesktopOpener.h"
#include "Platform/HttpClient.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QMutex>

namespace {
QMutex& servicesMutex()
{
    static QMutex mutex;
    return mutex;
}
ProviderSetupServices& installedServices()
{
    static ProviderSetupServices services;
    return services;
}
} // namespace

ProviderSetupServices ProviderSetupServices::current()
{
    ProviderSetupServices services;
    {
        const QMutexLocker lock(&servicesMutex());
        services = installedServices();
    }
    if (!services.settings)
        services.settings = &SettingsStore::standard();
    if (!services.keychain)
        services.keychain = &KeychainManager::shared();
    if (!services.analytics)
        services.analytics = &AnalyticsService::shared();
    if (!services.gemini)
        services.gemini = &GeminiAPIHelper::shared();
    if (!services.http)
        services.http = &HttpClient::shared();
    if (!services.codexResolver)
        services.codexResolver = &CodexExecutableResolver::shared();
    if (!services.openURL)
        services.openURL = [](const QUrl& url) { return DesktopOpener::open(url); };
    return services;
}

void ProviderSetupServices::install(const ProviderSetupServices& services)
{
    const QMutexLocker lock(&servicesMutex());
    installedServices() = services;
}

void ProviderSetupServices::reset() { install({}); }
