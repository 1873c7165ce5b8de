#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>

// Stands in for the desktop portal's settings ("org.freedesktop.portal.Settings"
// at /org/freedesktop/portal/desktop under "org.freedesktop.portal.Desktop").
// It answers from a thread and a connection of its own, as a separate process
// would, and sends SettingChanged as the portal does.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> colorScheme{0};
    std::atomic<bool> nested{true};
    std::atomic<bool> knowsKey{true};
    // "org.gnome.desktop.interface" "enable-animations".
    std::atomic<bool> animations{true};

    // The unique bus name of the caller whose call is being answered (the
    // file chooser beside it is called through this object).
    QString callerService() const { return calledFromDBus() ? message().service() : QString(); }

public slots:
    QDBusVariant Read(const QString& settingsNamespace, const QString& key);
};

// The portal's file chooser ("org.freedesktop.portal.FileChooser", version 3)
// beside the settings: SaveFile answers with a request, then that request's
// Response signal picks `answer` (a local path), or cancels when it is empty.
class FakePortalFileChooser : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    FakePortalFileChooser(FakePortalSettings* parent, const QDBusConnection& bus);
    uint version() const { return 3; }

    void setAnswer(const QString& path);
    // The titles and proposed file names ("current_name") SaveFile was called with.
    QStringList saveTitles() const;
    QStringList proposedNames() const;

public slots:
    QDBusObjectPath SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options);

private:
    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    QString m_answer;
    QStringList m_titles;
    QStringList m_names;
};

class FakeDesktopPortal {
public:
    // Connects to the bus at `address` (the session bus when empty).
    explicit FakeDesktopPortal(const QString& address = {});
    ~FakeDesktopPortal();
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // Owns the portal's name on the bus with the settings object; false when it cannot.
    bool start();
    bool unregisterService();

    FakePortalSettings& settings() { return m_settings; }
    FakePortalFileChooser& fileChooser() { return *m_fileChooser; }
    QDBusConnection& bus() { return m_bus; }

    // The portal's SettingChanged signal, sent from `from` (the portal's own
    // connection when not given).
    bool sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value);
    static bool sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value, QDBusConnection& from);

private:
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    FakePortalSettings m_settings;
    FakePortalFileChooser* m_fileChooser = nullptr; // an adaptor of m_settings
    QThread m_thread;
};
