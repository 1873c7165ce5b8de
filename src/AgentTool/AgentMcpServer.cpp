#include "AgentTool/AgentMcpServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

const QString kDefaultProtocol = QStringLiteral("2024-11-05");

QByteArray encode(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An id JSON-RPC allows: a text, a number or null.
bool isValidId(const QJsonValue& id)
{
    return id.isString() || id.isDouble() || id.isNull();
}

// A request's id as a reply repeats it: a valid one, else null.
QJsonValue replyId(const QJsonObject& message)
{
    const QJsonValue id = message.value(QStringLiteral("id"));
    return id.isString() || id.isDouble() ? id : QJsonValue(QJsonValue::Null);
}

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

QByteArray AgentMcpServer::tooLargeReply() const
{
    return encode(error(QJsonValue::Null, -32600,
                        QStringLiteral("Invalid Request: a message may hold at most %1 bytes").arg(kMaxMessageBytes)));
}

std::optional<QByteArray> AgentMcpServer::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return encode(error(QJsonValue::Null, -32700, QStringLiteral("Parse error")));
    if (document.isObject()) {
        const auto reply = handleMessage(document.object());
        return reply ? std::optional(encode(*reply)) : std::nullopt;
    }
    // A batch: one reply per request in it, together in one array; none at
    // all when it holds only notifications. An empty batch is itself invalid.
    const QJsonArray batch = document.array();
    if (batch.isEmpty())
        return encode(error(QJsonValue::Null, -32600, QStringLiteral("Invalid Request")));
    QJsonArray replies;
    for (const QJsonValue& message : batch) {
        if (const auto reply = handleMessage(message))
            replies.append(*reply);
    }
    if (replies.isEmpty())
        return std::nullopt;
    return QJsonDocument(replies).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> AgentMcpServer::handleMessage(const QJsonValue& value)
{
    const QJsonObject message = value.toObject();
    if (!value.isObject() || !message.value(QStringLiteral("method")).isString())
        return error(replyId(message), -32600, QStringLiteral("Invalid Request"));

    const QString method = message.value(QStringLiteral("method")).toString();
    if (!message.contains(QStringLiteral("id")))
        return std::nullopt; // a notification ("notifications/initialized" and the like)
    const QJsonValue id = message.value(QStringLiteral("id"));
    // An object, an array or a truth value is no id: it is not echoed back.
    if (!isValidId(id))
        return error(QJsonValue::Null, -32600, QStringLiteral("Invalid Request: an id is a string, a number or null"));
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();

    if (method == QLatin1String("initialize")) {
        const QString requested = params.value(QStringLiteral("protocolVersion")).toString();
        return result(id, {{QStringLiteral("protocolVersion"), requested.isEmpty() ? kDefaultProtocol : requested},
                           {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}},
                           {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("ombrix")},
                                                                      {QStringLiteral("version"), m_version}}}});
    }
    if (method == QLatin1String("ping"))
        return result(id, {});
    if (method == QLatin1String("tools/list"))
        return result(id, {{QStringLiteral("tools"), AgentToolOperations::toolDescriptions()}});
    if (method == QLatin1String("tools/call")) {
        const QString name = params.value(QStringLiteral("name")).toString();
        if (!AgentToolOperations::isOperation(name))
            return error(id, -32602, QStringLiteral("Unknown tool: ") + name);
        const AgentToolResult outcome = m_runTool(name, params.value(QStringLiteral("arguments")).toObject());
        const QString text = QString::fromUtf8(QJsonDocument(outcome.toJson()).toJson(QJsonDocument::Indented));
        return result(id, {{QStringLiteral("content"),
                            QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                   {QStringLiteral("text"), text}}}},
                           {QStringLiteral("isError"), !outcome.ok}});
    }
    return error(id, -32601, QStringLiteral("Method not found: ") + method);
}

void AgentMcpServer::serve(int input, std::FILE* output)
{
    const auto send = [this, output](const QByteArray& reply) {
        std::fwrite(reply.constData(), 1, size_t(reply.size()), output);
        std::fputc('\n', output);
        std::fflush(output);
        if (m_afterReply)
            m_afterReply();
    };
    const auto answer = [&](const QByteArray& line) {
        if (const auto reply = handleLine(line))
            send(*reply);
    };
    QByteArray line;
    bool skipping = false; // the rest of a message already answered as too large
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(input, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (qsizetype at = 0; at < n;) {
            const char* end = static_cast<const char*>(std::memchr(chunk + at, '\n', size_t(n - at)));
            const qsizetype stop = end ? end - chunk : n;
            if (!skipping) {
                line.append(chunk + at, stop - at);
                if (line.size() > kMaxMessageBytes) {
                    send(tooLargeReply());
                    line = QByteArray();
                    skipping = true;
                }
            }
            if (end) {
                if (!skipping)
                    answer(line);
                line.clear();
                skipping = false;
            }
            at = stop + 1;
        }
    }
    if (!skipping)
        answer(line); // a last line without its line feed
}
