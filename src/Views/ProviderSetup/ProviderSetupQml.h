#pragma once

// Registers the provider set-up wizard's C++ types as the module
// "Ombrix.ProviderSetup" (ProviderSetupState, GeminiConnectionTest,
// EndpointConnectionTest, AgentConnectionTest, TerminalCommandCopier). Called
// once by installOmbrixQml; the QML lives in Views/ProviderSetup.
void registerProviderSetupQmlTypes();
