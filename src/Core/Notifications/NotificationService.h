#pragma once

#include <QHash>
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
    static QString dailyRecapBody() { return QStringLiteral("Tap to open it in Daily view."); }
    static QString dailyIdentifier(const QString& day) { return QStringLiteral("daily.recap.") + day; }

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
    void post(const Request& request);
    void remove(const QString& identifier);

private:
    void handleAction(uint id, const QString& actionKey);
    void handleTap(const Tap& tap);
    void send(const QString& event, const QVariantMap& properties) const;

    Dependencies m_deps;
    QHash<uint, QString> m_identifierById;
    QHash<QString, uint> m_idByIdentifier;
    QHash<QString, QVariantMap> m_userInfoByIdentifier;
};
