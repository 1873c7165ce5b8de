#pragma once

#include "App/AppCommands.h"
#include "App/AppScene.h"
#include "Views/Main/PendingNotificationNavigation.h"

#include <QStringList>

#include <functional>
#include <memory>

class AnalyticsService;
class AppDelegate;
class AppRootController;
class AppShellServices;
class AppState;
class CrashRunMarker;
class FocusMode;
class MainView;
class OmbrixApp;
class QGuiApplication;
class SettingsStore;
class SingleInstance;
class StorageManager;
class SystemAppearanceObserver;
class UnixSignals;
class UpdaterManager;
struct AppBuild;
struct RecordingServices;

// What the application delegate is made with.
struct DelegateInstallServices {
    SettingsStore& settings;
    AppState& appState;
    AnalyticsService& analytics;
    AppShellServices& services;
    const AppBuild& build;
    const RecordingServices& recording;
    SystemAppearanceObserver& appearance;
    StorageManager& storage;
    OmbrixApp& ui;
};

// The application delegate over the process's services; it makes the
// recorder when launching is done.
std::unique_ptr<AppDelegate> installDelegate(const DelegateInstallServices& services);

// Links given on the command line, after those an earlier run took and never
// followed, wait for the launch decision; a later launch hands its links over
// (or, without any, brings the window back). Each stays on the disk until it
// has been followed, or kept by the quit.
void installDeepLinks(SingleInstance& instance, AppDelegate& delegate);

// SIGTERM, SIGINT, SIGHUP and the end of the session take the orderly way
// out: also a request that came during the start, before this connection
// existed; once the event loop has ended, a request joins the quit under way.
void installTermination(UnixSignals& unixSignals, QGuiApplication& app, AppDelegate& delegate);

// The X display going away (the X server ends, or closes a connection of the
// program's) ends the run in order at once, on the GUI thread: the recording
// is finished, the background work stopped and waited for, the run marker
// removed; then the process ends with status 1, as a program does that has
// lost its display (it was not asked to quit), before Qt or Xlib would end it
// with threads still running.
void endInOrderWhenTheDisplayGoes(AppDelegate& delegate, CrashRunMarker& runMarker);

// Lets the application quit for real, and quits it (the same orderly way
// out as SIGTERM).
std::function<void()> quitCompletely(AppDelegate& delegate);

// What the window scene and the menu commands are made with.
struct ShellSceneServices {
    SettingsStore& settings;
    AppState& appState;
    SystemAppearanceObserver& appearance;
    AppDelegate& delegate;
    OmbrixApp& ui;
    UpdaterManager& updater;
    FocusMode& focus;
};

// The launch reveal, the window scene (light or dark as the desktop is) and
// the menu commands; the result of an update check the person asked for
// shows in the window.
struct ShellScene {
    std::unique_ptr<LaunchRevealController> reveal;
    std::unique_ptr<AppScene> scene;
    std::unique_ptr<AppCommands> commands;
};
ShellScene installShellScene(const ShellSceneServices& services);

// When the application becomes active: the launch reveal, the root view and
// the main window hear of it.
void followApplicationActivation(QGuiApplication& app, LaunchRevealController& reveal, AppRootController& rootView,
                                 MainView& mainView);

// The views' theme follows the scene and the desktop's appearance; the
// window's QML binds to the shell's objects.
void publishShell(OmbrixApp& ui, const ShellScene& shell, SystemAppearanceObserver& appearance,
                  AppRootController& rootView, AppState& appState, AppDelegate& delegate);
