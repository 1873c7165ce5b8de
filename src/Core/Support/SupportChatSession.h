#pragma once

#include <QObject>
#include <QVariantMap>

class NotificationBadgeManager;
class NotificationService;
class SettingsStore;

// What the support chat page reports about replies, turned into the Support
// badge and one notification per new reply. The page itself (its web view
// and bridge) hands its "replies" messages here. Main thread only.
class SupportChatSession : public QObject {
    Q_OBJECT
public:
    static QString lastNotifiedReplyKey() { return QStringLiteral("support.lastNotifiedReply"); }

    SupportChatSession(SettingsStore& settings, NotificationBadgeManager& badges, NotificationService& notifications,
                       QObject* parent = nullptr);

    // The page's "replies" body: "unread" (a whole number, else 0) and
    // "latestID" (the newest reply's id). A new id with unread replies posts a
    // notification once; no unread replies removes the shown one.
    void receiveReplies(const QVariantMap& body);

private:
    SettingsStore& m_settings;
    NotificationBadgeManager& m_badges;
    NotificationService& m_notifications;
};
