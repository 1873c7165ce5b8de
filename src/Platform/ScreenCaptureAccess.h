#pragma once

#include "Platform/ScreenCapturer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Whether this process can record the screen. There is no permission to ask
// for on Linux: what counts is whether a capture really works, so the check
// takes one grab of the primary display through the recorder's capturer. An
// X11 session passes at once; a Wayland session, or no reachable display,
// fails, and `guidance()` says which sessions are supported.
class ScreenCaptureAccess {
public:
    enum class Status {
        Granted,     // a test grab succeeded
        NeedsPermission, // the desktop asks the person first (a Wayland screen cast not started yet)
        Unsupported, // a session without a capture back end (Wayland without a portal)
        Unavailable, // no display could be reached, or the grab failed
    };

    using CapturerFactory = std::function<std::unique_ptr<ScreenCapturer>()>;

    // True when a test grab through this session's capturer succeeds.
    static bool preflight();
    // The status of a test grab through this session's capturer.
    static Status check();
    // The status of a test grab through the given capturer.
    static Status check(ScreenCapturer& capturer);

    // Asks for capture where the session needs the person's consent (the
    // desktop's screen-sharing dialog), off the GUI thread, then calls
    // `done` with the status on `context`'s thread.
    static void request(QObject* context, std::function<void(Status)> done);

    // One sentence for the user when capture does not work: what is wrong
    // and which sessions can be recorded. Empty for Granted.
    static QString guidance(Status status);

    // Replaces the capturer that `preflight()` and `check()` use (tests);
    // an empty factory restores the session's own.
    static void setCapturerFactory(CapturerFactory factory);
};

// Tells that capture access may read otherwise than before: the desktop
// started a screen cast after asking the person (its dialog may close long
// after the window showed), or a screen cast ended. Emitted from any thread;
// a receiver reads the access again (queued to its own thread).
class ScreenCaptureAccessChanges : public QObject {
    Q_OBJECT
public:
    static ScreenCaptureAccessChanges& shared();

signals:
    void changed();
};
