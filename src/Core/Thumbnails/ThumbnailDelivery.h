#pragma once

#include <functional>

// Helpers shared by the thumbnail services.
namespace ThumbnailDelivery {

// Runs `work` on the main thread, queued (inline when there is no application object).
void onMainThread(std::function<void()> work);
// Pixels per point of the primary screen; 2 when there is none.
double mainScreenScale();

} // namespace ThumbnailDelivery
