#pragma once

#include "Core/Support/DebugLog.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class NotificationBadgeManager;
class NotificationService;
class SettingsStore;
class SupportChatSession;

// The native side of the support page: takes the page's messages (only from
// the configured page's origin), hands replies to the session, answers the
// page's request for a debug log with secrets masked, and calls the page's
// functions through a script runner. Main thread only.
class SupportChatBridge : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        // Asks for permission to notify (nothing to ask on this desktop but
        // whether a server answers); the answer is dropped.
        std::function<void()> requestNotificationPermission;
        // Builds the support log; called off the main thread.
        std::function<DebugLogSnapshot()> makeDebugLog;
        // Opens an address in the person's browser or mail application.
        std::function<void(const QUrl&)> openExternal;
    };

    SupportChatBridge(SupportChatSession& session, QUrl pageUrl, Dependencies dependencies, QObject* parent = nullptr);

    // Runs one script in the page; unset while there is no page.
    void setScriptRunner(std::function<void(const QString&)> runner) { m_runScript = std::move(runner); }
    // Calls a function of the page object with one value; dropped while there
    // is no page or when the value cannot be written as JSON.
    void send(const QString& function, const QVariant& value);
    // One message the page posted, with the address of the page that posted it.
    void receive(const QVariant& body, const QUrl& origin);
    // A main-frame load failed / the page's renderer ended.
    void loadFailed();
    void contentProcessEnded();
    // Whether a navigation goes ahead inside the view. A clicked link opens
    // outside (http, https and mailto only); neither the page nor its frames
    // leave the configured page's origin.
    bool navigationAllowed(const QUrl& url, bool linkClicked, bool mainFrame);
    // The page asked for a new window: none is made; http, https and mailto open outside.
    void newWindowRequested(const QUrl& url);

    QUrl pageUrl() const { return m_pageUrl; }
    static bool isSameOrigin(const QUrl& first, const QUrl& second);

signals:
    void pageReady();
    void pageUnavailable(const QString& reason);

private:
    void handle(const QString& event, const QVariantMap& body);
    void openOutside(const QUrl& url, bool allowMail);

    SupportChatSession& m_session;
    QUrl m_pageUrl;
    Dependencies m_deps;
    std::function<void(const QString&)> m_runScript;
};

// The hidden support chat: once started it keeps the page loaded for the
// rest of the run (a tick every minute reloads a failed page and asks a ready
// one to look for replies), tells the page whether the person is reading the
// chat, and turns the page's reports about replies into the Support badge and
// one notification per new reply. Without a configured page it never starts.
// Main thread only.
class SupportChatSession : public QObject {
    Q_OBJECT
public:
    static QString lastNotifiedReplyKey() { return QStringLiteral("support.lastNotifiedReply"); }

    struct Dependencies {
        // The page's address; none means this build has no support chat.
        std::optional<QUrl> pageUrl;
        SupportChatBridge::Dependencies bridge;
        // Whether the application is active; by default the GUI application's state.
        std::function<bool()> isApplicationActive;
        int tickIntervalMs = 60'000;
    };

    SupportChatSession(SettingsStore& settings, NotificationBadgeManager& badges, NotificationService& notifications,
                       QObject* parent = nullptr);
    SupportChatSession(SettingsStore& settings, NotificationBadgeManager& badges, NotificationService& notifications,
                       Dependencies dependencies, QObject* parent = nullptr);
    ~SupportChatSession() override;

    bool isConfigured() const { return m_bridge != nullptr; }
    // Loads the page and starts the tick, once; nothing without a page.
    void start();
    bool isStarted() const { return m_timer.isActive(); }
    // Whether the Support tab shows the chat; showing it starts the session.
    void setVisible(bool visible);
    // Whether the page's view is in a window that is shown and not minimised.
    void setViewShown(bool shown);

    bool isReady() const { return m_ready; }
    bool hasFailed() const { return m_failed; }
    SupportChatBridge* bridge() const { return m_bridge; }

    void didBecomeReady();
    void didBecomeUnavailable();

    // The page's "replies" body: "unread" (a whole number, else 0) and
    // "latestID" (the newest reply's id). A new id with unread replies posts a
    // notification once; no unread replies removes the shown one.
    void receiveReplies(const QVariantMap& body);

signals:
    // The page is to be loaded (again); the view host loads the page's address.
    void loadRequested();
    void startedChanged();

private:
    void tick();
    void reload();
    void updateReading();
    bool applicationIsActive() const;

    SettingsStore& m_settings;
    NotificationBadgeManager& m_badges;
    NotificationService& m_notifications;
    Dependencies m_deps;
    QPointer<SupportChatBridge> m_bridge;
    QTimer m_timer;
    bool m_observing = false;
    bool m_chatVisible = false;
    bool m_viewShown = false;
    bool m_ready = false;
    bool m_failed = false;
};
