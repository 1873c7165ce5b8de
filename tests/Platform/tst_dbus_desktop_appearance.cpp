#include "Platform/DesktopAppearance.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

// Stands in for the desktop portal's settings. It answers from a thread and a
// connection of its own, as a separate process would.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> colorScheme{0};
    std::atomic<bool> nested{true};
    std::atomic<bool> knowsKey{true};

public slots:
    QDBusVariant Read(const QString& settingsNamespace, const QString& key)
    {
        if (!knowsKey || settingsNamespace != QLatin1String("org.freedesktop.appearance")
            || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        const QVariant value = QVariant::fromValue(colorScheme.load());
        return nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }
};

class DesktopAppearanceTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        QVERIFY(m_portalBus.isConnected());
        m_portal.moveToThread(&m_portalThread);
        m_portalThread.start();
        QVERIFY(m_portalBus.registerObject(kPath, &m_portal, QDBusConnection::ExportAllSlots));
        QVERIFY(m_portalBus.registerService(kService));
    }

    void cleanupTestCase()
    {
        m_portalThread.quit();
        m_portalThread.wait();
    }

    void init()
    {
        m_portal.nested = true;
        m_portal.knowsKey = true;
        m_portal.colorScheme = 0;
    }

    void readsThePortalsPreference_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("nested");
        QTest::addColumn<bool>("knowsKey");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer dark, variant in variant") << 1u << true << true << true;
        QTest::newRow("prefer dark, plain variant") << 1u << false << true << true;
        QTest::newRow("prefer light") << 2u << true << true << false;
        QTest::newRow("no preference") << 0u << true << true << false;
        QTest::newRow("setting unknown to the portal") << 1u << true << false << false;
    }
    void readsThePortalsPreference()
    {
        QFETCH(uint, value);
        QFETCH(bool, nested);
        QFETCH(bool, knowsKey);
        QFETCH(bool, dark);
        m_portal.colorScheme = value;
        m_portal.nested = nested;
        m_portal.knowsKey = knowsKey;
        const auto expected = dark ? SystemAppearanceObserver::Dark : SystemAppearanceObserver::Light;

        QCOMPARE(SystemAppearanceObserver::currentColorScheme(), expected);

        SystemAppearanceObserver observer;
        QSignalSpy changed(&observer, &SystemAppearanceObserver::colorSchemeChanged);
        if (dark)
            QVERIFY(changed.wait());
        else
            QTest::qWait(100);
        QCOMPARE(observer.colorScheme(), expected);
        QCOMPARE(observer.isDark(), dark);
    }

    void followsTheDesktopsChanges()
    {
        SystemAppearanceObserver observer;
        QTest::qWait(100); // the first answer (light)
        QSignalSpy changed(&observer, &SystemAppearanceObserver::colorSchemeChanged);

        sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u);
        sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        QVERIFY(changed.wait());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(observer.colorScheme(), SystemAppearanceObserver::Dark);

        sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
        QTRY_COMPARE(observer.colorScheme(), SystemAppearanceObserver::Light);
        QCOMPARE(changed.count(), 2);
    }

    void changesFromOthersThanThePortalAreIgnored()
    {
        SystemAppearanceObserver observer;
        QTest::qWait(100);
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        QVERIFY(impostor.isConnected());
        sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u, impostor);
        QTest::qWait(200);
        QCOMPARE(observer.colorScheme(), SystemAppearanceObserver::Light);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // Last: takes the portal off the bus.
    void lightWhenNoPortalAnswers()
    {
        QVERIFY(m_portalBus.unregisterService(kService));
        if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(kService))
            QSKIP("a desktop portal can be started on this bus");
        m_portal.colorScheme = 1;

        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(SystemAppearanceObserver::currentColorScheme(), SystemAppearanceObserver::Light);
        QVERIFY(elapsed.elapsed() < 1000);

        SystemAppearanceObserver observer;
        QTest::qWait(200);
        QCOMPARE(observer.colorScheme(), SystemAppearanceObserver::Light);
    }

private:
    void sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value)
    {
        sendSettingChanged(settingsNamespace, key, value, m_portalBus);
    }
    static void sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value, QDBusConnection& bus)
    {
        QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        message << settingsNamespace << key << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(bus.send(message));
    }

    QDBusConnection m_portalBus{QString()};
    FakePortalSettings m_portal;
    QThread m_portalThread;
};

QTEST_GUILESS_MAIN(DesktopAppearanceTests)
#include "tst_dbus_desktop_appearance.moc"
