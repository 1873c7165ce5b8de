#include "Core/AI/Agents/LoginShellRunner.h"

#include "Core/AI/Agents/CodexExecutableResolver.h"
#include "Platform/ProcessRunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

#include <pwd.h>
#include <unistd.h>

namespace {

// Strict UTF-8: text that is not valid UTF-8 reads as empty.
QString decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

namespace LoginShellRunner {

QString userLoginShell()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell) {
        const QString shell = QString::fromUtf8(entry->pw_shell);
        if (QFileInfo(shell).isExecutable())
            return shell;
    }
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isExecutable())
        return fromEnvironment;
    return QStringLiteral("/bin/sh");
}

QString shellEscape(const QString& value)
{
    QString text = value;
    text.remove(QChar(0));
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QStringList shellArguments(const QString& commandText)
{
    return {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"), commandText};
}

QString withoutJobControlNotice(const QString& stderrText)
{
    static const QRegularExpression notice(QStringLiteral(
        "\\A(?:[^\\n:]*: cannot set terminal process group \\(-?\\d+\\): [^\\n]*\\n)?(?:[^\\n:]*: no job control in this shell\\n)?"));
    const QRegularExpressionMatch match = notice.match(stderrText);
    return match.hasMatch() ? stderrText.mid(match.capturedLength()) : stderrText;
}

LoginShellResult run(const QString& command, const EnvironmentMap& environment, double timeoutSeconds)
{
    QStringList assignments;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        assignments.append(it.key() + QLatin1Char('=') + shellEscape(it.value()));
    const QString line = assignments.isEmpty() ? command : assignments.join(QLatin1Char(' ')) + QLatin1Char(' ') + command;

    ProcessSpec spec;
    spec.program = userLoginShell();
    spec.arguments = shellArguments(line);
    spec.standardOutputLimit = outputLimit;
    spec.standardErrorLimit = outputLimit;
    const ProcessResult result = runProcess(spec, timeoutSeconds);
    if (!result.started)
        return {QString(), result.startError, -1};
    if (result.outputOverflowed)
        return {QString(), QStringLiteral("Command printed more than %1 bytes").arg(outputLimit), -3};
    if (result.timedOut)
        return {QString(), QStringLiteral("Command timed out after %1s").arg(qint64(std::trunc(timeoutSeconds))), -2};
    return {decodeStrict(result.standardOutput), withoutJobControlNotice(decodeStrict(result.standardError)),
            result.exitStatus};
}

QStringList getCodexMCPServerNames(const QString& executablePath)
{
    const LoginShellResult result = run(shellEscape(executablePath) + QStringLiteral(" mcp list --json"), {}, 10);
    if (result.exitCode != 0)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(result.stdout_.toUtf8());
    if (!document.isArray())
        return {};
    QStringList names;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject server = value.toObject();
        if (!value.isObject() || !server.value(QStringLiteral("name")).isString())
            return {};
        const QJsonValue enabled = server.value(QStringLiteral("enabled"));
        if (!enabled.isUndefined() && !enabled.isNull() && !enabled.isBool())
            return {};
        if (enabled.isBool() && !enabled.toBool())
            continue;
        names.append(server.value(QStringLiteral("name")).toString());
    }
    return names;
}

bool isInstalled(const QString& tool)
{
    if (tool == QLatin1String("codex"))
        return CodexExecutableResolver::shared().resolve().has_value();
    return run(shellEscape(tool) + QStringLiteral(" --version"), {}, 10).exitCode == 0;
}

} // namespace LoginShellRunner
