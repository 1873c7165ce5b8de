#pragma once

#include "Platform/ScreenCaptureAccess.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <QtQml/qqmlregistration.h>

// The state of the onboarding's screen-recording step. Linux has no
// permission to grant: access is there when a test grab of the screen works
// (an X11 session), and the step otherwise explains which sessions can be
// recorded. While access is missing the step lets a request to quit really
// end the application (instead of hiding it in the tray), so that the person
// can log in to another session; it closes that guard again once access is
// there or the step goes away. Main thread only.
class ScreenRecordingPermission : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "notRequested", "granted" or "needsAction".
    Q_PROPERTY(QString permissionState READ permissionState NOTIFY permissionStateChanged)
    Q_PROPERTY(bool isCheckingPermission READ isCheckingPermission NOTIFY isCheckingPermissionChanged)
    // What the person has to do when capture does not work (names the sessions that can be recorded).
    Q_PROPERTY(QString guidance READ guidance NOTIFY permissionStateChanged)

public:
    enum class State { notRequested, granted, needsAction };

    // What the step uses of the platform and the shell; tests replace them.
    struct Services {
        std::function<ScreenCaptureAccess::Status()> checkAccess;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        std::function<void(bool allow)> setAllowTermination;
        std::function<void(const QUrl& url)> openURL;
        // Asks the desktop for capture where it has to ask (a Wayland screen
        // cast), off the GUI thread; the status comes back on `context`.
        std::function<void(QObject* context, std::function<void(ScreenCaptureAccess::Status)> done)> requestAccess;
    };

    explicit ScreenRecordingPermission(QObject* parent = nullptr);
    ~ScreenRecordingPermission() override;

    static Services defaultServices();
    // The services of every step made from now on; empty members fall back to the defaults.
    static void installServices(Services services);

    State state() const { return m_state; }
    QString permissionState() const;
    bool isCheckingPermission() const { return m_isCheckingPermission; }
    QString guidance() const;

    // The step came into view: granted when capture works, else not requested.
    Q_INVOKABLE void appear();
    // The step left the screen: the quit guard closes.
    Q_INVOKABLE void disappear();
    // The application came to the front: granted when capture works now,
    // otherwise nothing changes.
    Q_INVOKABLE void applicationBecameActive();
    // Tries a capture now and says how it went ("screen_permission_granted"
    // or "screen_permission_denied").
    Q_INVOKABLE void requestPermission();
    // Opens the help on supported sessions; a step without access needs action.
    Q_INVOKABLE void openSystemSettings();
    // Opens the quit guard and then asks the application to quit
    // (`terminateRequested`, which the view hands to the shell's quit path).
    Q_INVOKABLE void quitAndReopen();

    // Where the help on supported sessions lives.
    static QUrl supportedSessionsURL();

    // The five lengths of the step's layout for a step of `size`, a measured
    // left column (zero before it was measured) and the image's aspect ratio
    // (width / height; 4/3 when none).
    struct Layout {
        double leadingInset = 0;
        double gap = 0;
        double trailingInset = 0;
        double imageWidth = 0;
        double imageHeight = 0;
    };
    static Layout layoutMetrics(QSizeF size, QSizeF leftColumn, double imageAspect);
    // The same for the view: {leadingInset, gap, trailingInset, imageWidth, imageHeight}.
    Q_INVOKABLE QVariantMap layout(double width, double height, double leftWidth, double leftHeight,
                                   double imageAspect) const;

signals:
    void permissionStateChanged();
    void isCheckingPermissionChanged();
    void terminateRequested();

private:
    bool hasAccess();
    void setState(State state);
    void finishRequest(bool granted);
    // Writes the quit guard from the event loop, after the current event.
    void setGuardLater(bool allow);

    Services m_services;
    State m_state = State::notRequested;
    ScreenCaptureAccess::Status m_lastStatus = ScreenCaptureAccess::Status::Granted;
    bool m_isCheckingPermission = false;
    bool m_shown = false;
};
