#pragma once

#include <chrono>
#include <functional>

// The way out of the process. Once the application has quit and its orderly
// last steps are done, nothing is left to hand a result to: after begin() the
// waits that can last (a request, a Secret Service's answer, a child process)
// end, and new ones fail at once. armDeadline() bounds the rest of the way
// out: the process ends by then whatever still runs.
namespace ApplicationQuit {

// After begin(), and while the application object is being destroyed (Qt
// Network then never finishes a request made or still waiting).
bool hasBegun();
void begin();

// From a thread of its own: when the process still runs `bound` later, says
// so on standard error, calls `lastStep` and ends the process with `status`
// without running what remains (a thread pool's wait, destructors, exit
// handlers). Only the first call arms it.
void armDeadline(std::chrono::milliseconds bound, int status, std::function<void()> lastStep);

} // namespace ApplicationQuit
