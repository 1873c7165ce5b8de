#include "Core/Support/SupportChatSession.h"

#include "Utilities/SecretScrubber.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Support/SupportChatConfiguration.h"
#include "Platform/SettingsStore.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSupportChat, "ombrix.support.chat")

SupportChatBridge::SupportChatBridge(SupportChatSession& session, QUrl pageUrl, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_session(session), m_pageUrl(std::move(pageUrl)), m_deps(std::move(dependencies))
{
}

bool SupportChatBridge::isSameOrigin(const QUrl& first, const QUrl& second)
{
    return first.scheme() == second.scheme() && first.host().compare(second.host(), Qt::CaseInsensitive) == 0
           && first.port(-1) == second.port(-1);
}

void SupportChatBridge::send(const QString& function, const QVariant& value)
{
    if (!m_runScript)
        return;
    const QString script = SupportChatConfiguration::pageCall(function, value);
    if (!script.isEmpty())
        m_runScript(script);
}

void SupportChatBridge::receive(const QVariant& body, const QUrl& origin)
{
    if (body.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap message = body.toMap();
    const QVariant event = message.value(QStringLiteral("event"));
    if (event.typeId() != QMetaType::QString)
        return;
    if (!isSameOrigin(m_pageUrl, origin)) {
        // A page the application did not configure gets no answer and
        // reaches neither the badge nor the log.
        qCWarning(lcSupportChat) << "[SupportChat] Ignoring a message from another origin";
        return;
    }
    // Handled after the web channel's call has returned.
    QMetaObject::invokeMethod(
        this, [this, name = event.toString(), message] { handle(name, message); }, Qt::QueuedConnection);
}

void SupportChatBridge::handle(const QString& event, const QVariantMap& body)
{
    const auto capture = [this](const QString& name, const QVariantMap& properties) {
        if (m_deps.capture)
            m_deps.capture(name, properties);
    };
    const auto flag = [&body](const QString& key) {
        const QVariant value = body.value(key);
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    if (event == QStringLiteral("ready")) {
        m_session.didBecomeReady();
        emit pageReady();
    } else if (event == QStringLiteral("unavailable")) {
        m_session.didBecomeUnavailable();
        const QVariant reasonValue = body.value(QStringLiteral("reason"));
        const QString reason = reasonValue.typeId() == QMetaType::QString ? reasonValue.toString() : QStringLiteral("unknown");
        capture(QStringLiteral("support_chat_unavailable"), {{QStringLiteral("reason"), reason}});
        emit pageUnavailable(reason);
    } else if (event == QStringLiteral("replies")) {
        m_session.receiveReplies(body);
    } else if (event == QStringLiteral("sent")) {
        if (m_deps.requestNotificationPermission)
            m_deps.requestNotificationPermission();
        capture(QStringLiteral("support_message_sent"), {{QStringLiteral("has_debug_log"), flag(QStringLiteral("hasDebugLog"))},
                                                         {QStringLiteral("new_ticket"), flag(QStringLiteral("newTicket"))}});
    } else if (event == QStringLiteral("requestDebugLog")) {
        if (!m_deps.makeDebugLog)
            return;
        QPointer<SupportChatBridge> self(this);
        QThreadPool::globalInstance()->start([self, make = m_deps.makeDebugLog] {
            DebugLogSnapshot snapshot = make();
            snapshot.text = SecretScrubber::scrub(snapshot.text);
            QMetaObject::invokeMethod(
                self.data(),
                [self, snapshot] {
                    if (!self)
                        return;
                    if (self->m_deps.capture)
                        self->m_deps.capture(QStringLiteral("support_debug_log_attached"), snapshot.properties);
                    self->send(QStringLiteral("receiveDebugLog"), snapshot.text);
                },
                Qt::QueuedConnection);
        });
    } else if (event == QStringLiteral("openExternal")) {
        const QVariant url = body.value(QStringLiteral("url"));
        if (url.typeId() == QMetaType::QString)
            openOutside(QUrl(url.toString(), QUrl::StrictMode), false);
    }
}

void SupportChatBridge::openOutside(const QUrl& url, bool allowMail)
{
    if (!SupportChatConfiguration::isOpenableFromPage(url, allowMail)) {
        qCInfo(lcSupportChat) << "[SupportChat] Not opening an address of scheme" << url.scheme();
        return;
    }
    if (m_deps.openExternal)
        QMetaObject::invokeMethod(
            this, [open = m_deps.openExternal, url] { open(url); }, Qt::QueuedConnection);
}

void SupportChatBridge::loadFailed()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_session.didBecomeUnavailable();
            emit pageUnavailable(QStringLiteral("load_failed"));
        },
        Qt::QueuedConnection);
}

void SupportChatBridge::contentProcessEnded()
{
    QMetaObject::invokeMethod(this, [this] { m_session.didBecomeUnavailable(); }, Qt::QueuedConnection);
}

bool SupportChatBridge::navigationAllowed(const QUrl& url, bool linkClicked, bool mainFrame)
{
    if (linkClicked) {
        openOutside(url, true);
        return false;
    }
    // The page's configuration (with the analytics id) and the channel to
    // Ombrix are only ever given to the configured page's origin: neither the
    // page nor a frame in it goes anywhere else.
    if (!mainFrame && url.scheme() == QStringLiteral("about"))
        return true;
    return isSameOrigin(url, m_pageUrl);
}

void SupportChatBridge::newWindowRequested(const QUrl& url) { openOutside(url, true); }

SupportChatSession::SupportChatSession(SettingsStore& settings, NotificationBadgeManager& badges,
                                       NotificationService& notifications, QObject* parent)
    : SupportChatSession(settings, badges, notifications, Dependencies{}, parent)
{
}

SupportChatSession::SupportChatSession(SettingsStore& settings, NotificationBadgeManager& badges,
                                       NotificationService& notifications, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_settings(settings), m_badges(badges), m_notifications(notifications),
      m_deps(std::move(dependencies))
{
    if (m_deps.pageUrl)
        m_bridge = new SupportChatBridge(*this, *m_deps.pageUrl, m_deps.bridge, this);
    m_timer.setInterval(m_deps.tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Acts after the timer's call, like every other input of the session.
        QMetaObject::invokeMethod(this, &SupportChatSession::tick, Qt::QueuedConnection);
    });
}

SupportChatSession::~SupportChatSession() = default;

void SupportChatSession::start()
{
    if (!m_bridge || m_timer.isActive())
        return;
    if (m_failed)
        reload();
    m_timer.start();
    emit startedChanged(); // the view host makes the web view, which loads the page
    if (!m_observing) {
        m_observing = true;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    [this] { QMetaObject::invokeMethod(this, &SupportChatSession::updateReading, Qt::QueuedConnection); });
    }
}

void SupportChatSession::setVisible(bool visible)
{
    m_chatVisible = visible;
    if (visible)
        start();
    updateReading();
}

void SupportChatSession::setViewShown(bool shown) { m_viewShown = shown; }

void SupportChatSession::didBecomeReady()
{
    m_ready = true;
    m_failed = false;
    updateReading();
}

void SupportChatSession::didBecomeUnavailable()
{
    m_ready = false;
    m_failed = true;
}

void SupportChatSession::tick()
{
    if (m_ready)
        updateReading();
    else if (m_failed)
        reload();
}

void SupportChatSession::reload()
{
    m_failed = false;
    emit loadRequested();
}

bool SupportChatSession::applicationIsActive() const
{
    if (m_deps.isApplicationActive)
        return m_deps.isApplicationActive();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void SupportChatSession::updateReading()
{
    if (!m_ready || !m_timer.isActive() || !m_bridge)
        return;
    const bool reading = m_viewShown && m_chatVisible && applicationIsActive();
    m_bridge->send(QStringLiteral("setReading"), reading);
}

void SupportChatSession::receiveReplies(const QVariantMap& body)
{
    // Only a whole number counts: text, fractions and other values are 0.
    const QVariant unreadValue = body.value(QStringLiteral("unread"));
    int unread = 0;
    if (unreadValue.typeId() == QMetaType::Int || unreadValue.typeId() == QMetaType::LongLong) {
        unread = int(std::clamp<qint64>(unreadValue.toLongLong(), -1, 1'000'000));
    } else if (unreadValue.typeId() == QMetaType::Double) {
        const double value = unreadValue.toDouble();
        if (std::trunc(value) == value && std::abs(value) <= 1'000'000)
            unread = int(value);
    }
    m_badges.setSupportUnreadCount(unread);
    if (unread <= 0) {
        m_notifications.clearSupportReplyNotification();
        return;
    }
    const QVariant latest = body.value(QStringLiteral("latestID"));
    if (latest.typeId() != QMetaType::QString || latest.toString().isEmpty())
        return;
    const QString latestId = latest.toString();
    if (m_settings.stringValue(lastNotifiedReplyKey()) == latestId)
        return;
    m_settings.setString(lastNotifiedReplyKey(), latestId);
    m_notifications.notifySupportReply();
}
