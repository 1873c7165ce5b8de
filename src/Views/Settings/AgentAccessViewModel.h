#pragma once

#include "Core/AgentAccess/AgentClientRegistration.h"
#include "Platform/LatestResultRunner.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;

inline size_t qHash(AgentClient client, size_t seed = 0)
{
    return ::qHash(static_cast<int>(client), seed);
}

// The MCP / CLI settings tab: one row per agent client with the state of its
// registration, the switch that lets outside agents edit the journal (which
// starts and stops the bridge), the terminal command and the copy feedback.
// GUI thread; the Codex checks run on the thread pool and come back queued,
// only the newest status query applying. The other clients' files (and the
// terminal link) are read and changed on a queue of their own, in the order
// asked; a row shows "Connecting…" or "Disconnecting…" until its change is
// done.
class AgentAccessViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(bool copiedSnippet READ copiedSnippet NOTIFY copiedChanged)
    Q_PROPERTY(bool copiedTerminalCommand READ copiedTerminalCommand NOTIFY copiedChanged)
    Q_PROPERTY(bool terminalInstalled READ terminalInstalled NOTIFY terminalChanged)
    Q_PROPERTY(QString terminalError READ terminalError NOTIFY terminalChanged)
    Q_PROPERTY(QString terminalLabel READ terminalLabel NOTIFY terminalChanged)
    Q_PROPERTY(QString terminalSubtitle READ terminalSubtitle NOTIFY terminalChanged)
    Q_PROPERTY(QString terminalButtonTitle READ terminalButtonTitle NOTIFY terminalChanged)
    Q_PROPERTY(QString manualTerminalCommand READ manualTerminalCommand CONSTANT)
    Q_PROPERTY(bool editsEnabled READ editsEnabled WRITE setEditsEnabled NOTIFY editsChanged)
    Q_PROPERTY(QString editsLabel READ editsLabel NOTIFY editsChanged)
    Q_PROPERTY(QString editsSubtitle READ editsSubtitle NOTIFY editsChanged)
    Q_PROPERTY(QString editsError READ editsError NOTIFY editsChanged)

public:
    enum class State { notInstalled, available, connected, checking, connecting, disconnecting, openedInstaller, failed };

    struct ClientState {
        State state = State::checking;
        QString message; // for `failed`
        bool operator==(const ClientState&) const = default;
    };

    struct Dependencies {
        std::function<AgentClientRegistration()> registration;
        std::function<bool()> editsEnabled;
        std::function<void(bool)> storeEditsEnabled;
        // Starts the bridge: none on success, else why not.
        std::function<std::optional<QString>()> startBridge;
        std::function<void()> stopBridge;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        std::function<void(const QString& text)> copyText;
        int copiedResetMs = 2000;
    };

    explicit AgentAccessViewModel(Dependencies deps, QObject* parent = nullptr);
    ~AgentAccessViewModel() override;

    // {id, name, state (the State's name), subtitle, statusText, canConnect, canDisconnect}
    QVariantList clients() const;
    ClientState clientState(AgentClient client) const;
    static QString subtitle(AgentClient client, const ClientState& state);
    static QString stateName(State state);

    bool copiedSnippet() const { return m_copiedSnippet; }
    bool copiedTerminalCommand() const { return m_copiedTerminalCommand; }
    bool terminalInstalled() const { return m_terminalInstalled; }
    QString terminalError() const { return m_terminalError; }
    QString terminalLabel() const;
    QString terminalSubtitle() const;
    QString terminalButtonTitle() const;
    QString manualTerminalCommand() const;
    bool editsEnabled() const { return m_editsEnabled; }
    void setEditsEnabled(bool enabled);
    QString editsLabel() const;
    QString editsSubtitle() const;
    QString editsError() const { return m_editsError; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void connectClient(const QString& id);
    Q_INVOKABLE void disconnectClient(const QString& id);
    Q_INVOKABLE void copySnippet();
    Q_INVOKABLE void copyTerminalCommand();
    Q_INVOKABLE void toggleTerminalCommand();

    // Blocks until the file work asked for so far is done (its results are
    // still to be applied by the event loop). For tests.
    void waitForFileWork();

signals:
    void clientsChanged();
    void copiedChanged();
    void terminalChanged();
    void editsChanged();

private:
    // What the files say of one client other than Codex.
    struct ClientFiles {
        bool installed = false;
        bool connected = false;
    };
    struct FileFacts {
        QHash<AgentClient, ClientFiles> clients;
        bool terminalInstalled = false;
    };
    static FileFacts readFileFacts(const AgentClientRegistration& registration);
    // Runs `change` and then a fresh read on the files' queue; `done` gets the
    // read back on the GUI thread, after which the rows follow it.
    void onFiles(std::function<void(const AgentClientRegistration&)> change, std::function<void()> done);
    void applyFileFacts(const FileFacts& facts);
    ClientState stateFromFiles(AgentClient client, const ClientFiles& files) const;
    void publishClientRows();
    void refreshCodex();
    void runCodexMutation(bool connect);

    Dependencies m_deps;
    QSet<AgentClient> m_deeplinkOpened;
    QHash<AgentClient, ClientState> m_states;
    QHash<AgentClient, QString> m_connectFailures; // the last connect's message, per client other than Codex
    bool m_published = false;
    LatestResultRunner m_codexStatus;
    LatestResultRunner m_codexMutation;
    bool m_codexMutationRunning = false;
    bool m_copiedSnippet = false;
    bool m_copiedTerminalCommand = false;
    bool m_terminalInstalled = false;
    QString m_terminalError;
    bool m_editsEnabled = false;
    QString m_editsError;
    // Changes of each client's files asked for and not done yet: its row
    // keeps its busy state until the last is.
    QHash<AgentClient, int> m_pendingChanges;
    bool m_terminalChangePending = false;
    // Last: it finishes its work before the rest of the model goes.
    std::unique_ptr<SerialQueue> m_files;
};
