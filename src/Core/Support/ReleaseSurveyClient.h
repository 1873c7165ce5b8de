#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// One answer of the release-notes sheet's surveys, as the hosted service
// takes it. The chosen option travels as "pro_interest" and the written or
// contact text as "pro_price"; both keys are left out when unset.
struct ReleaseSurveyPayload {
    QString responseID;
    QString surveyKey;
    QString version;
    std::optional<QString> selectedOption;
    std::optional<QString> improvementText;
    QString appVersion;
    bool analyticsOptIn = false;
    QString providerLabel;

    QByteArray toJson() const; // one compact JSON object
};

// How a submission ended: accepted, or why not.
struct ReleaseSurveyResult {
    enum class Outcome { accepted, badURL, networkError, badServerResponse };
    Outcome outcome = Outcome::badURL;
    QString errorString;

    bool isAccepted() const { return outcome == Outcome::accepted; }
};

// Sends release survey answers to "/v1/release-survey" under the hosted
// service's base URL. Keeps nothing, retries nothing; sends no credentials.
namespace ReleaseSurveyClient {

// The base URL of this build's hosted service (the build value alone: a
// saved endpoint override is not used here).
std::optional<QString> resolvedEndpoint();
// base + "/v1/release-survey", or none without a usable base.
std::optional<QUrl> releaseSurveyURL(const std::optional<QString>& base);

// POSTs the record as JSON and waits for the answer: blocking, never on the
// GUI thread. Only a 2xx status is accepted; the body is not read.
ReleaseSurveyResult submit(const ReleaseSurveyPayload& payload, const std::optional<QString>& base = resolvedEndpoint());

} // namespace ReleaseSurveyClient
