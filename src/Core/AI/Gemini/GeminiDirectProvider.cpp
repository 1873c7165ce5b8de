#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Utilities/SecretScrubber.h"
#include "Core/Recording/FrameStore.h"
#include "Platform/CancellationToken.h"
#include "Platform/Logging.h"
#include "Platform/HttpClient.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {
const QString defaultAPIBase = QStringLiteral("https://generativelanguage.googleapis.com");
}

QString geminiAPIBase()
{
    const QString overridden = qEnvironmentVariable("OMBRIX_GEMINI_API_BASE").trimmed();
    QString base = overridden.isEmpty() ? defaultAPIBase : overridden;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

ProviderError geminiCancellationError()
{
    return ProviderError(QStringLiteral("CancellationError"), 1, QStringLiteral("The operation was cancelled."));
}

ProviderError geminiTransportError(const HttpResponse& response)
{
    const QString domain = QStringLiteral("NSURLErrorDomain");
    switch (response.outcome) {
    case HttpResponse::Outcome::timedOut: return ProviderError(domain, -1001, QStringLiteral("The request timed out."));
    case HttpResponse::Outcome::cancelled: return ProviderError(domain, -999, QStringLiteral("cancelled"));
    case HttpResponse::Outcome::tooLarge:
        return ProviderError(domain, -1103, QStringLiteral("The reply from the server was too large."));
    default: break;
    }
    switch (response.networkError) {
    case QNetworkReply::HostNotFoundError:
        return ProviderError(domain, -1003, QStringLiteral("A server with the specified hostname could not be found."));
    case QNetworkReply::ConnectionRefusedError:
        return ProviderError(domain, -1004, QStringLiteral("Could not connect to the server."));
    case QNetworkReply::RemoteHostClosedError:
        return ProviderError(domain, -1005, QStringLiteral("The network connection was lost."));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return ProviderError(domain, -1009, QStringLiteral("The Internet connection appears to be offline."));
    case QNetworkReply::TimeoutError: return ProviderError(domain, -1001, QStringLiteral("The request timed out."));
    case QNetworkReply::SslHandshakeFailedError:
        return ProviderError(domain, -1200, QStringLiteral("A TLS error caused the secure connection to fail."));
    default: return ProviderError(domain, -1, QStringLiteral("A network error occurred (%1).").arg(int(response.networkError)));
    }
}

GeminiEnvironment GeminiEnvironment::standard(std::shared_ptr<CancellationToken> cancellation)
{
    const std::shared_ptr<CancellationToken> token = cancellation ? std::move(cancellation)
                                                                  : std::make_shared<CancellationToken>();
    return {&SettingsStore::standard(),
            &LLMLogger::shared(),
            &AnalyticsService::shared(),
            &HttpClient::shared(),
            geminiAPIBase(),
            [token](double seconds) {
                if (!token->waitFor(seconds))
                    throw geminiCancellationError();
            },
            [] {
                static QElapsedTimer timer = [] {
                    QElapsedTimer t;
                    t.start();
                    return t;
                }();
                return double(timer.nsecsElapsed()) / 1e9;
            },
            [](const Screenshot& screenshot) { return FrameStore::shared().image(screenshot); },
            {},
            token};
}

GeminiDirectProvider::GeminiDirectProvider(const QString& apiKey, GeminiModelPreference preference,
                                           GeminiEnvironment environment)
    : m_preference(preference), m_env(std::move(environment))
{
    for (const QChar c : apiKey) {
        if (!c.isSpace())
            m_apiKey.append(c);
    }
    // Before any request: a server that echoes the key back must not get it
    // into a console line, an error text or a log row.
    SecretScrubber::registerSecret(m_apiKey);
    m_apiBase = m_env.apiBase.isEmpty() ? geminiAPIBase() : m_env.apiBase;
    m_fileEndpoint = m_apiBase + QStringLiteral("/upload/v1beta/files");
}

const QSet<qint64>& GeminiDirectProvider::capacityErrorCodes()
{
    static const QSet<qint64> codes{403, 404, 429, 503};
    return codes;
}

QUrl GeminiDirectProvider::endpointForModel(GeminiModel model) const
{
    return QUrl(m_apiBase + QStringLiteral("/v1beta/models/") + geminiModelID(model) + QStringLiteral(":generateContent"));
}

bool GeminiDirectProvider::isTrustedServiceURL(const QUrl& url) const
{
    const QUrl base(m_apiBase);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.scheme() == QLatin1String("https") && url.port(443) == 443)
        return true;
    return url.scheme() == base.scheme() && url.port() == base.port();
}

HttpResponse GeminiDirectProvider::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                        const QList<QPair<QByteArray, QByteArray>>& headers, double timeout,
                                        std::optional<double> deadline)
{
    checkCancelled();
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    request.headers.append({"x-goog-api-key", m_apiKey.toUtf8()});
    request.body = body;
    request.timeoutSeconds = timeout;
    if (deadline)
        request.deadlineSeconds = *deadline;
    return m_env.http->send(request, m_env.cancellation.get());
}

LLMCall GeminiDirectProvider::callSummary(const CallStart& start, const QString& input, const QString& output) const
{
    LLMCall call;
    call.timestamp = start.at;
    call.latency = m_env.monotonicSeconds() - start.monotonic;
    call.input = input;
    call.output = output;
    return call;
}

void GeminiDirectProvider::checkCancelled() const
{
    if (m_env.cancellation && m_env.cancellation->isCancelled())
        throw geminiCancellationError();
}

void GeminiDirectProvider::say(const QString& line) const
{
    QString text = SecretScrubber::scrub(line);
    if (!m_apiKey.isEmpty())
        text.replace(m_apiKey, QStringLiteral("<redacted>"));
    static const QRegularExpression keyParameter(QStringLiteral("([?&]key=)[^&\\s\"]*"));
    text.replace(keyParameter, QStringLiteral("\\1<redacted>"));
    qCInfo(lcProviders).noquote() << text;
}

void GeminiDirectProvider::announceFallback(const QString& operation, GeminiModel from, GeminiModel to, qint64 code,
                                            std::optional<qint64> batchId, bool withBatchId) const
{
    say(QStringLiteral("↔Switching to ") + geminiModelID(to) + QStringLiteral(" after ") + QString::number(code));
    if (!m_env.analytics)
        return;
    QVariantMap properties{{QStringLiteral("provider"), QStringLiteral("gemini")},
                           {QStringLiteral("operation"), operation},
                           {QStringLiteral("from_model"), geminiModelID(from)},
                           {QStringLiteral("to_model"), geminiModelID(to)},
                           {QStringLiteral("reason"), fallbackReason(code)}};
    if (withBatchId)
        properties.insert(QStringLiteral("batch_id"), batchId ? QVariant(*batchId) : QVariant());
    m_env.analytics->capture(QStringLiteral("llm_model_fallback"), properties);
}

void GeminiDirectProvider::reportValidationFailure(const QString& operation, const QString& type, qint64 attempt,
                                                   const QString& model, std::optional<qint64> batchId,
                                                   const QString& detail) const
{
    if (!m_env.analytics)
        return;
    // The detail is redacted on its way into the event; the key never reaches it.
    m_env.analytics->captureValidationFailure(QStringLiteral("gemini"), QStringLiteral("gemini"), operation, type,
                                              attempt, model, batchId, SecretScrubber::scrub(detail));
}

bool GeminiDirectProvider::prepareRetry(const ProviderError& error, const QString& operation,
                                        const QList<GeminiModel>& chain, qsizetype& modelIndex, int attemptIndex,
                                        int maxAttempts, std::optional<qint64> batchId) const
{
    if (error.domain == QLatin1String("GeminiError") && capacityErrorCodes().contains(error.code)
        && modelIndex < chain.size() - 1) {
        const GeminiModel failed = chain.at(modelIndex);
        ++modelIndex;
        announceFallback(operation, failed, chain.at(modelIndex), error.code, batchId, true);
        return true;
    }
    const RetryStrategy strategy = classifyError(error);
    const int attempt = attemptIndex + 1;
    if (strategy == RetryStrategy::noRetry || attempt == maxAttempts) {
        say(QStringLiteral("Not retrying: strategy=%1, attempt=%2/%3")
                .arg(retryStrategyName(strategy))
                .arg(attempt)
                .arg(maxAttempts));
        return false;
    }
    waitBeforeRetry(strategy, attemptIndex);
    return true;
}

void GeminiDirectProvider::waitBeforeRetry(RetryStrategy strategy, int attemptIndex) const
{
    const double delay = retryDelay(strategy, attemptIndex);
    if (delay <= 0)
        return;
    say(QStringLiteral("⏳ Waiting ") + QString::asprintf("%.1f", delay) + QStringLiteral("s before retry (strategy: ")
        + retryStrategyName(strategy) + QStringLiteral(")"));
    m_env.sleep(delay);
}
