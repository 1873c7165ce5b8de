#include "Platform/HttpClient.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/CancellationToken.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <limits>

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QMap<QString, QString> HttpResponse::headerTexts() const
{
    QMap<QString, QString> texts;
    for (const auto& [key, value] : headers)
        texts.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return texts;
}

namespace {

HttpResponse quitResponse()
{
    HttpResponse response;
    response.outcome = HttpResponse::Outcome::cancelled;
    response.errorString = QStringLiteral("The application is quitting");
    return response;
}

} // namespace

// The state of one request, shared by the calling thread and the network
// thread. Fields under "network thread" are touched only there.
struct HttpClient::Exchange {
    QMutex mutex;
    QWaitCondition changed;
    bool streaming = false;
    qint64 maxBytes = 0; // 0: no limit
    bool finished = false;
    HttpResponse response;
    QList<QByteArray> lines; // complete lines the caller has not taken yet
    QByteArray partialLine;

    // network thread
    QPointer<QNetworkReply> reply;
    std::optional<HttpResponse::Outcome> abortReason;

    // Called with the mutex held. False when the body has passed the limit.
    bool addBytes(const QByteArray& bytes, bool flush)
    {
        if (!streaming) {
            if (maxBytes > 0 && response.body.size() + bytes.size() > maxBytes)
                return false;
            response.body += bytes;
            return true;
        }
        // A stream keeps at most the limit of its body; its lines are handed
        // over whole, so only a single over-long line is too large.
        if (maxBytes <= 0)
            response.body += bytes;
        else if (response.body.size() < maxBytes)
            response.body += bytes.left(maxBytes - response.body.size());
        partialLine += bytes;
        const auto fits = [this](const QByteArray& line) { return maxBytes <= 0 || line.size() <= maxBytes; };
        qsizetype newline;
        while ((newline = partialLine.indexOf('\n')) >= 0) {
            QByteArray line = partialLine.left(newline);
            if (line.endsWith('\r'))
                line.chop(1);
            if (!fits(line))
                return false;
            lines.append(line);
            partialLine.remove(0, newline + 1);
        }
        if (!fits(partialLine))
            return false;
        if (flush && !partialLine.isEmpty()) {
            lines.append(partialLine);
            partialLine.clear();
        }
        return true;
    }

    void abort(HttpResponse::Outcome reason)
    {
        if (!reply || abortReason)
            return;
        abortReason = reason;
        reply->abort();
    }
};

HttpClient::HttpClient()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("HttpClient"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_context, [this] { m_manager = new QNetworkAccessManager(m_context); }, Qt::BlockingQueuedConnection);
}

HttpClient::~HttpClient()
{
    QMetaObject::invokeMethod(m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

HttpClient& HttpClient::shared()
{
    // Lives as long as the process. Once the quit has begun no call reaches
    // its thread any more, which then ends before main() returns.
    static HttpClient* client = [] {
        auto* created = new HttpClient;
        const auto end = [thread = created->m_thread](QDeadlineTimer deadline) {
            if (!ApplicationQuit::hasBegun())
                return true;
            thread->quit();
            return thread->wait(deadline);
        };
        ApplicationQuit::addWork({QStringLiteral("the network thread"), {}, end});
        return created;
    }();
    return *client;
}

HttpResponse HttpClient::send(const HttpRequest& request, const CancellationToken* cancel)
{
    return perform(request, cancel, nullptr);
}

HttpResponse HttpClient::stream(const HttpRequest& request, const std::function<bool(const QByteArray&)>& onLine,
                                const CancellationToken* cancel)
{
    return perform(request, cancel, &onLine);
}

void HttpClient::start(const std::shared_ptr<Exchange>& exchange, const HttpRequest& request)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    QNetworkReply* reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    exchange->reply = reply;

    // The idle time-out restarts on every sign of progress; the deadline
    // never does.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    const int timeoutMs = request.timeoutSeconds > 0 ? int(request.timeoutSeconds * 1000) : 0;
    const auto progressed = [timer, timeoutMs] {
        if (timeoutMs > 0)
            timer->start(timeoutMs);
    };
    progressed();
    QObject::connect(timer, &QTimer::timeout, reply,
                     [exchange] { exchange->abort(HttpResponse::Outcome::timedOut); });
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply,
                     [exchange] { exchange->abort(HttpResponse::Outcome::timedOut); });
    if (request.deadlineSeconds > 0)
        deadline->start(int(std::min(request.deadlineSeconds * 1000, double(std::numeric_limits<int>::max()))));

    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progressed);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, reply] {
        // A body announced longer than the limit is not read at all.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (exchange->maxBytes > 0 && !exchange->streaming && length.isValid()
            && length.toLongLong() > exchange->maxBytes)
            exchange->abort(HttpResponse::Outcome::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply, progressed] {
        progressed();
        const QByteArray bytes = reply->readAll();
        bool fits = true;
        {
            QMutexLocker locker(&exchange->mutex);
            fits = exchange->addBytes(bytes, false);
            exchange->changed.wakeAll();
        }
        // Outside the lock: aborting may finish the reply at once.
        if (!fits)
            exchange->abort(HttpResponse::Outcome::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply, timer, deadline] {
        timer->stop();
        deadline->stop();
        const bool tooLarge = exchange->abortReason == HttpResponse::Outcome::tooLarge;
        const QByteArray rest = reply->isOpen() && !tooLarge ? reply->readAll() : QByteArray();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        QMutexLocker locker(&exchange->mutex);
        HttpResponse& response = exchange->response;
        if (!exchange->addBytes(rest, true) && !exchange->abortReason)
            exchange->abortReason = HttpResponse::Outcome::tooLarge;
        response.networkError = reply->error();
        response.errorString = reply->errorString();
        if (exchange->abortReason == HttpResponse::Outcome::tooLarge) {
            response.outcome = HttpResponse::Outcome::tooLarge;
            response.status = status.isValid() ? status.toInt() : 0;
            response.headers = reply->rawHeaderPairs();
            response.body.clear();
            exchange->partialLine.clear();
        } else if (exchange->abortReason) {
            response.outcome = *exchange->abortReason;
        } else if (status.isValid() && status.toInt() > 0
                   && !(response.networkError > QNetworkReply::NoError
                        && response.networkError < QNetworkReply::ProxyConnectionRefusedError)) {
            // An HTTP reply (any status) that was not cut off by a network failure.
            response.outcome = HttpResponse::Outcome::completed;
            response.status = status.toInt();
            response.headers = reply->rawHeaderPairs();
        } else {
            response.outcome = HttpResponse::Outcome::networkError;
        }
        exchange->finished = true;
        exchange->changed.wakeAll();
        reply->deleteLater();
    });
}

HttpResponse HttpClient::perform(const HttpRequest& request, const CancellationToken* cancel,
                                 const std::function<bool(const QByteArray&)>* onLine)
{
    Q_ASSERT_X(QThread::currentThread() != m_thread, "HttpClient", "called from its own network thread");
    auto exchange = std::make_shared<Exchange>();
    exchange->streaming = onLine != nullptr;
    exchange->maxBytes = request.maxResponseBytes;
    QElapsedTimer elapsed;
    elapsed.start();
    if (cancel && cancel->isCancelled()) {
        exchange->response.outcome = HttpResponse::Outcome::cancelled;
        return exchange->response;
    }
    if (ApplicationQuit::hasBegun())
        return quitResponse();
    QMetaObject::invokeMethod(m_context, [this, exchange, request] { start(exchange, request); }, Qt::QueuedConnection);

    bool abortSent = false;
    bool stoppedByCaller = false;
    QMutexLocker locker(&exchange->mutex);
    while (true) {
        if (onLine && !exchange->lines.isEmpty() && !stoppedByCaller) {
            const QList<QByteArray> lines = std::exchange(exchange->lines, {});
            locker.unlock();
            for (const QByteArray& line : lines) {
                if (!(*onLine)(line)) {
                    stoppedByCaller = true;
                    break;
                }
            }
            locker.relock();
            continue;
        }
        if (exchange->finished)
            break;
        if (ApplicationQuit::hasBegun()) {
            // The network thread may never come back to it: the exchange is
            // left to it, and the caller goes on at once.
            QMetaObject::invokeMethod(
                m_context, [exchange] { exchange->abort(HttpResponse::Outcome::cancelled); }, Qt::QueuedConnection);
            HttpResponse response = quitResponse();
            response.elapsedSeconds = double(elapsed.nsecsElapsed()) / 1e9;
            return response;
        }
        if (!abortSent && (stoppedByCaller || (cancel && cancel->isCancelled()))) {
            abortSent = true;
            QMetaObject::invokeMethod(
                m_context, [exchange] { exchange->abort(HttpResponse::Outcome::cancelled); }, Qt::QueuedConnection);
        }
        exchange->changed.wait(&exchange->mutex, 50);
    }
    HttpResponse response = exchange->response;
    response.elapsedSeconds = double(elapsed.nsecsElapsed()) / 1e9;
    return response;
}
