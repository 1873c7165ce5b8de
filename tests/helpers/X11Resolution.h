#pragma once

#include <QSize>

// The resolution of the X server's display, as a person changes it in the
// display settings. Kept apart from the project's headers: RandR's headers
// declare names of their own (Connection) that clash with ours.
namespace X11Resolution {

// Gives the server's first output a mode of `size` (made when missing). True
// when the server accepted it.
bool set(const QSize& size);

} // namespace X11Resolution
