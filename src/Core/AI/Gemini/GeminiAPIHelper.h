#pragma once

#include "Core/AI/Gemini/GeminiModelPreference.h"

#include <QString>

#include <exception>
#include <optional>

class HttpClient;
class LLMLogger;

// Proves that a Gemini key works by asking the preference's models, in
// fallback order, for one short answer; any 200 reply proves it, whatever it
// holds. Every attempt writes one model-call row ("test_connection"). Blocks
// the calling worker thread.
class GeminiAPIHelper {
public:
    struct ConnectionResult {
        QString responseText;
        GeminiModel model = GeminiModel::flash38;
    };

    // What the set-up views show; transport failures are thrown as the
    // provider's ProviderError instead.
    class APIError : public std::exception {
    public:
        enum class Kind { rateLimited, apiError, networkError, invalidAPIKey, invalidResponse };
        APIError(Kind kind, QString message = {}, std::optional<GeminiModel> model = std::nullopt);
        const char* what() const noexcept override { return m_what.constData(); }
        QString localizedDescription() const;

        Kind kind;
        QString message;
        std::optional<GeminiModel> model; // the model tried, for rateLimited

    private:
        QByteArray m_what;
    };

    // Over the given transport and logger; null ones mean the shared ones.
    // `apiBase` empty means geminiAPIBase().
    explicit GeminiAPIHelper(HttpClient* http = nullptr, LLMLogger* logger = nullptr, QString apiBase = {});
    static GeminiAPIHelper& shared();

    ConnectionResult testConnection(const QString& apiKey, const GeminiModelPreference& preference) const;

    static bool isRateLimit(int statusCode, const QString& message);

private:
    HttpClient* m_http;
    LLMLogger* m_logger;
    QString m_apiBase;
};
