#pragma once

#include <functional>

// The X display going away under the running program: the X server ends (the
// session is over) or closes one of the program's connections to it. Neither
// Xlib nor Qt lets a program go on then: each ends the process with exit(1),
// from whichever thread found the connection gone, while the other threads
// still run and use what exit() destroys. The application ends its run in
// order instead, once, on the GUI thread.
namespace DisplayLoss {

// What the application does then, on the GUI thread: the orderly end of the
// run, ending the process (it must not return: when Qt's own connection broke,
// Qt would go on to end the process itself). Also makes Qt's report of its
// broken connection reach it first.
void setHandler(std::function<void()> endRun);

// A connection of this process to the X display was found gone. Safe from any
// thread, from inside Xlib too: the handler runs on the GUI thread's event
// loop. Nothing happens without a handler.
void report();

} // namespace DisplayLoss
