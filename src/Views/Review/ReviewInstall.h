#pragma once

class Clock;

// The services the timeline review is created with: the process's, with
// "now" read from the window's clock.
void installReview(const Clock& clock);
