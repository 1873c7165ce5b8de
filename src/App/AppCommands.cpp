#include "App/AppCommands.h"

#include "System/AppNotifications.h"
#include "Core/Onboarding/OnboardingStep.h"
#include "Core/Focus/FlowNudgeVariant.h"
#include "Platform/SettingsStore.h"

#include <QKeySequence>

AppCommands::AppCommands(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    connect(&m_deps.settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == flowNudgeVariantKey())
            emit nudgeStyleMenuTitleChanged();
    });
}

QString AppCommands::shortcutText(const QVariant& shortcut)
{
    QKeySequence sequence;
    if (shortcut.typeId() == QMetaType::QString)
        sequence = QKeySequence(shortcut.toString(), QKeySequence::PortableText);
    else if (shortcut.typeId() == QMetaType::QKeySequence)
        sequence = shortcut.value<QKeySequence>();
    return sequence.toString(QKeySequence::NativeText);
}

QString AppCommands::nudgeStyleMenuTitle() const
{
    return QStringLiteral("Flow: Nudge Style — ") + flowNudgeVariantTitle(currentFlowNudgeVariant(m_deps.settings));
}

void AppCommands::resetOnboarding()
{
    SettingsStore& settings = m_deps.settings;
    settings.setBool(QStringLiteral("didOnboard"), false);
    settings.setInt64(OnboardingStepMigration::stepKey(), 0);
    for (const char* key : {"onboardingHasPaidAI", "onboardingSelectedRole", "onboardingAppliedCategoryPreset",
                            "onboardingCategoriesCustomized", "onboardingSelectedProviderID"})
        settings.remove(QString::fromLatin1(key));
    // Quit after the menu action has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_deps.requestTermination)
                m_deps.requestTermination();
        },
        Qt::QueuedConnection);
}

void AppCommands::presentUpdateResult(const QString& status, bool updateAvailable, const QString& downloadFolder)
{
    m_showsUpdateResult = true;
    m_updateResultText = status;
    m_updateResultCanShowFolder = updateAvailable;
    m_updateResultDetail = updateAvailable ? QStringLiteral("The verified download is in %1.").arg(downloadFolder) : QString();
    emit updateResultChanged();
}

void AppCommands::dismissUpdateResult()
{
    if (!m_showsUpdateResult)
        return;
    m_showsUpdateResult = false;
    emit updateResultChanged();
}

void AppCommands::showUpdateFolder()
{
    if (m_updateResultCanShowFolder && m_deps.showDownloadedUpdate)
        m_deps.showDownloadedUpdate();
    dismissUpdateResult();
}

void AppCommands::checkForUpdates()
{
    if (m_deps.checkForUpdates)
        m_deps.checkForUpdates();
}

void AppCommands::viewReleaseNotes()
{
    if (m_deps.activateApplication)
        m_deps.activateApplication();
    AppNotifications::shared().post(AppNotifications::showWhatsNewName());
}

void AppCommands::simulateDistraction()
{
    if (m_deps.simulateDistraction)
        m_deps.simulateDistraction();
}

void AppCommands::cycleNudgeStyle()
{
    setCurrentFlowNudgeVariant(m_deps.settings, nextFlowNudgeVariant(currentFlowNudgeVariant(m_deps.settings)));
}
