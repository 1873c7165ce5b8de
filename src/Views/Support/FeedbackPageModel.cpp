#include "Views/Support/FeedbackPageModel.h"

#include "Utilities/SecretScrubber.h"
#include "Core/Support/SupportChatSession.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrlQuery>

std::optional<QUrl> SupportContacts::webAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return std::nullopt;
    return url;
}

std::optional<QUrl> SupportContacts::mailUrl() const
{
    if (email.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(email);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Ombrix feedback"));
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

FeedbackPageModel::FeedbackPageModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)),
      m_discord(SupportContacts::webAddress(m_deps.contacts.discordInvite)),
      m_call(SupportContacts::webAddress(m_deps.contacts.callBooking))
{
    for (QTimer* timer : {&m_emailReset, &m_debugReset}) {
        timer->setSingleShot(true);
        timer->setInterval(m_deps.confirmationMs);
    }
    connect(&m_emailReset, &QTimer::timeout, this, [this] {
        m_didCopyEmail = false;
        emit copyStateChanged();
    });
    connect(&m_debugReset, &QTimer::timeout, this, [this] {
        m_didCopyDebugLogs = false;
        emit copyStateChanged();
    });
    if (!m_deps.session || !m_deps.session->isConfigured()) {
        m_chatState = ChatState::unavailable;
        return;
    }
    if (const std::optional<QString> blocked = m_deps.webPagesBlocked ? m_deps.webPagesBlocked() : std::nullopt) {
        m_chatState = ChatState::unavailable;
        m_chatUnavailableDetail = *blocked;
        return;
    }
    SupportChatBridge* bridge = m_deps.session->bridge();
    connect(bridge, &SupportChatBridge::pageReady, this, [this] { setChatState(ChatState::ready); });
    connect(bridge, &SupportChatBridge::pageUnavailable, this, [this] { setChatState(ChatState::unavailable); });
}

QString FeedbackPageModel::chatState() const
{
    switch (m_chatState) {
    case ChatState::loading: return QStringLiteral("loading");
    case ChatState::ready: return QStringLiteral("ready");
    case ChatState::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

QString FeedbackPageModel::introText() const
{
    if (m_chatState != ChatState::unavailable)
        return tr("Bugs, feedback, questions, anything. Send a note below and we'll reply right here. Debug logs come "
                  "along by default so we can actually fix things; uncheck the box if you'd rather not.");
    return canCopyEmail() ? tr("Bugs, feedback, questions, anything. Email us, and paste in the debug logs so we can "
                               "actually fix things.")
                          : tr("Bugs, feedback, questions, anything. Report an issue, and paste in the debug logs so we "
                               "can actually fix things.");
}

QString FeedbackPageModel::unavailableText() const
{
    return canCopyEmail() ? tr("Email works just as well. Copy the debug logs below and paste them in if you can.")
                          : tr("Report an issue instead. Copy the debug logs below and paste them in if you can.");
}

void FeedbackPageModel::setChatState(ChatState state)
{
    if (m_chatState == state)
        return;
    m_chatState = state;
    emit chatStateChanged();
}

QString FeedbackPageModel::emailButtonTitle() const
{
    return canCopyEmail() ? tr("Email") : tr("Report an issue");
}

QString FeedbackPageModel::emailButtonSymbol() const
{
    return canCopyEmail() ? QStringLiteral("envelope.fill") : QStringLiteral("exclamationmark.bubble");
}

QString FeedbackPageModel::copyEmailTitle() const { return m_didCopyEmail ? tr("Copied!") : tr("Copy email"); }

QString FeedbackPageModel::copyDebugLogsTitle() const
{
    if (m_didCopyDebugLogs)
        return tr("Copied!");
    return m_copyingDebugLogs ? tr("Preparing…") : tr("Copy debug logs");
}

QColor FeedbackPageModel::buttonBorderColor(bool stylePreviewAfter, bool isDark, const QColor& textPrimary)
{
    if (!stylePreviewAfter)
        return textPrimary;
    return QColor(isDark ? QStringLiteral("#777777") : QStringLiteral("#D0D0D0"));
}

void FeedbackPageModel::capture(const QString& event, const QVariantMap& properties)
{
    if (m_deps.capture)
        m_deps.capture(event, properties);
}

void FeedbackPageModel::open(const QUrl& url)
{
    if (m_deps.openUrl)
        m_deps.openUrl(url);
}

void FeedbackPageModel::pageShown()
{
    if (m_deps.session && m_deps.session->isConfigured()) {
        m_deps.session->setVisible(true);
        // A page that is ready already says so right after the view is shown.
        if (m_deps.session->isReady())
            QMetaObject::invokeMethod(this, [this] { setChatState(ChatState::ready); }, Qt::QueuedConnection);
    }
    if (m_deps.screen)
        m_deps.screen(QStringLiteral("support_chat"));
}

void FeedbackPageModel::pageHidden()
{
    if (m_deps.session && m_deps.session->isConfigured())
        m_deps.session->setVisible(false);
}

void FeedbackPageModel::composeEmail()
{
    if (const auto mail = m_deps.contacts.mailUrl()) {
        capture(QStringLiteral("bug_report_email_tapped"), {{QStringLiteral("destination"), m_deps.contacts.email}});
        open(*mail);
    } else if (m_deps.contacts.newIssuePage.isValid()) {
        open(m_deps.contacts.newIssuePage);
    }
}

void FeedbackPageModel::openDiscord()
{
    capture(QStringLiteral("bug_report_discord_tapped"));
    if (m_discord)
        open(*m_discord);
}

void FeedbackPageModel::bookCall()
{
    capture(QStringLiteral("bug_report_call_tapped"));
    if (m_call)
        open(*m_call);
}

void FeedbackPageModel::copyEmail()
{
    if (!canCopyEmail())
        return;
    if (m_deps.copyText)
        m_deps.copyText(m_deps.contacts.email);
    capture(QStringLiteral("bug_report_email_copied"));
    m_didCopyEmail = true;
    m_emailReset.start(); // a later copy starts the period again
    emit copyStateChanged();
}

void FeedbackPageModel::copyDebugLogs()
{
    if (m_copyingDebugLogs || !m_deps.makeDebugLog)
        return;
    m_copyingDebugLogs = true;
    emit copyStateChanged();
    // The copy finishes even when the page has gone meanwhile: only the
    // button's text needs the page.
    QPointer<FeedbackPageModel> self(this);
    QThreadPool::globalInstance()->start(
        [self, make = m_deps.makeDebugLog, copyText = m_deps.copyText, capture = m_deps.capture] {
            DebugLogSnapshot snapshot = make();
            snapshot.text = SecretScrubber::scrub(snapshot.text);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, snapshot, copyText, capture] {
                if (copyText)
                    copyText(snapshot.text);
                if (capture)
                    capture(QStringLiteral("bug_report_debug_logs_copied"), snapshot.properties);
                if (!self)
                    return;
                self->m_didCopyDebugLogs = true;
                self->m_debugReset.start();
                self->m_copyingDebugLogs = false;
                emit self->copyStateChanged();
            });
        });
}
