#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>

class AnalyticsService;
class LaunchAtLoginManager;
class OmbrixAuthManager;

// The state of one settings panel: the selected tab, the tab models it owns
// (made once, when the panel is made, and destroyed with it), the refreshes
// it runs each time it comes on screen or switches tab, the switches asked
// for by the "openProvidersSettings" and "openAccountSettings" notifications,
// and the two sheets it shows on behalf of the providers model (the provider
// set-up wizard while `setupModalProvider` names a provider, the local-model
// upgrade sheet while `isShowingLocalModelUpgradeSheet` is true).
//
// The tab models are plain QObjects to the panel; it reaches them through
// their invokable methods and properties by name, so that each tab's model
// can be built and tested on its own:
//   storage:   refreshStorageIfNeeded(bool isStorageTab)
//   privacy:   handleOnAppear()
//   other:     property bool analyticsEnabled
//   providers: handleOnAppear(), cancelProviderSetup(),
//              bool handleProviderSetupCompletion(QString providerId),
//              handleUpgradeSuccess(QString engine, QString baseURL, QString modelId, QString apiKey),
//              property QString setupModalProvider (empty: none),
//              property bool isShowingLocalModelUpgradeSheet (writable),
//              properties localEngine, localBaseURL, localModelId, localAPIKey
// A missing model or method is skipped. GUI thread only.
class SettingsPanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(bool scrollsContent READ scrollsContent NOTIFY selectedTabChanged)
    Q_PROPERTY(int contentMaxWidth READ contentMaxWidth NOTIFY selectedTabChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QObject* accountModel READ accountModel CONSTANT)
    Q_PROPERTY(QObject* storageViewModel READ storageViewModel CONSTANT)
    Q_PROPERTY(QObject* privacyViewModel READ privacyViewModel CONSTANT)
    Q_PROPERTY(QObject* providersViewModel READ providersViewModel CONSTANT)
    Q_PROPERTY(QObject* otherViewModel READ otherViewModel CONSTANT)
    Q_PROPERTY(QObject* agentAccessViewModel READ agentAccessViewModel CONSTANT)
    Q_PROPERTY(QObject* launchAtLoginManager READ launchAtLoginManager CONSTANT)
    Q_PROPERTY(QString setupModalProvider READ setupModalProvider NOTIFY sheetsChanged)
    Q_PROPERTY(bool isShowingLocalModelUpgradeSheet READ isShowingLocalModelUpgradeSheet NOTIFY sheetsChanged)

public:
    using ModelMaker = std::function<QObject*(QObject* parent)>;

    struct Dependencies {
        OmbrixAuthManager* auth = nullptr;
        AnalyticsService* analytics = nullptr;
        LaunchAtLoginManager* launchAtLogin = nullptr;
        // The application's short version ("1.4.2"); may be empty.
        QString version;
        // Each makes the tab's model, owned by `parent`; any may be empty.
        ModelMaker makeAccountModel;
        ModelMaker makeStorageViewModel;
        ModelMaker makePrivacyViewModel;
        ModelMaker makeProvidersViewModel;
        ModelMaker makeOtherViewModel;
        ModelMaker makeAgentAccessViewModel;
    };

    explicit SettingsPanelModel(Dependencies deps, QObject* parent = nullptr);

    // The tabs in sidebar order, as {key, title}.
    static QStringList tabKeys();
    static QString tabTitle(const QString& key);
    QVariantList tabs() const;

    QString selectedTab() const { return m_selectedTab; }
    // Every tab but Privacy scrolls in the panel, at most 600 points wide;
    // Privacy scrolls its own grid and may be 760 wide.
    bool scrollsContent() const { return m_selectedTab != QLatin1String("privacy"); }
    int contentMaxWidth() const { return scrollsContent() ? 600 : 760; }
    QString versionText() const;

    QObject* accountModel() const { return m_account; }
    QObject* storageViewModel() const { return m_storage; }
    QObject* privacyViewModel() const { return m_privacy; }
    QObject* providersViewModel() const { return m_providers; }
    QObject* otherViewModel() const { return m_other; }
    QObject* agentAccessViewModel() const { return m_agentAccess; }
    QObject* launchAtLoginManager() const;

    QString setupModalProvider() const;
    bool isShowingLocalModelUpgradeSheet() const;

    // The panel came on screen.
    Q_INVOKABLE void appeared();
    // A sidebar button (or a notification) chose a tab; an unknown key or the
    // selected tab changes nothing.
    Q_INVOKABLE void selectTab(const QString& key);
    // The footer's "Release notes".
    Q_INVOKABLE void showReleaseNotes();

    // The wizard's back button, or the sheet dismissed without completing.
    Q_INVOKABLE void cancelProviderSetup();
    // The wizard completed for a provider: the providers model's answer; a
    // true answer closes the sheet, false leaves it open.
    Q_INVOKABLE bool completeProviderSetup(const QString& providerId);
    // The upgrade sheet: its values when the sheet opens, closing it, and its success.
    Q_INVOKABLE QVariantMap upgradeSheetValues() const;
    Q_INVOKABLE void closeUpgradeSheet();
    Q_INVOKABLE void upgradeSucceeded(const QString& engine, const QString& baseURL, const QString& modelId,
                                      const QString& apiKey);

signals:
    void selectedTabChanged();
    void sheetsChanged();

private:
    void handleNotification(const QString& name);
    void followProvidersModel();

    Dependencies m_deps;
    QString m_selectedTab = QStringLiteral("account");
    QPointer<QObject> m_account;
    QPointer<QObject> m_storage;
    QPointer<QObject> m_privacy;
    QPointer<QObject> m_providers;
    QPointer<QObject> m_other;
    QPointer<QObject> m_agentAccess;
};

// Made once by the application with its services; QML asks it for a new
// panel model each time the Settings item is chosen (`createPanel(item)`,
// owned by that item). The providers model is made through a hook that the
// application sets (empty: no providers model).
class SettingsPanelFactory : public QObject {
    Q_OBJECT
public:
    explicit SettingsPanelFactory(SettingsPanelModel::Dependencies deps, QObject* parent = nullptr);

    SettingsPanelModel::Dependencies& dependencies() { return m_deps; }
    Q_INVOKABLE QObject* createPanel(QObject* parent);

private:
    SettingsPanelModel::Dependencies m_deps;
};
