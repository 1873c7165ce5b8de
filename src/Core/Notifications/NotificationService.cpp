#include "Core/Notifications/NotificationService.h"

#include "Platform/Logging.h"
#include "Platform/DesktopNotifications.h"

#include <QPointer>

namespace {
NotificationService* g_shared = nullptr;
}

QString NotificationService::statusName(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::notDetermined: return QStringLiteral("not_determined");
    case AuthorizationStatus::denied: return QStringLiteral("denied");
    case AuthorizationStatus::authorized: return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown");
}

NotificationService::NotificationService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    if (m_deps.notifications)
    {
        connect(m_deps.notifications, &DesktopNotifications::actionInvoked, this, &NotificationService::handleAction);
        connect(m_deps.notifications, &DesktopNotifications::notificationClosed, this,
                [this](uint id, uint) { forget(id); });
    }
}

NotificationService::~NotificationService()
{
    if (g_shared == this)
        g_shared = nullptr;
}

NotificationService* NotificationService::shared() { return g_shared; }
void NotificationService::setShared(NotificationService* service) { g_shared = service; }

void NotificationService::authorizationStatus(const std::function<void(AuthorizationStatus)>& done)
{
    if (!m_deps.notifications) {
        done(AuthorizationStatus::notDetermined);
        return;
    }
    m_deps.notifications->checkServerAvailable([done](bool available) {
        done(available ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined);
    });
}

void NotificationService::requestPermission(const std::function<void(bool granted)>& done)
{
    authorizationStatus([done](AuthorizationStatus status) {
        const bool granted = status == AuthorizationStatus::authorized;
        qCInfo(lcNotifications).noquote() << (QStringLiteral("[NotificationService] requestPermission granted=")
                                             + (granted ? QStringLiteral("true") : QStringLiteral("false")));
        done(granted);
    });
}

void NotificationService::scheduleDailyRecapReadyNotification(const QString& rawDay)
{
    const QString day = rawDay.trimmed();
    if (day.isEmpty()) {
        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Skipping daily recap notification: empty day");
        return;
    }
    qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] scheduleDailyRecapReadyNotification requested day=") + day;
    QPointer<NotificationService> self(this);
    authorizationStatus([self, day](AuthorizationStatus status) {
        if (!self)
            return;
        const QString statusText = statusName(status);
        if (status != AuthorizationStatus::authorized) {
            qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Skipping daily recap notification (") + day
                                                 + QStringLiteral("): permission_status=") + statusText;
            self->send(QStringLiteral("daily_auto_generation_notification_skipped"),
                       {{QStringLiteral("target_day"), day},
                        {QStringLiteral("reason"), QStringLiteral("permission_not_authorized")},
                        {QStringLiteral("authorization_status"), statusText}});
            return;
        }
        const QString identifier = dailyIdentifier(day);
        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] enqueue daily recap identifier=") + identifier
                                             + QStringLiteral(" day=") + day;
        self->post({identifier, dailyRecapTitle(), dailyRecapBody(),
                    {{QStringLiteral("type"), QStringLiteral("daily_recap")}, {QStringLiteral("day"), day}},
                    [self, day, identifier, statusText](bool accepted) {
                        if (!self)
                            return;
                        if (!accepted) {
                            qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Failed to schedule daily recap "
                                                                                "notification (")
                                                                 + day + QStringLiteral("): the server refused it");
                            self->send(QStringLiteral("daily_auto_generation_notification_failed"),
                                       {{QStringLiteral("target_day"), day},
                                        {QStringLiteral("error_message"), QStringLiteral("refused")},
                                        {QStringLiteral("authorization_status"), statusText}});
                            return;
                        }
                        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Scheduled daily recap notification "
                                                                            "identifier=")
                                                             + identifier + QStringLiteral(" day=") + day;
                        if (self->m_deps.onDailyRecapScheduled)
                            self->m_deps.onDailyRecapScheduled(day);
                        self->send(QStringLiteral("daily_auto_generation_notification_scheduled"),
                                   {{QStringLiteral("target_day"), day},
                                    {QStringLiteral("authorization_status"), statusText}});
                    }});
    });
}

void NotificationService::notifySupportReply()
{
    QPointer<NotificationService> self(this);
    authorizationStatus([self](AuthorizationStatus status) {
        if (!self || status != AuthorizationStatus::authorized)
            return;
        if (!self->m_deps.supportUnreadCount || self->m_deps.supportUnreadCount() <= 0)
            return;
        const QString identifier = supportReplyIdentifier();
        self->post({identifier, supportReplyTitle(), supportReplyBody(),
                    {{QStringLiteral("type"), QStringLiteral("support_reply")}}, [identifier](bool accepted) {
                        if (!accepted)
                            qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Chat notification failed (")
                                                                 + identifier + QStringLiteral("): the server refused it");
                    }});
    });
}

void NotificationService::post(const Request& request)
{
    if (!m_deps.notifications) {
        if (request.done)
            request.done(false);
        return;
    }
    // The shown notice of this identifier is replaced in place.
    const uint replacesId = m_idByIdentifier.take(request.identifier);
    if (replacesId != 0) {
        m_identifierById.remove(replacesId);
        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] removed pending notification identifier=")
                                             + request.identifier;
    }
    m_userInfoByIdentifier.insert(request.identifier, request.userInfo);
    m_removeOnArrival.remove(request.identifier);
    m_postsInFlight[request.identifier] += 1;
    QPointer<NotificationService> self(this);
    const QString identifier = request.identifier;
    const auto done = request.done;
    m_deps.notifications->post(
        request.title, request.body, {DesktopNotifications::defaultActionKey(), QStringLiteral("Open")},
        [self, identifier, done](uint id) {
            if (self) {
                if (--self->m_postsInFlight[identifier] <= 0)
                    self->m_postsInFlight.remove(identifier);
                if (id != 0 && self->m_removeOnArrival.contains(identifier)) {
                    // Removed while the server was still answering: it goes at once.
                    if (!self->m_postsInFlight.contains(identifier))
                        self->m_removeOnArrival.remove(identifier);
                    self->m_deps.notifications->close(id);
                } else if (id != 0) {
                    self->m_identifierById.insert(id, identifier);
                    self->m_idByIdentifier.insert(identifier, id);
                }
            }
            if (done)
                done(id != 0);
        },
        replacesId);
}

void NotificationService::forget(uint id)
{
    const auto found = m_identifierById.constFind(id);
    if (found == m_identifierById.cend())
        return;
    if (m_idByIdentifier.value(*found) == id)
        m_idByIdentifier.remove(*found);
    m_identifierById.erase(found);
}

void NotificationService::remove(const QString& identifier)
{
    if (m_postsInFlight.contains(identifier))
        m_removeOnArrival.insert(identifier);
    const auto found = m_idByIdentifier.constFind(identifier);
    if (found == m_idByIdentifier.cend())
        return;
    const uint id = *found;
    m_idByIdentifier.erase(found);
    m_identifierById.remove(id);
    qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] removed pending notification identifier=") + identifier;
    if (m_deps.notifications)
        m_deps.notifications->close(id);
}

void NotificationService::handleAction(uint id, const QString& actionKey)
{
    const auto found = m_identifierById.constFind(id);
    if (found == m_identifierById.cend()) // not one of ours
        return;
    if (actionKey != DesktopNotifications::defaultActionKey() && actionKey != QLatin1String("Open"))
        return;
    const QString identifier = *found;
    const QVariantMap userInfo = m_userInfoByIdentifier.value(identifier);
    handleTap({identifier, userInfo.value(QStringLiteral("type")).toString(), userInfo});
}

void NotificationService::handleTap(const Tap& tap)
{
    if (tap.identifier.startsWith(QLatin1String("daily."))) {
        const QString day = tap.userInfo.value(QStringLiteral("day")).toString();
        const QString shown = day.isEmpty() ? QStringLiteral("unknown") : day;
        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] didReceive daily notification navigation target_day=")
                                             + shown;
        send(QStringLiteral("daily_auto_generation_notification_clicked"), {{QStringLiteral("target_day"), shown}});
    } else if (tap.identifier.startsWith(QLatin1String("weekly."))) {
        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] didReceive weekly unlock notification handled identifier=")
                                             + tap.identifier;
    } else if (!tap.identifier.startsWith(QLatin1String("support."))) {
        return;
    }
    if (m_deps.onTap)
        m_deps.onTap(tap);
}

void NotificationService::send(const QString& event, const QVariantMap& properties) const
{
    if (m_deps.capture)
        m_deps.capture(event, properties);
}
