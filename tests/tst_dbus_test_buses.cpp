// The tests' private session buses start nothing the machine offers on
// demand: a notification daemon, a portal or a keyring installed on a
// developer's machine must never answer the program under test. The machine
// here is a folder of service files on XDG_DATA_DIRS that offers a
// notification server, which leaves a mark when started.

#include "helpers/AppSandbox.h"
#include "helpers/PipeWireSandbox.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

} // namespace

class TestBusesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_machine.isValid());
        const QString services = m_machine.filePath(QStringLiteral("dbus-1/services"));
        QVERIFY(QDir().mkpath(services));
        QFile file(QDir(services).filePath(kNotifications + QStringLiteral(".service")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/touch %2\n").arg(kNotifications, marker()).toUtf8());
        file.close();
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_machine.path()));
    }

    void aBusStartsNoServiceTheMachineOffers_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QStringList>("offered"); // what the bus may start besides itself
        // The bus ctest starts for a tst_dbus_* test (this one), before the
        // machine above was planted: it offers nothing at all.
        QTest::newRow("a tst_dbus_ test's") << "own" << QStringList{};
        QTest::newRow("the program's sandbox") << "program" << QStringList{QStringLiteral("org.a11y.Bus")};
        QTest::newRow("PipeWire's sandbox") << "pipewire" << QStringList{};
    }

    void aBusStartsNoServiceTheMachineOffers()
    {
        QFETCH(QString, bus);
        QFETCH(QStringList, offered);
        QFile::remove(marker());
        std::unique_ptr<AppSandbox> program;
        std::unique_ptr<PipeWireSandbox> pipewire;
        QString address;
        if (bus == u"own") {
            address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        } else if (bus == u"program") {
            program = std::make_unique<AppSandbox>();
            QVERIFY2(program->isReady(), qPrintable(program->why()));
            address = program->environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        } else {
            pipewire = std::make_unique<PipeWireSandbox>();
            QString error;
            QVERIFY2(pipewire->start(&error), qPrintable(error));
            address = pipewire->environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        }
        QVERIFY(!address.isEmpty());
        QDBusConnection connection = QDBusConnection::connectToBus(address, bus);
        const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(bus); });
        QVERIFY(connection.isConnected());

        // Asked for a notification server, as the program asks, the bus knows
        // of none and starts nothing.
        const QDBusMessage reply = connection.call(
            QDBusMessage::createMethodCall(kNotifications, QStringLiteral("/org/freedesktop/Notifications"), kNotifications,
                                           QStringLiteral("GetServerInformation")),
            QDBus::Block, 5000);
        QVERIFY(!QFile::exists(marker()));
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));

        // Nor any other service the machine has installed.
        QStringList others = connection.interface()->activatableServiceNames().value();
        others.removeAll(QStringLiteral("org.freedesktop.DBus"));
        for (const QString& name : offered)
            others.removeAll(name);
        QCOMPARE(others, QStringList{});
    }

private:
    QString marker() const { return m_machine.filePath(QStringLiteral("notification-server-started")); }

    QTemporaryDir m_machine;
};

QTEST_GUILESS_MAIN(TestBusesTest)
#include "tst_dbus_test_buses.moc"
