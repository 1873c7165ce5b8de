#include "App/AppScene.h"

#include "System/AppState.h"
#include "Views/Main/PendingNotificationNavigation.h"
#include "Platform/SettingsStore.h"
#include "Utilities/OmbrixAppearance.h"
#include "Utilities/OmbrixTheme.h"

AppScene::AppScene(SettingsStore& settings, AppState& appState, LaunchRevealController& reveal, QObject* parent)
    : QObject(parent), m_settings(settings), m_appState(appState), m_reveal(reveal)
{
    m_lastDidOnboard = didOnboard();
    m_lastIsDark = isDark();
    connect(&m_settings, &SettingsStore::changed, this, &AppScene::refresh, Qt::QueuedConnection);
    connect(&m_reveal, &LaunchRevealController::showVideoLaunchChanged, this, &AppScene::contentChanged);
    connect(&m_appState, &AppState::isRecordingChanged, this, &AppScene::recordingStatusTextChanged);
}

bool AppScene::didOnboard() const { return m_settings.boolValue(QStringLiteral("didOnboard"), false); }

QString AppScene::contentSource() const
{
    if (didOnboard())
        return QStringLiteral("AppRootView.qml");
    return m_reveal.showVideoLaunch() ? QString() : QStringLiteral("../Onboarding/OnboardingFlow.qml");
}

bool AppScene::showsFloatingCards() const { return didOnboard() && !m_reveal.showVideoLaunch(); }

QString AppScene::recordingStatusText() const
{
    return m_appState.isRecording() ? tr("Recording") : tr("Not recording");
}

bool AppScene::isDark() const { return effectiveAppearanceIsDark(m_settings, m_systemPrefersDark); }

const OmbrixTheme& AppScene::theme() const { return OmbrixTheme::forDark(isDark()); }
QColor AppScene::windowColor() const { return theme().color(QStringLiteral("panelSolid")); }
QColor AppScene::textColor() const { return theme().color(QStringLiteral("textPrimary")); }
QColor AppScene::secondaryTextColor() const { return theme().color(QStringLiteral("textSecondary")); }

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
        emit contentChanged();
    }
    if (const bool dark = isDark(); dark != m_lastIsDark) {
        m_lastIsDark = dark;
        emit isDarkChanged();
    }
}
