#include "Core/Notifications/WeeklyUnlockNotice.h"

#include "Core/Notifications/NotificationService.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

WeeklyUnlockNotice::WeeklyUnlockNotice(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WeeklyUnlockNotice::fire);
}

std::optional<QDateTime> WeeklyUnlockNotice::dueTime() const
{
    if (!m_deps.settings)
        return std::nullopt;
    const QDateTime due = QDateTime::fromString(m_deps.settings->value(kDueKey).toString(), Qt::ISODateWithMs);
    return due.isValid() ? std::optional<QDateTime>(due) : std::nullopt;
}

void WeeklyUnlockNotice::start()
{
    if (const std::optional<QDateTime> due = dueTime())
        arm(*due);
}

void WeeklyUnlockNotice::arm(const QDateTime& due)
{
    const QDateTime now = m_deps.clock ? m_deps.clock->now() : QDateTime::currentDateTime();
    // At least a second ahead; a QTimer takes at most about 24 days.
    const qint64 ms = std::clamp<qint64>(now.msecsTo(due), 1000, qint64(24) * 24 * 3600 * 1000);
    m_timer.start(int(ms));
}

void WeeklyUnlockNotice::schedule(const QDateTime& due, std::function<void(Result)> done)
{
    if (!m_deps.service) {
        done(Result::failed);
        return;
    }
    QPointer<WeeklyUnlockNotice> self(this);
    m_deps.service->authorizationStatus([self, due, done](NotificationService::AuthorizationStatus status) {
        if (!self)
            return;
        if (status != NotificationService::AuthorizationStatus::authorized) {
            self->m_authorization = Authorization::denied;
            qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Skipping weekly unlock notification: permission_status=")
                                                 + NotificationService::statusName(status);
            done(Result::denied);
            return;
        }
        self->m_authorization = Authorization::authorized;
        const QDateTime now = self->m_deps.clock ? self->m_deps.clock->now() : QDateTime::currentDateTime();
        const double seconds = std::max(now.msecsTo(due) / 1000.0, 1.0);
        const QDateTime kept = now.addMSecs(qint64(seconds * 1000));
        if (!self->m_deps.settings
            || !self->m_deps.settings->setValue(kDueKey, kept.toString(Qt::ISODateWithMs))) {
            qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Failed to schedule weekly unlock notification: "
                                                                "the due time could not be kept");
            done(Result::failed);
            return;
        }
        self->arm(kept);
        qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Scheduled weekly unlock notification identifier=")
                                             + kIdentifier + QStringLiteral(" seconds=") + QString::number(qint64(std::llround(seconds)));
        done(Result::scheduled);
    });
}

void WeeklyUnlockNotice::cancel()
{
    m_timer.stop();
    if (m_deps.settings && m_deps.settings->contains(kDueKey))
        m_deps.settings->remove(kDueKey);
}

void WeeklyUnlockNotice::fire()
{
    if (m_deps.settings)
        m_deps.settings->remove(kDueKey);
    QPointer<WeeklyUnlockNotice> self(this);
    auto post = [self](bool locked) {
        if (!self || !locked || !self->m_deps.service)
            return;
        self->m_deps.service->post({kIdentifier, title(), body(), {{QStringLiteral("type"), QStringLiteral("weekly_unlock")}},
                                    [self](bool accepted) {
                                        if (!accepted)
                                            qCInfo(lcNotifications).noquote() << QStringLiteral("[NotificationService] Failed to post weekly "
                                                                                                "unlock notification: the server refused it");
                                        if (self)
                                            emit self->posted(accepted);
                                    }});
    };
    if (m_deps.checkLocked)
        m_deps.checkLocked(post);
    else
        post(true);
}
