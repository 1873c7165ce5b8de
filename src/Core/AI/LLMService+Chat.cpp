#include "Core/AI/LLMService.h"

#include "Core/AI/ChatEventStream.h"
#include "Core/AI/ChatStreamingProviders.h"

ProviderError LLMService::geminiNotConfiguredError()
{
    return ProviderError(QStringLiteral("LLMService"), 1101,
                         QStringLiteral("Gemini is not configured. Add your Gemini API key in Settings > Providers."));
}

std::shared_ptr<ChatEventStream> LLMService::generateChatStreaming(const DashboardChatRequest& request)
{
    TimelineProviderFactory* providers = m_environment.providers.get();
    if (!providers)
        return ChatEventStream::failed(noProviderError());
    switch (request.provider) {
    case DashboardChatProvider::gemini: {
        const std::shared_ptr<TimelineProvider> gemini = makeGeminiProvider();
        if (!gemini)
            return ChatEventStream::failed(geminiNotConfiguredError());
        const auto chat = std::dynamic_pointer_cast<GeminiDashboardChatting>(gemini);
        if (!chat)
            return ChatEventStream::failed(ProviderError(QStringLiteral("GeminiProvider"), -1,
                                                         QStringLiteral("Gemini chat is not available yet.")));
        return chat->generateDashboardChatStreaming(request.systemInstruction.value_or(QString()), request.history);
    }
    case DashboardChatProvider::codex: return providers->makeCodexChat()->generateChatStreaming(request.prompt, request.sessionId);
    case DashboardChatProvider::claude:
        return providers->makeClaudeChat()->generateChatStreaming(request.prompt, request.sessionId);
    }
    Q_UNREACHABLE();
}
