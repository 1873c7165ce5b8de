#pragma once

#include "Core/AI/ChatStreamingProviders.h"
#include "Core/AI/ChatEventStream.h"
#include "Core/AI/LLMService.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QTest>

#include <memory>

// A model service whose chat streams the test writes itself; agents, when
// given, answer codex and claude turns for real.
class ScriptedChat : public LLMServicing {
public:
    std::shared_ptr<CommandLineChatProvider> codex;
    std::shared_ptr<CommandLineChatProvider> claude;

    void processBatch(qint64, std::function<void(LLMProcessingStep)>, std::function<void(const BatchOutcome&)>) override {}
    BatchingConfig batchingConfig() const override { return {}; }
    // Called on a worker by the chat service.
    std::shared_ptr<ChatEventStream> generateChatStreaming(const DashboardChatRequest& request) override
    {
        std::shared_ptr<ChatEventStream> stream;
        if (request.provider == DashboardChatProvider::codex && codex)
            stream = codex->generateChatStreaming(request.prompt, request.sessionId);
        else if (request.provider == DashboardChatProvider::claude && claude)
            stream = claude->generateChatStreaming(request.prompt, request.sessionId);
        else
            stream = std::make_shared<ChatEventStream>();
        QMutexLocker locker(&m_mutex);
        m_requests.append(request);
        m_streams.append(stream);
        return stream;
    }
    QList<DashboardChatRequest> requests() const
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }
    // The stream of request `index` (from 0), once it has been asked for.
    std::shared_ptr<ChatEventStream> stream(qsizetype index) const
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            {
                QMutexLocker locker(&m_mutex);
                if (m_streams.size() > index)
                    return m_streams.at(index);
            }
            QTest::qWait(5);
        }
        return nullptr;
    }

private:
    mutable QMutex m_mutex;
    QList<DashboardChatRequest> m_requests;
    QList<std::shared_ptr<ChatEventStream>> m_streams;
};
