#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// A screen that a tapped local notification asked for.
struct PendingNotificationNavigationDestination {
    enum class Kind { daily, weekly, support };

    Kind kind = Kind::daily;
    std::optional<QString> day; // daily only: the logical day, "yyyy-MM-dd"

    static PendingNotificationNavigationDestination daily(std::optional<QString> day = std::nullopt)
    {
        return {Kind::daily, std::move(day)};
    }
    static PendingNotificationNavigationDestination weekly() { return {Kind::weekly, std::nullopt}; }
    static PendingNotificationNavigationDestination support() { return {Kind::support, std::nullopt}; }

    bool operator==(const PendingNotificationNavigationDestination&) const = default;
};

// The application notification that carries a destination out.
struct NavigationNotification {
    QString name;
    QVariantMap userInfo;
};

// The process-wide pending destination, stored by the notification tap handler
// and consumed once the window's content is visible. Main thread only.
namespace PendingNotificationNavigation {

std::optional<PendingNotificationNavigationDestination> pendingDestination();
void setPendingDestination(const PendingNotificationNavigationDestination& destination);
void clearPendingDestination();
bool hasPendingNotificationNavigation();

// "navigateToDaily" (with {"day": …} only for a non-empty day), "navigateToWeekly"
// or "navigateToSupport".
NavigationNotification notificationFor(const PendingNotificationNavigationDestination& destination);

// When a destination is pending, schedules on the main thread, `delaySeconds`
// from now: read the destination again, and when it is still there clear it
// and post its notification. Overlapping calls therefore post once.
void dispatchPendingNotificationNavigation(double delaySeconds);

} // namespace PendingNotificationNavigation

// The launch sequence of the window's content: the launch animation over an
// invisible content, the reveal, and the pending-navigation triggers. The view
// animates the changes of these values. Main thread only.
class LaunchRevealController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showVideoLaunch READ showVideoLaunch NOTIFY showVideoLaunchChanged)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY contentOpacityChanged)
    Q_PROPERTY(double contentScale READ contentScale NOTIFY contentScaleChanged)
    // The launch animation's own opacity and scale: it fades out growing a little.
    Q_PROPERTY(double launchOpacity READ launchOpacity NOTIFY showVideoLaunchChanged)
    Q_PROPERTY(double launchScale READ launchScale NOTIFY showVideoLaunchChanged)
    // True when the launch animation was skipped: the content appears without animating.
    Q_PROPERTY(bool revealedAtOnce READ revealedAtOnce NOTIFY revealedAtOnceChanged)

public:
    // `timeScale` multiplies every delay (tests shorten them).
    explicit LaunchRevealController(double timeScale = 1.0, QObject* parent = nullptr);

    bool showVideoLaunch() const { return m_showVideoLaunch; }
    double contentOpacity() const { return m_contentOpacity; }
    double contentScale() const { return m_contentScale; }
    double launchOpacity() const { return m_showVideoLaunch ? 1.0 : 0.0; }
    double launchScale() const { return m_showVideoLaunch ? 1.0 : 1.02; }
    bool revealedAtOnce() const { return m_revealedAtOnce; }

    // The launch animation came on screen: with a destination pending it is
    // skipped, the content shows at once and the destination goes out 0.1 s later.
    Q_INVOKABLE void launchAnimationAppeared();
    // The launch animation ended: reveal the content, drop the animation 0.1 s
    // later and send a pending destination 0.3 s later.
    Q_INVOKABLE void launchAnimationCompleted();
    // The window's content came on screen / the application became active: a
    // pending destination goes out 0.1 s later, once the launch animation is gone.
    Q_INVOKABLE void windowContentAppeared();
    Q_INVOKABLE void applicationBecameActive();

signals:
    void showVideoLaunchChanged();
    void contentOpacityChanged();
    void contentScaleChanged();
    void revealedAtOnceChanged();

private:
    void reveal();
    void setShowVideoLaunch(bool value);
    void dispatchAfter(double seconds) const;

    double m_timeScale;
    bool m_showVideoLaunch = true;
    double m_contentOpacity = 0.0;
    double m_contentScale = 0.98;
    bool m_revealedAtOnce = false;
};
