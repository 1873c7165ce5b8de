// The appearance preference, the desktop's colour scheme from a fake portal on
// a private bus, and the theme the views read, wired as the application
// wires them.

#include "App/AppScene.h"
#include "System/AppState.h"
#include "Views/Main/PendingNotificationNavigation.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

class ThemeAppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_fake.start());
    }

    void preferenceAndDesktopChooseThePaletteViewsRead()
    {
        TestEnvironment env;
        SettingsStore settings(env.configHome() + u"/appearance.json"_qs);
        AppState appState(settings);
        LaunchRevealController reveal(0.01);
        AppScene scene(settings, appState, reveal);
        SystemAppearanceObserver desktop(QDBusConnection::sessionBus());
        QObject::connect(&desktop, &SystemAppearanceObserver::colorSchemeChanged, &scene,
                         [&] { scene.setSystemPrefersDark(desktop.isDark()); });
        ThemeSingleton::instance().follow(&scene);
        MotionSingleton::instance().follow(&desktop);

        QmlHarness qml;
        QQuickItem* view = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Rectangle { width: 80; height: 40; color: Theme.panelSolid\n"
                                        "  property bool dark: Theme.isDark\n"
                                        "  property color text: Theme.textPrimary\n"
                                        "  property bool calm: Motion.reduceMotion }\n");
        QVERIFY2(view, qPrintable(qml.warnings().join(u"\n"_qs)));
        const auto viewIsDark = [view] { return view->property("dark").toBool(); };

        // Before onboarding the window stays light whatever the preference.
        settings.setString(u"ombrixAppearance"_qs, u"dark"_qs);
        QTest::qWait(50);
        QVERIFY(!viewIsDark());

        settings.setBool(u"didOnboard"_qs, true);
        QTRY_VERIFY_WITH_TIMEOUT(viewIsDark(), 5000);
        QCOMPARE(view->property("text").value<QColor>(), QColor(Qt::white));

        settings.setString(u"ombrixAppearance"_qs, u"light"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!viewIsDark(), 5000);

        // "Dark" with a capital letter is no choice: it follows the desktop (light).
        settings.setString(u"ombrixAppearance"_qs, u"Dark"_qs);
        QTest::qWait(50);
        QVERIFY(!viewIsDark());

        // Following the desktop: a desktop that prefers dark, with its
        // animations off, as the portal tells a newly started application.
        settings.setString(u"ombrixAppearance"_qs, u"system"_qs);
        QTest::qWait(50);
        QVERIFY(!viewIsDark());
        QVERIFY(!view->property("calm").toBool());
        m_portal.colorScheme = 1;
        m_portal.animations = false;
        SystemAppearanceObserver darkDesktop(QDBusConnection::sessionBus());
        QObject::connect(&darkDesktop, &SystemAppearanceObserver::colorSchemeChanged, &scene,
                         [&] { scene.setSystemPrefersDark(darkDesktop.isDark()); });
        MotionSingleton::instance().follow(&darkDesktop);
        QTRY_VERIFY_WITH_TIMEOUT(viewIsDark(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(view->property("calm").toBool(), 5000);
        QCOMPARE(view->property("text").value<QColor>(), QColor(Qt::white));

        // A light choice wins over the dark desktop.
        settings.setString(u"ombrixAppearance"_qs, u"light"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!viewIsDark(), 5000);
        QVERIFY_NO_QML_WARNINGS(qml);

        ThemeSingleton::instance().follow(nullptr);
        MotionSingleton::instance().follow(nullptr);
    }

private:
    FakeDesktopPortal m_fake;
    FakePortalSettings& m_portal = m_fake.settings();
};

QTEST_MAIN(ThemeAppearanceTest)
#include "tst_dbus_theme_appearance.moc"
