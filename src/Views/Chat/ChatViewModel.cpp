#include "Views/Chat/ChatViewModel.h"

#include "Core/Chat/ChatService.h"
#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Models/Chat/ChatAnswerLayout.h"
#include "Models/Chat/ChatTabRules.h"
#include "Models/Chat/ToolCallBubbleStyle.h"
#include "Models/FeatureAccessRequirements.h"
#include "Models/Inspector/FeedbackModalContent.h"
#include "Platform/SettingsStore.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/TextCounting.h"
#include "Utilities/TextLines.h"
#include "Utilities/TextTrimming.h"

#include <QCoreApplication>

namespace {

const QString kProviderKey = QStringLiteral("dashboardChatProvider");
const QString kBetaAcceptedKey = QStringLiteral("hasChatBetaAccepted");

QString tr(const char* text) { return QCoreApplication::translate("ChatView", text); }

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

QString roleText(ChatMessage::Role role) { return ChatMessage::roleText(role); }

QString toolStateText(ChatWorkStatus::ToolState state)
{
    switch (state) {
    case ChatWorkStatus::ToolState::running: return QStringLiteral("running");
    case ChatWorkStatus::ToolState::completed: return QStringLiteral("completed");
    case ChatWorkStatus::ToolState::failed: return QStringLiteral("failed");
    }
    Q_UNREACHABLE();
}

} // namespace

ChatViewModel::ChatViewModel(ChatViewEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_chat(*m_env.chat), m_scroll(m_env.monotonicMs)
{
    m_scroll.changed = [this] { emit scrollChanged(); };
    connect(this, &ChatViewModel::transcriptChanged, this, [this] { m_transcript.setRows(rows()); });
    // Whether a question can be sent follows the gate too.
    connect(this, &ChatViewModel::gateChanged, this, &ChatViewModel::inputChanged);
    m_transcript.setRows(rows());
    m_accessTimer.setInterval(m_env.accessRefreshMs);
    connect(&m_accessTimer, &QTimer::timeout, this, &ChatViewModel::refreshAccess);
    m_messageCount = m_chat.messages().size();
    m_wasProcessing = m_chat.isProcessing();
    connect(&m_chat, &ChatService::messagesChanged, this, &ChatViewModel::messagesChanged);
    connect(&m_chat, &ChatService::isProcessingChanged, this, &ChatViewModel::processingChanged);
    connect(&m_chat, &ChatService::turnFinished, this, &ChatViewModel::turnFinished);
    connect(&m_chat, &ChatService::workStatusChanged, this, &ChatViewModel::transcriptChanged);
    connect(&m_chat, &ChatService::currentSuggestionsChanged, this, &ChatViewModel::transcriptChanged);
    connect(&m_chat, &ChatService::conversationsChanged, this, &ChatViewModel::historyChanged);
    connect(&m_chat, &ChatService::debugLogChanged, this, &ChatViewModel::debugChanged);
    connect(&m_chat, &ChatService::saveFailed, this, [this](const QString& message) {
        m_saveFailed = tr("This chat could not be saved: %1").arg(message);
        emit saveFailedChanged();
    });
    connect(&m_chat, &ChatService::conversationSaved, this, [this] {
        if (m_saveFailed.isEmpty())
            return;
        m_saveFailed.clear();
        emit saveFailedChanged();
    });
    if (m_env.settings)
        connect(m_env.settings, &SettingsStore::changed, this, [this](const QString& key) {
            if (key == kProviderKey)
                emit providerChanged(), emit inputChanged();
            else if (key == kBetaAcceptedKey)
                emit gateChanged();
        });
}

ChatViewModel::~ChatViewModel() = default;

QDateTime ChatViewModel::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

void ChatViewModel::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_env.capture)
        m_env.capture(event, properties);
}

// MARK: Gate

bool ChatViewModel::hasBetaAccepted() const
{
    return m_env.settings && m_env.settings->boolValue(kBetaAcceptedKey, false);
}

bool ChatViewModel::hasMinimumAccess() const
{
    return FeatureAccessRequirements::hasRequiredBatches(m_completedBatches,
                                                         FeatureAccessRequirements::chatRequiredBatchCount);
}

QString ChatViewModel::unlockState() const
{
    switch (ChatTabRules::unlockState(hasMinimumAccess(), anyRuntimeAvailable())) {
    case ChatTabRules::UnlockState::recording: return QStringLiteral("recording");
    case ChatTabRules::UnlockState::needsRuntime: return QStringLiteral("needsRuntime");
    case ChatTabRules::UnlockState::ready: return QStringLiteral("ready");
    }
    Q_UNREACHABLE();
}

QString ChatViewModel::unlockButtonTitle() const
{
    return ChatTabRules::unlockButtonTitle(hasMinimumAccess(), anyRuntimeAvailable());
}

QString ChatViewModel::accessProgressText() const
{
    return ChatTabRules::accessProgressText(m_completedBatches);
}

QString ChatViewModel::unlockStatusText() const
{
    return ChatTabRules::unlockStatusText(ChatTabRules::unlockState(hasMinimumAccess(), anyRuntimeAvailable()));
}

QString ChatViewModel::unlockDetailText() const
{
    return ChatTabRules::unlockDetailText(ChatTabRules::unlockState(hasMinimumAccess(), anyRuntimeAvailable()),
                                          m_completedBatches);
}

void ChatViewModel::refreshAccess()
{
    if (!m_env.countCompletedBatches) {
        m_accessRuns.cancel();
        applyAccessCount(0);
        return;
    }
    m_accessRuns.run(m_env.countCompletedBatches, [this](int count) { applyAccessCount(count); });
}

void ChatViewModel::applyAccessCount(int count)
{
    m_completedBatches = count;
    m_accessKnown = true;
    emit gateChanged();
    if (!m_unlockWhenCounted)
        return;
    m_unlockWhenCounted = false;
    if (hasMinimumAccess() && anyRuntimeAvailable() && m_env.settings) {
        m_env.settings->setBool(kBetaAcceptedKey, true);
        emit gateChanged();
    }
}

void ChatViewModel::unlock()
{
    if (ChatTabRules::unlockState(hasMinimumAccess(), anyRuntimeAvailable()) != ChatTabRules::UnlockState::ready)
        return;
    // The count is read again before the notice is taken as accepted.
    m_unlockWhenCounted = true;
    refreshAccess();
}

// MARK: Lifecycle

void ChatViewModel::resetViewState()
{
    // The batch count stays as last read: the count behind the gate is read
    // again, and an unlocked chat does not pass by the unlock screen meanwhile.
    m_runtimes = {};
    m_showSwitchConfirm = false;
    m_pendingProvider.reset();
    m_inputText.clear();
    m_inputFocused = false;
    m_focusToken = 0;
    m_showWorkDetails = false;
    m_didAnimateWelcome = false;
    m_conversationId.reset();
    m_showHistory = false;
    m_showMemory = false;
    m_unlockWhenCounted = false;
    resetFeedbackState();
    // The view reports its viewport before the page is shown: keep it.
    m_scroll.resetForNewConversation();
    m_messageCount = m_chat.messages().size();
    m_wasProcessing = m_chat.isProcessing();
    emit gateChanged();
    emit providerChanged();
    emit inputChanged();
    emit transcriptChanged();
    emit welcomeChanged();
    emit scrollChanged();
    emit panelsChanged();
}

void ChatViewModel::pageShown()
{
    resetViewState();
    refreshAccess();
    loadMemoryFromStore(true);
    m_chat.refreshConversationList();
    refreshRuntimeAvailability();
    m_accessTimer.start();
}

void ChatViewModel::pageHidden()
{
    m_accessTimer.stop();
    m_detectionRuns.cancel();
    m_accessRuns.cancel();
    m_thanksTokens.clear();
}

void ChatViewModel::refreshRuntimeAvailability()
{
    if (!m_env.detectRuntimes) {
        m_detectionRuns.cancel();
        return;
    }
    m_detectionRuns.run(m_env.detectRuntimes, [this](const ChatRuntimeAvailability& found) {
        m_runtimes = found;
        normalizeSelectedProviderIfNeeded();
        emit gateChanged();
        emit providerChanged();
        emit inputChanged();
    });
}

// MARK: Providers

DashboardChatProvider ChatViewModel::selectedProvider() const
{
    return dashboardChatProviderFromStoredValue(m_env.settings ? m_env.settings->stringValue(kProviderKey)
                                                               : std::nullopt);
}

QString ChatViewModel::selectedProviderText() const
{
    return dashboardChatProviderText(selectedProvider());
}

bool ChatViewModel::isProviderAvailable(DashboardChatProvider provider) const
{
    switch (provider) {
    case DashboardChatProvider::gemini: return m_runtimes.gemini;
    case DashboardChatProvider::codex: return m_runtimes.codex;
    case DashboardChatProvider::claude: return m_runtimes.claude;
    }
    Q_UNREACHABLE();
}

QVariantList ChatViewModel::providerPills() const
{
    QVariantList pills;
    for (const auto provider : {DashboardChatProvider::gemini, DashboardChatProvider::codex, DashboardChatProvider::claude}) {
        const bool enabled = isProviderAvailable(provider);
        const bool selected = provider == selectedProvider();
        // Colours as theme role names: disabled, selected, plain.
        const char* text = !enabled ? "textMuted" : selected ? "accentText" : "textSecondary";
        const char* fill = !enabled ? "" : selected ? "chatSoftAccentFill" : "inputFill";
        const char* border = !enabled ? "inputBorder" : selected ? "chatSoftAccentBorder" : "inputBorder";
        pills.append(QVariantMap{{QStringLiteral("provider"), dashboardChatProviderText(provider)},
                                 {QStringLiteral("title"), ChatTabRules::providerLabel(provider)},
                                 {QStringLiteral("isSelected"), selected},
                                 {QStringLiteral("isEnabled"), enabled},
                                 {QStringLiteral("textRole"), QString::fromLatin1(text)},
                                 {QStringLiteral("fillRole"), QString::fromLatin1(fill)},
                                 {QStringLiteral("borderRole"), QString::fromLatin1(border)}});
    }
    return pills;
}

QString ChatViewModel::providerToggleHelpText() const
{
    return isProviderAvailable(selectedProvider()) ? tr("Choose chat provider")
                                                   : tr("Configure Gemini key or install Codex/Claude CLI");
}

QString ChatViewModel::pendingProviderLabel() const
{
    return m_pendingProvider ? ChatTabRules::providerLabel(*m_pendingProvider) : tr("selected provider");
}

QString ChatViewModel::switchConfirmMessage() const
{
    return tr("Switching to %1 will clear this chat's context.").arg(pendingProviderLabel());
}

void ChatViewModel::applySelectedProvider(DashboardChatProvider provider)
{
    if (m_env.settings)
        m_env.settings->setString(kProviderKey, dashboardChatProviderText(provider));
    emit providerChanged();
    emit inputChanged();
}

void ChatViewModel::normalizeSelectedProviderIfNeeded()
{
    if (isProviderAvailable(selectedProvider()))
        return;
    for (const auto provider : {DashboardChatProvider::gemini, DashboardChatProvider::codex, DashboardChatProvider::claude}) {
        if (isProviderAvailable(provider)) {
            applySelectedProvider(provider);
            return;
        }
    }
}

void ChatViewModel::selectProvider(const QString& rawValue)
{
    for (const auto provider : {DashboardChatProvider::gemini, DashboardChatProvider::codex, DashboardChatProvider::claude}) {
        if (dashboardChatProviderText(provider) == rawValue)
            handleProviderSelection(provider);
    }
}

void ChatViewModel::handleProviderSelection(DashboardChatProvider provider)
{
    if (provider == selectedProvider() || !isProviderAvailable(provider) || m_chat.isProcessing())
        return;
    if (!m_chat.messages().isEmpty()) {
        m_pendingProvider = provider;
        m_showSwitchConfirm = true;
        emit providerChanged();
        return;
    }
    resetConversation();
    applySelectedProvider(provider);
}

void ChatViewModel::confirmProviderSwitch()
{
    m_showSwitchConfirm = false;
    if (!m_pendingProvider) {
        emit providerChanged();
        return;
    }
    const DashboardChatProvider pending = *m_pendingProvider;
    resetConversation();
    applySelectedProvider(pending);
    m_pendingProvider.reset();
    emit providerChanged();
}

void ChatViewModel::cancelProviderSwitch()
{
    m_showSwitchConfirm = false;
    m_pendingProvider.reset();
    emit providerChanged();
}

// MARK: Composer and sending

void ChatViewModel::setInputText(const QString& text)
{
    if (text == m_inputText)
        return;
    m_inputText = text;
    emit inputChanged();
}

void ChatViewModel::setInputFocused(bool focused)
{
    if (focused == m_inputFocused)
        return;
    m_inputFocused = focused;
    emit inputChanged();
}

// A locked tab sends nothing, whatever the view lets through: its unlock
// screen stands in place of the composer and the questions.
bool ChatViewModel::canSubmit() const
{
    if (!isUnlocked() || m_chat.isProcessing())
        return false;
    if (m_inputText.trimmed().isEmpty())
        return false;
    return isProviderAvailable(selectedProvider());
}

void ChatViewModel::sendMessage(const QString& text)
{
    if (!isUnlocked() || m_chat.isProcessing() || !isProviderAvailable(selectedProvider()))
        return;
    const QString question = text.trimmed();
    if (question.isEmpty())
        return;
    setInputText(QString());
    const bool isNew = !m_conversationId || m_chat.messages().isEmpty();
    if (isNew)
        m_conversationId = QUuid::createUuid();
    int userMessages = 0;
    for (const ChatMessage& message : m_chat.messages())
        userMessages += message.role == ChatMessage::Role::user ? 1 : 0;
    const DashboardChatProvider provider = selectedProvider();
    capture(QStringLiteral("chat_question_asked"),
            {{QStringLiteral("question"), question},
             {QStringLiteral("conversation_id"), uuidText(*m_conversationId)},
             {QStringLiteral("is_new_conversation"), isNew},
             {QStringLiteral("message_index"), userMessages},
             {QStringLiteral("provider"), dashboardChatProviderText(provider)},
             {QStringLiteral("chat_runtime"), dashboardChatRuntimeLabel(provider)}});
    m_chat.sendMessage(question, provider);
}

void ChatViewModel::submitCurrentInputIfAllowed()
{
    if (canSubmit())
        sendMessage(m_inputText.trimmed());
}

void ChatViewModel::chooseSuggestion(const QString& text)
{
    setInputText(text);
    setInputFocused(true);
    ++m_focusToken;
    emit inputChanged();
}

// MARK: Conversations

void ChatViewModel::openConversation(const QString& id)
{
    if (m_chat.isProcessing())
        return;
    const QUuid uuid(id);
    if (m_chat.currentConversationID() && *m_chat.currentConversationID() == uuid)
        return;
    const ChatConversationRecord* record = nullptr;
    for (const ChatConversationRecord& candidate : m_chat.conversations()) {
        if (candidate.id == uuid)
            record = &candidate;
    }
    if (!record)
        return;
    const ChatConversationRecord chosen = *record;
    m_scroll.prepareForConversationLoad();
    m_chat.loadConversation(chosen);
    m_conversationId = chosen.id;
    resetFeedbackState();
    const DashboardChatProvider provider = dashboardChatProviderFromStoredValue(chosen.provider);
    if (provider != selectedProvider() && isProviderAvailable(provider))
        applySelectedProvider(provider);
    capture(QStringLiteral("chat_conversation_reopened"),
            {{QStringLiteral("conversation_id"), uuidText(chosen.id)},
             {QStringLiteral("provider"), chosen.provider}});
    emit historyChanged();
}

void ChatViewModel::deleteConversation(const QString& id)
{
    m_chat.deleteConversation(QUuid(id));
    emit historyChanged();
}

void ChatViewModel::resetConversation()
{
    m_chat.clearConversation();
    m_conversationId.reset();
    resetFeedbackState();
    emit historyChanged();
}

// MARK: Transcript

const ChatMessage* ChatViewModel::findMessage(const QUuid& id) const
{
    for (const ChatMessage& message : m_chat.messages()) {
        if (message.id == id)
            return &message;
    }
    return nullptr;
}

QList<QVariantMap> ChatViewModel::rows() const
{
    QList<QVariantMap> list;
    const QList<ChatMessage>& all = m_chat.messages();
    for (const ChatMessage& message : all) {
        const std::optional<QString> vote = selectedDirection(message.id);
        // The view gets the start of an answer that it lays out at most
        // (ChatAnswerModel cuts it further) with the number of characters
        // after it, so that an answer of megabytes never reaches the QML
        // engine; a question is shown as long as an answer may be.
        ChatAnswerSource content{message.content};
        if (message.role == ChatMessage::Role::assistant)
            content = ChatAnswerLayout::handedOver(message.content);
        else if (message.role == ChatMessage::Role::user)
            content.text = elidedForDisplay(message.content, ChatAnswerLimits{}.characters);
        QVariantMap row{{QStringLiteral("id"), idText(message.id)},
                        {QStringLiteral("role"), roleText(message.role)},
                        {QStringLiteral("content"), content.text},
                        {QStringLiteral("omittedCharacters"), content.omittedCharacters},
                        {QStringLiteral("showsFooter"), ChatTabRules::showsAnswerFooter(message, all, m_chat.isProcessing())},
                        {QStringLiteral("selectedDirection"), vote.value_or(QString())},
                        {QStringLiteral("showsThanks"), m_thanked.contains(message.id)}};
        if (message.role == ChatMessage::Role::toolCall)
            row.insert(QStringLiteral("toolLook"), ToolCallBubbleStyle::look(message));
        list.append(row);
    }
    return list;
}

QVariantList ChatViewModel::messages() const
{
    QVariantList list;
    for (const QVariantMap& row : rows())
        list.append(row);
    return list;
}

bool ChatViewModel::hasWorkStatus() const
{
    return m_chat.workStatus().has_value();
}

bool ChatViewModel::hasMessages() const
{
    return !m_chat.messages().isEmpty();
}

bool ChatViewModel::isProcessing() const
{
    return m_chat.isProcessing();
}

QVariantMap ChatViewModel::workStatus() const
{
    const std::optional<ChatWorkStatus>& status = m_chat.workStatus();
    if (!status)
        return {};
    const bool isError = status->stage == ChatWorkStatus::Stage::error;
    QVariantList tools;
    for (const ChatWorkStatus::ToolRun& run : status->tools)
        tools.append(QVariantMap{{QStringLiteral("id"), idText(run.id)},
                                 {QStringLiteral("command"), elidedBody(run.command)},
                                 {QStringLiteral("state"), toolStateText(run.state)},
                                 {QStringLiteral("summary"), elidedTitle(run.summary)},
                                 {QStringLiteral("output"), elidedForDisplay(QStringView(run.output).trimmed(), DisplayTextLimit::body)}});
    const QString thinking = elidedForDisplay(QStringView(status->thinkingText).trimmed(), DisplayTextLimit::body);
    return {{QStringLiteral("icon"), ChatTabRules::workStageIcon(status->stage)},
            {QStringLiteral("title"), ChatTabRules::workStageTitle(status->stage)},
            {QStringLiteral("isError"), isError},
            {QStringLiteral("showsEllipsis"), !isError},
            {QStringLiteral("errorMessage"),
             isError && status->errorMessage ? elidedBody(*status->errorMessage) : QString()},
            {QStringLiteral("tools"), tools},
            {QStringLiteral("hasDetails"), status->hasDetails()},
            {QStringLiteral("thinkingText"), thinking}};
}

void ChatViewModel::setShowWorkDetails(bool show)
{
    if (show == m_showWorkDetails)
        return;
    m_showWorkDetails = show;
    emit transcriptChanged();
}

QStringList ChatViewModel::suggestions() const
{
    return m_chat.currentSuggestions();
}

bool ChatViewModel::showsSuggestions() const
{
    return !m_chat.isProcessing() && !m_chat.currentSuggestions().isEmpty();
}

QVariantList ChatViewModel::welcomePrompts() const
{
    const auto prompt = [](const char* icon, const QString& text) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("text"), text}};
    };
    return {prompt("doc.text", tr("Generate standup notes for yesterday")),
            prompt("checkmark.seal", tr("What did I get done last week?")),
            prompt("exclamationmark.bubble", tr("When was I most focused this week")),
            prompt("sparkles", tr("Compare this week to last week"))};
}

void ChatViewModel::setDidAnimateWelcome(bool done)
{
    if (done == m_didAnimateWelcome)
        return;
    m_didAnimateWelcome = done;
    emit welcomeChanged();
}

void ChatViewModel::messagesChanged()
{
    const QList<ChatMessage>& all = m_chat.messages();
    const bool countChanged = all.size() != m_messageCount;
    const bool becameEmpty = all.isEmpty() && m_messageCount > 0;
    m_messageCount = all.size();
    if (countChanged) {
        if (!all.isEmpty() && all.last().role == ChatMessage::Role::user)
            m_scroll.queueAnchor(idText(all.last().id));
        syncMemoryFromStoreIfNeeded();
    }
    if (becameEmpty) {
        setDidAnimateWelcome(false);
        resetFeedbackState();
        m_scroll.resetForNewConversation();
    }
    emit transcriptChanged();
}

void ChatViewModel::processingChanged()
{
    const bool processing = m_chat.isProcessing();
    if (processing && !m_wasProcessing)
        m_showWorkDetails = false;
    m_wasProcessing = processing;
    emit transcriptChanged();
    emit inputChanged();
    emit historyChanged();
}

void ChatViewModel::turnFinished()
{
    // The turn's answer, or the failure that stands in its place, is the
    // transcript's last message; a turn that gave no text has none.
    const QList<ChatMessage>& all = m_chat.messages();
    if (all.isEmpty() || all.last().role != ChatMessage::Role::assistant)
        return;
    m_answerAnnouncement = ChatTabRules::answerAnnouncement(all.last().content);
    emit answerArrived();
}

// MARK: Scrolling

void ChatViewModel::runScroll(const std::optional<ChatScrollModel::Command>& command)
{
    if (!command)
        return;
    // The empty chat's welcome card reads from its top: following the bottom
    // would scroll its heading out of a short window.
    if (!hasMessages()) {
        emit scrollRequested(false, 0, 0);
        return;
    }
    emit scrollRequested(command->target == ChatScrollModel::Command::Target::bottom, command->markerY,
                         command->animationMs);
}

void ChatViewModel::updateViewportHeight(qreal height)
{
    m_scroll.updateViewportHeight(height);
}

void ChatViewModel::updateContentFrame(qreal top, qreal height)
{
    m_scroll.updateContentFrame(QRectF(0, top, 0, height));
    runScroll(m_scroll.followIfNeeded());
}

void ChatViewModel::updateRowFrames(const QVariantMap& frames)
{
    QHash<QString, QRectF> rows;
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
        const QVariantList values = it.value().toList();
        if (values.size() >= 2)
            rows.insert(it.key(), QRectF(0, values.at(0).toDouble(), 0, values.at(1).toDouble()));
    }
    m_scroll.updateRowFrames(rows);
    runScroll(m_scroll.anchorPendingTurnIfReady());
    std::optional<QString> lastUser;
    const QList<ChatMessage>& all = m_chat.messages();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all.at(i).role == ChatMessage::Role::user) {
            lastUser = idText(all.at(i).id);
            break;
        }
    }
    runScroll(m_scroll.applyOpeningPositionIfNeeded(lastUser));
}

void ChatViewModel::noteUserGesture()
{
    m_scroll.noteUserGesture();
}

void ChatViewModel::jumpToLatest()
{
    runScroll(m_scroll.jumpToLatest());
}

QVariantMap ChatViewModel::flowLayout(const QVariantList& sizes, qreal spacing, qreal width) const
{
    QList<QSizeF> children;
    for (const QVariant& size : sizes) {
        const QVariantList pair = size.toList();
        children.append(pair.size() >= 2 ? QSizeF(pair.at(0).toDouble(), pair.at(1).toDouble()) : QSizeF());
    }
    const QSizeF size = ChatTabRules::flowSize(children, spacing, width);
    QVariantList positions;
    for (const QPointF& point : ChatTabRules::flowPositions(children, spacing, width))
        positions.append(QVariant(QVariantList{point.x(), point.y()}));
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()},
            {QStringLiteral("positions"), positions}};
}

QString ChatViewModel::commandPreview(const QString& command, const QFont& font, qreal width) const
{
    return elidedToLines(command, font, width, 3);
}

QString ChatViewModel::ellipsisText() const
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    return QString(ChatTabRules::ellipsisDots(seconds), QLatin1Char('.'));
}

// MARK: Panels

bool ChatViewModel::showDebugPanel() const
{
    return m_chat.showDebugPanel();
}

void ChatViewModel::toggleHistoryPanel()
{
    m_showHistory = !m_showHistory;
    if (m_showHistory)
        m_chat.refreshConversationList();
    emit panelsChanged();
}

void ChatViewModel::toggleMemoryPanel()
{
    m_showMemory = !m_showMemory;
    if (m_showMemory) {
        syncMemoryFromStoreIfNeeded();
        capture(QStringLiteral("chat_memory_panel_opened"), {});
    }
    emit panelsChanged();
}

void ChatViewModel::toggleDebugPanel()
{
    m_chat.setShowDebugPanel(!m_chat.showDebugPanel());
    emit panelsChanged();
}

QVariantList ChatViewModel::historyGroups() const
{
    const QDateTime moment = now();
    const std::optional<QUuid>& current = m_chat.currentConversationID();
    QVariantList groups;
    for (const ChatTabRules::ConversationGroup& group : ChatTabRules::groupConversations(m_chat.conversations(), moment)) {
        QVariantList rows;
        for (const ChatConversationRecord& record : group.conversations)
            rows.append(QVariantMap{{QStringLiteral("id"), idText(record.id)},
                                    {QStringLiteral("title"), elidedTitle(record.title)},
                                    {QStringLiteral("subtitle"), ChatTabRules::conversationSubtitle(record, moment)},
                                    {QStringLiteral("isCurrent"), current && *current == record.id}});
        groups.append(QVariantMap{{QStringLiteral("title"), group.title}, {QStringLiteral("rows"), rows}});
    }
    return groups;
}

void ChatViewModel::setMemoryDraft(const QString& text)
{
    const QString capped = ChatTabRules::cappedMemory(text);
    if (capped == m_memoryDraft && capped == text)
        return;
    m_memoryDraft = capped;
    emit memoryChanged();
}

QString ChatViewModel::memoryCounterText() const
{
    return QStringLiteral("%1/%2").arg(graphemeCount(m_memoryDraft)).arg(ChatTabRules::memoryLimit);
}

QString ChatViewModel::memoryUpdatedLabel() const
{
    if (!m_memoryUpdatedAt)
        return tr("Not saved yet");
    static const SkeletonDateFormatter formatter(QStringLiteral("MMMd jmm"));
    return formatter.format(*m_memoryUpdatedAt);
}

void ChatViewModel::loadMemoryFromStore(bool resetDraft)
{
    if (!m_env.settings)
        return;
    const DashboardChatMemoryStore store(*m_env.settings);
    m_storedMemory = store.load();
    m_memoryUpdatedAt = store.lastUpdatedAt();
    if (resetDraft)
        m_memoryDraft = m_storedMemory;
    emit memoryChanged();
}

void ChatViewModel::syncMemoryFromStoreIfNeeded()
{
    loadMemoryFromStore(!isMemoryDirty());
}

void ChatViewModel::saveMemoryDraft()
{
    if (!m_env.settings)
        return;
    DashboardChatMemoryStore store(*m_env.settings);
    const QString before = store.load();
    store.save(m_memoryDraft, now());
    m_chat.didUpdateDashboardMemory(before, store.load());
    loadMemoryFromStore(true);
    capture(QStringLiteral("chat_memory_manual_saved"),
            {{QStringLiteral("chars"), int(graphemeCount(m_storedMemory))}});
}

void ChatViewModel::reloadMemoryDraft()
{
    loadMemoryFromStore(true);
}

void ChatViewModel::clearMemoryDraft()
{
    if (!m_env.settings)
        return;
    DashboardChatMemoryStore store(*m_env.settings);
    const QString before = store.load();
    store.clear();
    m_chat.didUpdateDashboardMemory(before, QString());
    loadMemoryFromStore(true);
    capture(QStringLiteral("chat_memory_cleared"), {});
}

QVariantList ChatViewModel::debugEntries() const
{
    QVariantList list;
    for (const ChatDebugEntry& entry : m_chat.debugLog())
        list.append(QVariantMap{{QStringLiteral("id"), idText(entry.id)},
                                {QStringLiteral("label"), ChatDebugEntry::rawValue(entry.type)},
                                {QStringLiteral("color"), QLatin1Char('#') + ChatDebugEntry::typeColor(entry.type)},
                                {QStringLiteral("time"), ChatTabRules::debugTimestamp(entry.timestamp)},
                                {QStringLiteral("content"), elidedBody(entry.content)}});
    return list;
}

void ChatViewModel::copyDebugLog()
{
    if (m_env.copyText)
        m_env.copyText(ChatTabRules::debugLogText(m_chat.debugLog()));
}

void ChatViewModel::clearDebugLog()
{
    m_chat.clearDebugLog();
}

// MARK: Ratings and feedback

std::optional<QString> ChatViewModel::selectedDirection(const QUuid& messageId) const
{
    const auto it = m_votes.constFind(messageId);
    return it == m_votes.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void ChatViewModel::rate(const QString& messageId, const QString& direction)
{
    const ChatMessage* message = findMessage(QUuid(messageId));
    if (!message || message->role != ChatMessage::Role::assistant)
        return;
    if (direction != QLatin1String("up") && direction != QLatin1String("down"))
        return;
    const ChatMessage rated = *message;
    m_votes.insert(rated.id, direction);
    capture(QStringLiteral("chat_answer_rated"),
            ChatTabRules::answerPayload(rated, m_chat.messages(), selectedProvider(), direction, true, false,
                                        m_conversationId));
    if (direction == QLatin1String("down"))
        openFeedback(rated, direction);
    else
        showTransientThanks(rated.id);
    emit transcriptChanged();
}

void ChatViewModel::showTransientThanks(const QUuid& id)
{
    const quint64 token = ++m_nextThanksToken;
    m_thanksTokens.insert(id, token);
    m_thanked.insert(id);
    emit transcriptChanged();
    QTimer::singleShot(m_env.thanksMs, this, [this, id, token] {
        const auto it = m_thanksTokens.constFind(id);
        if (it == m_thanksTokens.constEnd() || *it != token)
            return;
        m_thanksTokens.remove(id);
        m_thanked.remove(id);
        emit transcriptChanged();
    });
}

void ChatViewModel::openFeedback(const ChatMessage& message, const QString& direction)
{
    m_feedbackShareLogs = true;
    m_feedbackThanks = false;
    ChatMessage target;
    target.id = message.id;
    target.role = ChatMessage::Role::assistant;
    target.content = message.content;
    target.timestamp = now();
    m_feedbackTarget = target;
    m_feedbackDirection = direction;
    emit feedbackChanged();
}

void ChatViewModel::setFeedbackShareLogs(bool share)
{
    if (share == m_feedbackShareLogs)
        return;
    m_feedbackShareLogs = share;
    emit feedbackChanged();
}

QVariantMap ChatViewModel::feedbackContent() const
{
    return FeedbackModalContent::chat().toVariantMap();
}

QString ChatViewModel::feedbackThanksTitle() const
{
    return FeedbackModalContent::chat().thanksTitle;
}

QString ChatViewModel::feedbackThanksBody() const
{
    return FeedbackModalContent::chat().thanksBody.value_or(QString());
}

void ChatViewModel::submitFeedback(const QString& text)
{
    if (!m_feedbackTarget)
        return;
    const QString trimmed = text.trimmed();
    QVariantMap payload = ChatTabRules::answerPayload(*m_feedbackTarget, m_chat.messages(), selectedProvider(),
                                                      m_feedbackDirection, m_feedbackShareLogs, m_feedbackShareLogs,
                                                      m_conversationId);
    payload.insert(QStringLiteral("feedback_message_length"), int(graphemeCount(trimmed)));
    payload.insert(QStringLiteral("share_logs_enabled"), m_feedbackShareLogs);
    if (!trimmed.isEmpty())
        payload.insert(QStringLiteral("feedback_message"), trimmed);
    capture(QStringLiteral("chat_answer_feedback_submitted"), payload);
    m_feedbackThanks = true;
    emit feedbackChanged();
}

void ChatViewModel::closeFeedback()
{
    const bool wasThanks = m_feedbackThanks;
    const std::optional<QUuid> id = m_feedbackTarget ? std::optional<QUuid>(m_feedbackTarget->id) : std::nullopt;
    m_feedbackTarget.reset();
    m_feedbackShareLogs = true;
    m_feedbackThanks = false;
    emit feedbackChanged();
    if (wasThanks && id)
        showTransientThanks(*id);
}

void ChatViewModel::resetFeedbackState()
{
    m_thanksTokens.clear();
    m_votes.clear();
    m_thanked.clear();
    m_feedbackTarget.reset();
    m_feedbackShareLogs = true;
    m_feedbackThanks = false;
    emit feedbackChanged();
    emit transcriptChanged();
}

void ChatViewModel::copyAnswer(const QString& messageId)
{
    const ChatMessage* message = findMessage(QUuid(messageId));
    if (!message)
        return;
    if (m_env.copyText)
        m_env.copyText(message->content);
    capture(QStringLiteral("chat_answer_copied"),
            ChatTabRules::answerPayload(*message, m_chat.messages(), selectedProvider(), std::nullopt, true, false,
                                        m_conversationId));
}

void ChatViewModel::copyAnswerText(const QString& messageId)
{
    if (const ChatMessage* message = findMessage(QUuid(messageId)); message && m_env.copyText)
        m_env.copyText(message->content);
}
