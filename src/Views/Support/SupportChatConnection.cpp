#include "Views/Support/SupportChatConnection.h"

#include "Core/Support/SupportChatConfiguration.h"
#include "Core/Support/SupportChatSession.h"
#include "Views/Focus/FlowTabModel.h"

namespace {

// Chromium's code for a load that was stopped or replaced by another one.
constexpr int kLoadAborted = -3;

} // namespace

SupportChatConnection::SupportChatConnection(SupportChatSession* session, QString configScript, QObject* parent,
                                             std::function<std::optional<QString>()> webPagesBlocked)
    : QObject(parent), m_session(session),
      m_configScript(configScript + QLatin1Char('\n') + SupportChatConfiguration::handlerScript()),
      m_webPagesBlocked(webPagesBlocked && webPagesBlocked().has_value())
{
    m_endpoint = new FlowPageEndpoint([this](const QVariant& body) { receive(body); }, this);
    if (!m_session)
        return;
    m_currentAddress = pageUrl();
    connect(m_session, &SupportChatSession::startedChanged, this, &SupportChatConnection::activeChanged);
    connect(m_session, &SupportChatSession::loadRequested, this, &SupportChatConnection::loadRequested);
    if (SupportChatBridge* bridge = m_session->bridge())
        bridge->setScriptRunner([this](const QString& script) { emit runScript(script); });
}

QObject* SupportChatConnection::endpoint() const { return m_endpoint; }

bool SupportChatConnection::isActive() const
{
    return !m_webPagesBlocked && m_session && m_session->isConfigured() && m_session->isStarted();
}

QUrl SupportChatConnection::pageUrl() const
{
    return m_session && m_session->bridge() ? m_session->bridge()->pageUrl() : QUrl();
}

void SupportChatConnection::setView(QObject* view)
{
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
}

void SupportChatConnection::receive(const QVariant& body)
{
    if (m_session && m_session->bridge())
        m_session->bridge()->receive(body, m_currentAddress);
}

void SupportChatConnection::loadFinished(bool failed, int errorCode)
{
    if (failed && errorCode != kLoadAborted && m_session && m_session->bridge())
        m_session->bridge()->loadFailed();
}

bool SupportChatConnection::navigationAllowed(const QUrl& url, bool linkClicked, bool mainFrame)
{
    return m_session && m_session->bridge() && m_session->bridge()->navigationAllowed(url, linkClicked, mainFrame);
}

void SupportChatConnection::newWindowRequested(const QUrl& url)
{
    if (m_session && m_session->bridge())
        m_session->bridge()->newWindowRequested(url);
}

void SupportChatConnection::contentProcessEnded()
{
    if (m_session && m_session->bridge())
        m_session->bridge()->contentProcessEnded();
}

void SupportChatConnection::setViewShown(bool shown)
{
    if (m_session)
        m_session->setViewShown(shown);
}
