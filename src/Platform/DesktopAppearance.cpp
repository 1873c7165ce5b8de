#include "Platform/DesktopAppearance.h"

#include "Platform/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");
constexpr int kReadTimeoutMs = 300;

QDBusMessage readSettingMessage(const QString& settingsNamespace, const QString& key)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                          QStringLiteral("Read"));
    message << settingsNamespace << key;
    return message;
}

QDBusMessage readColorSchemeMessage() { return readSettingMessage(kAppearanceNamespace, kColorSchemeKey); }

// The portal answers with a variant, which older versions wrap in a second one.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

SystemAppearanceObserver::ColorScheme schemeFromValue(const QVariant& value)
{
    bool ok = false;
    const uint preference = unwrapped(value).toUInt(&ok);
    return ok && preference == 1 ? SystemAppearanceObserver::Dark : SystemAppearanceObserver::Light;
}

// Animations count as on unless the desktop says false.
bool reduceMotionFromValue(const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    return plain.metaType() == QMetaType::fromType<bool>() && !plain.toBool();
}

SystemAppearanceObserver::ColorScheme schemeFromReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return SystemAppearanceObserver::Light;
    return schemeFromValue(reply.arguments().constFirst());
}

} // namespace

SystemAppearanceObserver::SystemAppearanceObserver(QObject* parent)
    : SystemAppearanceObserver(QDBusConnection::sessionBus(), parent)
{
}

SystemAppearanceObserver::SystemAppearanceObserver(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcPlatform) << "[Appearance] No session bus; the desktop counts as light";
        return;
    }
    m_subscribed = subscribe();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readColorSchemeMessage()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // At the application's start the bus can refuse the subscription
        // (connect() fails without an error, and every later change of the
        // desktop went unseen); by the portal's first answer it takes it.
        if (!m_subscribed) {
            m_subscribed = subscribe();
            qCInfo(lcPlatform) << "[Appearance] Following the desktop's changes:" << m_subscribed;
        }
        // A change signalled meanwhile is newer than this answer.
        if (!m_heardChange)
            setColorScheme(schemeFromReply(call->reply()));
    });
    auto* animations = new QDBusPendingCallWatcher(
        m_bus.asyncCall(readSettingMessage(kInterfaceNamespace, kAnimationsKey)), this);
    connect(animations, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (!m_heardAnimationChange && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            setReduceMotion(reduceMotionFromValue(reply.arguments().constFirst()));
    });
}

bool SystemAppearanceObserver::subscribe()
{
    // Naming the service makes the bus deliver only signals sent by its owner.
    return m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

SystemAppearanceObserver::ColorScheme SystemAppearanceObserver::currentColorScheme()
{
    return currentColorScheme(QDBusConnection::sessionBus());
}

SystemAppearanceObserver::ColorScheme SystemAppearanceObserver::currentColorScheme(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return Light;
    return schemeFromReply(bus.call(readColorSchemeMessage(), QDBus::Block, kReadTimeoutMs));
}

void SystemAppearanceObserver::onSettingChanged(const QString& settingsNamespace, const QString& key,
                                                const QDBusVariant& value)
{
    if (settingsNamespace == kInterfaceNamespace && key == kAnimationsKey) {
        m_heardAnimationChange = true;
        setReduceMotion(reduceMotionFromValue(value.variant()));
        return;
    }
    if (settingsNamespace != kAppearanceNamespace || key != kColorSchemeKey)
        return;
    m_heardChange = true;
    setColorScheme(schemeFromValue(value.variant()));
}

void SystemAppearanceObserver::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    emit colorSchemeChanged(scheme);
}

void SystemAppearanceObserver::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}
