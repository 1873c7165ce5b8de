#pragma once

#include "helpers/LoopbackHttpServer.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// A loopback server that answers as the hosted service does: the account
// endpoints (a code that is always `code()`, one session token per
// verification, "/v1/me" and logout for a bearer it issued), transcription
// (one observation from the first capture to the last), card generation (one
// card spanning the observations, in the request's time zone) and the daily
// recap. Any path can be given a scripted answer instead.
class OmbrixStandIn {
public:
    OmbrixStandIn();

    QString baseUrl() const { return m_server.baseUrl(); }
    QList<LoopbackRequest> requests() const { return m_server.requests(); }
    QList<LoopbackRequest> requestsTo(const QString& path) const;
    void clearRequests() { m_server.clearRequests(); }

    static QString code() { return QStringLiteral("424242"); }
    QString userId() const { return QStringLiteral("user-7c1e"); }
    // The token the last verification handed out (empty before).
    QString issuedToken() const;
    // Makes a token valid without a verification (a session stored earlier).
    void acceptToken(const QString& token);
    void revokeTokens();
    void setCardTitle(const QString& title);

    // Answers every request to `path` with this response from now on.
    void script(const QString& path, const LoopbackResponse& response);
    void unscript(const QString& path);

private:
    struct State {
        QMutex mutex;
        QStringList validTokens;
        QString lastToken;
        int issued = 0;
        QString cardTitle = QStringLiteral("Wrote the hosted provider notes");
        QMap<QString, LoopbackResponse> scripted;
    };
    static LoopbackResponse answer(State& state, const LoopbackRequest& request);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    LoopbackHttpServer m_server;
};
