#include "App/AppScene.h"

#include "Platform/SettingsStore.h"
#include "Utilities/OmbrixAppearance.h"

AppScene::AppScene(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    m_lastDidOnboard = didOnboard();
    m_lastIsDark = isDark();
    connect(&m_settings, &SettingsStore::changed, this, &AppScene::refresh, Qt::QueuedConnection);
}

bool AppScene::didOnboard() const { return m_settings.boolValue(QStringLiteral("didOnboard"), false); }

bool AppScene::isDark() const
{
    if (!didOnboard())
        return false;
    switch (currentOmbrixAppearance(m_settings)) {
    case OmbrixAppearance::system: return m_systemPrefersDark;
    case OmbrixAppearance::light: return false;
    case OmbrixAppearance::dark: return true;
    }
    return false;
}

void AppScene::setSystemPrefersDark(bool dark)
{
    m_systemPrefersDark = dark;
    refresh();
}

void AppScene::refresh()
{
    if (const bool onboarded = didOnboard(); onboarded != m_lastDidOnboard) {
        m_lastDidOnboard = onboarded;
        emit didOnboardChanged();
    }
    if (const bool dark = isDark(); dark != m_lastIsDark) {
        m_lastIsDark = dark;
        emit isDarkChanged();
    }
}
