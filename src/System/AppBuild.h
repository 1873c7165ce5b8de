#pragma once

#include <QString>

// What the build says about itself and the addresses of the services it was
// built for. The program fills it in once at start from its compile-time
// values and hands it to the install steps that need one.
struct AppBuild {
    QString version;
    QString buildNumber;
    QString analyticsKey;  // empty: product analytics stays off
    QString analyticsHost; // empty: the analytics service's default
    QString crashReportEndpoint;
    QString crashReportEnvironment;
    QString updateFeedUrl;
    QString updatePublicKey;
    QString agentsDashboardPackage;
    QString supportChatUrl;
    QString supportEmail;
    QString supportDiscordUrl;
    QString supportCallUrl;

    // A build-time value, which a test run may point at a stand-in through the
    // environment variable of the same name.
    static QString overridable(const char* variable, const char* built);
};
