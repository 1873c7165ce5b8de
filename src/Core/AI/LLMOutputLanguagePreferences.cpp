#include "Core/AI/LLMOutputLanguagePreferences.h"

#include "Platform/SettingsStore.h"

#include <QLocale>

namespace LLMOutputLanguagePreferences {

QString applicationLocalization()
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty())
        return QStringLiteral("en");
    const QLocale locale(languages.first());
    if (locale.language() == QLocale::Chinese) {
        const bool traditional = locale.script() == QLocale::TraditionalChineseScript;
        return traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
    }
    const QString language = languages.first().section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    for (const char* supported : {"ko", "de", "ru", "fr", "ja"}) {
        if (language == QLatin1String(supported))
            return language;
    }
    return QStringLiteral("en");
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
