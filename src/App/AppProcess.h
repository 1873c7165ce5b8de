#pragma once

#include <QStringList>

#include <chrono>
#include <optional>

class CrashRunMarker;
class SingleInstance;
struct AppBuild;

// A program that has lost its display ends with this status (as Xlib's
// default would), in order; so does one started without a display.
inline constexpr int kDisplayLostStatus = 1;
// A quit that did not finish ends the process with this status: its deadline
// came before its orderly steps were done, or it came during the start
// before the launch's links could be kept for the next launch.
inline constexpr int kQuitCutShortStatus = 2;

// The steps of the process's start that come before any service: in order,
// prepare(), claim(), requireDisplay(), beginRun(), chooseBackends(),
// connecting(), then the application object, then connected() and
// describeApplication().
namespace AppProcess {

// The allocator's pools, a file creation mask that keeps whatever the
// application creates for itself (folders, database, segments, caches,
// lock) the user's alone, and a write to a closed pipe or socket, or a call
// on a session bus that has gone, that fails with an error instead of ending
// the process.
void prepare();

// The program's arguments (without its own name).
QStringList arguments(int argc, char** argv);

// Claims the single instance: a second launch hands its links to the running
// instance and ends. The exit status when this launch ends here: 0 only when
// the running instance took the links and keeps them until it has followed
// them. As the running instance, this launch's links (and those an earlier
// run took and never followed) are kept on the disk from here on.
std::optional<int> claim(SingleInstance& instance, const QStringList& arguments);

// Ombrix needs a graphical session. Without a display Qt could open its
// window on (started from a text console or an ssh shell, or the display
// named is gone), says so and what is missing: the status to end with then,
// before the run begins (a marker the previous run left stays for the next
// start to report, and the launch's links are not kept for the next).
std::optional<int> requireDisplay(const QStringList& arguments);

// Begins the run (a marker left by the previous run means it did not end in
// order) and configures crash reporting. From then on the quit is bounded:
// when the process still runs `quitDeadline` after its quit was asked for
// (ApplicationQuit::request(): a termination signal, Quit, the session's
// end), it ends. When the quit's orderly steps were done by then
// (ApplicationQuit::finishOrderlySteps()), only its waits were cut short:
// the status is 0 and the run marker goes. Otherwise the status is
// kQuitCutShortStatus and the marker stays, so that the next start reports a
// run that the deadline cut short; the links the instance took and had not
// followed are followed by the next launch.
void beginRun(CrashRunMarker& runMarker, const AppBuild& build);
// A quit asked for before anything of the start was made ends the run here:
// the status to end with, 0 when the launch's links wait on the disk for
// the next launch.
int endBeforeTheStart(CrashRunMarker& runMarker);
// Around the making of the application object, which connects to the
// display: when the display is gone by then or goes meanwhile (Qt or Xlib
// would end the process, or Qt's connection code crashes for it), or Qt's
// platform cannot start, the start ends as one without a display does, with
// no crash report, but the run had begun: its marker is put back as the
// previous run left it. From connected() on, until the application's own way
// out takes over (endInOrderWhenTheDisplayGoes()), the display going away
// ends the start in order with kDisplayLostStatus: the background work is
// stopped and waited for, and the marker put back so.
// connected() also lets the desktop's buses deliver at once
// (BusDelivery::beginNow()).
void connecting(CrashRunMarker& runMarker, const QStringList& arguments);
void connected(CrashRunMarker& runMarker);
// The orderly end of the run, once the event loop has ended: the quit is
// asked for, if it was not yet; the crash reporter ends its session (waiting
// up to five seconds for it to be sent); then the application's quit begins
// (ApplicationQuit). Streaming chat answers are cancelled and their threads
// joined; the services' background work (told to stop when the quit was asked
// for) and the global pool's jobs are waited for, `workDeadline` at most;
// then the run marker goes. When some of that work still runs, or something
// asked for it (ApplicationQuit::endProcessAfterOrderlySteps()), the process
// ends here with `status` instead of returning.
void endRun(CrashRunMarker& runMarker, int status);
// Ends the process at once with `status` (ApplicationQuit::endProcess()),
// once the instance claimed is given up as main()'s return gives it up (its
// socket and locks go): the way out of a run whose orderly steps are done
// but whose objects cannot be taken down (its display has gone).
[[noreturn]] void endProcess(int status);
inline constexpr std::chrono::seconds quitDeadline{8};
inline constexpr std::chrono::seconds workDeadline{5};

// What is chosen before the application object exists: the media back end,
// the file dialogs, the window renderer, shared contexts for web pages.
void chooseBackends();

// The application object's names and version, the views' compile cache, and
// a program that runs on with its window closed, following the keyboard's
// modifiers only while one of its windows has the keyboard.
void describeApplication(const AppBuild& build);

} // namespace AppProcess
