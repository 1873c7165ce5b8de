#include "Core/AI/Agents/AgentOutputParsing.h"

#include "Utilities/BalancedJSON.h"
#include "Utilities/TextTrimming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// Strict field readers: absent or null is "none"; another JSON type makes the
// whole record unreadable (ok = false).
std::optional<QString> optText(const QJsonObject& object, const char* key, bool& ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> optInteger(const QJsonObject& object, const char* key, bool& ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number || std::abs(number) > 9.2e18) {
        ok = false;
        return std::nullopt;
    }
    return qint64(number);
}

std::optional<QJsonObject> optObject(const QJsonObject& object, const char* key, bool& ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject()) {
        ok = false;
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QJsonObject> objectOf(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

struct CodexItem {
    QString type;
    std::optional<QString> text, command, aggregatedOutput;
    std::optional<qint64> exitCode;
};

struct CodexEvent {
    QString type;
    std::optional<QString> threadId;
    std::optional<CodexItem> item;
    std::optional<QString> message;
    std::optional<QString> errorMessage;
    bool hasError = false;
};

std::optional<CodexEvent> decodeCodexEvent(const QByteArray& bytes)
{
    const std::optional<QJsonObject> object = objectOf(bytes);
    if (!object)
        return std::nullopt;
    bool ok = true;
    CodexEvent event;
    const std::optional<QString> type = optText(*object, "type", ok);
    if (!type)
        return std::nullopt;
    event.type = *type;
    event.threadId = optText(*object, "thread_id", ok);
    event.message = optText(*object, "message", ok);
    if (const std::optional<QJsonObject> item = optObject(*object, "item", ok)) {
        CodexItem decoded;
        const std::optional<QString> itemType = optText(*item, "type", ok);
        if (!itemType)
            return std::nullopt;
        decoded.type = *itemType;
        decoded.text = optText(*item, "text", ok);
        decoded.command = optText(*item, "command", ok);
        optText(*item, "status", ok);
        decoded.aggregatedOutput = optText(*item, "aggregated_output", ok);
        decoded.exitCode = optInteger(*item, "exit_code", ok);
        event.item = decoded;
    }
    if (const std::optional<QJsonObject> error = optObject(*object, "error", ok)) {
        event.hasError = true;
        event.errorMessage = optText(*error, "message", ok);
    }
    if (!ok)
        return std::nullopt;
    return event;
}

struct ClaudeResultEvent {
    std::optional<QString> type;
    std::optional<QString> result;
    std::optional<TokenUsage> usage;
};

std::optional<ClaudeResultEvent> decodeNonStreamingEvent(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    bool ok = true;
    ClaudeResultEvent event;
    event.type = optText(object, "type", ok);
    event.result = optText(object, "result", ok);
    optText(object, "session_id", ok);
    if (const std::optional<QJsonObject> usage = optObject(object, "usage", ok)) {
        TokenUsage counts;
        counts.input = optInteger(*usage, "input_tokens", ok).value_or(0);
        counts.cachedInput = optInteger(*usage, "cache_read_input_tokens", ok).value_or(0);
        counts.cacheCreationInput = optInteger(*usage, "cache_creation_input_tokens", ok).value_or(0);
        counts.output = optInteger(*usage, "output_tokens", ok).value_or(0);
        event.usage = counts;
    }
    if (!ok)
        return std::nullopt;
    return event;
}

std::optional<AgentOutputParsing::Answer> decodeClaudeJSONEnvelope(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QList<ClaudeResultEvent> events;
    if (document.isArray()) {
        for (const QJsonValue& value : document.array()) {
            const std::optional<ClaudeResultEvent> event = decodeNonStreamingEvent(value);
            if (!event)
                return std::nullopt;
            events.append(*event);
        }
    } else if (document.isObject()) {
        const std::optional<ClaudeResultEvent> event = decodeNonStreamingEvent(document.object());
        if (!event)
            return std::nullopt;
        events.append(*event);
    } else {
        return std::nullopt;
    }
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->type == QLatin1String("result") && it->result)
            return AgentOutputParsing::Answer{*it->result, it->usage};
    }
    return std::nullopt;
}

bool isNewline(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at every newline character, so "\r\n" gives an empty piece.
QStringList splitAtNewlines(const QString& text)
{
    QStringList pieces;
    QString current;
    for (const char32_t c : text.toUcs4()) {
        if (isNewline(c)) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(QString::fromUcs4(&c, 1));
        }
    }
    pieces.append(current);
    return pieces;
}

// Trims blank characters other than line breaks.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace() && !isNewline(text.at(start).unicode()))
        ++start;
    while (end > start && text.at(end - 1).isSpace() && !isNewline(text.at(end - 1).unicode()))
        --end;
    return text.mid(start, end - start);
}

} // namespace

namespace AgentOutputParsing {

std::optional<ChatStreamEvent> parseJSONLLine(AgentTool tool, const QString& line)
{
    return tool == AgentTool::claude ? parseClaudeEvent(line.toUtf8()) : parseCodexEvent(line.toUtf8());
}

std::optional<ChatStreamEvent> parseClaudeEvent(const QByteArray& line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return std::nullopt;
    bool ok = true;
    const std::optional<QString> type = optText(*object, "type", ok);
    const std::optional<QString> sessionId = optText(*object, "session_id", ok);
    const std::optional<QString> result = optText(*object, "result", ok);
    std::optional<QString> eventType;
    std::optional<QString> deltaType, deltaText, deltaThinking;
    bool hasDelta = false;
    if (const std::optional<QJsonObject> event = optObject(*object, "event", ok)) {
        eventType = optText(*event, "type", ok);
        if (!eventType)
            return std::nullopt;
        if (const std::optional<QJsonObject> delta = optObject(*event, "delta", ok)) {
            hasDelta = true;
            deltaType = optText(*delta, "type", ok);
            deltaText = optText(*delta, "text", ok);
            deltaThinking = optText(*delta, "thinking", ok);
        }
    }
    if (!ok || !type)
        return std::nullopt;

    if (*type == QLatin1String("system") && sessionId)
        return ChatStreamEvent::sessionStarted(*sessionId);
    if (*type == QLatin1String("stream_event") && eventType == QLatin1String("content_block_delta") && hasDelta) {
        if (deltaType == QLatin1String("thinking_delta") && deltaThinking && !deltaThinking->isEmpty())
            return ChatStreamEvent::thinking(*deltaThinking);
        if (deltaType == QLatin1String("text_delta") && deltaText && !deltaText->isEmpty())
            return ChatStreamEvent::textDelta(*deltaText);
    }
    if (*type == QLatin1String("result") && result && !result->isEmpty())
        return ChatStreamEvent::complete(*result);
    return std::nullopt;
}

std::optional<ChatStreamEvent> parseCodexEvent(const QByteArray& line)
{
    const std::optional<CodexEvent> event = decodeCodexEvent(line);
    if (!event)
        return std::nullopt;
    if (event->type == QLatin1String("thread.started") && event->threadId)
        return ChatStreamEvent::sessionStarted(*event->threadId);
    if (event->type == QLatin1String("error") || event->type == QLatin1String("turn.failed")) {
        QString text = event->errorMessage   ? *event->errorMessage
                       : event->message      ? *event->message
                                             : QStringLiteral("Codex could not complete the request.");
        if (const std::optional<CodexEvent> inner = decodeCodexEvent(text.toUtf8())) {
            if (inner->errorMessage)
                text = *inner->errorMessage;
            else if (inner->message)
                text = *inner->message;
        }
        return ChatStreamEvent::error(text);
    }
    if (!event->item)
        return std::nullopt;
    const CodexItem& item = *event->item;
    if (item.type == QLatin1String("reasoning")) {
        if (item.text && !item.text->isEmpty())
            return ChatStreamEvent::thinking(*item.text);
        return std::nullopt;
    }
    if (item.type == QLatin1String("command_execution")) {
        if (event->type == QLatin1String("item.started") && item.command)
            return ChatStreamEvent::toolStart(*item.command);
        if (event->type == QLatin1String("item.completed"))
            return ChatStreamEvent::toolEnd(item.aggregatedOutput.value_or(QString()), item.exitCode);
        return std::nullopt;
    }
    if (item.type == QLatin1String("agent_message") && item.text && !item.text->isEmpty())
        return ChatStreamEvent::textDelta(*item.text);
    return std::nullopt;
}

Answer parseAssistant(AgentTool tool, const QString& raw)
{
    const QString trimmed = raw.trimmed();
    if (tool == AgentTool::claude) {
        if (std::optional<Answer> envelope = parseClaudeJSONEnvelope(trimmed))
            return *envelope;
        return {trimmed, std::nullopt};
    }
    const qsizetype marker = trimmed.lastIndexOf(QLatin1String("\ncodex\n"));
    if (marker < 0)
        return {trimmed, std::nullopt};
    QString rest = trimmed.mid(marker + 7);
    const qsizetype tokens = rest.indexOf(QLatin1String("\ntokens used"), 0, Qt::CaseInsensitive);
    if (tokens >= 0)
        rest = rest.left(tokens);
    return {rest.trimmed(), std::nullopt};
}

QStringList balancedJSONValues(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QStringList values;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c == '{' || c == '[') {
            if (const std::optional<qsizetype> end = balancedJSONEnd(bytes, i)) {
                values.append(QString::fromUtf8(bytes.mid(i, *end - i + 1)));
                i = *end + 1;
                continue;
            }
        }
        ++i;
    }
    return values;
}

std::optional<Answer> parseClaudeJSONEnvelope(const QString& text)
{
    if (std::optional<Answer> whole = decodeClaudeJSONEnvelope(text))
        return whole;
    std::optional<Answer> found;
    int count = 0;
    for (const QString& candidate : balancedJSONValues(text)) {
        if (std::optional<Answer> answer = decodeClaudeJSONEnvelope(candidate)) {
            ++count;
            found = answer;
        }
    }
    return count == 1 ? found : std::nullopt;
}

QString stripANSIEscapes(const QString& text)
{
    const QList<uint> charsRaw = text.toUcs4();
    const QList<char32_t> chars(charsRaw.cbegin(), charsRaw.cend());
    QList<char32_t> out;
    out.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars.at(i) == 27 && i + 1 < chars.size() && chars.at(i + 1) == '[') {
            qsizetype j = i + 2;
            while (j < chars.size() && !(chars.at(j) >= 64 && chars.at(j) <= 126))
                ++j;
            i = j; // the final character too (or past the end)
            continue;
        }
        out.append(chars.at(i));
    }
    return QString::fromUcs4(out.constData(), out.size());
}

QString stripOSCEscapes(const QString& text)
{
    const QList<uint> charsRaw = text.toUcs4();
    const QList<char32_t> chars(charsRaw.cbegin(), charsRaw.cend());
    const auto isNumber = [](char32_t c) { return QChar::isDigit(c) || QChar::category(c) == QChar::Number_Letter
                                                  || QChar::category(c) == QChar::Number_Other; };
    const auto inRun = [&](char32_t c) {
        return isNumber(c) || QChar::isLetter(c) || c == ';' || c == '=' || c == '@' || c == '.' || c == '-' || c == '_'
               || c == '/';
    };
    QList<char32_t> out;
    qsizetype i = 0;
    while (i < chars.size()) {
        if (chars.at(i) == ']') {
            qsizetype j = i + 1;
            while (j < chars.size() && j - i - 1 < 5 && isNumber(chars.at(j)))
                ++j;
            const qsizetype digits = j - i - 1;
            if (digits >= 1 && digits <= 4 && j < chars.size() && chars.at(j) == ';') {
                qsizetype k = i + 1;
                while (k < chars.size() && inRun(chars.at(k)))
                    ++k;
                i = k;
                continue;
            }
        }
        out.append(chars.at(i));
        ++i;
    }
    return QString::fromUcs4(out.constData(), out.size());
}

std::optional<QString> parseThinkingFromOutput(const QString& output)
{
    bool inside = false;
    QStringList gathered;
    QStringList blocks;
    for (const QString& rawPiece : splitAtNewlines(output)) {
        const QString piece = trimSpacesAndTabs(rawPiece);
        if (piece == QLatin1String("thinking")) {
            if (inside && !gathered.isEmpty()) {
                blocks.append(gathered.join(QLatin1Char(' ')));
                gathered.clear();
            }
            inside = !inside;
            continue;
        }
        if (inside && !piece.isEmpty() && !piece.startsWith(QLatin1String("exec")) && !piece.startsWith(QLatin1String("/bin")))
            gathered.append(QString(piece).remove(QStringLiteral("**")));
    }
    if (!gathered.isEmpty())
        blocks.append(gathered.join(QLatin1Char(' ')));
    if (blocks.isEmpty())
        return std::nullopt;
    return blocks.join(QStringLiteral(" \u2192 "));
}

std::optional<QString> parseThinkingFromStderr(const QString& stderrText)
{
    bool inside = false;
    QStringList current;
    QStringList blocks;
    for (const QString& rawLine : splitAtNewlines(stderrText)) {
        const QString line = trimBlanks(rawLine);
        if (line == QLatin1String("thinking")) {
            if (inside && !current.isEmpty()) {
                blocks.append(current.join(QLatin1Char('\n')));
                current.clear();
            }
            inside = !inside;
            continue;
        }
        if (inside && !line.isEmpty())
            current.append(QString(line).remove(QStringLiteral("**")));
    }
    if (inside && !current.isEmpty())
        blocks.append(current.join(QLatin1Char('\n')));
    if (blocks.isEmpty())
        return std::nullopt;
    return blocks.join(QStringLiteral("\n\n"));
}

std::optional<QString> extractCLIError(const QString& stdoutText, const QString& stderrText)
{
    for (const QString& line : splitAtNewlines(stderrText)) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (trimmed.startsWith(QLatin1String("ERROR:")))
            return trimmed;
    }
    static const QRegularExpression trailer(QStringLiteral("\\][\\d;]+$"));
    for (const QString& line : splitAtNewlines(stdoutText)) {
        QString trimmed = trimSpacesAndTabs(line);
        if (trimmed.startsWith(QLatin1String("API Error:")) || trimmed.startsWith(QLatin1String("Invalid API key"))
            || trimmed.startsWith(QLatin1String("You've hit your limit"))) {
            trimmed.remove(trailer);
            return trimmed;
        }
    }
    return std::nullopt;
}

} // namespace AgentOutputParsing
