#include "AgentTool/AgentMcpServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString kDefaultProtocol = QStringLiteral("2024-11-05");
} // namespace

AgentMcpServer::AgentMcpServer(ToolRunner runTool, QString version)
    : m_runTool(std::move(runTool))
    , m_version(std::move(version))
{
}

QJsonObject AgentMcpServer::result(const QJsonValue& id, const QJsonObject& value) const
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), value}};
}

QJsonObject AgentMcpServer::error(const QJsonValue& id, int code, const QString& message) const
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), id},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

std::optional<QByteArray> AgentMcpServer::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    const auto encode = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    if (parseError.error != QJsonParseError::NoError)
        return encode(error(QJsonValue::Null, -32700, QStringLiteral("Parse error")));
    const QJsonObject message = document.object();
    if (!document.isObject() || !message.value(QStringLiteral("method")).isString())
        return encode(error(message.value(QStringLiteral("id")), -32600, QStringLiteral("Invalid Request")));

    const QString method = message.value(QStringLiteral("method")).toString();
    if (!message.contains(QStringLiteral("id")))
        return std::nullopt; // a notification ("notifications/initialized" and the like)
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();

    if (method == QLatin1String("initialize")) {
        const QString requested = params.value(QStringLiteral("protocolVersion")).toString();
        return encode(result(id, {{QStringLiteral("protocolVersion"), requested.isEmpty() ? kDefaultProtocol : requested},
                                  {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}},
                                  {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("ombrix")},
                                                                             {QStringLiteral("version"), m_version}}}}));
    }
    if (method == QLatin1String("ping"))
        return encode(result(id, {}));
    if (method == QLatin1String("tools/list"))
        return encode(result(id, {{QStringLiteral("tools"), AgentToolOperations::toolDescriptions()}}));
    if (method == QLatin1String("tools/call")) {
        const QString name = params.value(QStringLiteral("name")).toString();
        if (!AgentToolOperations::isOperation(name))
            return encode(error(id, -32602, QStringLiteral("Unknown tool: ") + name));
        const AgentToolResult outcome = m_runTool(name, params.value(QStringLiteral("arguments")).toObject());
        const QString text = QString::fromUtf8(QJsonDocument(outcome.toJson()).toJson(QJsonDocument::Indented));
        return encode(result(id, {{QStringLiteral("content"),
                                   QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                          {QStringLiteral("text"), text}}}},
                                  {QStringLiteral("isError"), !outcome.ok}}));
    }
    return encode(error(id, -32601, QStringLiteral("Method not found: ") + method));
}
