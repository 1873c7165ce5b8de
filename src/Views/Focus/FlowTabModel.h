#pragma once

#include "Core/Focus/FlowPageBridge.h"
#include "Platform/WebEngineSandbox.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class FlowTabModel;

// The one object the focus page sees over the web channel (as "flow"): it
// takes the page's messages and nothing else. The page can reach every public
// slot of it, so it holds no state of its own.
class FlowPageEndpoint : public QObject {
    Q_OBJECT
public:
    explicit FlowPageEndpoint(std::function<void(const QVariant&)> receive, QObject* parent = nullptr)
        : QObject(parent), m_receive(std::move(receive))
    {
    }
    Q_INVOKABLE void postMessage(const QVariant& body)
    {
        if (m_receive)
            m_receive(body);
    }

private:
    std::function<void(const QVariant&)> m_receive;
};

// One web view of the focus page: its bridge, the address it shows now (the
// origin its messages are taken from) and the view's policies. A new web view
// gets a new connection, whose bridge waits for a new "ready".
class FlowPageConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* endpoint READ endpoint CONSTANT)
public:
    FlowPageConnection(FlowPageBridge::Dependencies bridge, FlowTabModel& tab, QObject* parent = nullptr);
    ~FlowPageConnection() override;

    QObject* endpoint() const { return m_endpoint; }
    FlowPageBridge& bridge() { return *m_bridge; }

    // The web view's address changed: later messages come from there.
    Q_INVOKABLE void pageAddressChanged(const QUrl& url) { m_currentAddress = url; }
    // A main-frame load ended; failures (but a load cancelled for another) show the error card.
    Q_INVOKABLE void loadFinished(bool failed, int errorCode, const QString& errorText);
    // Whether a navigation goes ahead in the view. A link the person clicks to
    // another host opens in the browser instead (http, https and mailto only).
    Q_INVOKABLE bool navigationAllowed(const QUrl& url, bool linkClicked);
    // The page asked for a new window: none is made; an http(s) or mailto
    // address opens in the browser.
    Q_INVOKABLE void newWindowRequested(const QUrl& url);
    // "grant", "deny" or "ask" (the tab asks the person, then answerMicrophone()).
    Q_INVOKABLE QString mediaDecision(const QUrl& origin, bool microphoneOnly);

    void receive(const QVariant& body);

signals:
    void runScript(const QString& script);

private:
    FlowTabModel& m_tab;
    QUrl m_currentAddress;
    std::unique_ptr<FlowPageBridge> m_bridge;
    QPointer<FlowPageEndpoint> m_endpoint;
};

// Answers to the focus page's microphone requests, one per origin, for the
// life of the program.
struct FlowMicrophoneAnswers {
    QHash<QString, bool> granted; // origin → the person's answer
};

// The Flow tab for one visit: waits for the account's stored session to be
// read, then shows the focus page in a web view, with a progress indicator
// until the page says it is ready and the error card when loading fails.
// "Retry" makes a new web view. Where no web page can be made at all, the
// card says why and no web view is made.
class FlowTabModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(bool isWaitingForAccount READ isWaitingForAccount NOTIFY accountChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loadStateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY loadStateChanged)
    // The card's symbol and its Retry: a page that failed to load may load
    // again ("wifi.slash", Retry shown); where no web page can be made here at
    // all, Retry cannot help ("lock", no Retry) and the message says what to do.
    Q_PROPERTY(QString failureSymbol READ failureSymbol NOTIFY loadStateChanged)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY loadStateChanged)
    Q_PROPERTY(int reloadToken READ reloadToken NOTIFY pageChanged)
    Q_PROPERTY(QObject* page READ page NOTIFY pageChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)
    Q_PROPERTY(QString microphoneQuestion READ microphoneQuestion NOTIFY microphoneQuestionChanged)
    // Said under the page when the distraction agent cannot run here (no
    // codex on the person's login PATH); empty while it can, or is being looked for.
    Q_PROPERTY(QString agentNotice READ agentNotice NOTIFY agentNoticeChanged)

public:
    struct Dependencies {
        // What each web view's bridge is made with (its page address is pageUrl).
        FlowPageBridge::Dependencies bridge;
        // The account's stored session has been read and is not being restored.
        std::function<bool()> accountSessionRead;
        // Opens an address in the person's browser.
        std::function<void(const QUrl&)> openExternal;
        FlowMicrophoneAnswers* microphoneAnswers = nullptr;
        // Why no web page can be made in this process (run as root with
        // Chromium's sandbox on); none, or no function, when one can.
        std::function<std::optional<QString>()> webPagesBlocked = [] { return WebEngineSandbox::blockedReason(); };
        // Whether the distraction agent's program (codex) is installed; it
        // runs a login shell, so it is called on the thread pool. None: not asked.
        std::function<bool()> distractionAgentInstalled;
    };

    explicit FlowTabModel(Dependencies dependencies, QObject* parent = nullptr);
    ~FlowTabModel() override;

    // "loading", "loaded" or "failed".
    QString loadState() const;
    bool isWaitingForAccount() const;
    bool isLoaded() const { return m_state == State::loaded; }
    QString failureMessage() const { return m_failureMessage; }
    QString failureSymbol() const { return m_webPagesBlocked ? QStringLiteral("lock") : QStringLiteral("wifi.slash"); }
    bool canRetry() const { return !m_webPagesBlocked; }
    int reloadToken() const { return m_reloadToken; }
    // The current web view's connection; none while the account is read.
    QObject* page() const { return m_page; }
    QUrl pageUrl() const { return m_deps.bridge.pageUrl; }
    QString microphoneQuestion() const;
    QString agentNotice() const { return m_agentNotice; }
    // The page's colours follow the window: a script that marks the page's
    // root element with data-appearance="dark" or "light", at once and once
    // the document is parsed.
    Q_INVOKABLE static QString appearanceScript(bool dark);

    Q_INVOKABLE void retry();
    // The person's answer to the microphone question; true when granted.
    Q_INVOKABLE bool answerMicrophone(bool allow);

    // The account's flags changed.
    void accountStateChanged();

    // Reports of a web view; those of a replaced view still count (a late
    // "loaded" of the old view shows the page).
    void pageLoaded();
    void pageFailed(const QString& message);
    void openExternally(const QUrl& url);
    QString mediaDecision(const QUrl& origin, bool microphoneOnly);

    static bool isExternallyOpenable(const QUrl& url);
    static bool hostsMatch(const QUrl& first, const QUrl& second);
    static QString originKey(const QUrl& url);

signals:
    void loadStateChanged();
    void accountChanged();
    void pageChanged();
    void microphoneQuestionChanged();
    void agentNoticeChanged();

private:
    enum class State { loading, loaded, failed };
    void makePage();
    void lookForTheAgent();

    Dependencies m_deps;
    State m_state = State::loading;
    QString m_failureMessage;
    bool m_webPagesBlocked = false;
    int m_reloadToken = 0;
    QPointer<FlowPageConnection> m_page;
    QString m_pendingMicrophoneOrigin;
    QString m_pendingMicrophoneHost;
    QString m_agentNotice;
};

// Makes the Flow tab's model for each visit; the main window's QML asks for
// one when the tab is shown and owns it.
class FlowTabFactory : public QObject {
    Q_OBJECT
public:
    FlowTabFactory(FlowTabModel::Dependencies dependencies, QObject* parent = nullptr);

    Q_INVOKABLE FlowTabModel* makeTab(QObject* owner);
    // The account's flags changed (connected by whoever owns the account).
    void accountStateChanged() { emit accountChangedSignal(); }

signals:
    void accountChangedSignal();

private:
    FlowTabModel::Dependencies m_deps;
    FlowMicrophoneAnswers m_answers;
};
