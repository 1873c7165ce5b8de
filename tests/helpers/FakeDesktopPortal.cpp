#include "helpers/FakeDesktopPortal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPoint>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <unistd.h>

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

QDBusArgument& operator<<(QDBusArgument& argument, const FakeScreenCastStream& stream)
{
    argument.beginStructure();
    argument << stream.nodeId << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeScreenCastStream& stream)
{
    argument.beginStructure();
    argument >> stream.nodeId >> stream.properties;
    argument.endStructure();
    return argument;
}

FakePortalScreenCast::FakePortalScreenCast(FakePortalSettings* parent, const QDBusConnection& bus)
    : QDBusAbstractAdaptor(parent), m_bus(bus)
{
    qDBusRegisterMetaType<FakeScreenCastStream>();
    qDBusRegisterMetaType<QList<FakeScreenCastStream>>();
    // Heard on the portal's thread after every call the client made before
    // it left: the bus delivers a client's messages, then its end.
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString)));
}

void FakePortalScreenCast::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    const QMutexLocker lock(&m_mutex);
    if (newOwner.isEmpty() && m_callers.contains(name))
        m_callersGone.insert(name);
}

void FakePortalScreenCast::setStream(QSize size, std::function<std::optional<uint>()> newNode)
{
    setStreams({QRect(QPoint(0, 0), size)}, [newNode = std::move(newNode)]() -> std::optional<QList<uint>> {
        if (const std::optional<uint> node = newNode())
            return QList<uint>{*node};
        return std::nullopt;
    });
}

void FakePortalScreenCast::setStreams(const QList<QRect>& monitors, std::function<std::optional<QList<uint>>()> newNodes)
{
    const QMutexLocker lock(&m_mutex);
    m_newNodes = std::move(newNodes);
    m_monitors = monitors;
}

void FakePortalScreenCast::setRemote(std::function<int()> connect)
{
    const QMutexLocker lock(&m_mutex);
    m_connect = std::move(connect);
}

void FakePortalScreenCast::setStartAnswer(StartAnswer answer)
{
    const QMutexLocker lock(&m_mutex);
    m_answer = answer;
}

void FakePortalScreenCast::setFailure(const QString& method, Failure failure)
{
    const QMutexLocker lock(&m_mutex);
    m_failures.insert(method, failure);
}

QStringList FakePortalScreenCast::startParentWindows() const
{
    const QMutexLocker lock(&m_mutex);
    return m_parentWindows;
}

void FakePortalScreenCast::setRefuseUnknownTokens(bool refuse)
{
    const QMutexLocker lock(&m_mutex);
    m_refuseUnknown = refuse;
}

void FakePortalScreenCast::forgetIssuedTokens()
{
    const QMutexLocker lock(&m_mutex);
    m_issued.clear();
}

void FakePortalScreenCast::holdStartAnswers(int longestMs)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_holdStarts = true;
    }
    QMetaObject::invokeMethod(
        this, [this, longestMs] { QTimer::singleShot(longestMs, this, [this] { releaseStartAnswers(); }); },
        Qt::QueuedConnection);
}

void FakePortalScreenCast::releaseStartAnswers()
{
    QList<HeldAnswer> held;
    {
        const QMutexLocker lock(&m_mutex);
        m_holdStarts = false;
        held.swap(m_heldStarts);
    }
    QMetaObject::invokeMethod(
        this,
        [this, held] {
            for (const HeldAnswer& answer : held)
                respondLater(answer.path, answer.code, answer.results);
        },
        Qt::QueuedConnection);
}

int FakePortalScreenCast::startAnswersWaiting() const
{
    const QMutexLocker lock(&m_mutex);
    return m_heldStarts.size();
}

int FakePortalScreenCast::selectionsAsked() const
{
    const QMutexLocker lock(&m_mutex);
    return m_selectionsAsked;
}

QStringList FakePortalScreenCast::restoreTokensReceived() const
{
    const QMutexLocker lock(&m_mutex);
    return m_received;
}

QVariantMap FakePortalScreenCast::lastSelection() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lastSelection;
}

int FakePortalScreenCast::sessionsClosedByClient() const
{
    const QMutexLocker lock(&m_mutex);
    int closed = 0;
    for (const FakePortalSession* session : m_sessions)
        closed += session->closedByClient ? 1 : 0;
    return closed;
}

bool FakePortalScreenCast::lastSessionClosedByClient() const
{
    const QMutexLocker lock(&m_mutex);
    return !m_sessions.isEmpty() && m_sessions.last()->closedByClient;
}

int FakePortalScreenCast::sessionsAsked() const
{
    const QMutexLocker lock(&m_mutex);
    return m_sessionsAsked;
}

int FakePortalScreenCast::remotesOpened() const
{
    const QMutexLocker lock(&m_mutex);
    return m_remotesOpened;
}

QString FakePortalScreenCast::lastIssuedToken() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lastIssued;
}

int FakePortalScreenCast::callersGone() const
{
    const QMutexLocker lock(&m_mutex);
    return int(m_callersGone.size());
}

void FakePortalScreenCast::endSessions()
{
    QList<FakePortalSession*> sessions;
    {
        const QMutexLocker lock(&m_mutex);
        sessions = m_sessions;
    }
    for (FakePortalSession* session : sessions) {
        if (session->closedByClient)
            continue;
        QDBusMessage closed = QDBusMessage::createSignal(session->objectName(), QStringLiteral("org.freedesktop.portal.Session"),
                                                         QStringLiteral("Closed"));
        closed << QVariantMap();
        m_bus.send(closed);
    }
}

QString FakePortalScreenCast::requestPath(const QVariantMap& options) const
{
    QString sender = static_cast<FakePortalSettings*>(parent())->callerService().mid(1);
    sender.replace(u'.', u'_');
    const QString token = options.value(QStringLiteral("handle_token"), QStringLiteral("t1")).toString();
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

void FakePortalScreenCast::respondLater(const QString& path, uint code, const QVariantMap& results)
{
    // The answer comes after the call's reply, as the portal's does.
    QDBusConnection bus = m_bus;
    QTimer::singleShot(50, this, [bus, path, code, results]() mutable {
        QDBusMessage response =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus.send(response);
    });
}

bool FakePortalScreenCast::failed(const QString& method, const QString& path)
{
    Failure failure = Failure::none;
    {
        const QMutexLocker lock(&m_mutex);
        failure = m_failures.value(method, Failure::none);
    }
    if (failure == Failure::callFails) {
        // As the portal answers when the desktop's part behind it has gone.
        static_cast<FakePortalSettings*>(parent())->replyWithError(
            QStringLiteral("org.freedesktop.DBus.Error.Spawn.ChildExited"), QStringLiteral("The desktop went away"));
    } else if (failure == Failure::errorAnswer) {
        respondLater(path, 2, {});
    }
    return failure != Failure::none;
}

QDBusObjectPath FakePortalScreenCast::CreateSession(const QVariantMap& options)
{
    const QString path = requestPath(options);
    {
        const QMutexLocker lock(&m_mutex);
        ++m_sessionsAsked;
        m_callers.insert(static_cast<FakePortalSettings*>(parent())->callerService());
    }
    if (failed(QStringLiteral("CreateSession"), path))
        return QDBusObjectPath(path);
    QString sender = static_cast<FakePortalSettings*>(parent())->callerService().mid(1);
    sender.replace(u'.', u'_');
    const QString sessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + u'/'
        + options.value(QStringLiteral("session_handle_token")).toString();
    auto* session = new FakePortalSession(this);
    session->setObjectName(sessionPath);
    m_bus.registerObject(sessionPath, session, QDBusConnection::ExportAllSlots);
    {
        const QMutexLocker lock(&m_mutex);
        m_sessions.append(session);
    }
    respondLater(path, 0, {{QStringLiteral("session_handle"), sessionPath}});
    return QDBusObjectPath(path);
}

QDBusObjectPath FakePortalScreenCast::SelectSources(const QDBusObjectPath& session, const QVariantMap& options)
{
    const QString path = requestPath(options);
    if (failed(QStringLiteral("SelectSources"), path))
        return QDBusObjectPath(path);
    const QMutexLocker lock(&m_mutex);
    m_lastSelection = options;
    const QString token = options.value(QStringLiteral("restore_token")).toString();
    m_received.append(token);
    m_tokenOfSession.insert(session.path(), token);
    respondLater(path, 0, {});
    return QDBusObjectPath(path);
}

QDBusObjectPath FakePortalScreenCast::Start(const QDBusObjectPath& session, const QString& parentWindow,
                                            const QVariantMap& options)
{
    const QString path = requestPath(options);
    {
        const QMutexLocker lock(&m_mutex);
        m_parentWindows.append(parentWindow);
    }
    if (failed(QStringLiteral("Start"), path))
        return QDBusObjectPath(path);
    std::function<std::optional<QList<uint>>()> newNodes;
    {
        const QMutexLocker lock(&m_mutex);
        const QString token = m_tokenOfSession.value(session.path());
        const bool restored = !token.isEmpty() && m_issued.contains(token);
        if (!token.isEmpty() && !restored && m_refuseUnknown) {
            respondLater(path, 2, {});
            return QDBusObjectPath(path);
        }
        if (!restored)
            ++m_selectionsAsked; // the dialog the person sees
        if (m_answer != StartAnswer::allow) {
            respondLater(path, m_answer == StartAnswer::cancel ? 1 : 2, {});
            return QDBusObjectPath(path);
        }
        m_issued.removeAll(token); // each token serves one session
        newNodes = m_newNodes;
    }
    // Nodes of this session's own, as the portal's: one left over from an
    // earlier session is not handed out again.
    const std::optional<QList<uint>> nodes = newNodes ? newNodes() : std::nullopt;
    const QMutexLocker lock(&m_mutex);
    if (!nodes || nodes->size() != m_monitors.size()) {
        respondLater(path, 2, {});
        return QDBusObjectPath(path);
    }
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_issued.append(fresh);
    m_lastIssued = fresh;
    QList<FakeScreenCastStream> streams;
    for (qsizetype i = 0; i < nodes->size(); ++i) {
        FakeScreenCastStream stream;
        stream.nodeId = nodes->at(i);
        stream.properties = {{QStringLiteral("position"), m_monitors.at(i).topLeft()},
                             {QStringLiteral("size"), m_monitors.at(i).size()},
                             {QStringLiteral("source_type"), 1u}};
        streams.append(stream);
    }
    const QVariantMap results{{QStringLiteral("streams"), QVariant::fromValue(streams)},
                              {QStringLiteral("restore_token"), fresh},
                              {QStringLiteral("persist_mode"), m_lastSelection.value(QStringLiteral("persist_mode"))}};
    if (m_holdStarts)
        m_heldStarts.append({path, 0, results});
    else
        respondLater(path, 0, results);
    return QDBusObjectPath(path);
}

QDBusUnixFileDescriptor FakePortalScreenCast::OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&)
{
    std::function<int()> connect;
    {
        const QMutexLocker lock(&m_mutex);
        ++m_remotesOpened;
        connect = m_connect;
    }
    const int fd = connect ? connect() : -1;
    QDBusUnixFileDescriptor descriptor(fd); // a copy of it
    if (fd >= 0)
        ::close(fd);
    return descriptor;
}

FakeDesktopPortal::FakeDesktopPortal(const QString& address)
    : m_connectionName(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                              : QDBusConnection::connectToBus(address, m_connectionName);
    m_fileChooser = new FakePortalFileChooser(&m_settings, m_bus);
    m_screenCast = new FakePortalScreenCast(&m_settings, m_bus);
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
    delete m_screenCast;
    m_screenCast = nullptr;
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
