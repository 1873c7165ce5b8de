#pragma once

#include <QUrl>

#include <functional>
#include <optional>

class AnalyticsService;
class CodexExecutableResolver;
class GeminiAPIHelper;
class HttpClient;
class KeychainManager;
class SettingsStore;

// What the provider set-up wizard and its connection tests run on. The views
// are created by QML with no arguments, so they find their services here: the
// process's own ones unless a test (or the application) installs others.
struct ProviderSetupServices {
    SettingsStore* settings = nullptr;
    KeychainManager* keychain = nullptr;
    AnalyticsService* analytics = nullptr;
    GeminiAPIHelper* gemini = nullptr;
    HttpClient* http = nullptr;
    CodexExecutableResolver* codexResolver = nullptr;
    // Opens a web page in the person's browser; false when it could not.
    std::function<bool(const QUrl&)> openURL;
    // Replaces the 30-second limit of the local endpoint test (tests only).
    std::optional<double> localLatencyLimitSeconds;

    // The installed services, or the process's shared ones for any left unset.
    static ProviderSetupServices current();
    // Installs `services` for every wizard made from now on.
    static void install(const ProviderSetupServices& services);
    // Back to the shared services.
    static void reset();
};
