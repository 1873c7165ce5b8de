#pragma once

#include "Core/AI/Agents/AgentRunTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reading what the agents print: stream lines into events, the final output
// of a blocking run into the answer and its token usage, and the clean-ups of
// terminal sequences. Lenient: what can't be read gives no value.
namespace AgentOutputParsing {

std::optional<ChatStreamEvent> parseJSONLLine(AgentTool tool, const QString& line);
std::optional<ChatStreamEvent> parseClaudeEvent(const QByteArray& line);
std::optional<ChatStreamEvent> parseCodexEvent(const QByteArray& line);

struct Answer {
    QString text;
    std::optional<TokenUsage> usage;
};
Answer parseAssistant(AgentTool tool, const QString& raw);
std::optional<Answer> parseClaudeJSONEnvelope(const QString& text);
// Candidate JSON values (balanced objects and arrays) in text order.
QStringList balancedJSONValues(const QString& text);

QString stripANSIEscapes(const QString& text);
// Removes leftovers of terminal title sequences ("]0;user@host").
QString stripOSCEscapes(const QString& text);

// The reasoning passages of a codex transcript joined with " → ".
std::optional<QString> parseThinkingFromOutput(const QString& output);
// The "thinking" blocks of an agent's diagnostics, joined by blank lines.
std::optional<QString> parseThinkingFromStderr(const QString& stderrText);

// The agent's own error line: "ERROR:" on standard error, else "API Error:",
// "Invalid API key" or "You've hit your limit" on standard output.
std::optional<QString> extractCLIError(const QString& stdoutText, const QString& stderrText);

} // namespace AgentOutputParsing
