#include "helpers/TestSecretService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <signal.h>

namespace {

// Whether something owns the Secret Service's name on the bus at `address`.
bool secretServiceOwned(const QString& address)
{
    const QString connection = QStringLiteral("test-secret-service-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        if (bus.isConnected() && bus.interface())
            owned = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    }
    QDBusConnection::disconnectFromBus(connection);
    return owned;
}

} // namespace

TestSecretService::~TestSecretService()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    resume();
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool TestSecretService::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

bool TestSecretService::start(const QProcessEnvironment& environment, QString* error)
{
    const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (address.isEmpty()) {
        *error = QStringLiteral("no session bus for the Secret Service");
        return false;
    }
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(10000)) {
        *error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    // The login keyring's password, read until the end of input.
    m_daemon.write("test-keyring-password");
    m_daemon.closeWriteChannel();
    // Events go on meanwhile, so that the test's own servers keep answering.
    const QDeadlineTimer deadline(30000);
    while (m_daemon.state() == QProcess::Running && !secretServiceOwned(address)) {
        if (deadline.hasExpired())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    if (m_daemon.state() != QProcess::Running || !secretServiceOwned(address)) {
        *error = QStringLiteral("the Secret Service did not come up: ") + QString::fromUtf8(m_daemon.readAll());
        return false;
    }
    return true;
}

bool TestSecretService::pause()
{
    return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0;
}

void TestSecretService::resume()
{
    if (m_daemon.state() == QProcess::Running)
        ::kill(pid_t(m_daemon.processId()), SIGCONT);
}

QString TestSecretService::report()
{
    const bool gone = m_daemon.state() == QProcess::NotRunning || m_daemon.waitForFinished(0);
    return QStringLiteral("gnome-keyring-daemon %1; it printed: %2")
        .arg(gone ? QStringLiteral("has ended (%1)").arg(m_daemon.exitCode()) : QStringLiteral("runs"),
             QString::fromUtf8(m_daemon.readAll()));
}
