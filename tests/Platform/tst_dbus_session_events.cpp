#include "Platform/SessionEvents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

// Stands in for logind's manager on the test's private bus.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31")); }
    QDBusObjectPath GetSession(const QString&) { return GetSessionByPID(0); }
};

namespace {

void emitSignal(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name,
                const QVariantList& args = {})
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(args);
    bus.send(message);
}

} // namespace

class SessionEventsTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv("XDG_SESSION_ID");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager, QDBusConnection::ExportAllSlots));
    }

    void followsSleepLockAndScreensaver()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        SessionEvents events(bus, bus);
        QCOMPARE(events.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/_31"));
        QSignalSpy sleep(&events, &SessionEvents::willSleep), wake(&events, &SessionEvents::didWake),
            locked(&events, &SessionEvents::screenLocked), unlocked(&events, &SessionEvents::screenUnlocked),
            saverOn(&events, &SessionEvents::screensaverStarted), saverOff(&events, &SessionEvents::screensaverStopped);

        const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
        const QString session = QStringLiteral("org.freedesktop.login1.Session");
        emitSignal(bus, QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"), {true});
        QTRY_COMPARE(sleep.count(), 1);
        emitSignal(bus, QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"), {false});
        QTRY_COMPARE(wake.count(), 1);

        emitSignal(bus, events.sessionPath(), session, QStringLiteral("Lock"));
        QTRY_COMPARE(locked.count(), 1);
        // LockedHint after Lock is the same lock, not a second one.
        emitSignal(bus, events.sessionPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {session, QVariantMap{{QStringLiteral("LockedHint"), true}}, QStringList()});
        emitSignal(bus, events.sessionPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {session, QVariantMap{{QStringLiteral("LockedHint"), false}}, QStringList()});
        QTRY_COMPARE(unlocked.count(), 1);
        QCOMPARE(locked.count(), 1);

        emitSignal(bus, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                   QStringLiteral("ActiveChanged"), {true});
        QTRY_COMPARE(saverOn.count(), 1);
        emitSignal(bus, QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                   QStringLiteral("ActiveChanged"), {false});
        QTRY_COMPARE(saverOff.count(), 1);
    }

    void signalsFromOtherSendersAreIgnored()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        SessionEvents events(bus, bus);
        QSignalSpy sleep(&events, &SessionEvents::willSleep), saverOn(&events, &SessionEvents::screensaverStarted);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        QVERIFY(other.isConnected());
        emitSignal(other, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForSleep"), {true});
        emitSignal(other, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                   QStringLiteral("ActiveChanged"), {true});
        // A genuine signal sent afterwards arrives; the forged ones before it did not.
        emitSignal(bus, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForSleep"), {true});
        QTRY_COMPARE(sleep.count(), 1);
        QTest::qWait(100);
        QCOMPARE(saverOn.count(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

private:
    FakeLoginManager m_manager;
};

QTEST_GUILESS_MAIN(SessionEventsTests)
#include "tst_dbus_session_events.moc"
