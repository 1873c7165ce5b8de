#include "Utilities/AppLanguage.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocale>

namespace {
const QString kKey = QStringLiteral("AppleLanguages");

// A code's language and script, the script implied by the region where the
// code names none ("zh-TW" is written in traditional characters).
QPair<QLocale::Language, QLocale::Script> languageAndScript(const QString& code)
{
    const QLocale locale(QString(code).replace(u'-', u'_'));
    return {locale.language(), locale.script()};
}
} // namespace

QList<AppLanguage> allAppLanguages()
{
    return {AppLanguage::system, AppLanguage::english, AppLanguage::simplifiedChinese, AppLanguage::korean,
            AppLanguage::german, AppLanguage::russian, AppLanguage::french, AppLanguage::traditionalChinese,
            AppLanguage::japanese};
}

QString appLanguageCode(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return QString();
    case AppLanguage::english: return QStringLiteral("en");
    case AppLanguage::simplifiedChinese: return QStringLiteral("zh-Hans");
    case AppLanguage::korean: return QStringLiteral("ko");
    case AppLanguage::german: return QStringLiteral("de");
    case AppLanguage::russian: return QStringLiteral("ru");
    case AppLanguage::french: return QStringLiteral("fr");
    case AppLanguage::traditionalChinese: return QStringLiteral("zh-Hant");
    case AppLanguage::japanese: return QStringLiteral("ja");
    }
    Q_UNREACHABLE();
}

QString appLanguageTitle(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return QCoreApplication::translate("AppLanguage", "System default");
    case AppLanguage::english: return QStringLiteral("English");
    case AppLanguage::simplifiedChinese: return QStringLiteral("简体中文");
    case AppLanguage::korean: return QStringLiteral("한국어");
    case AppLanguage::german: return QStringLiteral("Deutsch");
    case AppLanguage::russian: return QStringLiteral("Русский");
    case AppLanguage::french: return QStringLiteral("Français");
    case AppLanguage::traditionalChinese: return QStringLiteral("繁體中文");
    case AppLanguage::japanese: return QStringLiteral("日本語");
    }
    Q_UNREACHABLE();
}

namespace AppLanguagePreferences {

AppLanguage selection(const SettingsStore& settings)
{
    const QJsonValue value = settings.value(kKey);
    if (!value.isArray())
        return AppLanguage::system;
    QStringList codes;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return AppLanguage::system;
        codes.append(item.toString());
    }
    return codes.isEmpty() ? AppLanguage::system : selection(codes);
}

AppLanguage selection(const QStringList& preferredLanguages)
{
    if (preferredLanguages.isEmpty())
        return AppLanguage::system;
    const QList<AppLanguage> supported = allAppLanguages().mid(1);
    // The first preference that a supported language serves, matching the
    // language and, for Chinese, the script.
    for (const QString& preferred : preferredLanguages) {
        const auto wanted = languageAndScript(preferred);
        if (wanted.first == QLocale::C || wanted.first == QLocale::AnyLanguage)
            continue;
        for (const AppLanguage language : supported) {
            const auto offered = languageAndScript(appLanguageCode(language));
            if (offered.first != wanted.first)
                continue;
            if (wanted.first == QLocale::Chinese && offered.second != wanted.second)
                continue;
            return language;
        }
    }
    return AppLanguage::english;
}

void setSelection(AppLanguage language, SettingsStore& settings)
{
    if (language == AppLanguage::system)
        settings.remove(kKey);
    else
        settings.setValue(kKey, QJsonArray{appLanguageCode(language)});
}

} // namespace AppLanguagePreferences
