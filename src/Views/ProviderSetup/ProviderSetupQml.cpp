#include "Views/ProviderSetup/ProviderSetupQml.h"

#include "Views/ProviderSetup/ConnectionTests.h"
#include "Views/ProviderSetup/ProviderSetupState.h"

#include <QQmlEngine>

void registerProviderSetupQmlTypes()
{
    const char* const module = "Ombrix.ProviderSetup";
    qmlRegisterType<ProviderSetupState>(module, 1, 0, "ProviderSetupState");
    qmlRegisterType<GeminiConnectionTest>(module, 1, 0, "GeminiConnectionTest");
    qmlRegisterType<EndpointConnectionTest>(module, 1, 0, "EndpointConnectionTest");
    qmlRegisterType<AgentConnectionTest>(module, 1, 0, "AgentConnectionTest");
    qmlRegisterType<TerminalCommandCopier>(module, 1, 0, "TerminalCommandCopier");
}
