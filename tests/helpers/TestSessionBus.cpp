#include "helpers/TestSessionBus.h"

#include "helpers/TestPaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

namespace {

QString servicesFolder(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("services"));
}

// The Exec line of a service file the machine installed; empty when none.
QString installedExec(const QString& name)
{
    for (const char* folder : {"/usr/local/share/dbus-1/services", "/usr/share/dbus-1/services"}) {
        QFile file(QDir(QLatin1String(folder)).filePath(name + QStringLiteral(".service")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto match = QRegularExpression(QStringLiteral("^Exec=(.+)$"), QRegularExpression::MultilineOption)
                               .match(QString::fromUtf8(file.readAll()));
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return {};
}

// A call on the bus at `address`, answered within the bus's own limit for
// starting a service (session-bus.conf).
QDBusMessage callOn(const QString& address, const QDBusMessage& call)
{
    const QString name = QStringLiteral("test-session-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusMessage reply;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        reply = bus.isConnected() ? bus.call(call, QDBus::Block, 120000)
                                  : QDBusMessage::createError(bus.lastError());
    }
    QDBusConnection::disconnectFromBus(name);
    return reply;
}

} // namespace

TestSessionBus::TestSessionBus(const QString& folder) : m_folder(folder)
{
    QDir().mkpath(servicesFolder(m_folder));
}

TestSessionBus::~TestSessionBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QString TestSessionBus::configurationFile()
{
    return TestPaths::source("/helpers/session-bus.conf");
}

bool TestSessionBus::offerAccessibilityBus()
{
    const QString name = QStringLiteral("org.a11y.Bus");
    const QString exec = installedExec(name);
    return !exec.isEmpty() && offerService(name, exec);
}

void TestSessionBus::withoutBus(QProcessEnvironment& environment)
{
    // No file can be under /dev/null.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/dev/null/no-session-bus"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
}

QString TestSessionBus::startAccessibilityBus(QString* error)
{
    return startAccessibilityBusOn(m_address, error);
}

QString TestSessionBus::startAccessibilityBusOn(const QString& sessionBus, QString* error)
{
    const QDBusMessage address = callOn(sessionBus, QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    const QString found = address.arguments().value(0).toString();
    if (address.type() != QDBusMessage::ReplyMessage || found.isEmpty()) {
        *error = QStringLiteral("the accessibility bus gave no address: ") + address.errorMessage();
        return {};
    }
    // The registry, which the accessibility bus starts when first asked, reads
    // the variable as every other client does.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("AT_SPI_BUS_ADDRESS"), found}});
    const QDBusMessage updated = callOn(found, update);
    if (updated.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("the accessibility bus took no environment: ") + updated.errorMessage();
        return {};
    }
    return found;
}

bool TestSessionBus::offerService(const QString& name, const QString& exec)
{
    QFile file(QDir(servicesFolder(m_folder)).filePath(name + QStringLiteral(".service")));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, exec).toUtf8()) > 0;
}

QString TestSessionBus::writeConfiguration(QString* error) const
{
    // The tests' configuration with this bus's own folder of services.
    const QString configuration = QDir(m_folder).filePath(QStringLiteral("bus.conf"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write ") + configuration;
        return {};
    }
    file.write(QStringLiteral("<busconfig>\n  <include>%1</include>\n  <servicedir>%2</servicedir>\n</busconfig>\n")
                   .arg(configurationFile().toHtmlEscaped(), servicesFolder(m_folder).toHtmlEscaped())
                   .toUtf8());
    return configuration;
}

bool TestSessionBus::start(const QProcessEnvironment& environment, QString* error)
{
    const QString configuration = writeConfiguration(error);
    if (configuration.isEmpty())
        return false;
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    QByteArray line;
    const QDeadlineTimer deadline(10000);
    while (!line.contains('\n') && !deadline.hasExpired() && m_daemon.waitForReadyRead(int(deadline.remainingTime())))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    return true;
}

bool TestSessionBus::kill()
{
    if (m_daemon.state() != QProcess::Running)
        return false;
    m_daemon.kill();
    return m_daemon.waitForFinished(10000);
}
