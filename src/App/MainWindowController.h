#pragma once

#include <functional>

// Opens, or re-opens, the main window from code that is not a view (the tray
// menu, the notification tap handler, focus mode). Main thread only.
class MainWindowController {
public:
    static MainWindowController& shared();
    MainWindowController() = default;

    // Stores the window's open action (it opens the window "main", or raises it
    // when it is open), replacing any earlier one. A request made before any
    // action was registered is carried out now.
    void registerOpenWindowAction(std::function<void()> openWindow);

    // Opens the window "main" through the stored action; without one, remembers
    // the request for the first registration. It does not activate the
    // application: callers do that.
    void showMainWindow();

    bool hasPendingOpenRequest() const { return m_hasPendingOpenRequest; }

private:
    std::function<void()> m_openWindowAction;
    bool m_hasPendingOpenRequest = false;
};
