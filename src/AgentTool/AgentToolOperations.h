#pragma once

#include "Platform/AgentPaths.h"
#include "Platform/UnixSocket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What one operation of the companion tool gave: its data, or an error with
// a code and a message, and the usage record's failure category.
struct AgentToolResult {
    bool ok = false;
    QJsonObject data;
    QString errorCode;
    QString errorMessage;
    QString failureCategory; // empty on success

    static AgentToolResult success(QJsonObject data);
    static AgentToolResult failure(const QString& code, const QString& message);
    QJsonObject toJson() const;
};

// The operations the tool offers, both as MCP tools and as subcommands.
// Reads run the storage's queries on the journal's database opened
// read-only, and read the settings file; edits go to the running application
// over its bridge socket.
class AgentToolOperations {
public:
    explicit AgentToolOperations(AgentPaths paths);

    // Every operation in a fixed order, with its description and the JSON
    // schema of its arguments, as MCP lists tools.
    static QJsonArray toolDescriptions();
    static QStringList operationNames();
    static bool isOperation(const QString& name);

    AgentToolResult run(const QString& operation, const QJsonObject& arguments);

    // The logical day (04:00 to 04:00, named by its start) of now.
    static QString today();

private:
    AgentToolResult status();
    AgentToolResult timeline(const QJsonObject& args);
    AgentToolResult activityDetail(const QJsonObject& args);
    AgentToolResult daily(const QJsonObject& args);
    AgentToolResult weekly(const QJsonObject& args);
    AgentToolResult categories();
    AgentToolResult search(const QJsonObject& args);
    AgentToolResult edit(const QString& bridgeOperation, const QJsonObject& args);

    AgentPaths m_paths;
};

// Sends one request line to the bridge and reads its reply line. Nothing is
// sent to a socket outside a private folder or served by another user.
UnixSocket::Exchange sendBridgeRequest(const QString& socketFile, const QString& operation, const QJsonObject& arguments,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The result of an edit from its exchange with the bridge, once connected.
AgentToolResult bridgeEditResult(const UnixSocket::Exchange& exchange);

// The usage queue's largest size: records that would pass it are dropped.
constexpr qint64 kUsageQueueCapBytes = 256 * 1024;

// Appends one usage record under the queue's lock, unless the queue is full.
void appendUsageRecord(const AgentPaths& paths, const QString& interface, const QString& operation,
                       const AgentToolResult& result, qint64 elapsedMs, const QString& version);
QString durationBucket(qint64 elapsedMs);
