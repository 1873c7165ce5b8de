#pragma once

#include <QObject>

class SettingsStore;

// What the main window shows, from the settings it binds: the onboarding flow
// or the root view, and the colour scheme of its content.
class AppScene : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(bool didOnboard READ didOnboard NOTIFY didOnboardChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
public:
    explicit AppScene(SettingsStore& settings, QObject* parent = nullptr);

    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 558;
    static constexpr int defaultWidth = 1195;
    static constexpr int defaultHeight = 675;

    QString windowTitle() const { return tr("Ombrix"); }
    bool didOnboard() const;
    // Light while onboarding; afterwards "ombrixAppearance" decides, "system"
    // following the desktop.
    bool isDark() const;

    void setSystemPrefersDark(bool dark);

signals:
    void didOnboardChanged();
    void isDarkChanged();

private:
    SettingsStore& m_settings;
    bool m_systemPrefersDark = false;
    bool m_lastDidOnboard = false;
    bool m_lastIsDark = false;
    void refresh();
};
