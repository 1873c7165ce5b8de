#pragma once

class QGuiApplication;

// On X11 every client that follows the keyboard's state is sent an event for
// each modifier pressed or released anywhere on the display: while a person
// types in another program, every Shift and Ctrl wakes two of the program's
// threads (Qt's X connection and the window's). The program follows the
// state only while a visible window of its own has the keyboard (a window
// closed to the tray may still be Qt's focus window). Key presses carry the
// modifiers, locks and layout of their moment, which Qt reads from each
// event, so what was pressed in the meantime counts as it is on return.
//
// Does nothing on other platforms (Wayland sends the state to the focused
// window only).
namespace KeyboardStateFollowing {

// Starts following the application's focus window and its windows' showing
// and hiding. Call once, on the window's thread, after the application object
// exists.
void followFocus(QGuiApplication& app);

} // namespace KeyboardStateFollowing
