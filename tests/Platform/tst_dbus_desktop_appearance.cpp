#include "Platform/DesktopAppearance.h"

#include "helpers/FakeDesktopPortal.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
} // namespace

class DesktopAppearanceTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_fake.start());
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
        QVERIFY(m_fake.unregisterService());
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
        QVERIFY(m_fake.sendSettingChanged(settingsNamespace, key, value));
    }
    static void sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value, QDBusConnection& bus)
    {
        QVERIFY(FakeDesktopPortal::sendSettingChanged(settingsNamespace, key, value, bus));
    }

    FakeDesktopPortal m_fake;
    FakePortalSettings& m_portal = m_fake.settings();
};

QTEST_GUILESS_MAIN(DesktopAppearanceTests)
#include "tst_dbus_desktop_appearance.moc"
