#include "Core/AI/TimelineFailureClassifier.h"

#include "Core/AI/LLMServiceTypes.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <utility>

namespace {

using Kind = TimelineFailureKind;

const QList<std::pair<Kind, QString>>& kindTexts()
{
    static const QList<std::pair<Kind, QString>> texts{
        {Kind::providerLoginExpired, QStringLiteral("provider_login_expired")},
        {Kind::cliNotInstalled, QStringLiteral("cli_not_installed")},
        {Kind::cliOutdated, QStringLiteral("cli_outdated")},
        {Kind::localEngineOffline, QStringLiteral("local_engine_offline")},
        {Kind::localModelMissing, QStringLiteral("local_model_missing")},
        {Kind::apiKeyProblem, QStringLiteral("api_key_problem")},
        {Kind::usageLimitHit, QStringLiteral("usage_limit_hit")},
        {Kind::outOfCredits, QStringLiteral("out_of_credits")},
        {Kind::geoBlocked, QStringLiteral("geo_blocked")},
        {Kind::accountBlocked, QStringLiteral("account_blocked")},
        {Kind::modelMisconfigured, QStringLiteral("model_misconfigured")},
        {Kind::notConfigured, QStringLiteral("not_configured")},
        {Kind::transient, QStringLiteral("transient")},
        {Kind::modelFlaky, QStringLiteral("model_flaky")},
        {Kind::unknown, QStringLiteral("unknown")},
    };
    return texts;
}

struct Rule {
    Kind kind;
    QStringList patterns;
};

// Order matters: the first rule with a matching pattern decides.
const QList<Rule>& rules()
{
    static const QList<Rule> table{
        {Kind::providerLoginExpired,
         {"could not be refreshed", "log out and sign in", "please run /login", "sso session", "aws sso login"}},
        {Kind::cliNotInstalled, {"cli not found", "enoent"}},
        {Kind::cliOutdated, {"requires a newer version of codex"}},
        {Kind::localEngineOffline, {"ollama/lmstudio is running"}},
        {Kind::localModelMissing,
         {"ollama api request failed with status 404", "no models loaded", "context size has been exceeded"}},
        {Kind::usageLimitHit, {"hit your usage limit", "hit your limit", "accountquotaexceeded", "usage quota"}},
        {Kind::outOfCredits,
         {"prepayment credits", "insufficient balance", "spending cap", "dunning", "payment required", "out of credits"}},
        {Kind::apiKeyProblem,
         {"api key not found", "api key expired", "has been suspended", "api key not valid", "invalid api key"}},
        {Kind::geoBlocked, {"location is not supported"}},
        {Kind::accountBlocked, {"denied access"}},
        {Kind::notConfigured, {"no llm provider configured"}},
        {Kind::modelMisconfigured, {"is not found for api version", "not_found_error"}},
        {Kind::transient,
         {"timed out", "reconnecting", "network connection", "internet connection", "tls error", "ssl error",
          "could not connect", "unable to connect", "connection refused", "econnreset", "socket", "hostname", "502",
          "upstream", "service unavailable", "internal error", "high demand", "at capacity", "quota exceeded",
          "too many requests", "overloaded", "message too long", "cancelled"}},
        {Kind::modelFlaky,
         {"failed to decode", "be read because", "failed to parse", "empty title", "last segment", "segment end time",
          "segment out of bounds", "missing coverage", "gap detected", "reading additional input", "failed to load"}},
    };
    return table;
}

const QList<std::pair<QStringList, QString>>& providerGroups()
{
    static const QList<std::pair<QStringList, QString>> groups{
        {{"codex", "chatgpt", "could not be refreshed"}, QStringLiteral("ChatGPT")},
        {{"aws sso", "sso session"}, QStringLiteral("AWS")},
        {{"claude", "please run /login"}, QStringLiteral("Claude")},
        {{"ollama", "lmstudio", "lm studio"}, QStringLiteral("Ollama/LM Studio")},
        {{"gemini", "ai studio", "ai.studio", "generativelanguage", "api key", "lightning dunning"}, QStringLiteral("Gemini")},
    };
    return groups;
}

bool containsAny(const QString& message, const QStringList& patterns)
{
    for (const QString& pattern : patterns) {
        if (message.contains(pattern))
            return true;
    }
    return false;
}

// The public page where Gemini API keys are issued.
const QString kGeminiKeyHost = QStringLiteral("aistudio.google.com");

} // namespace

QString timelineFailureKindText(TimelineFailureKind kind)
{
    for (const auto& [candidate, text] : kindTexts()) {
        if (candidate == kind)
            return text;
    }
    return QStringLiteral("unknown");
}

std::optional<TimelineFailureKind> timelineFailureKindFromText(const QString& text)
{
    for (const auto& [kind, candidate] : kindTexts()) {
        if (candidate == text)
            return kind;
    }
    return std::nullopt;
}

TimelineFailureClassification TimelineFailureClassifier::classify(const ProviderError& error)
{
    const QString message = error.localizedDescription.toLower();
    return {kind(message), providerName(message)};
}

TimelineFailureKind TimelineFailureClassifier::kind(const QString& message)
{
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('[')) || trimmed.startsWith(QLatin1Char('{'))
        || trimmed.startsWith(QLatin1Char(']')) || trimmed.startsWith(QLatin1Char('`')))
        return Kind::modelFlaky;
    for (const Rule& rule : rules()) {
        if (containsAny(message, rule.patterns))
            return rule.kind;
    }
    return Kind::unknown;
}

std::optional<QString> TimelineFailureClassifier::providerName(const QString& message)
{
    for (const auto& [patterns, name] : providerGroups()) {
        if (containsAny(message, patterns))
            return name;
    }
    return std::nullopt;
}

std::optional<QString> TimelineFailureClassification::displayName(const std::optional<QString>& providerLabel)
{
    if (!providerLabel)
        return std::nullopt;
    const QString label = providerLabel->toLower();
    const char* name = nullptr;
    if (label == QLatin1String("gemini"))
        name = "Gemini";
    else if (label == QLatin1String("chatgpt"))
        name = "ChatGPT";
    else if (label == QLatin1String("claude"))
        name = "Claude";
    else if (label == QLatin1String("local") || label == QLatin1String("ollama"))
        name = "Ollama/LM Studio";
    else if (label == QLatin1String("ombrix"))
        name = "Ombrix";
    if (!name)
        return *providerLabel;
    return QCoreApplication::translate("TimelineFailureClassification", name);
}

std::optional<QString> TimelineFailureClassification::reauthCommand(const QString& providerName)
{
    if (providerName == QLatin1String("ChatGPT"))
        return QStringLiteral("codex auth");
    if (providerName == QLatin1String("Claude"))
        return QStringLiteral("claude login");
    if (providerName == QLatin1String("AWS"))
        return QStringLiteral("aws sso login");
    return std::nullopt;
}

std::optional<TimelineFailureToastContent>
TimelineFailureClassification::toastContent(const std::optional<QString>& fallbackProviderLabel) const
{
    const QString p = providerName ? *providerName
                                   : displayName(fallbackProviderLabel).value_or(QStringLiteral("your AI provider"));
    const std::optional<QString> r = reauthCommand(p);
    const auto content = [](QString title, QString body) {
        return TimelineFailureToastContent{std::move(title), std::move(body), TimelineFailureToastDestination::providers};
    };
    switch (kind) {
    case Kind::providerLoginExpired:
        return content(QStringLiteral("Your ") + p + QStringLiteral(" login expired"),
                       r ? QStringLiteral("Run '") + *r
                               + QStringLiteral("' in a terminal to sign in again, or reconnect from provider settings. "
                                                "Your recordings are safe in the meantime.")
                         : QStringLiteral("Sign in to ") + p
                               + QStringLiteral(" again from provider settings. Your recordings are safe in the meantime."));
    case Kind::cliNotInstalled:
        return content(p + QStringLiteral("'s command-line tool is missing"),
                       r ? QStringLiteral("Ombrix talks to ") + p
                               + QStringLiteral(" through its CLI but couldn't find it. Reinstall it and run '") + *r
                               + QStringLiteral("' in a terminal, or switch providers in settings.")
                         : QStringLiteral("Ombrix couldn't find the command-line tool for ") + p
                               + QStringLiteral(". Reinstall it, or switch providers in settings."));
    case Kind::cliOutdated:
        return content(QStringLiteral("Your codex CLI is out of date"),
                       QStringLiteral("This model needs a newer version. Run 'npm install -g @openai/codex@latest' "
                                      "in a terminal to update it."));
    case Kind::localEngineOffline:
        return content(QStringLiteral("Can't reach Ollama / LM Studio"),
                       QStringLiteral("Make sure it's running \u2014 Ombrix resumes with the next batch. Prefer zero "
                                      "setup? Gemini is free in provider settings."));
    case Kind::localModelMissing:
        return content(QStringLiteral("Your local model isn't loaded"),
                       QStringLiteral("Open Ollama or LM Studio and check that your model is downloaded and loaded, or "
                                      "pick a different one in provider settings."));
    case Kind::apiKeyProblem:
        return content(QStringLiteral("Your ") + p + QStringLiteral(" API key isn't working"),
                       QStringLiteral("It looks missing, expired, or suspended. Add a fresh key in provider settings "
                                      "\u2014 Gemini keys are free at ")
                           + kGeminiKeyHost + QStringLiteral("."));
    case Kind::usageLimitHit:
        return content(QStringLiteral("You've hit ") + p + QStringLiteral("'s usage limit"),
                       QStringLiteral("New activity will process once the limit resets \u2014 use Retry on any failed "
                                      "cards to fill the gap. Adding a backup provider in settings avoids this."));
    case Kind::outOfCredits:
        return content(p + QStringLiteral(" is out of credits"),
                       QStringLiteral("Top up billing with your provider, or switch to a free option like Gemini in "
                                      "provider settings."));
    case Kind::geoBlocked:
        return content(p + QStringLiteral(" isn't available in your region"),
                       QStringLiteral("This provider blocks API use where you are. Switching to a different provider "
                                      "in settings fixes it."));
    case Kind::accountBlocked:
        return content(QStringLiteral("Your ") + p + QStringLiteral(" project is blocked"),
                       QStringLiteral("Access was denied for this account \u2014 creating a fresh API key usually fixes "
                                      "it. Update it in provider settings."));
    case Kind::modelMisconfigured:
        return content(QStringLiteral("Your selected model isn't available"),
                       QStringLiteral("The model Ombrix tried to use isn't available on ") + p
                           + QStringLiteral(". Check the model selection in provider settings, or switch providers."));
    case Kind::notConfigured:
        return content(QStringLiteral("No AI provider connected"),
                       QStringLiteral("Recordings are saved, but nothing gets summarized until you connect one. Gemini "
                                      "is free and takes about two minutes."));
    case Kind::transient:
    case Kind::modelFlaky:
    case Kind::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}
