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
    // The arguments that are links starting or stopping recording: what of a
    // launch is kept until it has been followed.
    static QStringList linksWorthKeeping(const QStringList& arguments);
    // The action of the last link that names one; none when none does.
    static std::optional<Action> lastAction(const QList<QUrl>& urls);

    explicit AppDeepLinkRouter(RecordingControl& control);
    AppDeepLinkRouter();

    // Performs the URL's action against the recording state now, or reports the
    // URL as unsupported.
    void handle(const QUrl& url);
    // Links queued for the launch whose last action is a stop: that stop is
    // the launch's decision, and what came before it is not carried out (a
    // start would only ask for capture before the stop). It is carried out
    // as a stop is, whatever the mode (the launch has not started recording,
    // which may be what it would have done): any pause ended, recording off
    // and saved so, the capture consent forgotten. Unsupported URLs are
    // reported as handle() reports them.
    void stopAtLaunch(const QList<QUrl>& urls);
    // The same for a URL that came as Ombrix quits: its action is kept for
    // the next launch (RecordingControl::keepForNextLaunch), not performed.
    // False when it could not be kept (the settings could not be written).
    static bool keepForNextLaunch(const QUrl& url, RecordingControl& control);

private:
    void startRecording();
    void stopRecording();

    RecordingControl& m_control;
};
