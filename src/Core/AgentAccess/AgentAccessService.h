#pragma once

#include "Core/AgentAccess/AgentBridgeServer.h"
#include "Core/AgentAccess/AgentClientRegistration.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Platform/AgentPaths.h"

#include <QObject>

#include <chrono>
#include <memory>

class SerialQueue;
class SettingsStore;

// Whether outside agents may edit the journal ("agentEditsEnabled", false when absent).
namespace AgentAccessPreferences {
bool editsEnabled(const SettingsStore& settings);
void setEditsEnabled(SettingsStore& settings, bool enabled);
} // namespace AgentAccessPreferences

// The process's agent access: the bridge over the real stores, the
// registrations of this copy's companion tool and its usage queue.
// GUI thread.
class AgentAccessService : public QObject {
    Q_OBJECT
public:
    static AgentAccessService& shared();

    AgentBridgeServer& bridge() { return *m_bridge; }
    // Starts the bridge; none on success, else why it could not.
    std::optional<QString> startBridge();
    void stopBridge();
    AgentClientRegistration registration() const;
    // The stale-registration repair and the usage queue's drain or discard
    // (which waits up to 2 s for the tool's lock) run in the order asked, on
    // a queue of their own, never on the calling thread.
    void repairStaleRegistrations();
    void drainUsage();
    void discardUsage();
    // Blocks until the work asked for before the call has run, or until
    // `limit` has passed; false when the work was still running then (it is
    // left to end with the process: quitting never waits on it for longer).
    bool waitForHousekeeping(std::chrono::milliseconds limit);
    // After the bridge stopped (stopBridge(), or its stop for the quit):
    // waits until its listener has ended; an edit it serves that waits for
    // the category list is let through when called on the GUI thread. False
    // when it still ran at `deadline`.
    bool waitForBridge(QDeadlineTimer deadline);

private:
    AgentAccessService();

    AgentPaths m_paths;
    std::unique_ptr<SerialQueue> m_housekeeping;
    std::unique_ptr<AgentWriteHandlers> m_handlers;
    std::unique_ptr<AgentBridgeServer> m_bridge;
};
