#pragma once

#include <functional>

// The main queue: work handed to the thread that runs the application object.
// Without an application object (command-line tools) the work runs at once on
// the calling thread.
namespace MainQueue {

// Queues `work` on the main thread and returns.
void async(std::function<void()> work);

} // namespace MainQueue
