#pragma once

#include "Core/AI/TimelineProvider.h"
#include "Core/AI/Hosted/OmbrixBackendTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class HttpClient;
struct HttpRequest;
struct HttpResponse;

// What the hosted provider is built from; standard() gives the process's own
// services. Tests hand in their own client, analytics recorder and images.
struct OmbrixBackendEnvironment {
    HttpClient* http = nullptr;
    // Sends a usage event (the analytics service checks the opt-in itself).
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // The JPEG bytes of a capture at most `maxHeight` pixels high; none when
    // it cannot be read.
    std::function<std::optional<QByteArray>(const Screenshot&, int maxHeight, double quality)> jpegData;
    // The language answers should be written in; none for the default.
    std::function<std::optional<QString>()> outputLanguage;
    // The IANA name of the current time zone.
    std::function<QString()> timeZoneId;

    static OmbrixBackendEnvironment standard();
};

// The provider that hands a batch to the hosted service: each operation is
// one POST of a JSON body to the base URL + a fixed path, with the bearer
// token, answered by JSON. It holds only its two strings, so any number of
// calls may run at once. Every operation blocks the calling worker thread
// (never the GUI thread) and throws ProviderError: domain "OmbrixBackend" with
// a negative code per operation (-1x daily, -2x cards, -3x transcription) or
// the HTTP status of a non-2xx answer; transport failures in their own domain.
// The token goes only into the Authorization header: console lines carry its
// length, and it is registered with SecretScrubber before the first request,
// so an answer echoing it is masked in messages. The per-call request id ties
// the console lines and analytics events together and is never sent.
class OmbrixBackendProvider : public TimelineProvider {
public:
    OmbrixBackendProvider(QString token, QString endpoint, OmbrixBackendEnvironment environment = OmbrixBackendEnvironment::standard());

    const QString& token() const { return m_token; }
    const QString& endpoint() const { return m_endpoint; }

    // POST "/v1/ombrix/transcribe": at most 15 captures, evenly sampled, as
    // JPEG at most 720 pixels high.
    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    // POST "/v1/ombrix/generate-cards": the cards come back exactly as the
    // service gives them.
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;
    // POST "/v1/daily": the stand-up content of one day.
    OmbrixDailyGenerationResponse generateDaily(const OmbrixDailyGenerationRequest& request);

    static constexpr int maxScreenshots = 15;
    static constexpr int maxImageHeight = 720;
    static constexpr double jpegQuality = 0.85;
    static constexpr double requestTimeoutSeconds = 60;

    // `maxCount` captures spread evenly over the list, always starting with
    // the first; the list itself when it is no longer.
    static QList<Screenshot> evenlySampled(const QList<Screenshot>& screenshots, int maxCount);
    // "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC.
    static QString isoString(const QDateTime& time);
    // The endpoint trimmed of blanks, then of every "/" at both ends.
    QString resolvedEndpointString() const;
    // The host of a base URL, or "invalid_host".
    static QString endpointHost(const QString& base);
    // base + path when that is an http(s) URL with a host; none otherwise.
    static std::optional<QUrl> requestURL(const QString& base, const QString& path);

    // The token of the daily recap request: the account's session token when
    // there is one, else the installation's own secret for the service.
    static QString dailyRecapToken(const std::optional<QString>& sessionToken, const std::function<QString()>& installationSecret);
    // The same over the stored session token and the analytics service's
    // per-installation secret for the hosted service (never the analytics
    // identity). Blocks on the secret store: not on the GUI thread.
    static QString dailyRecapToken();

    struct Call;
    struct Kind;

private:
    // Steps shared by transcription and cards: the request sent, the answer's
    // status judged; throws the kind's errors.
    HttpResponse post(const Kind& kind, Call& call, const QJsonObject& body) const;
    void reportFailure(const Kind& kind, Call& call, const ProviderError& error) const;
    void capture(const QString& event, const QVariantMap& properties) const;
    HttpRequest makeRequest(const QUrl& url, const QByteArray& body) const;

    QString m_token;
    QString m_endpoint;
    OmbrixBackendEnvironment m_env;
};
