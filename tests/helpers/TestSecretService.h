#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// gnome-keyring's Secret Service for a test, on the session bus of the
// environment it is started with (a TestSessionBus), its login keyring
// unlocked. The tests' buses start nothing on demand, so a request that comes
// before the daemon owns the service's name finds no keyring: start() returns
// only once it does. The daemon is ended when the object goes.
class TestSecretService {
public:
    TestSecretService() = default;
    ~TestSecretService();
    TestSecretService(const TestSecretService&) = delete;
    TestSecretService& operator=(const TestSecretService&) = delete;

    // Whether gnome-keyring-daemon is installed.
    static bool isInstalled();

    // Starts the daemon with that environment (HOME and the XDG folders of the
    // test, DBUS_SESSION_BUS_ADDRESS its bus) and waits until it owns
    // org.freedesktop.secrets; false with `error` set when it does not come up.
    bool start(const QProcessEnvironment& environment, QString* error);
    bool isRunning() const { return m_daemon.state() == QProcess::Running; }
    // Whether the daemon is still there and what it printed, for a failure's message.
    QString report();

    // Stops (SIGSTOP) or resumes the daemon: stopped, it keeps its name on the
    // bus and answers nothing, as a hung keyring does.
    bool pause();
    void resume();

private:
    QProcess m_daemon;
};
