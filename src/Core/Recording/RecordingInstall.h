#pragma once

#include "Platform/ScreenCapturer.h"

#include <QString>

#include <functional>
#include <memory>

class AppState;
class QGuiApplication;
class QObject;
class SessionEvents;
class SettingsStore;

// What recording is installed with.
struct RecordingInstallServices {
    SettingsStore* settings = nullptr;
    AppState* appState = nullptr;
    // Owns the session's events; the recorder follows its screens.
    QGuiApplication* application = nullptr;
};

// The session's screen capture and what the rest of the application asks of
// it: whether capture is allowed, the notice that it is not, the recorder the
// delegate makes at launch and the close of its open segment at quit.
struct RecordingServices {
    std::unique_ptr<ScreenCapturer> capturer;
    SessionEvents* sessionEvents = nullptr; // a child of the application object

    // Capture granted.
    std::function<bool()> capturePermitted;
    // Granted, or still to be asked.
    std::function<bool()> capturePermittedOrAsked;
    // Whether the displays can be read; the window list is not needed for
    // that. A Wayland screen cast not started yet counts: the recorder asks
    // the desktop for it when it starts.
    std::function<bool()> contentReadable;
    // Whether starting to record can work: permitted or to be asked, and readable.
    std::function<bool()> captureStartable;
    std::function<void(const QString& reason)> postPermissionNotice;
    // The screen recorder, which follows the recording flag, the session's
    // sleep and lock and the screens.
    std::function<std::unique_ptr<QObject>()> makeRecorder;
    std::function<void()> finishRecording;
};

// Makes the session's capturer and points the shared recording control and
// pause manager at it (resuming asks for screen capture the same way starting
// does); the pause manager follows the session's events.
RecordingServices installRecording(const RecordingInstallServices& services);
