#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The program's display missing, or going away under it: the X server ends
// (the session is over) or closes one of the program's connections to it.
// Neither Xlib nor Qt lets a program go on then: each ends the process with
// exit(1), from whichever thread found the connection gone, while the other
// threads still run and use what exit() destroys; without a display at all
// Qt aborts. The application ends in order instead, once, on the GUI thread.
namespace DisplayLoss {

// Before the application object: what keeps Qt from opening a window, when
// the platform Qt would use needs a display and none can be had: neither
// DISPLAY nor WAYLAND_DISPLAY is set (a text console, an ssh shell), or the
// display named cannot be reached. Empty when one can, and when the platform
// asked for (`-platform`, QT_QPA_PLATFORM) needs none (offscreen, vnc, …).
// In words for a person, as in "Ombrix needs a graphical session: <this>".
std::optional<QString> missingDisplay(const QStringList& arguments);

// Qt connects to the display as the application object is made, and aborts
// when it cannot. From this call until connected(), a fatal error of Qt's
// while no display can be reached calls `end` (which must not return) with
// what is missing, instead of Qt's abort.
void connecting(const QStringList& arguments, std::function<void(const QString& missing)> end);
// The application object has connected: from now on a broken connection of
// Qt's is the display going away, found by Xlib on any of Qt's calls (the
// process's Xlib I/O error handler is this one's from now on) or by Qt as it
// reads the display's events (Qt's report of it, which it makes just before
// it calls exit(1), is watched for).
void connected();

// What the application does then, on the GUI thread: the orderly end of the
// run (or of the start), ending the process: it must not return, or Qt or
// Xlib would go on to end the process themselves. Replaces the one before.
void setHandler(std::function<void()> endRun);

// A connection of this process to the X display was found gone. Safe from any
// thread, from inside Xlib too: the handler runs on the GUI thread's event
// loop. Nothing happens without a handler.
void report();

} // namespace DisplayLoss
