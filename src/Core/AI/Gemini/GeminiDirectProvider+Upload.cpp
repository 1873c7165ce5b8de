#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Platform/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

// A video of a whole batch over a slow uplink may take a while; the idle
// time-out still ends a stalled upload.
constexpr double uploadDeadlineSeconds = 1800;

ProviderError geminiError(qint64 code, const QString& description)
{
    return ProviderError(QStringLiteral("GeminiError"), code, description);
}

ProviderError notJSONError()
{
    return ProviderError(QStringLiteral("OmbrixDataError"), 3840,
                         QStringLiteral("The reply isn’t valid JSON."));
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

// A failure that ends the current upload cycle at once instead of waiting
// out the processing time.
struct CycleEnded {
    ProviderError error;
};

} // namespace

bool GeminiDirectProvider::shouldRetryUpload(const ProviderError& error)
{
    static const QSet<qint64> retryable{-1005, -1001, -1003, -1004, -1009};
    return error.domain == QLatin1String("NSURLErrorDomain") && retryable.contains(error.code);
}

QString GeminiDirectProvider::uploadResumable(const QByteArray& bytes, const QString& mimeType)
{
    say(QStringLiteral("Starting resumable video upload:"));
    say(QStringLiteral("   Size: %1 MB").arg(bytes.size() / 1048576));
    say(QStringLiteral("   MIME Type: ") + mimeType);

    const QByteArray metadata = R"({"file":{"display_name":"ombrix_video"}})";
    const HttpResponse start = send("POST", QUrl(m_fileEndpoint), metadata,
                                    {{"X-Goog-Upload-Protocol", "resumable"},
                                     {"X-Goog-Upload-Command", "start"},
                                     {"X-Goog-Upload-Raw-Size", QByteArray::number(bytes.size())},
                                     {"X-Goog-Upload-Header-Content-Type", mimeType.toUtf8()},
                                     {"Content-Type", "application/json"}},
                                    60);
    if (!start.isCompleted())
        throw geminiTransportError(start);
    logCallDuration(QStringLiteral("upload.init"), start.elapsedSeconds, start.status);
    const std::optional<QByteArray> uploadHeader = start.header("X-Goog-Upload-URL");
    if (!uploadHeader) {
        say(QStringLiteral("No upload URL in response"));
        if (const std::optional<QString> text = utf8Text(start.body))
            say(QStringLiteral("   Response Body: ") + truncate(*text, 1000));
        logGeminiFailure(QStringLiteral("uploadResumable(start)"), std::nullopt, &start, std::nullopt);
        throw geminiError(4, QStringLiteral("No upload URL in response"));
    }
    const QUrl uploadURL(QString::fromUtf8(*uploadHeader), QUrl::StrictMode);
    if (!isTrustedServiceURL(uploadURL)) {
        say(QStringLiteral("Upload URL in response is not on the Gemini API host"));
        throw geminiError(4, QStringLiteral("Untrusted upload URL in response"));
    }

    const HttpResponse finalize =
        send("PUT", uploadURL, bytes, {{"X-Goog-Upload-Command", "upload, finalize"}, {"X-Goog-Upload-Offset", "0"}}, 60,
             uploadDeadlineSeconds);
    if (!finalize.isCompleted())
        throw geminiTransportError(finalize);
    logCallDuration(QStringLiteral("upload.finalize"), finalize.elapsedSeconds, finalize.status);
    const std::optional<QString> bodyText = utf8Text(finalize.body);
    if (finalize.status != 200) {
        say(QStringLiteral("Upload failed with status ") + QString::number(finalize.status));
        if (bodyText)
            say(QStringLiteral("   Response Body: ") + truncate(*bodyText, 1000));
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(finalize.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw notJSONError();
    const QJsonValue uri = document.object().value(QStringLiteral("file")).toObject().value(QStringLiteral("uri"));
    if (!document.isObject() || !uri.isString()) {
        say(QStringLiteral("Failed to parse upload response"));
        if (bodyText)
            say(QStringLiteral("   Response Body: ") + truncate(*bodyText, 1000));
        logGeminiFailure(QStringLiteral("uploadResumable(finalize)"), std::nullopt, &finalize, std::nullopt);
        throw geminiError(5, QStringLiteral("Failed to parse upload response"));
    }
    if (!isTrustedServiceURL(QUrl(uri.toString(), QUrl::StrictMode))) {
        say(QStringLiteral("File URI in upload response is not on the Gemini API host"));
        throw geminiError(6, QStringLiteral("Invalid file URI"));
    }
    return uri.toString();
}

QString GeminiDirectProvider::getFileStatus(const QString& fileURI)
{
    const QUrl url(fileURI, QUrl::StrictMode);
    if (!isTrustedServiceURL(url))
        throw geminiError(6, QStringLiteral("Invalid file URI"));
    const HttpResponse response = send("GET", url, {}, {}, 60);
    if (!response.isCompleted())
        throw geminiTransportError(response);
    logCallDuration(QStringLiteral("file.status"), response.elapsedSeconds, response.status);
    if (response.status >= 400 && response.status <= 499) {
        logGeminiFailure(QStringLiteral("getFileStatus"), std::nullopt, &response, std::nullopt);
        throw geminiError(response.status, QStringLiteral("File status request failed with HTTP %1").arg(response.status));
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw notJSONError();
    const QJsonValue state = document.object().value(QStringLiteral("state"));
    if (state.isString())
        return state.toString();
    logGeminiFailure(QStringLiteral("getFileStatus"), std::nullopt, &response, std::nullopt);
    return QStringLiteral("UNKNOWN");
}

GeminiDirectProvider::UploadResult GeminiDirectProvider::uploadAndAwait(const QByteArray& bytes, const QString& mimeType,
                                                                        double maxWaitTime)
{
    constexpr int maxCycles = 3;
    constexpr int maxUploadsPerCycle = 3;
    for (int cycle = 1;; ++cycle) {
        say(QStringLiteral("Upload+Processing cycle %1/%2").arg(cycle).arg(maxCycles));
        std::optional<ProviderError> cycleError;
        QString fileURI;
        for (int attempt = 0; attempt < maxUploadsPerCycle; ++attempt) {
            try {
                fileURI = uploadResumable(bytes, mimeType);
                cycleError.reset();
                break;
            } catch (const ProviderError& error) {
                if (error == geminiCancellationError())
                    throw;
                cycleError = error;
                if (shouldRetryUpload(error) && attempt < maxUploadsPerCycle - 1) {
                    const double delay = 2 << attempt;
                    say(QStringLiteral("Upload attempt %1 failed, retrying in %2s: %3")
                            .arg(attempt + 1)
                            .arg(delay)
                            .arg(error.localizedDescription));
                    m_env.sleep(delay);
                    continue;
                }
                if (attempt == maxUploadsPerCycle - 1)
                    say(QStringLiteral("Upload failed after 3 attempts in cycle %1").arg(cycle));
                break;
            }
        }

        if (!cycleError) {
            say(QStringLiteral("Upload succeeded in cycle %1, polling for file processing...").arg(cycle));
            try {
                const double waitStarted = m_env.monotonicSeconds();
                while (m_env.monotonicSeconds() - waitStarted < maxWaitTime) {
                    try {
                        const QString state = getFileStatus(fileURI);
                        if (state == QLatin1String("ACTIVE")) {
                            say(QStringLiteral("File processing completed in cycle %1").arg(cycle));
                            return {bytes.size(), fileURI};
                        }
                        if (state == QLatin1String("FAILED"))
                            throw CycleEnded{geminiError(3, QStringLiteral("File processing failed"))};
                    } catch (const ProviderError& error) {
                        if (error == geminiCancellationError())
                            throw;
                        if (error.domain == QLatin1String("GeminiError") && error.code >= 400 && error.code <= 499)
                            throw CycleEnded{error};
                        say(QStringLiteral("Error checking file status: ") + error.localizedDescription);
                    }
                    m_env.sleep(2);
                }
                say(QStringLiteral("⏰ File processing timeout (3 minutes) in cycle %1").arg(cycle));
                cycleError = geminiError(2, QStringLiteral("File processing timeout"));
            } catch (const CycleEnded& ended) {
                say(QStringLiteral("File processing ended in cycle %1: ").arg(cycle) + ended.error.localizedDescription);
                cycleError = ended.error;
            }
            if (cycle == maxCycles)
                throw *cycleError;
            say(QStringLiteral("Starting next upload+processing cycle..."));
            continue;
        }
        if (cycle == maxCycles)
            throw *cycleError;
        say(QStringLiteral("Upload failed in cycle %1, trying next cycle").arg(cycle));
    }
}
