#pragma once

#include <QObject>
#include <QString>

#include <optional>

class SettingsStore;

// The two facts the application shows as badges: a daily recap is ready and
// not opened yet (the Daily entry's badge), and how many support replies are
// unread (the Support entry's badge). Their sum is the application's badge
// count (tray icon, launcher). Both survive a restart through the settings
// store. Main thread only.
class NotificationBadgeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPendingDailyRecap READ hasPendingDailyRecap NOTIFY changed)
    Q_PROPERTY(int supportUnreadCount READ supportUnreadCount NOTIFY changed)
    Q_PROPERTY(int badgeCount READ badgeCount NOTIFY changed)

public:
    static QString pendingDailyReadyKey() { return QStringLiteral("notificationBadge.pendingDailyReady"); }
    static QString pendingDailyVisibleKey() { return QStringLiteral("notificationBadge.pendingDailyVisible"); }
    static QString pendingDailyTargetDayKey() { return QStringLiteral("notificationBadge.pendingDailyTargetDay"); }
    static QString supportUnreadCountKey() { return QStringLiteral("support.unreadCount"); }

    struct PendingDailyRecapContext {
        std::optional<QString> targetDay;
    };

    explicit NotificationBadgeManager(SettingsStore& settings, QObject* parent = nullptr);

    // The instance the application installed (none before).
    static NotificationBadgeManager* shared();
    static void setShared(NotificationBadgeManager* manager);

    bool hasPendingDailyRecap() const { return m_hasPendingDailyRecap; }
    int supportUnreadCount() const { return m_supportUnreadCount; }
    // Unread replies plus one for a shown daily recap.
    int badgeCount() const { return m_supportUnreadCount + (m_hasPendingDailyRecap ? 1 : 0); }
    // The count in digits, or empty when there is nothing to show.
    static QString badgeLabel(int count) { return count >= 1 ? QString::number(count) : QString(); }

    // A daily recap for `day` is ready: the badge shows; an empty day keeps no target day.
    void registerDailyRecapReady(const QString& day);
    // Hides the Daily badge; a ready recap stays ready.
    void clearDailyBadge();
    // The ready recap, handed out once; none when nothing is ready.
    std::optional<PendingDailyRecapContext> consumePendingDailyRecapContext();
    // Negative counts are taken as 0.
    void setSupportUnreadCount(int count);

signals:
    void changed();
    void badgeCountChanged(int count);

private:
    void persistDailyState();
    void clearPendingDailyRecap();
    void refreshBadge();

    SettingsStore& m_settings;
    bool m_hasPendingDailyRecap = false;
    int m_supportUnreadCount = 0;
    bool m_hasPendingDailyReady = false;
    std::optional<QString> m_pendingDailyTargetDay;
    int m_lastBadgeCount = -1;
};
