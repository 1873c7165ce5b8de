#include "helpers/FakeDesktopPortal.h"

#include <QDBusMessage>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

QDBusVariant FakePortalSettings::Read(const QString& settingsNamespace, const QString& key)
{
    if (settingsNamespace == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(animations.load()))));
    if (!knowsKey || settingsNamespace != QLatin1String("org.freedesktop.appearance")
        || key != QLatin1String("color-scheme")) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
    const QVariant value = QVariant::fromValue(colorScheme.load());
    return nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
}

FakePortalFileChooser::FakePortalFileChooser(FakePortalSettings* parent, const QDBusConnection& bus)
    : QDBusAbstractAdaptor(parent), m_bus(bus)
{
}

void FakePortalFileChooser::setAnswer(const QString& path)
{
    const QMutexLocker lock(&m_mutex);
    m_answer = path;
}

QStringList FakePortalFileChooser::saveTitles() const
{
    const QMutexLocker lock(&m_mutex);
    return m_titles;
}

QStringList FakePortalFileChooser::proposedNames() const
{
    const QMutexLocker lock(&m_mutex);
    return m_names;
}

QDBusObjectPath FakePortalFileChooser::SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options)
{
    Q_UNUSED(parentWindow);
    QString answer;
    {
        const QMutexLocker lock(&m_mutex);
        m_titles.append(title);
        m_names.append(options.value(QStringLiteral("current_name")).toString());
        answer = m_answer;
    }
    // The request's path as the portal makes it: the caller's unique name
    // (where known here) and its token. The caller listens on the path answered.
    QString sender = static_cast<FakePortalSettings*>(parent())->callerService().mid(1);
    sender.replace(u'.', u'_');
    if (sender.isEmpty())
        sender = QStringLiteral("caller");
    const QString token = options.value(QStringLiteral("handle_token"), QStringLiteral("t1")).toString();
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
    // The answer comes later, once the caller listens on the request.
    QDBusConnection bus = m_bus;
    QTimer::singleShot(500, this, [bus, path, answer]() mutable {
        QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        QVariantMap results;
        if (!answer.isEmpty())
            results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(answer).toString()});
        response << uint(answer.isEmpty() ? 1 : 0) << results;
        bus.send(response);
    });
    return QDBusObjectPath(path);
}

FakeDesktopPortal::FakeDesktopPortal(const QString& address)
    : m_connectionName(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                              : QDBusConnection::connectToBus(address, m_connectionName);
    m_fileChooser = new FakePortalFileChooser(&m_settings, m_bus);
    m_settings.moveToThread(&m_thread);
    m_thread.start();
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    if (m_bus.isConnected())
        m_bus.unregisterObject(kPath);
    m_thread.quit();
    m_thread.wait();
    // The file chooser goes before the object it is an adaptor of: removed
    // while that object is being destroyed, it is removed from half an object.
    delete m_fileChooser;
    m_fileChooser = nullptr;
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeDesktopPortal::start()
{
    return m_bus.isConnected() && m_bus.registerObject(kPath, &m_settings,
                                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors)
        && m_bus.registerService(kService);
}

bool FakeDesktopPortal::unregisterService() { return m_bus.unregisterService(kService); }

bool FakeDesktopPortal::sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value)
{
    return sendSettingChanged(settingsNamespace, key, value, m_bus);
}

bool FakeDesktopPortal::sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value,
                                           QDBusConnection& from)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    message << settingsNamespace << key << QVariant::fromValue(QDBusVariant(value));
    return from.send(message);
}
