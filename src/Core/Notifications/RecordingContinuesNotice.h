#pragma once

#include <QString>

#include <functional>

// Without a tray, nothing on screen says that Ombrix records once its window
// is closed. The first time in a run that the window closes while recording
// and no tray shows Ombrix, the desktop is asked to say that recording goes
// on and how to stop it. Main thread only.
class RecordingContinuesNotice {
public:
    struct Dependencies {
        std::function<bool()> isRecording;
        std::function<bool()> hasTrayHost;
        // Shows a desktop notification.
        std::function<void(const QString& summary, const QString& body)> notify;
    };

    explicit RecordingContinuesNotice(Dependencies dependencies);

    static QString summary();
    static QString body();

    // The main window was closed.
    void windowClosed();
    bool hasPosted() const { return m_posted; }

private:
    Dependencies m_deps;
    bool m_posted = false;
};
