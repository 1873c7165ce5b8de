#include "App/AppScene.h"

#include "App/AppState.h"
#include "App/PendingNotificationNavigation.h"
#include "Platform/SettingsStore.h"
#include "Utilities/OmbrixAppearance.h"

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
    return m_reveal.showVideoLaunch() ? QString() : QStringLiteral("OnboardingPlaceholder.qml");
}

bool AppScene::showsFloatingCards() const { return didOnboard() && !m_reveal.showVideoLaunch(); }

QString AppScene::recordingStatusText() const
{
    return m_appState.isRecording() ? tr("Recording") : tr("Not recording");
}

bool AppScene::isDark() const { return effectiveAppearanceIsDark(m_settings, m_systemPrefersDark); }

QColor AppScene::windowColor() const { return isDark() ? QColor(0x1b, 0x1a, 0x1f) : QColor(0xf7, 0xf3, 0xee); }
QColor AppScene::backgroundTopColor() const { return isDark() ? QColor(0x24, 0x22, 0x2a) : QColor(0xfb, 0xf7, 0xf2); }
QColor AppScene::backgroundBottomColor() const { return isDark() ? QColor(0x14, 0x13, 0x18) : QColor(0xf1, 0xe9, 0xdf); }
QColor AppScene::textColor() const { return isDark() ? QColor(0xf4, 0xef, 0xe9) : QColor(0x2b, 0x26, 0x22); }
QColor AppScene::secondaryTextColor() const { return isDark() ? QColor(0xc9, 0xc2, 0xba) : QColor(0x6b, 0x62, 0x5a); }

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
