#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;

// Follows the desktop's dark/light preference, read from the desktop portal's
// settings ("org.freedesktop.appearance" "color-scheme", 1 = prefer dark) and
// kept up to date from its SettingChanged signal. Light until the portal has
// answered, and when no portal answers.
class SystemAppearanceObserver : public QObject {
    Q_OBJECT
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    enum ColorScheme { Light, Dark };
    Q_ENUM(ColorScheme)

    explicit SystemAppearanceObserver(QObject* parent = nullptr);
    // Asks the portal on the given bus (tests pass their private one).
    explicit SystemAppearanceObserver(const QDBusConnection& bus, QObject* parent = nullptr);

    ColorScheme colorScheme() const { return m_colorScheme; }
    bool isDark() const { return m_colorScheme == Dark; }
    // The desktop's animations are switched off ("org.gnome.desktop.interface"
    // "enable-animations" false); off when the portal does not say.
    bool reduceMotion() const { return m_reduceMotion; }

    // Asks the portal now and waits briefly for its answer; light when it
    // does not answer in time.
    static ColorScheme currentColorScheme();
    static ColorScheme currentColorScheme(const QDBusConnection& bus);

signals:
    void colorSchemeChanged(SystemAppearanceObserver::ColorScheme colorScheme);
    void reduceMotionChanged(bool reduceMotion);

private slots:
    void onSettingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    bool subscribe();
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool reduce);

    QDBusConnection m_bus;
    ColorScheme m_colorScheme = Light;
    bool m_heardChange = false;
    bool m_subscribed = false;
    bool m_reduceMotion = false;
    bool m_heardAnimationChange = false;
};
