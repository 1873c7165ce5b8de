#include "System/PauseManager.h"

PauseManager& PauseManager::shared()
{
    static PauseManager* manager = new PauseManager;
    return *manager;
}

PauseManager::PauseManager(QObject* parent) : QObject(parent) {}

void PauseManager::pauseUntil(const QDateTime& endTime)
{
    setState(endTime, false);
}

void PauseManager::pauseIndefinitely()
{
    setState(std::nullopt, true);
}

void PauseManager::clearPauseState()
{
    setState(std::nullopt, false);
}

void PauseManager::setState(std::optional<QDateTime> endTime, bool indefinitely)
{
    if (m_pauseEndTime == endTime && m_isPausedIndefinitely == indefinitely)
        return;
    m_pauseEndTime = std::move(endTime);
    m_isPausedIndefinitely = indefinitely;
    emit changed();
}
