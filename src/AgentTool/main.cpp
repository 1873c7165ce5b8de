// ombrix-agent: the companion tool through which coding agents read and edit
// the Ombrix journal. `ombrix-agent mcp` serves MCP on standard input and
// output; `ombrix-agent <operation> [--name value]...` runs one operation and
// prints its result as JSON.

#include "AgentTool/AgentMcpServer.h"
#include "AgentTool/AgentToolOperations.h"
#include "Platform/AgentPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

const QString kVersion = QStringLiteral(OMBRIX_VERSION);

// Subcommands take the operation's name, with "-" or "_", or a short name.
QString operationForCommand(QString command)
{
    command.replace(QLatin1Char('-'), QLatin1Char('_'));
    static const QHash<QString, QString> shortNames{
        {QStringLiteral("status"), QStringLiteral("get_status")},
        {QStringLiteral("timeline"), QStringLiteral("get_timeline")},
        {QStringLiteral("activity"), QStringLiteral("get_activity_detail")},
        {QStringLiteral("daily"), QStringLiteral("get_daily")},
        {QStringLiteral("weekly"), QStringLiteral("get_weekly")},
        {QStringLiteral("categories"), QStringLiteral("list_categories")},
        {QStringLiteral("search"), QStringLiteral("search_activities")}};
    return shortNames.value(command, command);
}

// "--record-id 42" gives {"record_id": 42}: a value that reads as JSON
// (a number, an array, true or false) keeps that type, anything else is text.
bool parseArguments(const QStringList& words, QJsonObject* arguments, QString* problem)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!words.at(i).startsWith(QLatin1String("--")) || i + 1 >= words.size()) {
            *problem = QStringLiteral("expected --name value, got ") + words.at(i);
            return false;
        }
        QString key = words.at(i).mid(2);
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString value = words.at(++i);
        const QJsonDocument asJson = QJsonDocument::fromJson("[" + value.toUtf8() + "]");
        const QJsonValue parsed = asJson.isArray() && asJson.array().size() == 1 ? asJson.array().first() : QJsonValue();
        if (parsed.isDouble() || parsed.isArray() || parsed.isBool())
            arguments->insert(key, parsed);
        else
            arguments->insert(key, value);
    }
    return true;
}

void printUsage()
{
    std::fprintf(stderr, "usage: ombrix-agent mcp\n       ombrix-agent <operation> [--name value]...\noperations:\n");
    for (const QString& name : AgentToolOperations::operationNames())
        std::fprintf(stderr, "  %s\n", qPrintable(name));
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList words = app.arguments().mid(1);
    if (words.isEmpty() || words.first() == QLatin1String("--help") || words.first() == QLatin1String("help")) {
        printUsage();
        return words.isEmpty() ? 2 : 0;
    }
    const AgentPaths paths = AgentPaths::current();
    AgentToolOperations operations(paths);
    const auto runRecorded = [&](const QString& interface, const QString& name, const QJsonObject& arguments) {
        QElapsedTimer elapsed;
        elapsed.start();
        const AgentToolResult result = operations.run(name, arguments);
        appendUsageRecord(paths, interface, name, result, elapsed.elapsed(), kVersion);
        return result;
    };

    if (words.first() == QLatin1String("mcp")) {
        AgentMcpServer server([&](const QString& name, const QJsonObject& arguments) {
            return runRecorded(QStringLiteral("mcp"), name, arguments);
        }, kVersion);
        server.serve(STDIN_FILENO, stdout);
        return 0;
    }

    const QString operation = operationForCommand(words.first());
    if (!AgentToolOperations::isOperation(operation)) {
        std::fprintf(stderr, "ombrix-agent: unknown command %s\n", qPrintable(words.first()));
        printUsage();
        return 2;
    }
    QJsonObject arguments;
    QString problem;
    if (!parseArguments(words.mid(1), &arguments, &problem)) {
        std::fprintf(stderr, "ombrix-agent: %s\n", qPrintable(problem));
        return 2;
    }
    const AgentToolResult result = runRecorded(QStringLiteral("cli"), operation, arguments);
    const QByteArray text = QJsonDocument(result.toJson()).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), result.ok ? stdout : stderr);
    return result.ok ? 0 : 1;
}
