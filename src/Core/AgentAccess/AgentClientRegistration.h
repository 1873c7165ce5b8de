#pragma once

#include "Core/AgentAccess/CodexMCPRegistration.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The outside MCP clients, in the order the settings tab lists them.
enum class AgentClient { codex, claudeCode, claudeDesktop, cursor, vsCode };

QList<AgentClient> allAgentClients();
QString agentClientRawValue(AgentClient client); // "codex", "claudeCode", …
std::optional<AgentClient> agentClientFromRawValue(const QString& text);
QString agentClientDisplayName(AgentClient client); // "Codex", "Claude Code", …

// Registers the companion tool as the MCP server "ombrix" with the agent
// clients: an entry in the Claude Code and Claude Desktop configuration
// files, Codex through its own commands, the install links of Cursor and
// VS Code. Also the manual snippet and the terminal command (a link in
// ~/.local/bin). Synchronous; the Codex rows block while codex runs.
//
// Another program's file is changed with care: only the bytes of its
// "ombrix" server entry change (every other value keeps the text it was
// written with, duplicates included); a copy of the old file goes to
// "<name>.ombrix-backup" first; the new file is written beside it and
// renamed into place (its mode kept, through a symlink to the link's
// target), or, when it has other hard links or another owner, overwritten
// in place under a lock once room for it is reserved; an identical entry
// writes nothing; a file that changed while we worked is read again. Never
// touched: a file that is not a JSON object, one that names "mcpServers" or
// "ombrix" twice, a read-only file, links that lead round in a loop, and
// anything but a regular file (a named pipe, a device) or a file over 32 MiB,
// which are never read either.
class AgentClientRegistration {
public:
    struct Environment {
        QString homeFolder;
        QString configFolder;     // $XDG_CONFIG_HOME or ~/.config
        QString cliPath;          // the companion tool this copy ships
        QString terminalLink;     // ~/.local/bin/ombrix-agent
        QStringList applicationFolders; // where desktop entries live
        QStringList searchPath;   // the PATH's folders
        std::function<void(const QUrl&)> openUrl;
        std::function<CodexMCPRegistration()> codex;
        // Whether a program of that name answers on the PATH of the
        // person's login shell (where the Providers tab looks for agents).
        std::function<bool(const QString& command)> commandInstalled;
        // Called with a client's file once its new bytes are ready and just
        // before they replace the file; tests change the file there, as a
        // client writing it at that moment would.
        std::function<void(const QString& file)> beforeReplace;

        // This process's: its home, XDG folders and PATH; the tool beside the program.
        static Environment standard();
    };

    struct RegistrationResult {
        enum class Kind { connected, openedInstaller, failed };
        Kind kind = Kind::failed;
        QString message;
        bool operator==(const RegistrationResult&) const = default;
    };

    explicit AgentClientRegistration(Environment environment);

    const Environment& environment() const { return m_env; }
    QString claudeCodeConfigFile() const;    // ~/.claude.json
    QString claudeDesktopConfigFile() const; // ~/.config/Claude/claude_desktop_config.json

    bool isInstalled(AgentClient client) const;
    bool isConnected(AgentClient client) const;
    RegistrationResult connect(AgentClient client) const;
    void disconnect(AgentClient client) const;

    QString manualConfigSnippet() const;
    QString manualTerminalInstallCommand() const;
    bool terminalCommandInstalled() const;
    // None on success, else the message to show.
    std::optional<QString> installTerminalCommand() const;
    // Removes the terminal link when it is ours; false when it could not.
    bool removeTerminalCommand() const;
    // Re-points Claude entries that run another copy's tool; Codex is left
    // to the caller (it blocks).
    void repairStaleRegistrations() const;

    QUrl cursorInstallLink() const;
    QUrl vsCodeInstallLink() const;
    QJsonObject serverEntry() const;

    // The "ombrix" entry of a configuration file, when it has one.
    static std::optional<QJsonObject> ombrixEntry(const QString& configFile);

private:
    enum class EntryChange { write, remove };
    QByteArray serverEntryText() const; // the entry as it is written into a file
    // Applies the change; none on success (or nothing to do), else a message.
    std::optional<QString> changeEntry(const QString& configFile, EntryChange change, bool onlyOurTool,
                                       bool* wrote = nullptr) const;
    bool hasDesktopEntryOrCommand(const QString& desktopFile, const QString& command) const;

    Environment m_env;
};
