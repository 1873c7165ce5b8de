#pragma once

#include "Platform/AgentPaths.h"
#include "Platform/Clock.h"
#include "Platform/UnixSocket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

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
    // `clock` tells the time of "today" (the system's, or a test's).
    explicit AgentToolOperations(AgentPaths paths, const Clock& clock = Clock::system());

    // Every operation in a fixed order, with its description and the JSON
    // schema of its arguments, as MCP lists tools.
    static QJsonArray toolDescriptions();
    static QStringList operationNames();
    static bool isOperation(const QString& name);

    AgentToolResult run(const QString& operation, const QJsonObject& arguments);

    // The logical day (04:00 to 04:00, named by its start) of now.
    QString today() const;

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
    const Clock& m_clock;
};

// A subcommand's options ("--record-id 42 --title 2025") as the operation's
// arguments, each of the type the operation declares for it: a text option
// stays text whatever it reads like; an integer or a list is read as JSON
// (when it does not read as one it stays text, which the operation refuses).
// None, with `problem` set, when the words are not "--name value" pairs.
std::optional<QJsonObject> commandLineArguments(const QString& operation, const QStringList& words, QString* problem);

// The longest request the application's bridge reads, line feed not counted.
constexpr qsizetype kMaxBridgeRequestBytes = 1024 * 1024;

// One request line to the bridge, with its line feed.
QByteArray bridgeRequestLine(const QString& operation, const QJsonObject& arguments);

// How long an edit keeps trying to be taken by a bridge that is there but
// busy (its queue full, or turning connections away unread), and how long
// it then waits for the answer.
constexpr std::chrono::milliseconds kBridgeBusyWait{10000};
constexpr std::chrono::milliseconds kBridgeReplyWait{30000};

// Sends one request line to the bridge and reads its reply line, again while
// the bridge turns it away busy, for `busyWait` at most; the exchange has
// `busy` set when the bridge never took it. Nothing is sent to a socket
// outside a private folder or served by another user.
UnixSocket::Exchange sendBridgeRequest(const QString& socketFile, const QString& operation, const QJsonObject& arguments,
                                       std::chrono::milliseconds busyWait = kBridgeBusyWait,
                                       std::chrono::milliseconds replyWait = kBridgeReplyWait);

// The result of an edit from its exchange with the bridge, once connected,
// or once a busy bridge never took it.
AgentToolResult bridgeEditResult(const UnixSocket::Exchange& exchange);

// The usage queue's largest size: records that would pass it are dropped.
constexpr qint64 kUsageQueueCapBytes = 256 * 1024;
// How long a usage record waits for the queue's lock before it is dropped.
constexpr std::chrono::milliseconds kUsageLockWait{1000};

// Appends one usage record under the queue's lock, unless the queue is full
// or its lock stays taken for longer than kUsageLockWait.
void appendUsageRecord(const AgentPaths& paths, const QString& interface, const QString& operation,
                       const AgentToolResult& result, qint64 elapsedMs, const QString& version);
QString durationBucket(qint64 elapsedMs);
