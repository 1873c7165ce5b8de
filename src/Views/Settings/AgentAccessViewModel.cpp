#include "Views/Settings/AgentAccessViewModel.h"

#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AgentAccessViewModel", text);
}

// The clients whose registration lives in files (Codex keeps its own).
const QList<AgentClient> kFileClients{AgentClient::claudeCode, AgentClient::claudeDesktop, AgentClient::cursor,
                                      AgentClient::vsCode};

} // namespace

AgentAccessViewModel::AgentAccessViewModel(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_editsEnabled(m_deps.editsEnabled ? m_deps.editsEnabled() : false)
    , m_files(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.agentAccess.clientFiles"),
                                            QualityOfService::UserInitiated))
{
}

AgentAccessViewModel::~AgentAccessViewModel() = default;

QString AgentAccessViewModel::stateName(State state)
{
    switch (state) {
    case State::notInstalled: return QStringLiteral("notInstalled");
    case State::available: return QStringLiteral("available");
    case State::connected: return QStringLiteral("connected");
    case State::checking: return QStringLiteral("checking");
    case State::connecting: return QStringLiteral("connecting");
    case State::disconnecting: return QStringLiteral("disconnecting");
    case State::openedInstaller: return QStringLiteral("openedInstaller");
    case State::failed: return QStringLiteral("failed");
    }
    return {};
}

QString AgentAccessViewModel::subtitle(AgentClient client, const ClientState& state)
{
    switch (state.state) {
    case State::failed: return state.message;
    case State::connected:
        return client == AgentClient::codex ? tr("Restart Codex to pick up the connection.")
                                            : tr("Restart it to pick up the connection.");
    case State::openedInstaller: return tr("Approve the install dialog it just showed.");
    default: return {};
    }
}

AgentAccessViewModel::ClientState AgentAccessViewModel::clientState(AgentClient client) const
{
    return m_states.value(client, ClientState{State::checking, {}});
}

QVariantList AgentAccessViewModel::clients() const
{
    QVariantList rows;
    if (!m_published)
        return rows;
    for (AgentClient client : allAgentClients()) {
        const ClientState state = clientState(client);
        QString statusText;
        switch (state.state) {
        case State::notInstalled: statusText = tr("Not found"); break;
        case State::connected: statusText = tr("Connected"); break;
        case State::checking: statusText = tr("Checking…"); break;
        case State::connecting: statusText = tr("Connecting…"); break;
        case State::disconnecting: statusText = tr("Disconnecting…"); break;
        case State::openedInstaller: statusText = tr("Finish in ") + agentClientDisplayName(client); break;
        case State::available:
        case State::failed: break;
        }
        rows.append(QVariantMap{{QStringLiteral("id"), agentClientRawValue(client)},
                                {QStringLiteral("name"), agentClientDisplayName(client)},
                                {QStringLiteral("state"), stateName(state.state)},
                                {QStringLiteral("subtitle"), subtitle(client, state)},
                                {QStringLiteral("statusText"), statusText},
                                {QStringLiteral("connectTitle"), state.state == State::failed ? tr("Retry") : tr("Connect")},
                                {QStringLiteral("canConnect"), state.state == State::available || state.state == State::failed},
                                {QStringLiteral("canDisconnect"), state.state == State::connected},
                                {QStringLiteral("busy"), state.state == State::connecting || state.state == State::disconnecting}});
    }
    return rows;
}

AgentAccessViewModel::ClientState AgentAccessViewModel::stateFromFiles(AgentClient client, const ClientFiles& files) const
{
    if (!files.installed)
        return {State::notInstalled, {}};
    if (files.connected)
        return {State::connected, {}};
    // A failed connect shows on its own row, with Retry, until the next try.
    if (const auto failure = m_connectFailures.constFind(client); failure != m_connectFailures.cend())
        return {State::failed, *failure};
    if (m_deeplinkOpened.contains(client))
        return {State::openedInstaller, {}};
    return {State::available, {}};
}

void AgentAccessViewModel::publishClientRows()
{
    m_published = true;
    emit clientsChanged();
}

AgentAccessViewModel::FileFacts AgentAccessViewModel::readFileFacts(const AgentClientRegistration& registration)
{
    FileFacts facts;
    for (AgentClient client : kFileClients)
        facts.clients.insert(client, {registration.isInstalled(client), registration.isConnected(client)});
    facts.terminalInstalled = registration.terminalCommandInstalled();
    return facts;
}

void AgentAccessViewModel::onFiles(std::function<void(const AgentClientRegistration&)> change, std::function<void()> done)
{
    AgentClientRegistration::Environment environment = m_deps.registration().environment();
    // An install link opens from the GUI thread, before the change is applied.
    if (const auto open = environment.openUrl) {
        environment.openUrl = [this, open](const QUrl& url) {
            QMetaObject::invokeMethod(this, [open, url] { open(url); }, Qt::QueuedConnection);
        };
    }
    // The queue goes before the rest of this object and runs out its work
    // first, so the calls back to it are safe; those left unhandled are
    // dropped with it.
    m_files->async([this, registration = AgentClientRegistration(std::move(environment)), change = std::move(change),
                    done = std::move(done)] {
        if (change)
            change(registration);
        auto facts = std::make_shared<FileFacts>(readFileFacts(registration));
        QMetaObject::invokeMethod(
            this,
            [this, facts, done] {
                if (done)
                    done();
                applyFileFacts(*facts);
            },
            Qt::QueuedConnection);
    });
}

void AgentAccessViewModel::applyFileFacts(const FileFacts& facts)
{
    if (facts.terminalInstalled != m_terminalInstalled) {
        m_terminalInstalled = facts.terminalInstalled;
        emit terminalChanged();
    }
    for (AgentClient client : kFileClients) {
        if (m_pendingChanges.value(client) == 0)
            m_states.insert(client, stateFromFiles(client, facts.clients.value(client)));
    }
    publishClientRows();
}

void AgentAccessViewModel::waitForFileWork()
{
    m_files->waitUntilIdle();
}

void AgentAccessViewModel::refresh()
{
    if (!m_codexMutationRunning) {
        m_states.insert(AgentClient::codex, {State::checking, {}});
        refreshCodex();
    }
    // Rows not read yet show "Checking…" meanwhile.
    publishClientRows();
    onFiles({}, {});
}

void AgentAccessViewModel::refreshCodex()
{
    const auto makeCodex = m_deps.registration().environment().codex;
    m_codexStatus.run(
        [makeCodex] {
            return makeCodex ? makeCodex().status()
                             : CodexMCPRegistration::Status{CodexMCPRegistration::Status::Kind::notInstalled, {}};
        },
        [this](const CodexMCPRegistration::Status& status) {
            // Only the newest query applies, and none once a change began.
            if (m_codexMutationRunning)
                return;
            using Kind = CodexMCPRegistration::Status::Kind;
            ClientState state;
            switch (status.kind) {
            case Kind::conflict:
            case Kind::failed: state = {State::failed, status.message}; break;
            case Kind::notInstalled: state = {State::notInstalled, {}}; break;
            case Kind::available:
            case Kind::disabled:
            case Kind::stale: state = {State::available, {}}; break;
            case Kind::connected: state = {State::connected, {}}; break;
            }
            m_states.insert(AgentClient::codex, state);
            publishClientRows();
        });
}

void AgentAccessViewModel::runCodexMutation(bool connect)
{
    if (m_codexMutationRunning)
        return;
    m_codexMutationRunning = true;
    m_codexStatus.cancel(); // a running status query is dropped
    m_states.insert(AgentClient::codex, {connect ? State::connecting : State::disconnecting, {}});
    publishClientRows();
    const auto makeCodex = m_deps.registration().environment().codex;
    const auto capture = m_deps.capture;
    using MKind = CodexMCPRegistration::MutationResult::Kind;
    m_codexMutation.run(
        [makeCodex, connect] {
            return !makeCodex ? CodexMCPRegistration::MutationResult{MKind::notInstalled, {}}
                : connect     ? makeCodex().connect()
                              : makeCodex().disconnect();
        },
        [this, connect, capture](const CodexMCPRegistration::MutationResult& result) {
            m_codexMutationRunning = false;
            ClientState state;
            switch (result.kind) {
            case MKind::notInstalled: state = {State::notInstalled, {}}; break;
            case MKind::connected: state = {State::connected, {}}; break;
            case MKind::disconnected: state = {State::available, {}}; break;
            case MKind::failed: state = {State::failed, result.message}; break;
            }
            m_states.insert(AgentClient::codex, state);
            if (connect && result.kind == MKind::connected && capture)
                capture(QStringLiteral("agent_client_connected"), {{QStringLiteral("client"), QStringLiteral("codex")}});
            publishClientRows();
        });
}

void AgentAccessViewModel::connectClient(const QString& id)
{
    const auto client = agentClientFromRawValue(id);
    if (!client)
        return;
    if (*client == AgentClient::codex) {
        runCodexMutation(true);
        return;
    }
    m_connectFailures.remove(*client);
    ++m_pendingChanges[*client];
    m_states.insert(*client, {State::connecting, {}});
    publishClientRows();
    using Result = AgentClientRegistration::RegistrationResult;
    auto result = std::make_shared<Result>();
    onFiles([client = *client, result](const AgentClientRegistration& registration) { *result = registration.connect(client); },
            [this, client = *client, id, result] {
                --m_pendingChanges[client];
                const QVariantMap properties{{QStringLiteral("client"), id}};
                switch (result->kind) {
                case Result::Kind::connected:
                    if (m_deps.capture)
                        m_deps.capture(QStringLiteral("agent_client_connected"), properties);
                    break;
                case Result::Kind::openedInstaller:
                    m_deeplinkOpened.insert(client);
                    if (m_deps.capture)
                        m_deps.capture(QStringLiteral("agent_client_deeplink"), properties);
                    break;
                case Result::Kind::failed: m_connectFailures.insert(client, result->message); break;
                }
            });
}

void AgentAccessViewModel::disconnectClient(const QString& id)
{
    const auto client = agentClientFromRawValue(id);
    if (!client)
        return;
    if (*client == AgentClient::codex) {
        runCodexMutation(false);
        return;
    }
    m_connectFailures.remove(*client);
    ++m_pendingChanges[*client];
    m_states.insert(*client, {State::disconnecting, {}});
    publishClientRows();
    onFiles([client = *client](const AgentClientRegistration& registration) { registration.disconnect(client); },
            [this, client = *client] { --m_pendingChanges[client]; });
}

void AgentAccessViewModel::copySnippet()
{
    if (m_deps.copyText)
        m_deps.copyText(m_deps.registration().manualConfigSnippet());
    m_copiedSnippet = true;
    emit copiedChanged();
    QPointer<AgentAccessViewModel> self(this);
    QTimer::singleShot(m_deps.copiedResetMs, this, [self] {
        if (self) {
            self->m_copiedSnippet = false;
            emit self->copiedChanged();
        }
    });
}

void AgentAccessViewModel::copyTerminalCommand()
{
    if (m_deps.copyText)
        m_deps.copyText(manualTerminalCommand());
    m_copiedTerminalCommand = true;
    emit copiedChanged();
    if (m_deps.capture)
        m_deps.capture(QStringLiteral("terminal_command_copied"), {{QStringLiteral("source"), QStringLiteral("settings")}});
    QTimer::singleShot(m_deps.copiedResetMs, this, [this] {
        m_copiedTerminalCommand = false;
        emit copiedChanged();
    });
}

void AgentAccessViewModel::toggleTerminalCommand()
{
    // One change at a time: the next one starts from what this one left.
    if (m_terminalChangePending)
        return;
    m_terminalChangePending = true;
    const bool install = !m_terminalInstalled;
    auto error = std::make_shared<QString>();
    onFiles(
        [install, error](const AgentClientRegistration& registration) {
            if (install)
                *error = registration.installTerminalCommand().value_or(QString());
            else
                registration.removeTerminalCommand();
        },
        [this, error] {
            m_terminalChangePending = false;
            m_terminalError = *error;
            emit terminalChanged();
        });
}

QString AgentAccessViewModel::terminalLabel() const
{
    return m_terminalInstalled ? tr("Installed") : tr("Not installed");
}

QString AgentAccessViewModel::terminalSubtitle() const
{
    return m_terminalInstalled ? tr("Try: ombrix-agent timeline") : QString();
}

QString AgentAccessViewModel::terminalButtonTitle() const
{
    return m_terminalInstalled ? tr("Remove") : tr("Install");
}

QString AgentAccessViewModel::manualTerminalCommand() const
{
    return m_deps.registration().manualTerminalInstallCommand();
}

QString AgentAccessViewModel::editsLabel() const
{
    return m_editsEnabled ? tr("Edits are on") : tr("Edits are off");
}

QString AgentAccessViewModel::editsSubtitle() const
{
    return m_editsEnabled ? tr("AI tools can make changes through Ombrix while it's running.") : QString();
}

void AgentAccessViewModel::setEditsEnabled(bool enabled)
{
    const bool stored = m_deps.editsEnabled ? m_deps.editsEnabled() : false;
    if (stored == enabled) {
        if (m_editsEnabled != enabled) {
            m_editsEnabled = enabled;
            emit editsChanged();
        }
        return;
    }
    m_editsError.clear();
    if (enabled) {
        // When the bridge cannot listen, edits stay off and the tab says why.
        if (const auto error = m_deps.startBridge ? m_deps.startBridge() : std::nullopt) {
            m_editsError = tr("Ombrix couldn't accept edits: %1").arg(*error);
            m_editsEnabled = false;
            emit editsChanged();
            return;
        }
    } else if (m_deps.stopBridge) {
        m_deps.stopBridge();
    }
    if (m_deps.storeEditsEnabled)
        m_deps.storeEditsEnabled(enabled);
    m_editsEnabled = enabled;
    if (m_deps.capture)
        m_deps.capture(QStringLiteral("agent_edits_toggled"), {{QStringLiteral("enabled"), enabled}});
    emit editsChanged();
}
