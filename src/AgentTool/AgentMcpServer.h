#pragma once

#include "AgentTool/AgentToolOperations.h"

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <optional>

// MCP over standard input and output: one JSON-RPC 2.0 message per line.
// It answers "initialize", "ping", "tools/list" and "tools/call"; a
// notification gets no answer.
class AgentMcpServer {
public:
    // Runs one tool; the server only turns its result into MCP content.
    using ToolRunner = std::function<AgentToolResult(const QString& name, const QJsonObject& arguments)>;

    AgentMcpServer(ToolRunner runTool, QString version);

    // The reply line (without its line feed) for one request line; none for
    // a notification or a blank line.
    std::optional<QByteArray> handleLine(const QByteArray& line);

private:
    QJsonObject result(const QJsonValue& id, const QJsonObject& value) const;
    QJsonObject error(const QJsonValue& id, int code, const QString& message) const;

    ToolRunner m_runTool;
    QString m_version;
};
