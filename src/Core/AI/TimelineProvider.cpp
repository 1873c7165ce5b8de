#include "Core/AI/TimelineProvider.h"

#include "Core/AI/ChatStreamingProviders.h"

std::shared_ptr<CommandLineChatProvider> TimelineProviderFactory::makeCodexChat()
{
    return std::make_shared<UnavailableCommandLineChatProvider>(CommandLineChatRun::codex());
}

std::shared_ptr<CommandLineChatProvider> TimelineProviderFactory::makeClaudeChat()
{
    return std::make_shared<UnavailableCommandLineChatProvider>(CommandLineChatRun::claude());
}
