#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class DesktopNotifications;

// The application's local notifications, over the desktop's notification
// server. Each notice has an identifier whose first word names its kind
// ("daily.recap.<day>"; "weekly." and "support." are the other kinds) and
// user info; a click on a notice ("default" action) is handed to the tap
// handler with both, and the handler decides where the window goes. Main
// thread only; callers on other threads queue their calls to it.
class NotificationService : public QObject {
    Q_OBJECT
public:
    // "Authorized" means a notification server answers on the session bus;
    // there is nothing to ask a person for on this desktop.
    enum class AuthorizationStatus { notDetermined, denied, authorized };
    static QString statusName(AuthorizationStatus status);

    struct Tap {
        QString identifier;
        QString type; // the user info's "type": "daily_recap", …
        QVariantMap userInfo;
    };

    struct Dependencies {
        DesktopNotifications* notifications = nullptr;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        // A click on a notice of ours.
        std::function<void(const Tap& tap)> onTap;
        // The daily notice was accepted (the tray's badge counts it).
        std::function<void(const QString& day)> onDailyRecapScheduled;
        // Unread support replies now (the badge state's count).
        std::function<int()> supportUnreadCount;
    };

    explicit NotificationService(Dependencies dependencies, QObject* parent = nullptr);
    ~NotificationService() override;

    // The instance the application installed (none before).
    static NotificationService* shared();
    static void setShared(NotificationService* service);

    void authorizationStatus(const std::function<void(AuthorizationStatus)>& done);
    // Nothing to ask for here: the answer is whether a server answers now.
    void requestPermission(const std::function<void(bool granted)>& done);

    // "Your daily recap for yesterday is ready" for the day (trimmed); an
    // empty day is skipped. Returns at once.
    void scheduleDailyRecapReadyNotification(const QString& day);
    static QString dailyRecapTitle() { return QStringLiteral("Your daily recap for yesterday is ready"); }
    static QString dailyRecapBody() { return QStringLiteral("Click to open it in Daily view."); }
    static QString dailyIdentifier(const QString& day) { return QStringLiteral("daily.recap.") + day; }

    // "New reply from Ombrix", posted only while a server answers and the
    // unread count is above 0; a newer reply replaces the shown notice.
    void notifySupportReply();
    // Removes the shown support-reply notice.
    void clearSupportReplyNotification() { remove(supportReplyIdentifier()); }
    static QString supportReplyIdentifier() { return QStringLiteral("support.reply"); }
    static QString supportReplyTitle() { return QStringLiteral("New reply from Ombrix"); }
    static QString supportReplyBody()
    {
        return QStringLiteral("You have a new support reply. Open Support to read it.");
    }

    // The notice of a kind: replaces the shown notice with the same
    // identifier. Kinds built on this: daily recap (above); the weekly view
    // and support replies add their own schedule calls.
    struct Request {
        QString identifier;
        QString title;
        QString body;
        QVariantMap userInfo; // "type" names the kind
        std::function<void(bool accepted)> done;
    };
    // A notice whose identifier is still shown is replaced in place (the
    // server keeps its place and id).
    void post(const Request& request);
    void remove(const QString& identifier);
    // The server's id of the shown notice with this identifier, or 0.
    uint serverId(const QString& identifier) const { return m_idByIdentifier.value(identifier); }

private:
    void handleAction(uint id, const QString& actionKey);
    void forget(uint id);
    void handleTap(const Tap& tap);
    void send(const QString& event, const QVariantMap& properties) const;

    Dependencies m_deps;
    QHash<uint, QString> m_identifierById;
    QHash<QString, uint> m_idByIdentifier;
    QHash<QString, QVariantMap> m_userInfoByIdentifier;
    // Posts the server has not answered yet, and those removed meanwhile.
    QHash<QString, int> m_postsInFlight;
    QSet<QString> m_removeOnArrival;
};
