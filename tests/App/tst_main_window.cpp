// The main window "main" as the QML builds it: sizes, menu commands, and the
// content it chooses before and after onboarding.

#include "App/AppCommands.h"
#include "App/AppRootController.h"
#include "App/AppScene.h"
#include "System/AppState.h"
#include "Views/Surveys/SurveyPromptCardModel.h"
#include "Views/Main/MainView.h"
#include "App/MainWindowController.h"
#include "App/OmbrixApp.h"
#include "Views/Main/PausePill.h"
#include "Views/Main/PendingNotificationNavigation.h"
#include "System/AppNotifications.h"
#include "Views/Onboarding/OnboardingFlowModel.h"
#include "Platform/SettingsStore.h"
#include "System/PauseManager.h"
#include "helpers/TestEnvironment.h"

#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

namespace {

class Shell : public QObject {
    Q_OBJECT
public:
    int quitRequests = 0;
    Q_INVOKABLE void requestQuit() { ++quitRequests; }
};

// Every object the window binds to, over the process's settings (in the test
// program's temp folder), put back to a fresh installation's.
struct Window {
    SettingsStore& settings = freshSettings();
    static SettingsStore& freshSettings()
    {
        SettingsStore& store = SettingsStore::standard();
        for (const QString& key : store.snapshot().keys())
            store.remove(key);
        return store;
    }
    AppState appState{settings};
    LaunchRevealController reveal{0.01};
    AppScene scene{settings, appState, reveal};
    int terminations = 0;
    AppCommands commands{{settings, [this] { ++terminations; }, [] {}, {}, {}}};
    AppRootController rootView{AppRootController::Dependencies::standard()};
    Shell shell;
    PauseManager pauses{&appState, nullptr, nullptr};
    MainView mainView{{&settings, &appState, &pauses}};
    PausePill pausePill{{&appState, &pauses, [](const QString&) {}}};
    OnboardingFlowModel onboardingFlow{{&settings}};
    SurveyPromptCardModel surveyCard{nullptr};
    OmbrixApp app;

    bool load()
    {
        app.setContextObject(QStringLiteral("scene"), &scene);
        app.setContextObject(QStringLiteral("commands"), &commands);
        app.setContextObject(QStringLiteral("reveal"), &reveal);
        app.setContextObject(QStringLiteral("rootView"), &rootView);
        app.setContextObject(QStringLiteral("appState"), &appState);
        app.setContextObject(QStringLiteral("shell"), &shell);
        app.setContextObject(QStringLiteral("mainView"), &mainView);
        app.setContextObject(QStringLiteral("pausePill"), &pausePill);
        app.setContextObject(QStringLiteral("onboardingFlow"), &onboardingFlow);
        app.setContextObject(QStringLiteral("surveyCard"), &surveyCard);
        return app.load();
    }
    ~Window() { app.unload(); }

    // Each menu item's title, or its keys as the item shows them; "—" for a separator.
    QStringList menuTexts(bool keys = false) const
    {
        QStringList texts;
        const auto menus = app.mainWindow()->findChildren<QObject*>();
        for (QObject* object : menus)
            if (object->inherits("QQuickMenu"))
                for (int i = 0; i < object->property("count").toInt(); ++i) {
                    QQuickItem* item = nullptr;
                    QMetaObject::invokeMethod(object, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
                    if (!item)
                        continue;
                    if (item->inherits("QQuickMenuSeparator"))
                        texts << QStringLiteral("—");
                    else if (!keys)
                        texts << item->property("text").toString();
                    else if (QObject* shown = item->findChild<QObject*>(QStringLiteral("menuItemShortcut")))
                        texts << shown->property("text").toString();
                    else
                        texts << QStringLiteral("?");
                }
        return texts;
    }
};

// The scene alone, over its own settings file.
struct SceneFixture {
    explicit SceneFixture(bool didOnboard) { settings.setBool(QStringLiteral("didOnboard"), didOnboard); }
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/settings.json")};
    AppState appState{settings};
    LaunchRevealController reveal{0.01};
    AppScene scene{settings, appState, reveal};
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The process's settings store keeps the file it was first opened on: one
    // home for the whole program, so that nothing is written after it is gone.
    void initTestCase() { m_home = std::make_unique<TestEnvironment>(); }
    void cleanupTestCase()
    {
        // Wherever the settings went, nothing of them is left behind.
        const QString settingsFile = SettingsStore::standard().filePath();
        m_home.reset();
        QVERIFY2(!QFileInfo::exists(settingsFile), qPrintable(settingsFile));
    }

    // Qt WebEngine 6.4 warns about its own value types once as its QML module
    // registers: that is not a warning about our views.
    void init()
    {
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("^(?!QWebEngine\\w+ is neither a QObject, nor default- and copy-constructible).*(qml|QML)")));
    }

    void windowHasItsSizesAndCommands()
    {
        Window w;
        w.settings.setBool(QStringLiteral("didOnboard"), true);
        QVERIFY(w.load());
        QQuickWindow* window = w.app.mainWindow();
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        QCOMPARE(window->title(), QStringLiteral("Ombrix"));
        QCOMPARE(window->minimumSize(), QSize(900, 558));
        QCOMPARE(window->size(), QSize(1195, 675));
        QVERIFY(window->isVisible());

        // Every build's menu, in this order, Quit last.
        QCOMPARE(w.menuTexts(), (QStringList{"Reset Onboarding", "Check for Updates…", "View Release Notes", "—",
                                             "Flow: Simulate Distraction", "Flow: Nudge Style — Side", "—", "Quit"}));
        // Each item shows the keys that run it.
        QCOMPARE(w.menuTexts(true), (QStringList{"Ctrl+Shift+R", "", "Ctrl+Shift+N", "—", "Ctrl+Shift+D", "", "—",
                                                 "Ctrl+Q"}));
        w.commands.cycleNudgeStyle();
        QTRY_VERIFY(w.menuTexts().contains(QStringLiteral("Flow: Nudge Style — Drop from top")));

        // The result of Check for Updates shows in the window's own sheet with
        // the keyboard on its OK: Escape closes it, and so does Return.
        auto* sheet = window->findChild<QObject*>(QStringLiteral("updateResultSheet"));
        QVERIFY(sheet);
        QVERIFY(!sheet->property("opened").toBool());
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            w.commands.presentUpdateResult(QStringLiteral("Ombrix is up to date."), false, QString());
            QTRY_VERIFY(sheet->property("opened").toBool());
            QTRY_VERIFY(window->activeFocusItem());
            QCOMPARE(window->activeFocusItem()->property("text").toString(), QStringLiteral("OK"));
            QTest::keyClick(window, key);
            QTRY_VERIFY(!w.commands.showsUpdateResult());
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }
    }

    void contentFollowsOnboardingAfterTheLaunchAnimation()
    {
        Window w;
        QVERIFY(w.load());
        auto sidebar = [&] { return w.app.mainWindow()->findChild<QQuickItem*>(QStringLiteral("sidebar")); };
        QVERIFY(!sidebar());
        QTRY_VERIFY_WITH_TIMEOUT(!w.reveal.showVideoLaunch(), 20000);
        QCOMPARE(w.reveal.contentOpacity(), 1.0);
        // Until then the onboarding flow shows, on its first step.
        QTRY_VERIFY(w.app.mainWindow()->findChild<QObject*>(QStringLiteral("stepLoader")));
        QCOMPARE(w.onboardingFlow.step(), OnboardingStep::introVideo);

        // Finishing onboarding swaps in the main view, whose pause pill follows recording.
        w.settings.setBool(QStringLiteral("didOnboard"), true);
        QTRY_VERIFY(sidebar());
        QCOMPARE(w.pausePill.phaseName(), QStringLiteral("paused"));
        w.appState.setIsRecording(true);
        QCOMPARE(w.pausePill.phaseName(), QStringLiteral("idle"));
    }

    void releaseNotesOpenAsASheetAndCloseThroughTheRoot()
    {
        Window w;
        w.settings.setBool(QStringLiteral("didOnboard"), true);
        QVERIFY(w.load());
        QTRY_VERIFY_WITH_TIMEOUT(!w.reveal.showVideoLaunch(), 20000);
        auto sheet = [&] {
            for (QObject* object : w.app.mainWindow()->findChildren<QObject*>())
                if (object->inherits("QQuickPopup") && object->property("note").isValid())
                    return object;
            return static_cast<QObject*>(nullptr);
        };
        // Built only while a note is open.
        QVERIFY(!sheet());

        AppNotifications::shared().post(AppNotifications::showWhatsNewName());
        QTRY_VERIFY(sheet() && sheet()->property("visible").toBool());
        QCOMPARE(sheet()->property("note").toMap().value("version"), w.rootView.whatsNewNote()->version);
        // Its close button's path.
        QMetaObject::invokeMethod(sheet()->property("sheet").value<QObject*>(), "dismiss");
        QTRY_VERIFY(!w.rootView.hasWhatsNewNote());
        QTRY_VERIFY(!sheet() || !sheet()->property("visible").toBool());
        // It opens again on the next request.
        AppNotifications::shared().post(AppNotifications::showWhatsNewName());
        QTRY_VERIFY(sheet() && sheet()->property("visible").toBool());
    }

    void closingHidesTheWindowAndTheControllerBringsItBack()
    {
        Window w;
        QVERIFY(w.load());
        QQuickWindow* window = w.app.mainWindow();
        window->close();
        QVERIFY(!window->isVisible());
        MainWindowController::shared().showMainWindow();
        QVERIFY(window->isVisible());
    }

    // Closed (here given up at once), the window goes with all it drew;
    // opened again it is built anew on the same page (the models keep what
    // it showed), as often as asked.
    void closedWindowIsGivenUpAndBuiltAgainOnOpen()
    {
        Window w;
        w.settings.setBool(QStringLiteral("didOnboard"), true);
        w.app.setReleaseDelayAfterClose(std::chrono::milliseconds(0));
        QVERIFY(w.load());
        QTRY_VERIFY_WITH_TIMEOUT(!w.reveal.showVideoLaunch(), 20000);
        w.mainView.navigateBack();
        const QString shownDay = w.mainView.selectedDayString();
        for (int round = 0; round < 2; ++round) {
            QPointer<QQuickWindow> window = w.app.mainWindow();
            QVERIFY(window);
            QTRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("sidebar")));
            window->close();
            QTRY_VERIFY(!window);
            QVERIFY(!w.app.mainWindow());

            MainWindowController::shared().showMainWindow();
            QQuickWindow* reopened = w.app.mainWindow();
            QVERIFY(reopened);
            QVERIFY(reopened->isVisible());
            QCOMPARE(reopened->objectName(), QStringLiteral("main"));
            // The new window drives the engine's asynchronous building (a
            // week's cards are built over frames, not inside one change).
            QVERIFY(reopened->incubationController());
            QCOMPARE(qmlEngine(reopened)->incubationController(), reopened->incubationController());
            QTRY_VERIFY(reopened->findChild<QQuickItem*>(QStringLiteral("sidebar")));
            QCOMPARE(w.mainView.selectedDayString(), shownDay);
        }
    }

    void sceneIsLightUntilOnboarded_data()
    {
        QTest::addColumn<bool>("didOnboard");
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("onboarding, dark chosen") << false << "dark" << true << false;
        QTest::newRow("system, dark desktop") << true << "system" << true << true;
        QTest::newRow("nothing chosen, light desktop") << true << "" << false << false;
        QTest::newRow("light chosen, dark desktop") << true << "light" << true << false;
        QTest::newRow("dark chosen") << true << "dark" << false << true;
        QTest::newRow("unknown choice follows the desktop") << true << "sepia" << true << true;
    }

    void sceneIsLightUntilOnboarded()
    {
        QFETCH(bool, didOnboard);
        QFETCH(QString, appearance);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        SceneFixture f(didOnboard);
        AppScene& scene = f.scene;
        if (!appearance.isEmpty())
            f.settings.setString(QStringLiteral("ombrixAppearance"), appearance);
        scene.setSystemPrefersDark(systemDark);
        QCOMPARE(scene.isDark(), dark);
        // The palette follows the scheme.
        QCOMPARE(scene.windowColor().lightness() < 128, dark);
        QCOMPARE(scene.textColor().lightness() > 128, dark);
    }

    void sceneChoosesContentAndCards_data()
    {
        QTest::addColumn<bool>("didOnboard");
        QTest::addColumn<bool>("launchAnimationDone");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("cards");
        QTest::newRow("onboarding, animation on") << false << false << "" << false;
        QTest::newRow("onboarding, animation gone") << false << true << "../Onboarding/OnboardingFlow.qml" << false;
        QTest::newRow("onboarded, animation on") << true << false << "AppRootView.qml" << false;
        QTest::newRow("onboarded, animation gone") << true << true << "AppRootView.qml" << true;
    }

    void sceneChoosesContentAndCards()
    {
        QFETCH(bool, didOnboard);
        QFETCH(bool, launchAnimationDone);
        QFETCH(QString, source);
        QFETCH(bool, cards);
        SceneFixture f(didOnboard);
        AppScene& scene = f.scene;
        LaunchRevealController& reveal = f.reveal;
        AppState& appState = f.appState;
        if (launchAnimationDone) {
            reveal.launchAnimationCompleted();
            QTRY_VERIFY(!reveal.showVideoLaunch());
        }
        QCOMPARE(scene.contentSource(), source);
        QCOMPARE(scene.showsFloatingCards(), cards);
        QCOMPARE(scene.recordingStatusText(), QStringLiteral("Not recording"));
        appState.setIsRecording(true);
        QCOMPARE(scene.recordingStatusText(), QStringLiteral("Recording"));
    }

private:
    std::unique_ptr<TestEnvironment> m_home;
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
