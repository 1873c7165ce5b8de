#include "Core/AI/ChatStreamingProviders.h"

std::shared_ptr<ChatEventStream> UnavailableCommandLineChatProvider::generateChatStreaming(const QString&,
                                                                                           const std::optional<QString>&)
{
    return ChatEventStream::failed(ProviderError(m_run.agent + QStringLiteral("Provider"), -1,
                                                 QStringLiteral("The ") + m_run.agent
                                                     + QStringLiteral(" command-line agent is not available yet.")));
}
