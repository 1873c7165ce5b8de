#include "Core/AI/ChatEventStream.h"

#include <utility>

std::shared_ptr<ChatEventStream> ChatEventStream::failed(const ProviderError& error)
{
    auto stream = std::make_shared<ChatEventStream>();
    stream->push(ChatStreamEvent::error(error.localizedDescription));
    stream->finish(error);
    return stream;
}

void ChatEventStream::push(const ChatStreamEvent& event)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_finished)
            return;
        m_buffer.append(event);
    }
    m_arrived.wakeAll();
    emit changed();
}

void ChatEventStream::finish()
{
    end(std::nullopt, false);
}

void ChatEventStream::finish(const ProviderError& error)
{
    end(error, false);
}

void ChatEventStream::end(std::optional<ProviderError> error, bool dropBuffer)
{
    {
        QMutexLocker locker(&m_mutex);
        if (dropBuffer)
            m_buffer.clear();
        if (m_finished)
            return;
        m_finished = true;
        m_error = std::move(error);
    }
    m_arrived.wakeAll();
    emit changed();
}

std::optional<ChatStreamEvent> ChatEventStream::next(QDeadlineTimer deadline)
{
    QMutexLocker locker(&m_mutex);
    while (m_buffer.isEmpty() && !m_finished) {
        if (!m_arrived.wait(&m_mutex, deadline))
            break;
    }
    if (!m_buffer.isEmpty())
        return m_buffer.takeFirst();
    if (m_finished && m_error)
        throw *m_error;
    return std::nullopt;
}

QList<ChatStreamEvent> ChatEventStream::takeAvailable()
{
    QMutexLocker locker(&m_mutex);
    return std::exchange(m_buffer, {});
}

bool ChatEventStream::atEnd() const
{
    QMutexLocker locker(&m_mutex);
    return m_finished && m_buffer.isEmpty();
}

std::optional<ProviderError> ChatEventStream::error() const
{
    QMutexLocker locker(&m_mutex);
    return m_error;
}

void ChatEventStream::cancel()
{
    m_cancellation.cancel();
    end(std::nullopt, true);
}
