#include "App/MainWindowController.h"

MainWindowController& MainWindowController::shared()
{
    static MainWindowController controller;
    return controller;
}

void MainWindowController::registerOpenWindowAction(std::function<void()> openWindow)
{
    m_openWindowAction = std::move(openWindow);
    if (m_hasPendingOpenRequest && m_openWindowAction) {
        m_hasPendingOpenRequest = false;
        m_openWindowAction();
    }
}

void MainWindowController::showMainWindow()
{
    if (m_openWindowAction)
        m_openWindowAction();
    else
        m_hasPendingOpenRequest = true;
}
