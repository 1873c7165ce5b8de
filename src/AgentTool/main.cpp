// ombrix-agent: the companion tool through which coding agents read and edit
// the Ombrix journal. `ombrix-agent mcp` serves MCP on standard input and
// output; `ombrix-agent <operation> [--name value]...` runs one operation and
// prints its result as JSON.

#include "AgentTool/AgentMcpServer.h"
#include "AgentTool/AgentToolOperations.h"
#include "Platform/AgentPaths.h"
#include "Platform/Logging.h"
#include "Platform/ShiftedClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <memory>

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
    // Standard output carries the tool's answers (and MCP): log lines go to standard error.
    Logging::installMessageHandler(Logging::Destination::standardError);
    QCoreApplication app(argc, argv);
    const QStringList words = app.arguments().mid(1);
    if (words.isEmpty() || words.first() == QLatin1String("--help") || words.first() == QLatin1String("help")) {
        printUsage();
        return words.isEmpty() ? 2 : 0;
    }
    const AgentPaths paths = AgentPaths::current();
    // Tests of the whole tool start its clock elsewhere (OMBRIX_TEST_CLOCK_START).
    const std::unique_ptr<ShiftedClock> testClock = ShiftedClock::fromTestStartVariable();
    AgentToolOperations operations(paths, testClock ? *testClock : Clock::system());
    // The usage record of a command is noted once its answer is out: waiting
    // for the queue's lock never holds the answer back.
    struct PendingRecord {
        QString interface;
        QString name;
        AgentToolResult result;
        qint64 elapsedMs;
    };
    QList<PendingRecord> pending;
    const auto run = [&](const QString& interface, const QString& name, const QJsonObject& arguments) {
        QElapsedTimer elapsed;
        elapsed.start();
        AgentToolResult result = operations.run(name, arguments);
        pending.append({interface, name, result, elapsed.elapsed()});
        return result;
    };
    const auto notePending = [&] {
        for (const PendingRecord& record : std::as_const(pending))
            appendUsageRecord(paths, record.interface, record.name, record.result, record.elapsedMs, kVersion);
        pending.clear();
    };

    if (words.first() == QLatin1String("mcp")) {
        AgentMcpServer server([&](const QString& name, const QJsonObject& arguments) {
            return run(QStringLiteral("mcp"), name, arguments);
        }, kVersion);
        server.setAfterReply(notePending);
        server.serve(STDIN_FILENO, stdout);
        notePending();
        return 0;
    }

    const QString operation = operationForCommand(words.first());
    if (!AgentToolOperations::isOperation(operation)) {
        std::fprintf(stderr, "ombrix-agent: unknown command %s\n", qPrintable(words.first()));
        printUsage();
        return 2;
    }
    QString problem;
    const std::optional<QJsonObject> arguments = commandLineArguments(operation, words.mid(1), &problem);
    if (!arguments) {
        std::fprintf(stderr, "ombrix-agent: %s\n", qPrintable(problem));
        return 2;
    }
    const AgentToolResult result = run(QStringLiteral("cli"), operation, *arguments);
    const QByteArray text = QJsonDocument(result.toJson()).toJson(QJsonDocument::Indented);
    std::FILE* out = result.ok ? stdout : stderr;
    std::fwrite(text.constData(), 1, size_t(text.size()), out);
    std::fflush(out);
    notePending();
    return result.ok ? 0 : 1;
}
