#include "Views/Support/SupportInstall.h"

#include "Core/Notifications/NotificationService.h"
#include "Core/Support/DebugLog.h"
#include "Core/Support/SupportChatConfiguration.h"
#include "Platform/DesktopOpener.h"
#include "System/AnalyticsService.h"
#include "System/AppBuild.h"
#include "System/GitHubStarPrompt.h"
#include "Views/Components/ViewContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

SupportTab installSupport(const SupportInstallServices& services, ViewContext& qml)
{
    SupportTab support;
    AnalyticsService& analytics = services.analytics;
    const AppBuild& build = services.build;
    const auto capture = [&analytics](const QString& event, const QVariantMap& properties) {
        analytics.capture(event, properties);
    };
    const auto openUrl = [](const QUrl& url) { DesktopOpener::open(url); };
    SupportChatBridge::Dependencies bridge{
        capture, [&notifications = services.notifications] { notifications.requestPermission([](bool) {}); },
        [] { return DebugLogSnapshot::makeCurrent(); }, openUrl};
    support.chat = std::make_unique<SupportChatSession>(
        services.settings, services.badges, services.notifications,
        SupportChatSession::Dependencies{SupportChatConfiguration::pageUrl(build.supportChatUrl), bridge, {}});
    support.connection = std::make_unique<SupportChatConnection>(
        support.chat.get(),
        SupportChatConfiguration::configScript(
            {build.version, QLocale().uiLanguages().value(0, QStringLiteral("en")).section(u'-', 0, 0),
             analytics.isOptedIn() ? analytics.currentDistinctId() : std::nullopt}));
    qml.setContextObject(QStringLiteral("supportChat"), support.connection.get());
    support.page = std::make_unique<FeedbackPageFactory>(FeedbackPageModel::Dependencies{
        support.chat.get(),
        {build.supportEmail, build.supportDiscordUrl, build.supportCallUrl,
         QUrl(GitHubStarPromptState::repositoryURL() + QStringLiteral("/issues/new"))},
        capture, [&analytics](const QString& screen) { analytics.screen(screen); }, openUrl,
        [](const QString& text) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        },
        [] { return DebugLogSnapshot::makeCurrent(); }});
    qml.setContextObject(QStringLiteral("supportPage"), support.page.get());
    return support;
}
