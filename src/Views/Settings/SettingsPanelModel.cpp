#include "Views/Settings/SettingsPanelModel.h"

#include "Core/Account/OmbrixAuthManager.h"
#include "System/AppNotifications.h"
#include "System/AnalyticsService.h"
#include "System/LaunchAtLoginManager.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QQmlEngine>

namespace {

struct TabInfo {
    const char* key;
    const char* title;
};

// The tabs in sidebar order.
constexpr TabInfo kTabs[] = {{"account", QT_TRANSLATE_NOOP("SettingsPanel", "Account")},
                             {"storage", QT_TRANSLATE_NOOP("SettingsPanel", "Storage")},
                             {"privacy", QT_TRANSLATE_NOOP("SettingsPanel", "Privacy")},
                             {"providers", QT_TRANSLATE_NOOP("SettingsPanel", "Providers")},
                             {"aiTools", QT_TRANSLATE_NOOP("SettingsPanel", "MCP / CLI")},
                             {"data", QT_TRANSLATE_NOOP("SettingsPanel", "Export")},
                             {"other", QT_TRANSLATE_NOOP("SettingsPanel", "Other")}};

// Whether `object` has an invokable `method` taking `arguments` arguments.
bool hasMethod(QObject* object, const char* method, int arguments)
{
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).name() == method && meta->method(i).parameterCount() == arguments)
            return true;
    return false;
}

// Calls `method` on `object` when it has such a method; false when it has not.
template <typename... Args> bool invokeIfPresent(QObject* object, const char* method, Args... args)
{
    if (!hasMethod(object, method, int(sizeof...(Args))))
        return false;
    return QMetaObject::invokeMethod(object, method, Qt::DirectConnection, args...);
}

QObject* made(const SettingsPanelModel::ModelMaker& maker, QObject* parent)
{
    QObject* model = maker ? maker(parent) : nullptr;
    if (model) {
        if (!model->parent())
            model->setParent(parent);
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    }
    return model;
}

} // namespace

SettingsPanelModel::SettingsPanelModel(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    m_account = made(m_deps.makeAccountModel, this);
    m_storage = made(m_deps.makeStorageViewModel, this);
    m_privacy = made(m_deps.makePrivacyViewModel, this);
    m_providers = made(m_deps.makeProvidersViewModel, this);
    m_other = made(m_deps.makeOtherViewModel, this);
    m_agentAccess = made(m_deps.makeAgentAccessViewModel, this);
    followProvidersModel();
    connect(&AppNotifications::shared(), &AppNotifications::posted, this,
            [this](const QString& name, const QVariantMap&) { handleNotification(name); });
}

QStringList SettingsPanelModel::tabKeys()
{
    QStringList keys;
    for (const TabInfo& tab : kTabs)
        keys.append(QString::fromLatin1(tab.key));
    return keys;
}

QString SettingsPanelModel::tabTitle(const QString& key)
{
    for (const TabInfo& tab : kTabs)
        if (key == QLatin1String(tab.key))
            return QCoreApplication::translate("SettingsPanel", tab.title);
    return {};
}

QVariantList SettingsPanelModel::tabs() const
{
    QVariantList list;
    for (const QString& key : tabKeys())
        list.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("title"), tabTitle(key)}});
    return list;
}

QString SettingsPanelModel::versionText() const
{
    return QCoreApplication::translate("SettingsPanel", "Ombrix v%1").arg(m_deps.version);
}

QObject* SettingsPanelModel::launchAtLoginManager() const { return m_deps.launchAtLogin; }

void SettingsPanelModel::appeared()
{
    if (m_deps.auth)
        m_deps.auth->loadStoredSessionIfNeeded();
    invokeIfPresent(m_providers, "handleOnAppear");
    if (m_other && m_deps.analytics)
        m_other->setProperty("analyticsEnabled", m_deps.analytics->isOptedIn());
    const bool isStorageTab = m_selectedTab == QLatin1String("storage");
    invokeIfPresent(m_storage, "refreshStorageIfNeeded", Q_ARG(bool, isStorageTab));
    if (m_deps.analytics)
        m_deps.analytics->capture(QStringLiteral("settings_opened"));
    if (m_deps.launchAtLogin)
        m_deps.launchAtLogin->refreshStatus();
}

void SettingsPanelModel::selectTab(const QString& key)
{
    if (key == m_selectedTab || !tabKeys().contains(key))
        return;
    m_selectedTab = key;
    emit selectedTabChanged();
    if (key == QLatin1String("privacy"))
        invokeIfPresent(m_privacy, "handleOnAppear");
    else if (key == QLatin1String("storage"))
        invokeIfPresent(m_storage, "refreshStorageIfNeeded", Q_ARG(bool, true));
}

void SettingsPanelModel::showReleaseNotes() { AppNotifications::shared().post(AppNotifications::showWhatsNewName()); }

void SettingsPanelModel::handleNotification(const QString& name)
{
    if (name == AppNotifications::openProvidersSettingsName())
        selectTab(QStringLiteral("providers"));
    else if (name == AppNotifications::openAccountSettingsName())
        selectTab(QStringLiteral("account"));
}

void SettingsPanelModel::followProvidersModel()
{
    if (!m_providers)
        return;
    const QMetaObject* meta = m_providers->metaObject();
    const QMetaMethod changed = metaObject()->method(metaObject()->indexOfSignal("sheetsChanged()"));
    for (const char* name : {"setupModalProvider", "isShowingLocalModelUpgradeSheet"}) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0 && meta->property(index).hasNotifySignal())
            connect(m_providers, meta->property(index).notifySignal(), this, changed, Qt::UniqueConnection);
    }
}

QString SettingsPanelModel::setupModalProvider() const
{
    return m_providers ? m_providers->property("setupModalProvider").toString() : QString();
}

bool SettingsPanelModel::isShowingLocalModelUpgradeSheet() const
{
    return m_providers && m_providers->property("isShowingLocalModelUpgradeSheet").toBool();
}

void SettingsPanelModel::cancelProviderSetup() { invokeIfPresent(m_providers, "cancelProviderSetup"); }

bool SettingsPanelModel::completeProviderSetup(const QString& providerId)
{
    bool accepted = false;
    if (!hasMethod(m_providers, "handleProviderSetupCompletion", 1)
        || !QMetaObject::invokeMethod(m_providers, "handleProviderSetupCompletion", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, accepted), Q_ARG(QString, providerId)))
        return false;
    if (accepted)
        cancelProviderSetup();
    return accepted;
}

QVariantMap SettingsPanelModel::upgradeSheetValues() const
{
    QVariantMap values;
    if (!m_providers)
        return values;
    for (const char* name : {"localEngine", "localBaseURL", "localModelId", "localAPIKey"})
        values.insert(QString::fromLatin1(name), m_providers->property(name));
    return values;
}

void SettingsPanelModel::closeUpgradeSheet()
{
    if (m_providers)
        m_providers->setProperty("isShowingLocalModelUpgradeSheet", false);
}

void SettingsPanelModel::upgradeSucceeded(const QString& engine, const QString& baseURL, const QString& modelId,
                                          const QString& apiKey)
{
    invokeIfPresent(m_providers, "handleUpgradeSuccess", Q_ARG(QString, engine), Q_ARG(QString, baseURL),
                    Q_ARG(QString, modelId), Q_ARG(QString, apiKey));
    closeUpgradeSheet();
}

SettingsPanelFactory::SettingsPanelFactory(SettingsPanelModel::Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
}

QObject* SettingsPanelFactory::createPanel(QObject* parent)
{
    auto* panel = new SettingsPanelModel(m_deps, parent);
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    return panel;
}
