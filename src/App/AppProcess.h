#pragma once

#include <QStringList>

#include <chrono>
#include <optional>

class CrashRunMarker;
class SingleInstance;
struct AppBuild;

// The steps of the process's start that come before any service: in order,
// prepare(), claim(), beginRun(), chooseBackends(), then the application
// object, then describeApplication().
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
// instance and ends. The exit status when this launch ends here.
std::optional<int> claim(SingleInstance& instance, const QStringList& arguments);

// Begins the run (a marker left by the previous run means it did not end in
// order) and configures crash reporting. From then on the quit is bounded:
// when the process still runs `quitDeadline` after its quit was asked for
// (ApplicationQuit::request(): a termination signal, Quit, the session's
// end), the run marker goes and it ends with status 0.
void beginRun(CrashRunMarker& runMarker, const AppBuild& build);
// The orderly end of the run, once the event loop has ended: the quit is
// asked for, if it was not yet; the crash reporter ends its session (waiting
// up to five seconds for it to be sent); then the application's quit begins
// (ApplicationQuit). Streaming chat answers are cancelled and their threads
// joined; the services' background work (told to stop when the quit was asked
// for) and the global pool's jobs are waited for, `workDeadline` at most;
// then the run marker goes. When some of that work still runs, the process
// ends here with `status` instead of returning.
void endRun(CrashRunMarker& runMarker, int status);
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
