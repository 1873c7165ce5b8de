#include "Core/AI/LLMOutputLanguagePreferences.h"

#include "Platform/SettingsStore.h"

#include <QLocale>

namespace LLMOutputLanguagePreferences {

QStringList shippedLocalizations()
{
    return {QStringLiteral("en")};
}

namespace {
// "fr-CA" → "fr"; Chinese keeps its script ("zh-TW" → "zh-Hant").
QString baseLocalization(const QString& language)
{
    const QLocale locale(language);
    if (locale.language() == QLocale::Chinese)
        return locale.script() == QLocale::TraditionalChineseScript ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
    return language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}
} // namespace

QString interfaceLocalization(const QStringList& preferredLanguages, const QStringList& shipped)
{
    for (const QString& preferred : preferredLanguages) {
        QString normalized = preferred;
        normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (shipped.contains(normalized))
            return normalized;
        if (const QString base = baseLocalization(normalized); shipped.contains(base))
            return base;
    }
    return shipped.value(0, QStringLiteral("en"));
}

QString applicationLocalization()
{
    return interfaceLocalization(QLocale::system().uiLanguages(), shippedLocalizations());
}

std::optional<QString> defaultOutputLanguage(const QString& localization)
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("zh-Hans"), QStringLiteral("Simplified Chinese")},
        {QStringLiteral("zh-Hant"), QStringLiteral("Traditional Chinese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
    };
    for (const auto& [identifier, language] : table) {
        if (identifier == localization)
            return language;
    }
    return std::nullopt;
}

std::optional<QString> normalizedOverride(const SettingsStore& settings, const QString& localization)
{
    const QString saved = settings.stringValue(QStringLiteral("llmOutputLanguageOverride")).value_or(QString()).trimmed();
    if (!saved.isEmpty())
        return saved;
    return defaultOutputLanguage(localization);
}

std::optional<QString> languageInstruction(bool forJSON, const SettingsStore& settings, const QString& localization)
{
    const std::optional<QString> language = normalizedOverride(settings, localization);
    if (!language)
        return std::nullopt;
    const QString closing = QStringLiteral(
        "If any rule requires an exact English phrase (e.g., \"Scattered apps and sites\"), keep it verbatim.");
    const QString middle = forJSON ? QStringLiteral(", but keep JSON keys in English exactly as specified. ")
                                   : QStringLiteral(". ");
    return QStringLiteral("The user only speaks ") + *language + QStringLiteral(". Respond in ") + *language + middle
        + closing;
}

std::optional<QString> normalizedOverride()
{
    return normalizedOverride(SettingsStore::standard(), applicationLocalization());
}

std::optional<QString> languageInstruction(bool forJSON)
{
    return languageInstruction(forJSON, SettingsStore::standard(), applicationLocalization());
}

} // namespace LLMOutputLanguagePreferences
