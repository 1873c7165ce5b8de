#pragma once

#include "Core/AI/ChatEventStream.h"
#include "Core/AI/LLMServiceTypes.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The dashboard chat of the Gemini provider: the tool-calling conversation runs
// as the returned stream is consumed. Each call returns its stream at once.
class GeminiDashboardChatting {
public:
    virtual ~GeminiDashboardChatting() = default;
    virtual std::shared_ptr<ChatEventStream> generateDashboardChatStreaming(const QString& systemInstruction,
                                                                            const QList<DashboardChatTurn>& history) = 0;
};

// How a command-line agent runs the dashboard chat.
struct CommandLineChatRun {
    QString agent; // "Codex", "Claude"
    QString model;
    std::optional<QString> reasoningEffort;

    static CommandLineChatRun codex() { return {QStringLiteral("Codex"), QStringLiteral("gpt-5.6-luna"), QStringLiteral("low")}; }
    static CommandLineChatRun claude() { return {QStringLiteral("Claude"), QStringLiteral("sonnet"), std::nullopt}; }
};

// The chat of a command-line agent (CodexProvider, ClaudeProvider): a streaming
// run of the agent in the agents' working folder that continues the session
// when one is given. Each call returns its stream at once.
class CommandLineChatProvider {
public:
    virtual ~CommandLineChatProvider() = default;
    virtual std::shared_ptr<ChatEventStream> generateChatStreaming(const QString& prompt,
                                                                   const std::optional<QString>& sessionId) = 0;
};

// Stands in for an agent that this build can't run yet: every stream yields one
// error event saying so and ends with that error (domain: the agent's name +
// "Provider", code -1).
class UnavailableCommandLineChatProvider final : public CommandLineChatProvider {
public:
    explicit UnavailableCommandLineChatProvider(CommandLineChatRun run) : m_run(std::move(run)) {}

    const CommandLineChatRun& run() const { return m_run; }
    std::shared_ptr<ChatEventStream> generateChatStreaming(const QString& prompt,
                                                           const std::optional<QString>& sessionId) override;

private:
    CommandLineChatRun m_run;
};
