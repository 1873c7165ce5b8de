#include "Core/Focus/FlowPageBridge.h"

#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcFlowPage, "ombrix.flow.page")

namespace FlowWebConfiguration {

QString overrideKey() { return QStringLiteral("flowWebURLOverride"); }

QUrl builtInPage() { return QUrl(QStringLiteral("qrc:/ombrix/flow/index.html")); }

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QUrl url(const SettingsStore& settings, const QUrl& buildPage)
{
    const auto text = settings.stringValue(overrideKey());
    if (!text)
        return buildPage;
    const QUrl candidate(*text, QUrl::StrictMode);
    const QString scheme = candidate.scheme();
    if (candidate.isValid() && !candidate.host().isEmpty()
        && (scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && isLoopbackHost(candidate.host()))))
        return candidate;
    qCWarning(lcFlowPage) << "[FlowPage] Ignoring flowWebURLOverride: only https, or http on a loopback host, is served";
    return buildPage;
}

bool isSameOrigin(const QUrl& configured, const QUrl& origin)
{
    return configured.scheme() == origin.scheme() && configured.host() == origin.host()
           && configured.port(-1) == origin.port(-1);
}

} // namespace FlowWebConfiguration

FlowPageBridge::FlowPageBridge(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    m_deps.mirror.setWebBridge(this);
}

FlowPageBridge::~FlowPageBridge() { m_deps.mirror.clearWebBridge(this); }

void FlowPageBridge::receive(const QVariantMap& body, const QUrl& origin)
{
    const QVariant command = body.value(QStringLiteral("command"));
    if (command.typeId() != QMetaType::QString)
        return;
    const QVariant idValue = body.value(QStringLiteral("id"));
    const std::optional<QString> id = idValue.typeId() == QMetaType::QString ? std::optional(idValue.toString()) : std::nullopt;
    const QVariant payloadValue = body.value(QStringLiteral("payload"));
    const QVariantMap payload = payloadValue.typeId() == QMetaType::QVariantMap ? payloadValue.toMap() : QVariantMap();
    handle(command.toString(), id, payload, FlowWebConfiguration::isSameOrigin(m_deps.pageUrl, origin));
}

void FlowPageBridge::handle(const QString& command, const std::optional<QString>& id, const QVariantMap& payload, bool trusted)
{
    if (!trusted) {
        // A page the application did not configure (reached by a redirect or
        // a navigation) gets neither the session nor the account.
        replyError(id, QStringLiteral("untrusted origin"));
        return;
    }
    if (command == QStringLiteral("ready")) {
        m_pageIsReady = true;
        emit loaded();
        ++m_handshakesPending;
        withToken([this, id](const std::optional<QString>& token) {
            --m_handshakesPending;
            reply(id, handshakePayload(token));
            flushPendingEvents();
        });
    } else if (command == QStringLiteral("getToken")) {
        withToken([this, id](const std::optional<QString>& token) {
            reply(id, {{QStringLiteral("token"), token ? QVariant(*token) : QVariant::fromValue(nullptr)}});
        });
    } else if (command == QStringLiteral("state")) {
        const auto snapshot = FlowNativeSnapshot::fromBridgePayload(payload);
        if (!snapshot) {
            replyError(id, QStringLiteral("invalid state payload"));
            return;
        }
        m_deps.mirror.apply(*snapshot);
        reply(id, {});
    } else if (command == QStringLiteral("simulateDistraction")) {
        m_deps.mirror.simulateDistraction();
        reply(id, {});
    } else if (command == QStringLiteral("getTimeline")) {
        m_deps.timeline.finish(m_deps.clock.now());
        reply(id, {{QStringLiteral("activities"), m_deps.timeline.bridgePayload()},
                   {QStringLiteral("file"), m_deps.timeline.filePath()}});
    } else if (command == QStringLiteral("openExternal")) {
        const QVariant text = payload.value(QStringLiteral("url"));
        const QUrl url(text.toString(), QUrl::StrictMode);
        // A web address names a host: "http:///etc/passwd" opens nothing.
        if (text.typeId() != QMetaType::QString || !url.isValid()
            || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")) || url.host().isEmpty()) {
            replyError(id, QStringLiteral("invalid url"));
            return;
        }
        if (m_deps.openExternal)
            m_deps.openExternal(url);
        reply(id, {});
    } else {
        replyError(id, unknownCommandError(command));
    }
}

void FlowPageBridge::withToken(std::function<void(const std::optional<QString>&)> then)
{
    const auto readToken = m_deps.readToken;
    QPointer<FlowPageBridge> self(this);
    QThreadPool::globalInstance()->start([self, readToken, then = std::move(then)] {
        const std::optional<QString> token = readToken ? readToken() : std::nullopt;
        QMetaObject::invokeMethod(
            self, [self, then, token] {
                if (self)
                    then(token);
            },
            Qt::QueuedConnection);
    });
}

QVariantMap FlowPageBridge::handshakePayload(const std::optional<QString>& token) const
{
    QVariantMap handshake{{QStringLiteral("bridgeVersion"), 1},
                          {QStringLiteral("nativeState"), m_deps.mirror.snapshot().bridgePayload()},
                          {QStringLiteral("appVersion"), m_deps.appVersion}};
    if (token)
        handshake.insert(QStringLiteral("token"), *token);
    if (m_deps.backendURL)
        handshake.insert(QStringLiteral("backendURL"), *m_deps.backendURL);
    return handshake;
}

void FlowPageBridge::reply(const std::optional<QString>& id, const QVariantMap& payload)
{
    if (id)
        deliver({{QStringLiteral("id"), *id}, {QStringLiteral("ok"), true}, {QStringLiteral("payload"), payload}});
}

void FlowPageBridge::replyError(const std::optional<QString>& id, const QString& error)
{
    if (id)
        deliver({{QStringLiteral("id"), *id}, {QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

void FlowPageBridge::sendEvent(const QString& name, const QVariantMap& payload)
{
    deliver({{QStringLiteral("event"), name}, {QStringLiteral("payload"), payload}});
}

void FlowPageBridge::deliver(const QVariantMap& message)
{
    // Events wait until the page has its handshake; answers never wait.
    if ((!m_pageIsReady || m_handshakesPending > 0) && !message.contains(QStringLiteral("id"))) {
        m_pendingEvents.append(message);
        return;
    }
    if (!m_runScript)
        return;
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact);
    m_runScript(QStringLiteral("window.__ombrixFlow && window.__ombrixFlow.receive(") + QString::fromUtf8(json)
                + QLatin1Char(')'));
}

void FlowPageBridge::flushPendingEvents()
{
    if (m_handshakesPending > 0)
        return;
    const QList<QVariantMap> events = std::exchange(m_pendingEvents, {});
    for (const QVariantMap& event : events)
        deliver(event);
}
