#pragma once

#include "Platform/WebEngineSandbox.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class FlowPageEndpoint;
class SupportChatSession;

// What the support page's long-lived web view binds to: whether the session
// has started (the view exists from then on), the page's address and its
// start-up script, the page's messages with the address they came from, and
// the view's policies. The Support tab borrows the view while it is shown.
class SupportChatConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)
    // The page's configuration and its handler's names, run after the channel's shim.
    Q_PROPERTY(QString configScript READ configScript CONSTANT)
    // The one object the page sees over the web channel: it takes the page's
    // messages and nothing else (the endpoint the focus page uses too).
    Q_PROPERTY(QObject* endpoint READ endpoint CONSTANT)
    // The web view item, registered by its host so the Support tab can show it.
    Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)
public:
    // `webPagesBlocked` says why no web page can be made in this process (run
    // as root with Chromium's sandbox on): then the view is never made.
    SupportChatConnection(SupportChatSession* session, QString configScript, QObject* parent = nullptr,
                          std::function<std::optional<QString>()> webPagesBlocked = [] { return WebEngineSandbox::blockedReason(); });

    bool isActive() const;
    QUrl pageUrl() const;
    QString configScript() const { return m_configScript; }
    QObject* endpoint() const;
    QObject* view() const { return m_view; }
    void setView(QObject* view);

    Q_INVOKABLE void pageAddressChanged(const QUrl& url) { m_currentAddress = url; }
    // A main-frame load ended; a load stopped for another one is no failure.
    Q_INVOKABLE void loadFinished(bool failed, int errorCode);
    Q_INVOKABLE bool navigationAllowed(const QUrl& url, bool linkClicked, bool mainFrame);
    Q_INVOKABLE void newWindowRequested(const QUrl& url);
    Q_INVOKABLE void contentProcessEnded();
    // The view is in a window that is shown and not minimised.
    Q_INVOKABLE void setViewShown(bool shown);

    void receive(const QVariant& body);

signals:
    void activeChanged();
    void viewChanged();
    void runScript(const QString& script);
    void loadRequested();

private:
    QPointer<SupportChatSession> m_session;
    QString m_configScript;
    bool m_webPagesBlocked = false; // no web view can be made in this process
    QUrl m_currentAddress;
    FlowPageEndpoint* m_endpoint = nullptr;
    QPointer<QObject> m_view;
};
