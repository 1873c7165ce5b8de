#pragma once

class Clock;

// The services the day canvas and the week grid are created with: the
// process's, with "now" read from the window's clock.
void installTimeline(const Clock& clock);
