#pragma once

#include "Core/Support/DebugLog.h"
#include "Platform/WebEngineSandbox.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class SupportChatSession;

// The ways to reach the Ombrix team that this build knows (build values).
struct SupportContacts {
    QString email;
    QString discordInvite;
    QString callBooking;
    // Opened by the first button when there is no e-mail address.
    QUrl newIssuePage;

    // An address that is not an http(s) address counts as missing.
    static std::optional<QUrl> webAddress(const QString& text);
    std::optional<QUrl> mailUrl() const;
};

// The Support tab for one visit: the chat card's state, the contact buttons
// and the two copy buttons with their five-second confirmations. The debug
// log is built off the GUI thread and goes to the clipboard with secrets
// masked.
class FeedbackPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString chatState READ chatState NOTIFY chatStateChanged)
    // The line under the title: it speaks of the chat's note box and its
    // debug-log checkbox only while the chat can show, and of e-mail only
    // when this build has an address.
    Q_PROPERTY(QString introText READ introText NOTIFY chatStateChanged)
    // What the chat card says while the chat is unavailable.
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
    // Why the chat is unavailable, when that is more than the network's doing.
    Q_PROPERTY(QString chatUnavailableDetail READ chatUnavailableDetail CONSTANT)
    Q_PROPERTY(QString emailButtonTitle READ emailButtonTitle CONSTANT)
    Q_PROPERTY(QString emailButtonSymbol READ emailButtonSymbol CONSTANT)
    Q_PROPERTY(bool hasDiscord READ hasDiscord CONSTANT)
    Q_PROPERTY(bool hasCallBooking READ hasCallBooking CONSTANT)
    Q_PROPERTY(bool canCopyEmail READ canCopyEmail CONSTANT)
    Q_PROPERTY(QString copyEmailTitle READ copyEmailTitle NOTIFY copyStateChanged)
    Q_PROPERTY(QString copyDebugLogsTitle READ copyDebugLogsTitle NOTIFY copyStateChanged)

public:
    struct Dependencies {
        // The support chat; none or unconfigured shows the card's notice.
        SupportChatSession* session = nullptr;
        SupportContacts contacts;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        std::function<void(const QString& screen)> screen;
        std::function<void(const QUrl&)> openUrl;
        std::function<void(const QString&)> copyText;
        // Builds the support log; called off the GUI thread.
        std::function<DebugLogSnapshot()> makeDebugLog;
        int confirmationMs = 5000;
        // Why no web page can be made in this process (run as root with
        // Chromium's sandbox on); none, or no function, when one can.
        std::function<std::optional<QString>()> webPagesBlocked = [] { return WebEngineSandbox::blockedReason(); };
    };

    explicit FeedbackPageModel(Dependencies dependencies, QObject* parent = nullptr);

    // "loading", "ready" or "unavailable".
    QString chatState() const;
    QString chatUnavailableDetail() const { return m_chatUnavailableDetail; }
    QString introText() const;
    QString unavailableText() const;
    QString emailButtonTitle() const;
    QString emailButtonSymbol() const;
    bool hasDiscord() const { return m_discord.has_value(); }
    bool hasCallBooking() const { return m_call.has_value(); }
    bool canCopyEmail() const { return !m_deps.contacts.email.isEmpty(); }
    QString copyEmailTitle() const;
    QString copyDebugLogsTitle() const;
    bool isCopyingDebugLogs() const { return m_copyingDebugLogs; }

    // The surface buttons' border: with the newer style a grey for the
    // appearance, else the theme's primary text colour.
    Q_INVOKABLE static QColor buttonBorderColor(bool stylePreviewAfter, bool isDark, const QColor& textPrimary);

    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void pageHidden();
    Q_INVOKABLE void composeEmail();
    Q_INVOKABLE void openDiscord();
    Q_INVOKABLE void bookCall();
    Q_INVOKABLE void copyEmail();
    Q_INVOKABLE void copyDebugLogs();

signals:
    void chatStateChanged();
    void copyStateChanged();

private:
    enum class ChatState { loading, ready, unavailable };
    void setChatState(ChatState state);
    void capture(const QString& event, const QVariantMap& properties = {});
    void open(const QUrl& url);

    Dependencies m_deps;
    std::optional<QUrl> m_discord;
    std::optional<QUrl> m_call;
    ChatState m_chatState = ChatState::loading;
    QString m_chatUnavailableDetail;
    bool m_didCopyEmail = false;
    bool m_didCopyDebugLogs = false;
    bool m_copyingDebugLogs = false;
    QTimer m_emailReset;
    QTimer m_debugReset;
};

// Makes the Support tab's model for each visit; the main window's QML asks
// for one when the tab is shown and the page owns it.
class FeedbackPageFactory : public QObject {
    Q_OBJECT
public:
    explicit FeedbackPageFactory(FeedbackPageModel::Dependencies dependencies, QObject* parent = nullptr)
        : QObject(parent), m_deps(std::move(dependencies))
    {
    }
    Q_INVOKABLE FeedbackPageModel* makePage(QObject* owner) { return new FeedbackPageModel(m_deps, owner); }

private:
    FeedbackPageModel::Dependencies m_deps;
};
