#pragma once

#include <QColor>
#include <QObject>

class AppState;
class OmbrixTheme;
class LaunchRevealController;
class SettingsStore;

// What the main window shows, from the settings it binds and the launch
// reveal: the onboarding flow or the root view, the floating cards, and the
// colours of its content.
class AppScene : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(bool didOnboard READ didOnboard NOTIFY didOnboardChanged)
    Q_PROPERTY(QString contentSource READ contentSource NOTIFY contentChanged)
    Q_PROPERTY(bool showsFloatingCards READ showsFloatingCards NOTIFY contentChanged)
    Q_PROPERTY(QString recordingStatusText READ recordingStatusText NOTIFY recordingStatusTextChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
    Q_PROPERTY(QColor windowColor READ windowColor NOTIFY isDarkChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY isDarkChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor NOTIFY isDarkChanged)
public:
    AppScene(SettingsStore& settings, AppState& appState, LaunchRevealController& reveal, QObject* parent = nullptr);

    QString windowTitle() const { return tr("Ombrix"); }
    bool didOnboard() const;
    // The root view once onboarded; otherwise the onboarding flow, created
    // only once the launch animation is gone.
    QString contentSource() const;
    // The star and survey cards show only once onboarded and after the launch animation.
    bool showsFloatingCards() const;
    QString recordingStatusText() const;

    // Light while onboarding; afterwards "ombrixAppearance" decides, "system"
    // following the desktop. The views read the palette of it (Theme).
    bool isDark() const;
    const OmbrixTheme& theme() const;
    QColor windowColor() const;
    QColor textColor() const;
    QColor secondaryTextColor() const;

    void setSystemPrefersDark(bool dark);

signals:
    void didOnboardChanged();
    void contentChanged();
    void recordingStatusTextChanged();
    void isDarkChanged();

private:
    void refresh();

    SettingsStore& m_settings;
    AppState& m_appState;
    LaunchRevealController& m_reveal;
    bool m_systemPrefersDark = false;
    bool m_lastDidOnboard = false;
    bool m_lastIsDark = false;
};
