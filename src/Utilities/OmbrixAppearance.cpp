#include "Utilities/OmbrixAppearance.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>

QString ombrixAppearanceText(OmbrixAppearance appearance)
{
    switch (appearance) {
    case OmbrixAppearance::system: return QStringLiteral("system");
    case OmbrixAppearance::light: return QStringLiteral("light");
    case OmbrixAppearance::dark: return QStringLiteral("dark");
    }
    Q_UNREACHABLE();
}

QString ombrixAppearanceTitle(OmbrixAppearance appearance)
{
    switch (appearance) {
    case OmbrixAppearance::system: return QCoreApplication::translate("OmbrixAppearance", "System");
    case OmbrixAppearance::light: return QCoreApplication::translate("OmbrixAppearance", "Light");
    case OmbrixAppearance::dark: return QCoreApplication::translate("OmbrixAppearance", "Dark");
    }
    Q_UNREACHABLE();
}

std::optional<OmbrixAppearance> ombrixAppearanceFromText(const QString& text)
{
    for (const auto appearance : {OmbrixAppearance::system, OmbrixAppearance::light, OmbrixAppearance::dark}) {
        if (ombrixAppearanceText(appearance) == text)
            return appearance;
    }
    return std::nullopt;
}

OmbrixAppearance currentOmbrixAppearance(const SettingsStore& settings)
{
    return ombrixAppearanceFromText(settings.stringValue(ombrixAppearanceKey()).value_or(QString()))
        .value_or(OmbrixAppearance::system);
}

bool effectiveAppearanceIsDark(const SettingsStore& settings, bool systemPrefersDark)
{
    if (!settings.boolValue(QStringLiteral("didOnboard"), false))
        return false;
    switch (currentOmbrixAppearance(settings)) {
    case OmbrixAppearance::system: return systemPrefersDark;
    case OmbrixAppearance::light: return false;
    case OmbrixAppearance::dark: return true;
    }
    Q_UNREACHABLE();
}
