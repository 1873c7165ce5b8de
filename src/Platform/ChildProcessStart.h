#pragma once

#include <csignal>

// What every program started from this process begins with, whoever starts
// it: this program (ProcessRunner, a QProcess, posix_spawn) or a library
// inside it (libdbus and GLib starting dbus-launch when there is no session
// bus, PulseAudio's autospawn, QtWebEngine's processes, a login shell and
// what its profile starts in the background). The process changes its
// signals for itself: it ignores SIGPIPE, and every thread but one blocks
// SIGTERM, SIGINT and SIGHUP (UnixSignals). A new program inherits a mask and
// what is ignored from the thread that starts it, and would then outlive
// every SIGTERM of a logout and never die of a broken pipe.
//
// So the one place where a new program starts, whichever way its process was
// made (fork, vfork, clone, posix_spawn), is here: this file defines the exec
// functions and posix_spawn in front of the C library's (the `ombrix`
// program exports them, so every library of the process calls these), and
// each starts the new program with no signal blocked that was not blocked
// when this process started, and with SIGPIPE back at its default unless it
// was ignored then, once the program has asked for it
// (startEveryProgramAsThisOneStarted(); until then, and in a program that
// never asks, as a test program that sets up its children's signals itself,
// they only hand over to the C library). What a caller asks for its child
// beyond that (a mask of its own in posix_spawn's attributes, a signal put
// back to its default) is kept. Not covered: system() and popen(), whose
// C library implementation starts its shell by a way of its own; the program
// does not use them.
namespace ChildProcessStart {

// From now on, for the whole process. Call it before any thread starts.
void startEveryProgramAsThisOneStarted();

// Whether the signal was ignored when this process started (nohup ignores
// SIGHUP; a shell without job control ignores SIGINT for what it starts in
// the background).
bool ignoredAtStart(int number);

} // namespace ChildProcessStart
