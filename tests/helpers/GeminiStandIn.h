#pragma once

#include "helpers/LoopbackHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

// A loopback server that answers as Gemini's API does for what the
// application asks of it: the resumable file upload, the file's state, and
// generateContent for a transcription (one observation spanning the whole
// video) or for cards (one card spanning the new observations). It can be
// told to fail every model call instead, optionally echoing the key it was
// sent in the error message, as some servers do, or to accept every call
// without a candidate, as Gemini does for a prompt it blocks.
class GeminiStandIn {
public:
    enum class Mode { answer, failEveryCall, failEchoingKey, answerWithoutCandidates };

    GeminiStandIn();
    ~GeminiStandIn();

    QString baseUrl() const { return m_server.baseUrl(); }
    void setMode(Mode mode) { m_state->mode = mode; }
    void setCardTitle(const QString& title);

    // Card answers keep the previous cards the prompt shows, ahead of the
    // new one, as a model that revises nothing does.
    void setEchoesPreviousCards(bool echoes) { m_state->echoesPreviousCards = echoes; }

    // Answers `count` card generations, then fails every model call (a
    // provider that breaks down part of the way through a run).
    void failAfterCardAnswers(int count) { m_state->cardAnswerLimit = count; }
    int cardAnswerCount() const { return m_state->cardAnswers; }

    // MARK: Dashboard chat
    // A chat turn (a request that declares tools) takes the next scripted
    // reply, else the fallback reply. A streamed turn gets each reply chunk as
    // one server-sent event; a plain one all the parts in one candidate.
    struct ChatReply {
        int status = 200;
        QByteArray errorBody;      // a status outside 2xx answers this
        QList<QJsonObject> chunks; // candidate chunks
        int chunkDelayMs = 5;      // before each streamed chunk
        // Held back until releaseHeldReplies(), so that a test can look at
        // what the application shows while it waits for the provider.
        bool held = false;
    };
    // Chunks of text; `cumulative` repeats the whole text so far in each one.
    static ChatReply textReply(const QStringList& pieces, bool cumulative = false);
    // One chunk asking for these tools, in order: (name, args).
    static ChatReply toolReply(const QList<QPair<QString, QJsonObject>>& calls);
    static ChatReply errorReply(int status, const QString& message);
    void enqueueChatReply(const ChatReply& reply);
    void setChatFallback(const ChatReply& reply);
    // Lets every held reply go, now and from now on.
    void releaseHeldReplies();
    QList<LoopbackRequest> chatRequests() const;

    QList<LoopbackRequest> requests() const { return m_server.requests(); }
    int generateContentCount() const;

private:
    struct State {
        std::atomic<Mode> mode{Mode::answer};
        std::atomic<int> uploads{0};
        std::atomic<int> cardAnswers{0};
        std::atomic<int> cardAnswerLimit{-1};
        std::atomic<bool> echoesPreviousCards{false};
        QMutex mutex;
        QString cardTitle = QStringLiteral("Edited the quarterly report in a text editor");
        QList<ChatReply> chatReplies;
        ChatReply chatFallback = textReply({QStringLiteral("Chat answer.")});
        QWaitCondition heldReleased;
        bool holding = true;
    };
    static LoopbackResponse chatAnswer(State& state, const LoopbackRequest& request);
    static LoopbackResponse answer(State& state, const QString& base, const LoopbackRequest& request);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    LoopbackHttpServer m_server;
};
