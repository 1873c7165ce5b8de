#include "Views/Focus/FlowTabModel.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcFlowTab, "ombrix.flow.tab")

namespace {

// Chromium's code for a load that was stopped or replaced by another one: not
// a failure of the page.
constexpr int kLoadAborted = -3;

} // namespace

FlowPageConnection::FlowPageConnection(FlowPageBridge::Dependencies bridge, FlowTabModel& tab, QObject* parent)
    : QObject(parent), m_tab(tab), m_currentAddress(bridge.pageUrl)
{
    bridge.openExternal = [this](const QUrl& url) { m_tab.openExternally(url); };
    m_bridge = std::make_unique<FlowPageBridge>(std::move(bridge));
    m_bridge->setScriptRunner([this](const QString& script) { emit runScript(script); });
    connect(m_bridge.get(), &FlowPageBridge::loaded, &m_tab, &FlowTabModel::pageLoaded);
    m_endpoint = new FlowPageEndpoint([this](const QVariant& body) { receive(body); }, this);
}

FlowPageConnection::~FlowPageConnection() = default;

void FlowPageConnection::receive(const QVariant& body)
{
    if (body.typeId() != QMetaType::QVariantMap)
        return;
    m_bridge->receive(body.toMap(), m_currentAddress);
}

void FlowPageConnection::loadFinished(bool failed, int errorCode, const QString& errorText)
{
    if (!failed || errorCode == kLoadAborted)
        return;
    m_tab.pageFailed(errorText);
}

bool FlowPageConnection::navigationAllowed(const QUrl& url, bool linkClicked)
{
    if (!linkClicked || FlowTabModel::hostsMatch(url, m_tab.pageUrl()))
        return true;
    m_tab.openExternally(url);
    return false;
}

void FlowPageConnection::newWindowRequested(const QUrl& url) { m_tab.openExternally(url); }

QString FlowPageConnection::mediaDecision(const QUrl& origin, bool microphoneOnly)
{
    return m_tab.mediaDecision(origin, microphoneOnly);
}

FlowTabModel::FlowTabModel(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    if (!isWaitingForAccount())
        makePage();
    lookForTheAgent();
}

void FlowTabModel::lookForTheAgent()
{
    if (!m_deps.distractionAgentInstalled)
        return;
    QPointer<FlowTabModel> self(this);
    QThreadPool::globalInstance()->start([self, installed = m_deps.distractionAgentInstalled] {
        const bool found = installed();
        QMetaObject::invokeMethod(
            qApp, [self, found] {
                if (!self || found)
                    return;
                qCInfo(lcFlowTab) << "[FlowTab] codex is not installed: focus sessions run without nudges";
                self->m_agentNotice = tr("Nudges need the Codex agent. Install the codex command-line tool, then "
                                         "start a focus session to get nudges when you drift.");
                emit self->agentNoticeChanged();
            },
            Qt::QueuedConnection);
    });
}

QString FlowTabModel::appearanceScript(bool dark)
{
    const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
    return QStringLiteral("(function () {\n"
                          "  function mark() {\n"
                          "    if (document.documentElement)\n"
                          "      document.documentElement.setAttribute(\"data-appearance\", \"%1\");\n"
                          "  }\n"
                          "  mark();\n"
                          "  document.addEventListener(\"readystatechange\", mark);\n"
                          "})();\n")
        .arg(appearance);
}

FlowTabModel::~FlowTabModel() = default;

QString FlowTabModel::loadState() const
{
    switch (m_state) {
    case State::loading: return QStringLiteral("loading");
    case State::loaded: return QStringLiteral("loaded");
    case State::failed: return QStringLiteral("failed");
    }
    return {};
}

bool FlowTabModel::isWaitingForAccount() const { return m_deps.accountSessionRead && !m_deps.accountSessionRead(); }

void FlowTabModel::accountStateChanged()
{
    // Once shown, the page stays, whatever the account does later.
    if (!m_page && !isWaitingForAccount())
        makePage();
    emit accountChanged();
}

void FlowTabModel::makePage()
{
    // Made as root with its sandbox on, Chromium would end the program.
    if (const std::optional<QString> blocked = m_deps.webPagesBlocked ? m_deps.webPagesBlocked() : std::nullopt) {
        qCWarning(lcFlowTab) << "[FlowTab] No web page:" << *blocked;
        m_state = State::failed;
        m_webPagesBlocked = true;
        m_failureMessage = tr("Flow is a web page, and web pages cannot be shown while Ombrix runs as root. Quit Ombrix "
                              "and start it again from your own user account to use Flow.");
        emit loadStateChanged();
        return;
    }
    FlowPageConnection* previous = m_page;
    m_page = new FlowPageConnection(m_deps.bridge, *this, this);
    if (previous)
        previous->deleteLater(); // after its web view has gone
    emit pageChanged();
}

void FlowTabModel::retry()
{
    if (isWaitingForAccount() || !canRetry())
        return;
    m_state = State::loading;
    m_failureMessage.clear();
    ++m_reloadToken;
    emit loadStateChanged();
    makePage();
}

void FlowTabModel::pageLoaded()
{
    m_state = State::loaded;
    m_failureMessage.clear();
    emit loadStateChanged();
}

void FlowTabModel::pageFailed(const QString& message)
{
    m_state = State::failed;
    m_failureMessage = message;
    emit loadStateChanged();
}

bool FlowTabModel::isExternallyOpenable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid()
           && (((scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) && !url.host().isEmpty())
               || scheme == QStringLiteral("mailto"));
}

void FlowTabModel::openExternally(const QUrl& url)
{
    // What the page asks to open is the page's word: only web and mail
    // addresses go to the desktop.
    if (!isExternallyOpenable(url)) {
        qCInfo(lcFlowTab) << "[FlowTab] Not opening an address of scheme" << url.scheme();
        return;
    }
    if (m_deps.openExternal)
        m_deps.openExternal(url);
}

bool FlowTabModel::hostsMatch(const QUrl& first, const QUrl& second) { return first.host() == second.host(); }

QString FlowTabModel::originKey(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(-1));
}

QString FlowTabModel::mediaDecision(const QUrl& origin, bool microphoneOnly)
{
    // The camera, and anything from another page, is refused; the page's own
    // microphone is asked for once per origin.
    if (!microphoneOnly || !FlowWebConfiguration::isSameOrigin(pageUrl(), origin) || !m_deps.microphoneAnswers)
        return QStringLiteral("deny");
    const QString key = originKey(origin);
    if (const auto found = m_deps.microphoneAnswers->granted.constFind(key); found != m_deps.microphoneAnswers->granted.cend())
        return *found ? QStringLiteral("grant") : QStringLiteral("deny");
    m_pendingMicrophoneOrigin = key;
    m_pendingMicrophoneHost = origin.host().isEmpty() ? QStringLiteral("Ombrix") : origin.host();
    emit microphoneQuestionChanged();
    return QStringLiteral("ask");
}

QString FlowTabModel::microphoneQuestion() const
{
    if (m_pendingMicrophoneOrigin.isEmpty())
        return {};
    return tr("Allow %1 to use your microphone?").arg(m_pendingMicrophoneHost);
}

bool FlowTabModel::answerMicrophone(bool allow)
{
    if (m_pendingMicrophoneOrigin.isEmpty())
        return false;
    if (m_deps.microphoneAnswers)
        m_deps.microphoneAnswers->granted.insert(m_pendingMicrophoneOrigin, allow);
    m_pendingMicrophoneOrigin.clear();
    m_pendingMicrophoneHost.clear();
    emit microphoneQuestionChanged();
    return allow;
}

FlowTabFactory::FlowTabFactory(FlowTabModel::Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    m_deps.microphoneAnswers = &m_answers;
}

FlowTabModel* FlowTabFactory::makeTab(QObject* owner)
{
    auto* tab = new FlowTabModel(m_deps, owner);
    connect(this, &FlowTabFactory::accountChangedSignal, tab, &FlowTabModel::accountStateChanged);
    return tab;
}
