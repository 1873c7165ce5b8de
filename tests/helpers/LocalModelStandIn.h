#pragma once

#include "helpers/LoopbackHttpServer.h"

#include <QString>

#include <atomic>
#include <memory>

// A loopback server that answers as a local model server does: Ollama's
// "/api/tags" and LM Studio's "/v1/models" list one model, and
// "/v1/chat/completions" answers every request the local and compatible
// providers make from what it is asked (a frame description for an image,
// segments spanning the whole recording, a summary, a title, a merge
// decision, one card spanning the observations). It can be told to fail
// every chat request with a 500 instead, to take every chat request from
// the n-th on and never answer it, or to hold its chat answers until the
// test lets them go.
class LocalModelStandIn {
public:
    enum class Mode { answer, failEveryCall };

    LocalModelStandIn();

    QString baseUrl() const { return m_server.baseUrl(); }
    void setMode(Mode mode) { m_state->mode = mode; }
    void setCardTitle(const QString& title);
    // Chat requests from the n-th (counted from 1) on are read and left
    // without an answer; 0 answers them all.
    void leaveUnansweredFrom(int n) { m_state->unansweredFrom = n; }
    // Each chat answer goes out this long after its request came (a model
    // that takes its time); 0 answers at once.
    void setAnswerDelay(int ms) { m_state->answerDelayMs = ms; }
    // Chat answers wait, their requests read, until releaseHeldAnswers(), so
    // that a test can look at what the application shows meanwhile for as
    // long as it needs; then those held go out, and later ones at once.
    void holdAnswers() { m_state->holding = true; }
    void releaseHeldAnswers();

    QList<LoopbackRequest> requests() const { return m_server.requests(); }
    QList<LoopbackRequest> chatRequests() const;
    LoopbackHttpServer& server() { return m_server; }

    // The chat answer the stand-in gives to a request body.
    static QString answerFor(const QByteArray& requestBody, const QString& cardTitle);
    // A chat-completions reply carrying `content` as its one choice.
    static QByteArray chatReply(const QString& content);

private:
    struct State {
        std::atomic<Mode> mode{Mode::answer};
        std::atomic<int> unansweredFrom{0};
        std::atomic<int> chatRequests{0};
        std::atomic<int> answerDelayMs{0};
        std::atomic<bool> holding{false};
        QMutex mutex;
        QString cardTitle = QStringLiteral("Edited report.txt in a text editor");
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    LoopbackHttpServer m_server;
};
