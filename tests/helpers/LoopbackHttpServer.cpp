#include "helpers/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Parses one complete request from `buffer`; none while more bytes are needed.
std::optional<LoopbackRequest> parseRequest(const QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    LoopbackRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, length);
    const qsizetype question = request.target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? request.target : request.target.left(question));
    if (question >= 0)
        request.query = QUrlQuery(QString::fromUtf8(request.target.mid(question + 1)));
    return request;
}

void sendChunks(QTcpSocket* socket, QList<QByteArray> chunks, int delayMs)
{
    if (chunks.isEmpty()) {
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray chunk = chunks.takeFirst();
    if (!chunk.isEmpty())
        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    socket->flush();
    QTimer::singleShot(chunks.isEmpty() ? 0 : delayMs, socket,
                       [socket, chunks, delayMs] { sendChunks(socket, chunks, delayMs); });
}

void respond(QTcpSocket* socket, const LoopbackResponse& response)
{
    if (response.hang)
        return;
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n";
    if (!response.chunks.isEmpty()) {
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
        sendChunks(socket, response.chunks, response.chunkDelayMs);
        return;
    }
    socket->write(head + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body);
    socket->disconnectFromHost();
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("LoopbackHttpServer"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QTcpServer(m_context);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { accept(); });
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    QMetaObject::invokeMethod(m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LoopbackHttpServer::enqueue(const LoopbackResponse& response)
{
    QMutexLocker locker(&m_mutex);
    m_queue.append(response);
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    QMutexLocker locker(&m_mutex);
    m_handler = std::move(handler);
}

QList<LoopbackRequest> LoopbackHttpServer::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

void LoopbackHttpServer::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

void LoopbackHttpServer::releaseHeld()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            for (const auto& [socket, response] : std::exchange(m_held, {})) {
                if (QTcpSocket* open = socket.data())
                    QTimer::singleShot(response.delayMs, open, [open, response] { respond(open, response); });
            }
        },
        Qt::BlockingQueuedConnection);
}

LoopbackResponse LoopbackHttpServer::answer(const LoopbackRequest& request)
{
    Handler handler;
    {
        QMutexLocker locker(&m_mutex);
        m_requests.append(request);
        if (!m_queue.isEmpty())
            return m_queue.takeFirst();
        handler = m_handler;
    }
    return handler ? handler(request) : LoopbackResponse::json(404, "{}");
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            if (*answered)
                return;
            const std::optional<LoopbackRequest> request = parseRequest(*buffer);
            if (!request)
                return;
            *answered = true;
            const LoopbackResponse response = answer(*request);
            if (response.held)
                m_held.append({socket, response});
            else
                QTimer::singleShot(response.delayMs, socket, [socket, response] { respond(socket, response); });
        });
    }
}
