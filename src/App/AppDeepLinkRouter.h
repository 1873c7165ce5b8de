#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class RecordingControl;

// Starts and stops recording for URLs of the "ombrix" scheme, whose host, path
// or "action" query item names the action. Main thread only.
class AppDeepLinkRouter {
public:
    enum class Action { startRecording, stopRecording };

    // "start-recording", "start", "resume" / "stop-recording", "stop", "pause",
    // in any letter case; none for anything else.
    static std::optional<Action> actionFromIdentifier(const QString& identifier);
    // The action of an "ombrix" URL. Only the first candidate is tried: the
    // host, else the first path component, else (with neither) the first
    // "action" query item.
    static std::optional<Action> resolveAction(const QUrl& url);
    // Whether the URL is of the application's scheme "ombrix" (any letter case).
    static bool hasDeepLinkScheme(const QUrl& url);
    // The "ombrix" links among a launch's arguments, in order; other
    // arguments are ignored.
    static QList<QUrl> deepLinks(const QStringList& arguments);

    explicit AppDeepLinkRouter(RecordingControl& control);
    AppDeepLinkRouter();

    // Performs the URL's action against the recording state now, or reports the
    // URL as unsupported.
    void handle(const QUrl& url);
    // The same for a URL that came as Ombrix quits: its action is kept for
    // the next launch (RecordingControl::keepForNextLaunch), not performed.
    static void keepForNextLaunch(const QUrl& url, RecordingControl& control);

private:
    void startRecording();
    void stopRecording();

    RecordingControl& m_control;
};
