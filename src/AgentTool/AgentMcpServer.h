#pragma once

#include "AgentTool/AgentToolOperations.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>
#include <functional>
#include <optional>

// MCP over standard input and output: one JSON-RPC 2.0 message per line, a
// request or a batch of them (a JSON array). It answers "initialize",
// "ping", "tools/list" and "tools/call"; a notification gets no answer. A
// reply repeats its request's id exactly as it was written.
class AgentMcpServer {
public:
    // Runs one tool; the server only turns its result into MCP content.
    using ToolRunner = std::function<AgentToolResult(const QString& name, const QJsonObject& arguments)>;

    // The longest message read; a longer one is answered with an error as
    // soon as it passes the limit, and its rest is skipped unread.
    static constexpr qsizetype kMaxMessageBytes = 4 * 1024 * 1024;

    AgentMcpServer(ToolRunner runTool, QString version);

    // The reply line (without its line feed) for one message line; none for
    // a notification, a batch of notifications or a blank line.
    std::optional<QByteArray> handleLine(const QByteArray& line);
    // The reply to a message longer than kMaxMessageBytes.
    QByteArray tooLargeReply() const;

    // Reads message lines from the descriptor and writes each reply line to
    // `output` until the input ends.
    void serve(int input, std::FILE* output);
    // Runs after each reply has been written out (the tool notes its usage
    // records there, once the agent has its answer).
    void setAfterReply(std::function<void()> afterReply) { m_afterReply = std::move(afterReply); }

private:
    std::optional<QJsonObject> handleMessage(const QJsonValue& message);
    QJsonObject result(const QJsonValue& id, const QJsonObject& value) const;
    QJsonObject error(const QJsonValue& id, int code, const QString& message) const;

    ToolRunner m_runTool;
    QString m_version;
    std::function<void()> m_afterReply;
};
