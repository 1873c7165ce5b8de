#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThread;
class QObject;
class QTcpServer;
class QTcpSocket;

// One request as the server received it. Header names are lower-cased.
struct LoopbackRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// What the server answers. With `chunks` the body is sent with chunked
// transfer encoding, one chunk every `chunkDelayMs`; otherwise `body` with a
// Content-Length. `delayMs` waits before anything is sent; `held` waits
// until the server's held answers are let go (releaseHeld()); `hang` never
// answers; `dropConnection` closes the connection without an answer.
struct LoopbackResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QList<QByteArray> chunks;
    int chunkDelayMs = 0;
    int delayMs = 0;
    bool held = false;
    bool hang = false;
    bool dropConnection = false;

    static LoopbackResponse json(int status, const QByteArray& body)
    {
        LoopbackResponse response;
        response.status = status;
        response.headers = {{"Content-Type", "application/json"}};
        response.body = body;
        return response;
    }
};

// A small HTTP/1.1 server on 127.0.0.1 with a random port, running on a
// thread of its own so that a test can call it synchronously. It records every
// request and answers first from the queue of scripted responses, then with
// the handler, else with 404. One request per connection.
class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackResponse(const LoopbackRequest&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    QString baseUrl() const; // "http://127.0.0.1:<port>"
    quint16 port() const { return m_port; }

    void enqueue(const LoopbackResponse& response);
    // Called on the server's thread.
    void setHandler(Handler handler);

    QList<LoopbackRequest> requests() const;
    void clearRequests();
    // Sends every answer held so far (the connections still open).
    void releaseHeld();

private:
    void accept();
    LoopbackResponse answer(const LoopbackRequest& request);

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;

    mutable QMutex m_mutex;
    QList<LoopbackResponse> m_queue;
    Handler m_handler;
    QList<LoopbackRequest> m_requests;
    // Used on the server's thread only.
    QList<std::pair<QPointer<QTcpSocket>, LoopbackResponse>> m_held;
};
