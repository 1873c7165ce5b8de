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

// Reads a line that has already parsed as JSON, to find the text of each
// request's "id" as it was sent: a number is echoed digit for digit, where
// the parsed value would make 1.2345678901234568e+29 of
// 123456789012345678901234567890, or 1.5 of 1.50.
class RawIds {
public:
    explicit RawIds(const QByteArray& text) : m_text(text) {}

    // The raw ids of the line: one for an object, one per element of a batch
    // (empty where the element is no object or has no id).
    QList<QByteArray> ofLine()
    {
        skipSpace();
        if (peek() == '{')
            return {idOfObject()};
        QList<QByteArray> ids;
        if (peek() != '[')
            return ids;
        ++m_at;
        for (;;) {
            skipSpace();
            if (peek() == ']' || m_at >= m_text.size())
                return ids;
            ids.append(peek() == '{' ? idOfObject() : (skipValue(), QByteArray()));
            skipSpace();
            if (peek() == ',')
                ++m_at;
        }
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text.at(m_at) : '\0'; }

    void skipSpace()
    {
        while (m_at < m_text.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    // At a quotation mark: past the closing one.
    void skipString()
    {
        for (++m_at; m_at < m_text.size(); ++m_at) {
            if (peek() == '\\')
                ++m_at;
            else if (peek() == '"')
                break;
        }
        ++m_at;
    }

    void skipValue()
    {
        if (peek() == '"') {
            skipString();
            return;
        }
        if (peek() == '{' || peek() == '[') {
            int depth = 0;
            do {
                if (peek() == '"') {
                    skipString();
                    continue;
                }
                if (peek() == '{' || peek() == '[')
                    ++depth;
                else if (peek() == '}' || peek() == ']')
                    --depth;
                ++m_at;
            } while (depth > 0 && m_at < m_text.size());
            return;
        }
        // A number, true, false or null.
        while (m_at < m_text.size() && !std::strchr(",]} \t\n\r", peek()))
            ++m_at;
    }

    // At an opening brace: the raw text of its last "id" member (the parser
    // keeps the last of repeated keys too), past its closing brace.
    QByteArray idOfObject()
    {
        QByteArray id;
        ++m_at;
        for (;;) {
            skipSpace();
            if (peek() != '"') {
                ++m_at; // the closing brace
                return id;
            }
            const qsizetype keyStart = m_at;
            skipString();
            const QByteArray key = m_text.mid(keyStart, m_at - keyStart);
            skipSpace();
            ++m_at; // the colon
            skipSpace();
            const qsizetype valueStart = m_at;
            skipValue();
            if (isIdKey(key))
                id = m_text.mid(valueStart, m_at - valueStart);
            skipSpace();
            if (peek() == ',')
                ++m_at;
        }
    }

    static bool isIdKey(const QByteArray& quotedKey)
    {
        if (!quotedKey.contains('\\'))
            return quotedKey == "\"id\"";
        const QJsonArray decoded = QJsonDocument::fromJson("[" + quotedKey + "]").array();
        return decoded.size() == 1 && decoded.first().toString() == QLatin1String("id");
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
};

// A reply as sent: a numeric id as the request wrote it (`rawId`), any other
// id as the parser read it.
QByteArray encodeReply(const QJsonObject& reply, const QByteArray& rawId)
{
    const bool number = !rawId.isEmpty() && (rawId.front() == '-' || (rawId.front() >= '0' && rawId.front() <= '9'));
    if (!number || !reply.value(QStringLiteral("id")).isDouble())
        return encode(reply);
    QJsonObject rest = reply;
    rest.remove(QStringLiteral("id"));
    const QByteArray body = encode(rest); // "{...}"
    return "{\"id\":" + rawId + (rest.isEmpty() ? QByteArray() : QByteArray(",")) + body.mid(1);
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
    // An id is echoed exactly as sent, whatever a double makes of it.
    const QList<QByteArray> rawIds = RawIds(line).ofLine();
    if (document.isObject()) {
        const auto reply = handleMessage(document.object());
        return reply ? std::optional(encodeReply(*reply, rawIds.value(0))) : std::nullopt;
    }
    // A batch: one reply per request in it, together in one array; none at
    // all when it holds only notifications. An empty batch is itself invalid.
    const QJsonArray batch = document.array();
    if (batch.isEmpty())
        return encode(error(QJsonValue::Null, -32600, QStringLiteral("Invalid Request")));
    QByteArrayList replies;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (const auto reply = handleMessage(batch.at(i)))
            replies.append(encodeReply(*reply, rawIds.value(i)));
    }
    if (replies.isEmpty())
        return std::nullopt;
    return '[' + replies.join(',') + ']';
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
