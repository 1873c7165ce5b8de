#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A private session bus for a test: a dbus-daemon with the tests' own
// configuration (session-bus.conf beside this file), which starts no service
// the machine offers on demand (a notification daemon, a portal, a keyring).
// A name on it is owned by what the test registers, or started on demand
// from the services offered here, in the bus's own folder. The daemon is
// stopped when the object goes.
class TestSessionBus {
public:
    // `folder`: where the bus keeps its configuration and service files.
    explicit TestSessionBus(const QString& folder);
    ~TestSessionBus();
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    // Offers the accessibility bus (AT-SPI) as a desktop session does: the
    // session bus starts the installed launcher when first asked. False when
    // AT-SPI is not installed. Call before start().
    bool offerAccessibilityBus();
    // Offers the service `name`, started on demand by running `exec`. Call
    // before start().
    bool offerService(const QString& name, const QString& exec);

    // The configuration file of this bus with the services offered so far,
    // for a daemon started elsewhere (a stand-in of dbus-launch); empty with
    // `error` set when it cannot be written.
    QString writeConfiguration(QString* error) const;
    // Starts the daemon with that environment (and its activated services
    // with it); false with `error` set when it gives no address.
    bool start(const QProcessEnvironment& environment, QString* error);
    QString address() const { return m_address; }
    // Has the bus start the accessibility bus offered above, as a desktop
    // session's does when first asked, and returns its address, for
    // AT_SPI_BUS_ADDRESS in the environment of AT-SPI's clients; empty with
    // `error` set when it gives none. Without it they take the address from
    // the X display's root (AT_SPI_BUS), which names whichever accessibility
    // bus on that display set it last, or one long gone; the accessibility
    // bus's own registry is started with the variable. Call after start().
    QString startAccessibilityBus(QString* error);
    // The same on a session bus started elsewhere, at `sessionBus`, that
    // offers the accessibility bus.
    static QString startAccessibilityBusOn(const QString& sessionBus, QString* error);
    bool isRunning() const { return m_daemon.state() != QProcess::NotRunning; }
    // Ends the daemon at once (SIGKILL), as a session's bus goes away at its
    // end; false when none was running.
    bool kill();

    // The configuration file tests' buses are started with.
    static QString configurationFile();
    // Leaves `environment` without a session bus, as for a person whose
    // session has none. With no address, libdbus and GLib start a bus of their
    // own on the X display (dbus-launch, where dbus-x11 is installed), with
    // the machine's services and for as long as the display lasts: the
    // address given instead names nothing, and connecting fails as it does
    // where no bus can be had. Without a session bus there is no
    // accessibility bus either.
    static void withoutBus(QProcessEnvironment& environment);

private:
    QString m_folder;
    QProcess m_daemon;
    QString m_address;
};
