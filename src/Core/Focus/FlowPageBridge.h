#pragma once

#include "Core/Focus/FlowSessionMirror.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class Clock;
class FlowSessionTimeline;
class SettingsStore;

// The focus page's address: "flowWebURLOverride" when it is an https address or
// an http address on a loopback host (any other override is ignored with a log
// line), else the build's page.
namespace FlowWebConfiguration {
QString overrideKey();
// The page that ships inside the application.
QUrl builtInPage();
QUrl url(const SettingsStore& settings, const QUrl& buildPage = builtInPage());
// Whether a page at `origin` is the configured page's origin (same scheme, host and port).
bool isSameOrigin(const QUrl& configured, const QUrl& origin);
} // namespace FlowWebConfiguration

// The two-way bridge between the focus page and the session: the page's
// commands go to the mirror and the timeline, answers and events go back as
// scripts the web view runs. Only the configured page's origin is served; the
// account token never leaves for another origin. Main thread only.
class FlowPageBridge : public QObject, public FlowBridgeForwarding {
    Q_OBJECT
public:
    struct Dependencies {
        FlowSessionMirror& mirror;
        FlowSessionTimeline& timeline;
        const Clock& clock;
        QUrl pageUrl;
        // The account's session token; called off the main thread.
        std::function<std::optional<QString>()> readToken;
        std::optional<QString> backendURL;
        QString appVersion;
        std::function<void(const QUrl&)> openExternal;
    };

    explicit FlowPageBridge(Dependencies dependencies, QObject* parent = nullptr);
    ~FlowPageBridge() override;

    // Runs one script in the page; unset while no page is shown.
    void setScriptRunner(std::function<void(const QString& script)> runner) { m_runScript = std::move(runner); }

    // One message the page posted, with the address of the page that posted it.
    void receive(const QVariantMap& body, const QUrl& origin);
    void sendEvent(const QString& name, const QVariantMap& payload) override;

    bool pageIsReady() const { return m_pageIsReady; }
    static QString unknownCommandError(const QString& command) { return QStringLiteral("unknown command: ") + command; }

signals:
    void loaded();

private:
    void handle(const QString& command, const std::optional<QString>& id, const QVariantMap& payload, bool trusted);
    void reply(const std::optional<QString>& id, const QVariantMap& payload);
    void replyError(const std::optional<QString>& id, const QString& error);
    void deliver(const QVariantMap& message);
    void flushPendingEvents();
    // Reads the token off the main thread and hands it back here.
    void withToken(std::function<void(const std::optional<QString>&)> then);
    QVariantMap handshakePayload(const std::optional<QString>& token) const;

    Dependencies m_deps;
    std::function<void(const QString&)> m_runScript;
    bool m_pageIsReady = false;
    int m_handshakesPending = 0;
    QList<QVariantMap> m_pendingEvents;
};
