#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when a system tray may have come or gone, so that whoever asks
// whether there is one asks again: an XEmbed tray taking or leaving the X
// display's tray selection (as the windowing system reports it), and a
// StatusNotifierItem host registering or leaving on the session bus. It says
// nothing about which trays are there. Main thread only.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    explicit TrayHostWatcher(QObject* parent = nullptr);
    // Over the given bus (tests pass their private one).
    explicit TrayHostWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

signals:
    void trayHostsChanged();

private slots:
    void statusNotifierHostsChanged();
    void systemTrayWindowChanged();

private:
    QDBusConnection m_bus;
};
