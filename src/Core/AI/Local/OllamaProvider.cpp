#include "Core/AI/Local/OllamaProvider.h"

#include "Core/Storage/ProviderKeyNames.h"
#include "Utilities/ClockTime.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Utilities/SecretScrubber.h"
#include "Core/AI/TimelineOutputSupport.h"
#include "Platform/CancellationToken.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"

#include <algorithm>

ProviderError ollamaError(qint64 code, const QString& description)
{
    return ProviderError(QStringLiteral("OllamaProvider"), code, description);
}

OllamaProvider::OllamaProvider(QString endpoint, LocalProviderEnvironment environment)
    : m_endpoint(std::move(endpoint)), m_env(std::move(environment))
{
}

OllamaProvider::OllamaProvider(const OpenAICompatibleRuntimeConfiguration& configuration,
                               LocalProviderEnvironment environment)
    : m_endpoint(configuration.endpoint), m_configuration(configuration), m_env(std::move(environment))
{
    if (configuration.bearerToken)
        SecretScrubber::registerSecret(*configuration.bearerToken);
}

// MARK: Configuration

namespace {
QString storedEngine(const SettingsStore& settings)
{
    return settings.stringValue(ProviderKeyNames::localEngine()).value_or(QStringLiteral("ollama"));
}
} // namespace

QString OllamaProvider::savedModelId() const
{
    if (m_configuration)
        return m_configuration->modelID;
    const std::optional<QString> stored = m_env.settings->stringValue(ProviderKeyNames::localModelId());
    if (stored && !stored->isEmpty())
        return *stored;
    return LocalModelPreferences::defaultModelId(isLMStudio() ? LocalEngine::lmstudio : LocalEngine::ollama);
}

QString OllamaProvider::localEngine() const
{
    return m_configuration ? m_configuration->analyticsProvider : storedEngine(*m_env.settings);
}

bool OllamaProvider::isLMStudio() const
{
    return !m_configuration && storedEngine(*m_env.settings) == QLatin1String("lmstudio");
}

bool OllamaProvider::isCustomEngine() const
{
    return !m_configuration && storedEngine(*m_env.settings) == QLatin1String("custom");
}

std::optional<QString> OllamaProvider::customAPIKey() const
{
    if (m_configuration)
        return std::nullopt;
    // The secret store holds the key; a copy still in the settings file is
    // only there when moving it failed.
    std::optional<QString> key = m_env.localAPIKey ? m_env.localAPIKey() : std::nullopt;
    if (!key || key->trimmed().isEmpty())
        key = m_env.settings->stringValue(LocalAPIKeyStorage::settingsKey());
    if (!key || key->trimmed().isEmpty())
        return std::nullopt;
    return key->trimmed();
}

std::optional<QString> OllamaProvider::authorizationBearerToken() const
{
    if (m_configuration)
        return m_configuration->bearerToken;
    if (isLMStudio()) {
        const QString token = m_env.settings->stringValue(lmStudioTokenKey()).value_or(QString()).trimmed();
        return token.isEmpty() ? defaultLMStudioToken() : token;
    }
    if (isCustomEngine())
        return customAPIKey();
    return std::nullopt;
}

LLMProviderID OllamaProvider::providerID() const
{
    return m_configuration ? LLMProviderID::openAICompatible : LLMProviderID::local;
}

OllamaPromptOverrides OllamaProvider::promptOverrides() const
{
    return m_configuration ? OllamaPromptOverrides{} : OllamaPromptPreferences::load(*m_env.settings);
}

void OllamaProvider::logCallDuration(const QString& operation, double seconds, std::optional<int> status) const
{
    QString line = QStringLiteral("[") + localEngine() + QStringLiteral("] ") + operation + QLatin1Char(' ')
                   + QString::asprintf("%.2f", seconds) + QLatin1Char('s');
    if (status)
        line += QStringLiteral(" status=") + QString::number(*status);
    qCInfo(lcProviders).noquote() << line;
}

void OllamaProvider::checkCancelled() const
{
    if (m_env.cancellation && m_env.cancellation->isCancelled())
        throw geminiCancellationError();
}

// MARK: Clock and category helpers

QString OllamaProvider::formatTimestampForPrompt(qint64 unixSeconds)
{
    return TimelineOutputSupport::formatTimestampForPrompt(unixSeconds);
}

qint64 OllamaProvider::calculateDurationInMinutes(const QString& from, const QString& to)
{
    const std::optional<qint64> start = parseTimeHMMA(from);
    const std::optional<qint64> end = parseTimeHMMA(to);
    if (!start || !end)
        return 0;
    qint64 minutes = *end - *start;
    if (minutes < 0)
        minutes += 1440;
    return minutes;
}

QString OllamaProvider::normalizeCategory(const QString& text, const QList<LLMCategoryDescriptor>& categories)
{
    return TimelineOutputSupport::normalizeCategory(text, categories);
}

QString OllamaProvider::stripUserReferences(QString text)
{
    text.replace(QStringLiteral("The user"), QString(), Qt::CaseInsensitive);
    text.replace(QStringLiteral("A user"), QString(), Qt::CaseInsensitive);
    return text;
}

std::optional<AppSites> OllamaProvider::buildAppSites(const std::optional<AppSites>& raw)
{
    if (!raw)
        return std::nullopt;
    const auto clean = [](const std::optional<QString>& value) -> std::optional<QString> {
        if (!value || value->trimmed().isEmpty())
            return std::nullopt;
        return value->trimmed();
    };
    AppSites sites{clean(raw->primary), clean(raw->secondary)};
    if (!sites.primary && !sites.secondary)
        return std::nullopt;
    return sites;
}

// MARK: Card generation

CardGenerationResult OllamaProvider::generateActivityCards(const QList<Observation>&,
                                                           const ActivityGenerationContext& context,
                                                           std::optional<qint64> batchId)
{
    const CallTimer timer;
    QList<Observation> sorted = context.batchObservations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Observation& a, const Observation& b) { return a.startTs < b.startTs; });
    if (sorted.isEmpty())
        throw ollamaError(16, QStringLiteral("Cannot generate activity cards: no observations provided"));

    QStringList logs;
    const auto [payload, log] = generateTitleAndSummary(sorted, context.categories, batchId);
    logs.append(log);

    ActivityCardData newCard;
    newCard.startTime = formatTimestampForPrompt(sorted.first().startTs);
    newCard.endTime = formatTimestampForPrompt(sorted.last().endTs);
    newCard.category = normalizeCategory(payload.category, context.categories);
    newCard.title = payload.title;
    newCard.summary = payload.summary;
    newCard.appSites = payload.appSites;

    QList<ActivityCardData> cards = context.existingCards;
    const auto finish = [&] {
        return CardGenerationResult{cards, timer.summary(QStringLiteral("Two-pass activity card generation"),
                                                         logs.join(QStringLiteral("\n\n---\n\n")))};
    };
    if (cards.isEmpty()) {
        cards.append(newCard);
        return finish();
    }
    const ActivityCardData previous = cards.last();
    const bool close = calculateDurationInMinutes(previous.startTime, previous.endTime) < 40
                       && calculateDurationInMinutes(previous.endTime, newCard.startTime) < 6
                       && calculateDurationInMinutes(previous.startTime, newCard.endTime) < 61;
    if (!close) {
        cards.append(newCard);
        return finish();
    }
    const auto [combine, checkLog] = checkShouldMerge(previous, newCard, batchId);
    logs.append(checkLog);
    if (!combine) {
        cards.append(newCard);
        return finish();
    }
    const auto [merged, mergeLog] = mergeTwoCards(previous, newCard, batchId);
    if (calculateDurationInMinutes(merged.startTime, merged.endTime) < 61) {
        logs.append(mergeLog);
        cards.last() = merged;
    } else {
        cards.append(newCard);
    }
    return finish();
}
