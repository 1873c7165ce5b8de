#pragma once

#include <functional>

// Threads that stream a long answer (a chat reply) while the caller reads it.
// Each is started with a way to cancel it; at the end of the run
// cancelAndJoinAll() cancels every one still running and waits for them, so
// that none outlives the services it reads. Callable from any thread.
namespace StreamingThreads {

void start(std::function<void()> work, std::function<void()> cancel);
// Cancels the running threads and joins them all; later starts run as usual.
void cancelAndJoinAll();
// How many threads have been started and not yet joined (for tests).
int count();

} // namespace StreamingThreads
