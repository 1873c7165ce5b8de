#include "Core/AgentAccess/CodexMCPRegistration.h"

#include "Platform/Logging.h"
#include "Core/AI/Agents/CodexExecutableResolver.h"
#include "Platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kServer = QStringLiteral("ombrix");
const QString kConflict = QStringLiteral("Codex already has a custom MCP server named ombrix. Ombrix left it unchanged.");

QString tr(const char* text)
{
    return QCoreApplication::translate("CodexMCPRegistration", text);
}

bool isMissingServer(const CodexMCPRegistration::CommandResult& result)
{
    const QString text = (result.stdoutText + QLatin1Char('\n') + result.stderrText).toLower();
    return text.contains(kServer) && (text.contains(QLatin1String("no mcp server")) || text.contains(QLatin1String("not found")));
}

enum class Action { connect, disconnect, check };

QString failureMessage(Action action, const CodexMCPRegistration::CommandResult& result)
{
    QString detail = result.stderrText.trimmed();
    if (detail.isEmpty())
        detail = result.stdoutText.trimmed();
    switch (action) {
    case Action::connect:
        return detail.isEmpty() ? tr("Codex couldn't connect to Ombrix.") : tr("Codex couldn't connect to Ombrix: ") + detail;
    case Action::disconnect:
        return detail.isEmpty() ? tr("Codex couldn't disconnect from Ombrix.")
                                : tr("Codex couldn't disconnect from Ombrix: ") + detail;
    case Action::check:
        break;
    }
    return detail.isEmpty() ? tr("Codex couldn't check the Ombrix connection.")
                            : tr("Codex couldn't check the Ombrix connection: ") + detail;
}

using Kind = CodexMCPRegistration::Status::Kind;
using MKind = CodexMCPRegistration::MutationResult::Kind;

} // namespace

CodexMCPRegistration::CodexMCPRegistration(QString cliPath, ExecutableResolver resolve, CommandRunner run)
    : m_cliPath(std::move(cliPath))
    , m_resolve(std::move(resolve))
    , m_run(std::move(run))
{
    if (!m_resolve) {
        m_resolve = []() -> std::optional<QString> {
            if (const auto resolution = CodexExecutableResolver::shared().resolve())
                return resolution->executablePath;
            return std::nullopt;
        };
    }
    if (!m_run)
        m_run = [](const QString& executable, const QStringList& arguments) { return runCommand(executable, arguments); };
}

CodexMCPRegistration::CommandResult CodexMCPRegistration::runCommand(const QString& executable, const QStringList& arguments,
                                                                     double timeoutSeconds)
{
    ProcessSpec spec;
    spec.program = executable;
    spec.arguments = arguments;
    spec.standardOutputLimit = outputLimit;
    spec.standardErrorLimit = outputLimit;
    const ProcessResult run = runProcess(spec, timeoutSeconds);
    CommandResult result;
    result.stdoutText = QString::fromUtf8(run.standardOutput);
    result.stderrText = QString::fromUtf8(run.standardError);
    if (!run.started) {
        result.stderrText = run.startError;
        result.exitCode = -1;
    } else if (run.timedOut) {
        if (result.stderrText.isEmpty())
            result.stderrText = QStringLiteral("Codex command timed out.");
        result.exitCode = -2;
    } else if (run.outputOverflowed) {
        // Ended at its output limit: what it printed is cut and means nothing.
        result.stdoutText.clear();
        result.stderrText = QStringLiteral("Codex printed more than %1 bytes.").arg(outputLimit);
        result.exitCode = -3;
    } else {
        result.exitCode = run.exitStatus;
    }
    return result;
}

bool CodexMCPRegistration::isCompanionTool(const QString& command, const QStringList& arguments)
{
    return arguments == QStringList{QStringLiteral("mcp")}
           && QFileInfo(QDir::cleanPath(command)).fileName() == QLatin1String("ombrix-agent");
}

CodexMCPRegistration::Status CodexMCPRegistration::status() const
{
    const auto executable = m_resolve();
    if (!executable)
        return {Kind::notInstalled, {}};
    return status(*executable);
}

CodexMCPRegistration::Status CodexMCPRegistration::status(const QString& executable) const
{
    const CommandResult read = m_run(executable, {QStringLiteral("mcp"), QStringLiteral("get"), kServer, QStringLiteral("--json")});
    if (read.exitCode != 0) {
        if (isMissingServer(read))
            return {Kind::available, {}};
        return {Kind::failed, failureMessage(Action::check, read)};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(read.stdoutText.toUtf8(), &error);
    const QJsonObject config = document.object();
    const QJsonValue enabled = config.value(QStringLiteral("enabled"));
    const QJsonValue transportValue = config.value(QStringLiteral("transport"));
    const QJsonObject transport = transportValue.toObject();
    const QJsonValue type = transport.value(QStringLiteral("type"));
    const QJsonValue command = transport.value(QStringLiteral("command"));
    const QJsonValue args = transport.value(QStringLiteral("args"));
    bool readable = error.error == QJsonParseError::NoError && document.isObject() && transportValue.isObject()
                    && type.isString() && (enabled.isUndefined() || enabled.isNull() || enabled.isBool())
                    && (command.isUndefined() || command.isNull() || command.isString())
                    && (args.isUndefined() || args.isNull() || args.isArray());
    QStringList arguments;
    for (const QJsonValue& value : args.toArray()) {
        if (!value.isString())
            readable = false;
        arguments.append(value.toString());
    }
    if (!readable)
        return {Kind::failed, QStringLiteral("Codex returned an unreadable Ombrix MCP configuration.")};
    if (type.toString() != QLatin1String("stdio") || !command.isString())
        return {Kind::conflict, kConflict};
    const bool thisCopy = QDir::cleanPath(command.toString()) == QDir::cleanPath(m_cliPath)
                          && arguments == QStringList{QStringLiteral("mcp")};
    if (!thisCopy && !isCompanionTool(command.toString(), arguments))
        return {Kind::conflict, kConflict};
    if (enabled.isBool() && !enabled.toBool())
        return {Kind::disabled, {}};
    return {thisCopy ? Kind::connected : Kind::stale, {}};
}

CodexMCPRegistration::MutationResult CodexMCPRegistration::connect() const
{
    return change(true);
}

CodexMCPRegistration::MutationResult CodexMCPRegistration::disconnect() const
{
    return change(false);
}

// Adds or removes the server after a fresh status read, and verifies the
// change with another. A conflict or a failed read changes nothing, so a
// person's own "ombrix" server is never replaced or removed.
CodexMCPRegistration::MutationResult CodexMCPRegistration::change(bool add) const
{
    const auto executable = m_resolve();
    if (!executable)
        return {MKind::notInstalled, {}};
    const Status before = status(*executable);
    switch (before.kind) {
    case Kind::conflict:
    case Kind::failed: return {MKind::failed, before.message};
    case Kind::notInstalled: return {MKind::notInstalled, {}};
    case Kind::connected:
        if (add)
            return {MKind::connected, {}};
        break;
    case Kind::available:
        if (!add)
            return {MKind::disconnected, {}};
        break;
    case Kind::disabled:
    case Kind::stale: break;
    }
    const QStringList arguments = add ? QStringList{QStringLiteral("mcp"), QStringLiteral("add"), kServer, QStringLiteral("--"),
                                                    m_cliPath, QStringLiteral("mcp")}
                                      : QStringList{QStringLiteral("mcp"), QStringLiteral("remove"), kServer};
    const CommandResult run = m_run(*executable, arguments);
    if (run.exitCode != 0)
        return {MKind::failed, failureMessage(add ? Action::connect : Action::disconnect, run)};
    const Kind after = status(*executable).kind;
    if (add)
        return after == Kind::connected
                   ? MutationResult{MKind::connected, {}}
                   : MutationResult{MKind::failed, tr("Codex updated its configuration, but Ombrix couldn't verify the connection.")};
    return after == Kind::available
               ? MutationResult{MKind::disconnected, {}}
               : MutationResult{MKind::failed, tr("Codex removed the connection, but Ombrix couldn't verify the change.")};
}

void CodexMCPRegistration::repairStaleRegistration() const
{
    const auto executable = m_resolve();
    if (!executable || status(*executable).kind != Kind::stale)
        return;
    const CommandResult add = m_run(*executable, {QStringLiteral("mcp"), QStringLiteral("add"), kServer, QStringLiteral("--"),
                                                  m_cliPath, QStringLiteral("mcp")});
    if (add.exitCode != 0)
        return;
    if (status(*executable).kind == Kind::connected)
        qCInfo(lcAgentAccess, "AgentAccess: repaired stale Ombrix path in Codex");
}
