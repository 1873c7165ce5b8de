#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The program's display missing, or going away under it: the X server or the
// Wayland compositor ends (the session is over, the desktop's shell crashed)
// or the X server closes one of the program's connections to it. Neither
// Xlib nor Qt lets a program go on then: each ends the process with exit(1)
// or _exit(1), from whichever thread found the connection gone, while the
// other threads still run and use what exit() destroys; without a display at
// all Qt aborts. The application ends in order instead, once, on the GUI
// thread.
namespace DisplayLoss {

// Before the application object: what keeps Qt from opening a window, when
// the platform Qt would use needs a display and none can be had: neither
// DISPLAY nor WAYLAND_DISPLAY is set (a text console, an ssh shell), or the
// display named cannot be reached. Empty when one can, and when the platform
// asked for (`-platform`, QT_QPA_PLATFORM) needs none (offscreen, vnc, …).
// In words for a person, as in "Ombrix needs a graphical session: <this>".
std::optional<QString> missingDisplay(const QStringList& arguments);

// Qt connects to the display as the application object is made, and ends the
// process when it cannot: it aborts when it finds no display or its platform
// cannot start, Xlib or Qt call exit() as its connection breaks. From this
// call until connected(), each of these calls `end` (which must not return)
// with what is missing instead, once, from whichever thread found it (any
// other waits for the end): the process's Xlib I/O error handler is this
// one's from here, before Qt opens the display.
void connecting(const QStringList& arguments, std::function<void(const QString& missing)> end);
// Whether the display Qt connects to has gone since connecting(): a
// connection of this process's own to it (to each of the displays Qt may
// open) was closed from the other end. Async-signal-safe, for a fatal
// signal's handler: it waits a moment (100 ms at most) for the end to show.
// False before connecting() and from connected() on.
bool goneWhileConnecting();
// The application object has connected. When Qt's connection broke meanwhile
// or, on Wayland, the compositor ended it with an error (Qt goes on then), or
// its platform came up without a screen to show a window on, the start ends
// as connecting()'s `end` ends it. From now on a broken connection of Qt's is
// the display going away, found by Xlib on any of Qt's calls (the process's
// Xlib I/O error handler is this one's again) or by Qt as it reads the
// display's events (Qt's reports of it, which it makes just before it ends
// the process, are watched for): on X, and on Wayland, where Qt's event
// thread may be the one that finds it, and where an error the compositor
// posts (a protocol error) ends the connection as the compositor's end does.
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
