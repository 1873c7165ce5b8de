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

// How an alert went away: its button (or a wait that ran out), or the
// process was asked to quit (the session ends, a service manager stops it)
// while it showed, which closes it.
enum class Outcome { dismissed, quitRequested };

// Shows the alert and returns once it has gone. Always called on the main
// thread.
using Presenter = std::function<Outcome(const Alert&)>;

void setPresenter(Presenter presenter);

// Shows the alert on the main thread. From another thread, hands it to the
// main thread and waits until it is dismissed or `maxWait` has passed.
Outcome show(const Alert& alert, std::chrono::milliseconds maxWait = std::chrono::seconds(60));

// What the application does last when an alert ends the process: it ends its
// run there, so that the next start does not take this end for a crash.
void setLastStep(std::function<void()> step);

// Ends the process at once with `status`, after the last step and flushing
// standard output.
[[noreturn]] void terminateProcess(int status);

} // namespace CriticalAlert
