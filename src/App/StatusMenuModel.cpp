#include "App/StatusMenuModel.h"

#include "System/AppState.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"

#include <QCoreApplication>
#include <QVariantMap>

StatusMenuModel::StatusMenuModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    connect(m_deps.appState, &AppState::isRecordingChanged, this, &StatusMenuModel::stateChanged);
    connect(m_deps.pauseManager, &PauseManager::changed, this, &StatusMenuModel::stateChanged);
}

bool StatusMenuModel::showsPauseSection() const
{
    return RecordingControl::currentMode(*m_deps.appState, *m_deps.pauseManager) == RecordingControlMode::active();
}

QString StatusMenuModel::countdownText() const
{
    const auto remaining = m_deps.pauseManager->remainingTimeFormatted();
    return remaining ? tr("Ombrix paused for ") + *remaining : QString();
}

QVariantList StatusMenuModel::pauseOptions() const
{
    QVariantList options;
    for (PauseDuration duration : PauseDurations::all()) {
        QString label;
        switch (duration) {
        case PauseDuration::minutes15: label = tr("15 Mins"); break;
        case PauseDuration::minutes30: label = tr("30 Mins"); break;
        case PauseDuration::hour1: label = tr("1 Hour"); break;
        case PauseDuration::indefinite: label = QStringLiteral("∞"); break;
        }
        options.append(QVariantMap{{QStringLiteral("label"), label}});
    }
    return options;
}

void StatusMenuModel::pause(int optionIndex)
{
    const QList<PauseDuration>& durations = PauseDurations::all();
    if (optionIndex < 0 || optionIndex >= durations.size())
        return;
    m_deps.pauseManager->pause(durations.at(optionIndex), PauseSource::menuBar);
}

void StatusMenuModel::resume()
{
    if (m_deps.pauseManager->isPaused())
        m_deps.pauseManager->resume(ResumeSource::userMenuBar);
    else
        m_deps.recordingControl->start(QStringLiteral("user_menu_bar"));
}

void StatusMenuModel::openOmbrix()
{
    performAfterMenuDismiss(m_deps.openMainWindow);
}

void StatusMenuModel::openRecordingsFolder()
{
    performAfterMenuDismiss(m_deps.openRecordingsFolder);
}

void StatusMenuModel::checkForUpdates()
{
    performAfterMenuDismiss(m_deps.checkForUpdates);
}

void StatusMenuModel::quitOmbrix()
{
    performAfterMenuDismiss(m_deps.quit);
}

void StatusMenuModel::dismiss()
{
    if (m_deps.dismissMenu)
        m_deps.dismissMenu();
}

void StatusMenuModel::performAfterMenuDismiss(const std::function<void()>& action)
{
    dismiss();
    if (!action)
        return;
    // The menu goes away with the popover: the application carries the action.
    QObject* app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app, [app, action] { QMetaObject::invokeMethod(app, action, Qt::QueuedConnection); }, Qt::QueuedConnection);
}
