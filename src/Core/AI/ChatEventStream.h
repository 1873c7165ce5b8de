#pragma once

#include "Core/AI/LLMServiceTypes.h"
#include "Platform/CancellationToken.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <memory>
#include <optional>

// The events of one streamed chat answer, buffered without limit until they
// are read. Shared (std::shared_ptr) by the producer, which runs on any thread,
// and the consumer.
//
// Producer: push() each event, then finish() once, normally or with the error
// the answer failed with. Pushes after the end are dropped, and only the first
// finish counts. Long work checks cancellation() between steps (and hands it
// to HttpClient or a child process) so that it stops when the consumer cancels.
//
// Consumer, either way:
// - on a worker thread, next() blocks until an event arrives, the stream ends
//   or the deadline passes; at an end with an error it throws that error once
//   every buffered event has been read;
// - on the GUI thread, connect to changed() (emitted on the producer's thread
//   after each push and at the end, so an automatic connection to a receiver in
//   the GUI thread is queued), then takeAvailable() and check atEnd() / error().
//
// cancel() says the consumer wants no more events: the buffer is dropped, the
// token is cancelled and the stream ends (without an error unless it had
// already ended with one).
class ChatEventStream : public QObject {
    Q_OBJECT

public:
    ChatEventStream() = default;

    // A stream that has already yielded one error event with the error's
    // description and then ended with that error.
    static std::shared_ptr<ChatEventStream> failed(const ProviderError& error);

    // MARK: Producer
    void push(const ChatStreamEvent& event);
    void finish();
    void finish(const ProviderError& error);
    const CancellationToken& cancellation() const { return m_cancellation; }

    // MARK: Consumer
    // The oldest buffered event; none when the stream has ended (atEnd()) or the
    // deadline passed first. Throws the stream's error at an end with one.
    std::optional<ChatStreamEvent> next(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Every buffered event, oldest first, without waiting.
    QList<ChatStreamEvent> takeAvailable();
    // Finished and every event read.
    bool atEnd() const;
    // The error the stream ended with; none while it runs or when it ended normally.
    std::optional<ProviderError> error() const;
    void cancel();

signals:
    void changed();

private:
    void end(std::optional<ProviderError> error, bool dropBuffer);

    mutable QMutex m_mutex;
    QWaitCondition m_arrived;
    QList<ChatStreamEvent> m_buffer;
    bool m_finished = false;
    std::optional<ProviderError> m_error;
    CancellationToken m_cancellation;
};
