#include "Core/AgentAccess/AgentAccessService.h"

#include "Core/AgentAccess/AgentUsageTelemetryQueue.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/AppNotifications.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <memory>

namespace {
const QString kEditsKey = QStringLiteral("agentEditsEnabled");
}

bool AgentAccessPreferences::editsEnabled(const SettingsStore& settings)
{
    return settings.boolValue(kEditsKey, false);
}

void AgentAccessPreferences::setEditsEnabled(SettingsStore& settings, bool enabled)
{
    settings.setBool(kEditsKey, enabled);
}

AgentAccessService& AgentAccessService::shared()
{
    static AgentAccessService* service = [] {
        auto* created = new AgentAccessService();
        // At the quit the bridge takes no more edits, and the edit it may be
        // serving and the queued housekeeping finish (the housekeeping gives
        // up when another program's file or codex does not answer). Its socket
        // file stays: the next launch replaces it.
        const auto wait = [created](QDeadlineTimer deadline) {
            const bool bridgeEnded = created->waitForBridge(deadline);
            const std::chrono::milliseconds left =
                deadline.isForever() ? std::chrono::hours(1)
                                     : std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
            return created->waitForHousekeeping(left) && bridgeEnded;
        };
        ApplicationQuit::addWork({QStringLiteral("the agent bridge and its housekeeping"),
                                  [created] { created->bridge().stopForQuit(); }, wait});
        return created;
    }();
    return *service;
}

AgentAccessService::AgentAccessService()
    : m_paths(AgentPaths::current()),
      m_housekeeping(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.app.agent-housekeeping"),
                                                   QualityOfService::Utility))
{
    StorageManager& storage = StorageManager::shared();
    m_handlers = std::make_unique<AgentWriteHandlers>(AgentWriteHandlers::Dependencies{
        &CategoryStore::shared(), &storage, &Clock::system(), storage.root(), [] {
            AppNotifications::shared().post(AppNotifications::timelineCardUpdatedExternallyName());
        }});
    AgentBridgeServer::Dependencies deps;
    deps.socketFile = m_paths.socketFile;
    deps.writeLogFile = m_paths.writeLogFile;
    deps.editsEnabled = [] { return AgentAccessPreferences::editsEnabled(SettingsStore::standard()); };
    deps.handle = [this](const QString& operation, const QJsonObject& arguments) {
        return m_handlers->handle(operation, arguments);
    };
    m_bridge = std::make_unique<AgentBridgeServer>(deps, this);
}

std::optional<QString> AgentAccessService::startBridge()
{
    if (m_bridge->start())
        return std::nullopt;
    return m_bridge->errorString();
}

void AgentAccessService::stopBridge()
{
    m_bridge->stop();
}

AgentClientRegistration AgentAccessService::registration() const
{
    return AgentClientRegistration(AgentClientRegistration::Environment::standard());
}

void AgentAccessService::repairStaleRegistrations()
{
    const AgentClientRegistration reg = registration();
    m_housekeeping->async([reg] {
        reg.repairStaleRegistrations();
        if (const auto codex = reg.environment().codex)
            codex().repairStaleRegistration();
    });
}

void AgentAccessService::drainUsage()
{
    const AgentPaths paths = m_paths;
    m_housekeeping->async([paths] {
        AnalyticsService& analytics = AnalyticsService::shared();
        AgentUsageTelemetryQueue({paths.applicationFolder, paths.usageQueueFile, paths.usagePendingFile, paths.usageLockFile,
                                  [&analytics] { return analytics.isOptedIn(); },
                                  [&analytics](const QString& event, const QVariantMap& properties) {
                                      analytics.capture(event, properties);
                                  },
                                  [&analytics] { analytics.flush(); }})
            .drain();
    });
}

void AgentAccessService::discardUsage()
{
    const AgentPaths paths = m_paths;
    m_housekeeping->async([paths] {
        AgentUsageTelemetryQueue(
            {paths.applicationFolder, paths.usageQueueFile, paths.usagePendingFile, paths.usageLockFile, [] { return false; }, {}, {}})
            .discard();
    });
}

bool AgentAccessService::waitForBridge(QDeadlineTimer deadline)
{
    CategoryStore* categories = &CategoryStore::shared();
    const bool onItsThread = QThread::currentThread() == categories->thread();
    return m_bridge->waitUntilStopped(deadline, [categories, onItsThread] {
        if (onItsThread)
            QCoreApplication::sendPostedEvents(categories, QEvent::MetaCall);
    });
}

bool AgentAccessService::waitForHousekeeping(std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    m_housekeeping->async([done] { done->set_value(); });
    if (finished.wait_for(limit) == std::future_status::ready)
        return true;
    qCWarning(lcAgentAccess, "AgentAccess: quitting while its housekeeping still runs (a client's file or codex "
                             "has not answered)");
    return false;
}
