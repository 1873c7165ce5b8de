#pragma once

#include <QString>

#include <chrono>
#include <functional>

// A modal, critical-style alert with one button. The application installs a
// window-system presenter at start; without one the alert is written to
// standard error.
namespace CriticalAlert {

struct Alert {
    QString message;
    QString informativeText;
    QString buttonTitle;
};

// Shows the alert and returns once it has been dismissed. Always called on
// the main thread.
using Presenter = std::function<void(const Alert&)>;

void setPresenter(Presenter presenter);

// Shows the alert on the main thread. From another thread, hands it to the
// main thread and waits until it is dismissed or `maxWait` has passed.
void show(const Alert& alert, std::chrono::milliseconds maxWait = std::chrono::seconds(60));

// Ends the process at once with `status`, after flushing standard output.
[[noreturn]] void terminateProcess(int status);

} // namespace CriticalAlert
