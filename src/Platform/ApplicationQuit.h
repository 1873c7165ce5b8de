#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;
class SerialQueue;

// The way out of the process. Once the application has quit and its orderly
// last steps are done, nothing is left to hand a result to: after begin() the
// waits that can last (a request, a Secret Service's answer, a child process)
// end, and new ones fail at once. The quit's deadline (prepareDeadline(),
// from the moment the quit is asked for) bounds the whole way out: the
// process ends by then whatever still runs.
//
// The services that live as long as the process and do work on threads of
// their own (a pool, a queue, a listener) register that work here when they
// are made. When the quit begins, cancelWork() tells every one of them to
// stop taking steps; before main() returns, waitForWork() waits for them all
// within one deadline. Both go through the work the latest registered first:
// a service made later (which may use those made before it) stops first.
namespace ApplicationQuit {

// After begin(), and while the application object is being destroyed (Qt
// Network then never finishes a request made or still waiting).
bool hasBegun();
void begin();

// The quit was asked for (a termination signal, Quit, the session's end;
// cancelWork() asks too): from then on the deadline made ready below runs,
// and what would only hold the way out up (the window, a movie) is not
// started any more. Safe to call from a signal handler.
void request();
bool wasRequested();
// Makes ready, before anything can ask for the quit, the deadline that
// request() arms: when the process still runs `bound` after the first request
// (after this call, when one came already), a thread of its own says so on
// standard error, calls `lastStep` and ends the process with `status`
// without running what remains (a thread pool's wait, destructors, exit
// handlers); with `statusBeforeOrderlySteps` instead, when given, if the
// quit's orderly steps were not all done by then (finishOrderlySteps()):
// a quit that did not finish. Only the first call counts.
void prepareDeadline(std::chrono::milliseconds bound, int status, std::function<void()> lastStep,
                     std::optional<int> statusBeforeOrderlySteps = std::nullopt);
// The status the deadline ends the process with from now on, whether the
// orderly steps were done or not, for a run that ends for another reason
// than a quit asked for (its display went).
void setDeadlineStatus(int status);
// The quit's orderly steps (the application's termination steps: the
// recording finished, the database checkpointed, …) have all been taken;
// what is left of the way out is waiting for background work. A deadline
// that comes before that cut the run short; one that comes after only cut
// those waits short.
void finishOrderlySteps();
bool orderlyStepsFinished();

// Something runs that can be neither stopped nor waited for (a movie's player
// left playing): once its orderly steps are done, the way out ends the
// process instead of returning from main(), whose statics it would use.
// Nothing is named as still running for it. From any thread.
void endProcessAfterOrderlySteps();
bool mustEndProcess();

// Work that may still run when the quit comes.
struct Work {
    QString name; // for the log
    // Stops taking on work and tells what runs to stop at its next step;
    // never waits. May be empty.
    std::function<void()> cancel;
    // Waits until nothing of it runs any more; false when the deadline
    // passed first.
    std::function<bool(QDeadlineTimer)> wait;
};
// Registers work (from any thread). What the functions reach must live as
// long as the process.
void addWork(Work work);
// The same for a pool or a queue of a service: the wait is for the jobs
// started or queued so far; a pool that drops its queued jobs at the quit
// (work whose result nobody will see) lets only the running ones finish.
enum class QueuedJobs { run, drop };
void addPool(const QString& name, QThreadPool& pool, QueuedJobs queued);
void addQueue(const QString& name, SerialQueue& queue);
// The quit begins: every registered work's cancel, once (and request()).
void cancelWork();
// Waits for every registered work within `deadline`; false when some was
// still running then (each such is named on the log). Once the deadline has
// passed, each work left still gets kWaitGrace to show that it has ended, so
// that one stuck at the end does not get those after it named as running:
// the wait may last that much longer for each work still running.
inline constexpr std::chrono::milliseconds kWaitGrace{100};
bool waitForWork(QDeadlineTimer deadline);

// Ends the process at once with `status`, after flushing standard output and
// error, without running what remains (destructors, exit handlers): the way
// out when work that could not be waited for still runs.
[[noreturn]] void endProcess(int status);

} // namespace ApplicationQuit
