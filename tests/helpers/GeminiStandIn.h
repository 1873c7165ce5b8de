#pragma once

#include "helpers/LoopbackHttpServer.h"

#include <QString>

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

    QString baseUrl() const { return m_server.baseUrl(); }
    void setMode(Mode mode) { m_state->mode = mode; }
    void setCardTitle(const QString& title);

    // Answers `count` card generations, then fails every model call (a
    // provider that breaks down part of the way through a run).
    void failAfterCardAnswers(int count) { m_state->cardAnswerLimit = count; }
    int cardAnswerCount() const { return m_state->cardAnswers; }

    QList<LoopbackRequest> requests() const { return m_server.requests(); }
    int generateContentCount() const;

private:
    struct State {
        std::atomic<Mode> mode{Mode::answer};
        std::atomic<int> uploads{0};
        std::atomic<int> cardAnswers{0};
        std::atomic<int> cardAnswerLimit{-1};
        QMutex mutex;
        QString cardTitle = QStringLiteral("Edited the quarterly report in a text editor");
    };
    static LoopbackResponse answer(State& state, const QString& base, const LoopbackRequest& request);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    LoopbackHttpServer m_server;
};
