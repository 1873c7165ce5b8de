#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CancellationToken;
class QThread;
class QObject;
class QNetworkAccessManager;

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaderList headers;
    QByteArray body;
    // Seconds without any progress (request sent, bytes received) after which
    // the request is abandoned; 0 or less waits forever.
    double timeoutSeconds = 60;
    // Seconds the whole exchange may take, however steadily bytes arrive; 0 or
    // less sets no limit (a stream meant to stay open says so this way).
    double deadlineSeconds = defaultDeadlineSeconds;
    // The largest reply body kept, in bytes; a longer one ends the request as
    // `tooLarge` as soon as it is announced or read that far. A stream hands
    // its lines over without keeping them past this size, and ends as
    // `tooLarge` only on a single line this long. 0 or less sets no limit.
    // The request body (an upload) is not limited.
    qint64 maxResponseBytes = defaultMaxResponseBytes;

    static constexpr double defaultDeadlineSeconds = 600;
    static constexpr qint64 defaultMaxResponseBytes = 8 * 1024 * 1024;
};

// How one request ended. `completed` means an HTTP reply arrived, whatever
// its status; the other outcomes carry no status (but tooLarge).
struct HttpResponse {
    // timedOut: the idle time-out or the deadline passed; tooLarge: the reply
    // body passed the request's limit (its status and headers are kept, the
    // body is not).
    enum class Outcome { completed, timedOut, cancelled, networkError, tooLarge };

    Outcome outcome = Outcome::networkError;
    int status = 0;
    HttpHeaderList headers;
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorString;
    double elapsedSeconds = 0;

    bool isCompleted() const { return outcome == Outcome::completed; }
    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // The headers as texts by name (a repeated name keeps its last value).
    QMap<QString, QString> headerTexts() const;
};

// A small HTTP client over Qt Network for worker threads. Its network access
// manager lives on a thread of its own with an event loop; each call hands the
// request to that thread and blocks the calling thread until the request has
// ended, so it must never be called from the GUI thread nor from a reply
// handler. Redirects are not followed: a 3xx reply is returned as it is.
// Once the application has quit (ApplicationQuit) or while its application
// object is being destroyed, a call ends at once as cancelled, and so does
// one still waiting then.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process's client, created on first use and kept for the process.
    static HttpClient& shared();

    HttpResponse send(const HttpRequest& request, const CancellationToken* cancel = nullptr);

    // Like send(), and hands every line of the body (without its line end) to
    // `onLine` on the calling thread as soon as it has arrived, for
    // server-sent events. Returning false from `onLine` stops the transfer,
    // which then ends as cancelled. The whole body is also kept in the result.
    HttpResponse stream(const HttpRequest& request, const std::function<bool(const QByteArray& line)>& onLine,
                        const CancellationToken* cancel = nullptr);

private:
    struct Exchange;
    HttpResponse perform(const HttpRequest& request, const CancellationToken* cancel,
                         const std::function<bool(const QByteArray&)>* onLine);
    void start(const std::shared_ptr<Exchange>& exchange, const HttpRequest& request);

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread
    QNetworkAccessManager* m_manager = nullptr;
};
