// The settings panel's model: tabs and their order, the refreshes on appear
// and on switching, the notification-driven switches and the two sheets it
// shows for the providers model; and the panel's view in the real engine.

#include "System/AppNotifications.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Settings/OtherSettingsViewModel.h"
#include "Views/Settings/RecordingPrivacySettingsViewModel.h"
#include "Views/Settings/StorageSettingsViewModel.h"
#include "Views/Settings/SettingsPanelModel.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/InkContrast.h"
#include "helpers/QmlHarness.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/TestEnvironment.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for a tab's model: counts the calls the panel makes.
class FakeTabModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool analyticsEnabled MEMBER analyticsEnabled)
public:
    using QObject::QObject;
    Q_INVOKABLE void handleOnAppear() { calls.append(QStringLiteral("appear")); }
    Q_INVOKABLE void refreshStorageIfNeeded(bool isStorageTab)
    {
        calls.append(QStringLiteral("refresh:%1").arg(isStorageTab ? "tab" : "other"));
    }
    bool analyticsEnabled = false;
    QStringList calls;
};

// Stands in for the providers model: the set-up and upgrade states.
class FakeProviders : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString setupModalProvider READ setupModalProvider NOTIFY changed)
    Q_PROPERTY(bool isShowingLocalModelUpgradeSheet MEMBER upgrade NOTIFY changed)
    Q_PROPERTY(QString localEngine MEMBER engine CONSTANT)
    Q_PROPERTY(QString localBaseURL MEMBER baseURL CONSTANT)
    Q_PROPERTY(QString localModelId MEMBER modelId CONSTANT)
    Q_PROPERTY(QString localAPIKey MEMBER apiKey CONSTANT)
public:
    using QObject::QObject;
    QString setupModalProvider() const { return provider; }
    void startSetup(const QString& id)
    {
        provider = id;
        emit changed();
    }
    Q_INVOKABLE void handleOnAppear() { calls.append(QStringLiteral("appear")); }
    Q_INVOKABLE void cancelProviderSetup()
    {
        calls.append(QStringLiteral("cancel"));
        provider.clear();
        emit changed();
    }
    Q_INVOKABLE bool handleProviderSetupCompletion(const QString& id)
    {
        calls.append(QStringLiteral("complete:") + id);
        return accept;
    }
    Q_INVOKABLE void handleUpgradeSuccess(const QString& e, const QString& b, const QString& m, const QString& k)
    {
        calls.append(QStringList{QStringLiteral("upgrade"), e, b, m, k}.join(u':'));
    }
    QString provider;
    bool upgrade = false;
    bool accept = true;
    QString engine = QStringLiteral("lmstudio"), baseURL, modelId = QStringLiteral("m"), apiKey;
    QStringList calls;
signals:
    void changed();
};

struct Panel {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    FakeTabModel* storage = nullptr;
    FakeTabModel* privacy = nullptr;
    FakeTabModel* other = nullptr;
    FakeProviders* providers = nullptr;
    std::unique_ptr<SettingsPanelModel> model;

    explicit Panel(bool realPrivacyModel = false)
    {
        analytics.setClient(client);
        analytics.setIsOptedIn(true);
        SettingsPanelModel::Dependencies deps;
        deps.analytics = &analytics;
        deps.makeStorageViewModel = [this](QObject* parent) { return storage = new FakeTabModel(parent); };
        if (realPrivacyModel)
            deps.makePrivacyViewModel = [this](QObject* parent) {
                return new RecordingPrivacySettingsViewModel(
                    {&settings, &analytics, [] { return QList<RecordingPrivacyApplication>(); }}, parent);
            };
        else
            deps.makePrivacyViewModel = [this](QObject* parent) { return privacy = new FakeTabModel(parent); };
        deps.makeOtherViewModel = [this](QObject* parent) { return other = new FakeTabModel(parent); };
        deps.makeProvidersViewModel = [this](QObject* parent) { return providers = new FakeProviders(parent); };
        if (realPrivacyModel) {
            deps.makeStorageViewModel = [this](QObject* parent) {
                return new StorageSettingsViewModel({&settings, nullptr, nullptr, &analytics}, parent);
            };
            deps.makeOtherViewModel = [this](QObject* parent) {
                return new OtherSettingsViewModel({&settings, &analytics}, parent);
            };
        }
        model = std::make_unique<SettingsPanelModel>(deps);
    }
};

} // namespace

class SettingsPanelTest : public QObject {
    Q_OBJECT

private slots:
    void tabsInSidebarOrder()
    {
        QCOMPARE(SettingsPanelModel::tabKeys(),
                 (QStringList{"account", "storage", "privacy", "providers", "aiTools", "data", "other"}));
        QStringList titles;
        for (const QString& key : SettingsPanelModel::tabKeys())
            titles.append(SettingsPanelModel::tabTitle(key));
        QCOMPARE(titles, (QStringList{"Account", "Storage", "Privacy", "Providers", "MCP / CLI", "Export", "Other"}));
    }

    void newPanelStartsOnAccountAndAppearRunsTheRefreshes()
    {
        Panel p;
        QCOMPARE(p.model->selectedTab(), QStringLiteral("account"));
        QVERIFY(!p.model->versionText().isEmpty());
        QCOMPARE(p.model->versionText(), QStringLiteral("Ombrix v"));
        p.model->appeared();
        QCOMPARE(p.providers->calls, QStringList{"appear"});
        QCOMPARE(p.storage->calls, QStringList{"refresh:other"}); // not the Storage tab
        QVERIFY(p.other->analyticsEnabled);                        // aligned with the stored opt-in
        QTRY_COMPARE_WITH_TIMEOUT(p.client->named(QStringLiteral("settings_opened")).size(), 1, 10000);
    }

    void switchingTabsRunsTheirAppearActions()
    {
        Panel p;
        QSignalSpy changed(p.model.get(), &SettingsPanelModel::selectedTabChanged);
        p.model->selectTab(QStringLiteral("account")); // already selected
        p.model->selectTab(QStringLiteral("nonsense"));
        QCOMPARE(changed.size(), 0);
        p.model->selectTab(QStringLiteral("privacy"));
        QVERIFY(!p.model->scrollsContent());
        QCOMPARE(p.model->contentMaxWidth(), 760);
        p.model->selectTab(QStringLiteral("storage"));
        QVERIFY(p.model->scrollsContent());
        QCOMPARE(p.model->contentMaxWidth(), 600);
        p.model->selectTab(QStringLiteral("privacy"));
        QCOMPARE(p.privacy->calls, (QStringList{"appear", "appear"}));
        QCOMPARE(p.storage->calls, QStringList{"refresh:tab"});
        QCOMPARE(changed.size(), 3);
    }

    void notificationsSwitchToProvidersOrAccount()
    {
        Panel p;
        QSignalSpy changed(p.model.get(), &SettingsPanelModel::selectedTabChanged);
        AppNotifications::shared().post(AppNotifications::openProvidersSettingsName());
        QTRY_COMPARE_WITH_TIMEOUT(p.model->selectedTab(), QStringLiteral("providers"), 5000);
        AppNotifications::shared().post(AppNotifications::openProvidersSettingsName());
        QTest::qWait(50);
        QCOMPARE(changed.size(), 1);
        AppNotifications::shared().post(AppNotifications::openAccountSettingsName());
        QTRY_COMPARE_WITH_TIMEOUT(p.model->selectedTab(), QStringLiteral("account"), 5000);
    }

    void wizardCompletionClosesOnlyWhenAccepted()
    {
        Panel p;
        QSignalSpy sheets(p.model.get(), &SettingsPanelModel::sheetsChanged);
        p.providers->startSetup(QStringLiteral("gemini"));
        QCOMPARE(p.model->setupModalProvider(), QStringLiteral("gemini"));
        QCOMPARE(sheets.size(), 1);
        p.providers->accept = false;
        QVERIFY(!p.model->completeProviderSetup(QStringLiteral("gemini")));
        QCOMPARE(p.model->setupModalProvider(), QStringLiteral("gemini")); // still open
        p.providers->accept = true;
        QVERIFY(p.model->completeProviderSetup(QStringLiteral("gemini")));
        QCOMPARE(p.model->setupModalProvider(), QString());
        QCOMPARE(p.providers->calls, (QStringList{"complete:gemini", "complete:gemini", "cancel"}));
    }

    void upgradeSheetPassesValuesAndCloses()
    {
        Panel p;
        p.providers->upgrade = true;
        QVERIFY(p.model->isShowingLocalModelUpgradeSheet());
        QCOMPARE(p.model->upgradeSheetValues().value(QStringLiteral("localEngine")).toString(), QStringLiteral("lmstudio"));
        p.model->upgradeSucceeded(QStringLiteral("ollama"), QStringLiteral("http://127.0.0.1:11434"),
                                  QStringLiteral("qwen3-vl:4b"), QString());
        QCOMPARE(p.providers->calls.last(), QStringLiteral("upgrade:ollama:http://127.0.0.1:11434:qwen3-vl:4b:"));
        QVERIFY(!p.model->isShowingLocalModelUpgradeSheet());
    }

    void panelWithoutProvidersModelStillWorks()
    {
        SettingsPanelModel model({});
        model.appeared();
        QCOMPARE(model.setupModalProvider(), QString());
        QVERIFY(!model.completeProviderSetup(QStringLiteral("gemini")));
        model.cancelProviderSetup();
        QVERIFY(!model.providersViewModel());
    }

    // A question before a delete that offers a choice shows Cancel beside
    // the button that confirms and opens on Cancel; one that offers none
    // (the limit's question without a limit to apply) shows its OK alone and
    // opens on it. In both appearances, in a window that hands down its
    // palette as the main window does, its message and each button's words
    // read on what lies under them.
    void aQuestionShowsCancelOnlyWhenItOffersAChoice_data()
    {
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<bool>("dark");
        QTest::newRow("a choice") << true << false;
        QTest::newRow("a choice, dark") << true << true;
        QTest::newRow("no choice") << false << false;
        QTest::newRow("no choice, dark") << false << true;
    }
    void aQuestionShowsCancelOnlyWhenItOffersAChoice()
    {
        QFETCH(bool, cancellable);
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        auto lightAgain = qScopeGuard([] { ThemeSingleton::instance().setDark(false); });
        QmlHarness qml;
        QVERIFY2(qml.loadText("import QtQuick\nimport QtQuick.Controls\nimport Ombrix.Settings\nimport Ombrix.Components\n"
                              "ApplicationWindow {\n  id: root\n  property bool cancellable\n  property alias question: question\n"
                              "  width: 600; height: 400; color: Theme.panelSolid\n"
                              "  palette { window: Theme.panelSolid; windowText: Theme.textPrimary; base: Theme.panelSolid\n"
                              "    text: Theme.textPrimary; button: Theme.panelSolid; buttonText: Theme.textPrimary\n"
                              "    mid: Theme.textSecondary }\n"
                              "  SettingsConfirmationDialog { id: question; title: 'Lower Recordings limit?'\n"
                              "    message: cancellable ? 'Reducing the Recordings limit will delete the oldest Recordings data.' : ''\n"
                              "    cancellable: root.cancellable; destructive: cancellable; confirmTitle: cancellable ? 'Confirm' : 'OK' }\n"
                              "}\n",
                              {{QStringLiteral("cancellable"), cancellable}}),
                 qPrintable(qml.warnings().join(u'\n')));
        auto* question = qml.rootObject()->property("question").value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(question, "open"));
        QQuickItem* cancel = qml.findItem(QStringLiteral("cancelButton"));
        QQuickItem* confirm = qml.findItem(QStringLiteral("confirmButton"));
        QVERIFY(cancel && confirm);
        QTRY_COMPARE(qml.window()->activeFocusItem(), cancellable ? cancel : confirm);
        QCOMPARE(cancel->isVisible(), cancellable);
        QVERIFY(confirm->isVisible());
        QCOMPARE(confirm->property("title").toString(), cancellable ? QStringLiteral("Confirm") : QStringLiteral("OK"));
        QTest::qWait(100);
        const QImage picture = qml.grab();
        auto* message = question->property("contentItem").value<QQuickItem*>();
        QStringList unreadable;
        for (QQuickItem* words : {message, cancel, confirm}) {
            if (!words->isVisible())
                continue;
            const InkContrast read =
                inkContrast(picture, words->mapRectToScene(QRectF(0, 0, words->width(), words->height())).toAlignedRect());
            if (read.ratio < 4.5)
                unreadable.append(read.describe(words->objectName()));
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
        QVERIFY(!qml.saveScreenshot(QStringLiteral("settings/question_%1%2")
                                        .arg(cancellable ? QStringLiteral("choice") : QStringLiteral("no_choice"),
                                             dark ? QStringLiteral("_dark") : QString()))
                     .isEmpty());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void viewShowsEveryTabByName_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void viewShowsEveryTabByName()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        auto lightAgain = qScopeGuard([] { ThemeSingleton::instance().setDark(false); });
        const QString look = dark ? QStringLiteral("_dark") : QString();
        Panel p(true);
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/SettingsView.qml")),
                                    {{QStringLiteral("panel"), QVariant::fromValue<QObject*>(p.model.get())}},
                                    QSize(1100, 640));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        // The panel the view is drawn on in the window.
        qml.window()->setColor(ThemeSingleton::instance().palette(dark).value(QStringLiteral("panelSolid")).value<QColor>());
        for (const QString& key : SettingsPanelModel::tabKeys()) {
            auto* button = qml.findItem(QStringLiteral("settingsTab_") + key);
            QVERIFY2(button, qPrintable(key));
            QCOMPARE(button->property("title").toString(), SettingsPanelModel::tabTitle(key));
        }
        QTest::qWait(300);
        QVERIFY(!qml.saveScreenshot(QStringLiteral("settings/panel_account") + look).isEmpty());
        qml.click(qml.findItem(QStringLiteral("settingsTab_privacy")));
        QTRY_COMPARE_WITH_TIMEOUT(p.model->selectedTab(), QStringLiteral("privacy"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(qml.findItem(QStringLiteral("privacyTab")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(qml.findItem(QStringLiteral("shownCount"))->property("text").toString(),
                                  QStringLiteral("0 shown"), 5000); // the scan ran and found nothing
        QTest::qWait(300);
        QVERIFY(!qml.saveScreenshot(QStringLiteral("settings/panel_privacy") + look).isEmpty());
        for (const QString& key : {QStringLiteral("storage"), QStringLiteral("data"), QStringLiteral("other"),
                                   QStringLiteral("providers"), QStringLiteral("aiTools")}) {
            qml.click(qml.findItem(QStringLiteral("settingsTab_") + key));
            QTRY_COMPARE_WITH_TIMEOUT(p.model->selectedTab(), key, 5000);
            QTest::qWait(300);
            QVERIFY(!qml.saveScreenshot(QStringLiteral("settings/panel_") + key + look).isEmpty());
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(SettingsPanelTest)
#include "tst_settings_panel.moc"
