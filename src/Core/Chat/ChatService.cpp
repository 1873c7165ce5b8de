#include "Core/Chat/ChatService.h"

#include "Core/AI/ChatEventStream.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/LLMService.h"
#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/AppPaths.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/TextCounting.h"

#include <QDir>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <limits>

Q_LOGGING_CATEGORY(lcChat, "ombrix.chat")

struct ChatService::Turn {
    quint64 generation = 0;
    DashboardChatProvider provider = DashboardChatProvider::gemini;
    bool isResume = false;
    std::shared_ptr<ChatEventStream> stream;
    QString answerText;
    std::optional<QUuid> streamingMessageID;
    std::optional<QUuid> activeToolID;
    QElapsedTimer sinceFlush; // invalid until the first refresh: the distant past
    bool receivedTextDelta = false;
    bool toolEndedSinceText = false;
    bool needsToolSeparator = false;
};

namespace {

bool startsWithSpace(const QString& text)
{
    return !text.isEmpty() && text.front().isSpace();
}

bool endsWithSpace(const QString& text)
{
    return !text.isEmpty() && text.back().isSpace();
}

ChatMessage assistantMessage(const QUuid& id, const QString& content)
{
    return ChatMessage{id, ChatMessage::Role::assistant, content, QDateTime::currentDateTime(), std::nullopt};
}

} // namespace

ChatService::ChatService(ChatServiceEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_storageQueue(std::make_unique<SerialQueue>(QStringLiteral("ChatService.storage")))
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire a few ms early
    connect(&m_flushTimer, &QTimer::timeout, this, &ChatService::flushStreamingText);
}

ChatService::~ChatService()
{
    cancelTurn();
    m_storageQueue.reset(); // waits for queued saves
}

ChatPromptContext ChatService::promptContext() const
{
    if (m_env.promptContext)
        return m_env.promptContext();
    ChatPromptContext context;
    context.now = QDateTime::currentDateTime();
    context.locale = QLocale();
    // The application folder's database, the one the agents may read.
    context.databasePath = QDir(AppPaths::applicationFolder()).filePath(QStringLiteral("chunks.sqlite"));
    if (m_env.settings) {
        context.categories = CategoryStore::descriptorsForLLM(*m_env.settings);
        context.language = LLMOutputLanguagePreferences::normalizedOverride(
            *m_env.settings, LLMOutputLanguagePreferences::applicationLocalization());
    }
    return context;
}

// MARK: Debug log

void ChatService::log(ChatDebugEntry::EntryType type, const QString& content)
{
    m_debugLog.append({QUuid::createUuid(), QDateTime::currentDateTime(), type, content});
    // Prompts and answers hold journal text: the console gets the start only.
    QString line = QLatin1Char('[') + ChatDebugEntry::rawValue(type) + QStringLiteral("] ") + content;
    if (line.size() > debugEchoLimit)
        line = line.left(debugEchoLimit);
    qCInfo(lcChat).noquote() << line;
    emit debugLogChanged();
}

void ChatService::clearDebugLog()
{
    m_debugLog.clear();
    emit debugLogChanged();
}

// MARK: Published setters

void ChatService::setStreamingText(const QString& text)
{
    m_streamingText = text;
    emit streamingTextChanged();
}

void ChatService::setError(const std::optional<QString>& error)
{
    m_error = error;
    emit errorChanged();
}

void ChatService::setWorkStatus(const std::optional<ChatWorkStatus>& status)
{
    m_workStatus = status;
    emit workStatusChanged();
}

void ChatService::startWorkStatus()
{
    setWorkStatus(ChatWorkStatus{QUuid::createUuid(), ChatWorkStatus::Stage::thinking, QString(), {}, std::nullopt,
                                 QDateTime::currentDateTime()});
}

void ChatService::updateWorkStatus(const std::function<void(ChatWorkStatus&)>& change)
{
    if (!m_workStatus)
        return;
    ChatWorkStatus copy = *m_workStatus;
    change(copy);
    setWorkStatus(copy);
}

// MARK: The turn

bool ChatService::isMissingSessionError(const QString& message)
{
    const QString lower = message.toLower();
    return lower.contains(QLatin1String("no rollout found for thread id"))
           || lower.contains(QLatin1String("no conversation found with session id"));
}

bool ChatService::isReusableSessionId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._:-]{1,128}\\z"));
    return pattern.match(id).hasMatch();
}

void ChatService::sendMessage(const QString& text, DashboardChatProvider provider)
{
    if (text.trimmed().isEmpty() || m_isProcessing)
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    setError(std::nullopt);
    setStreamingText(QString());
    setWorkStatus(std::nullopt);
    m_currentSuggestions.clear();
    emit currentSuggestionsChanged();
    if (!m_conversationId) {
        m_conversationId = QUuid::createUuid();
        m_conversationCreatedAt = QDateTime::currentDateTime();
    }
    ChatMessage user{QUuid::createUuid(), ChatMessage::Role::user, text, QDateTime::currentDateTime(), std::nullopt};
    m_messages.append(user);
    emit messagesChanged();
    m_history.append(DashboardChatTurn::user(text));
    log(ChatDebugEntry::EntryType::user, text);
    processConversation(provider);
}

DashboardChatRequest ChatService::buildChatRequest(DashboardChatProvider provider, bool isResume)
{
    DashboardChatRequest request;
    request.provider = provider;
    if (provider == DashboardChatProvider::gemini) {
        m_sessionId.reset();
        m_sessionProvider.reset();
        request.systemInstruction = buildGeminiSystemInstruction();
        request.history = m_history;
    } else if (isResume) {
        request.prompt = m_history.isEmpty() ? QString() : m_history.last().content;
        request.sessionId = m_sessionId;
    } else {
        request.prompt = buildAgentPrompt();
    }
    return request;
}

void ChatService::processConversation(DashboardChatProvider provider)
{
    // A session belongs to the agent that reported it; another provider starts fresh.
    if (m_sessionId && (m_sessionProvider != provider || !isReusableSessionId(*m_sessionId))) {
        m_sessionId.reset();
        m_sessionProvider.reset();
    }
    const bool isResume = provider != DashboardChatProvider::gemini && m_sessionId.has_value();
    const DashboardChatRequest request = buildChatRequest(provider, isResume);
    log(ChatDebugEntry::EntryType::prompt, debugDescription(request, isResume));

    m_turn = std::make_unique<Turn>();
    m_turn->provider = provider;
    m_turn->isResume = isResume;
    setStreamingText(QString());
    startWorkStatus();

    // Making the provider may read the keyring: the stream is asked for on a
    // worker and comes back to this turn unless the turn has ended since.
    const quint64 generation = ++m_turnGeneration;
    m_turn->generation = generation;
    LLMServicing* llm = m_env.llm;
    QPointer<ChatService> self(this);
    QThreadPool::globalInstance()->start([llm, request, self, generation] {
        const std::shared_ptr<ChatEventStream> stream = llm->generateChatStreaming(request);
        const bool delivered = QMetaObject::invokeMethod(self, [self, stream, generation] {
            if (!self || !self->m_turn || self->m_turn->generation != generation) {
                stream->cancel();
                return;
            }
            self->attachStream(stream);
        }, Qt::QueuedConnection);
        if (!delivered)
            stream->cancel();
    });
}

void ChatService::attachStream(const std::shared_ptr<ChatEventStream>& stream)
{
    m_turn->stream = stream;
    const std::weak_ptr<ChatEventStream> weak = stream;
    connect(stream.get(), &ChatEventStream::changed, this, [this, weak] {
        if (const auto strong = weak.lock())
            onStreamChanged(strong);
    }, Qt::QueuedConnection);
    // Events pushed before the connection.
    onStreamChanged(stream);
}

void ChatService::onStreamChanged(const std::shared_ptr<ChatEventStream>& stream)
{
    for (const ChatStreamEvent& event : stream->takeAvailable()) {
        if (!m_turn || m_turn->stream != stream)
            return; // a cancelled turn: its later events are dropped
        handleEvent(event);
    }
    if (!m_turn || m_turn->stream != stream || !stream->atEnd())
        return;
    if (const auto error = stream->error())
        finishWithError(error->localizedDescription);
    else
        finishNormally();
}

void ChatService::handleEvent(const ChatStreamEvent& event)
{
    Turn& turn = *m_turn;
    using Kind = ChatStreamEvent::Kind;
    const QDateTime now = QDateTime::currentDateTime();
    switch (event.kind) {
    case Kind::sessionStarted:
        if (!m_sessionId) {
            m_sessionId = event.text;
            m_sessionProvider = turn.provider;
            log(ChatDebugEntry::EntryType::info, QStringLiteral("\U0001F4CD Session started: ") + event.text);
        }
        break;
    case Kind::thinking:
        log(ChatDebugEntry::EntryType::info, QStringLiteral("\U0001F4AD Thinking: ") + event.text);
        updateWorkStatus([&](ChatWorkStatus& s) {
            s.stage = ChatWorkStatus::Stage::thinking;
            s.thinkingText += event.text;
            s.lastUpdated = now;
        });
        break;
    case Kind::toolStart: {
        log(ChatDebugEntry::EntryType::toolDetected, QStringLiteral("Starting: ") + event.text);
        turn.activeToolID = QUuid::createUuid();
        const QUuid id = *turn.activeToolID;
        updateWorkStatus([&](ChatWorkStatus& s) {
            s.stage = ChatWorkStatus::Stage::runningTools;
            s.tools.append({id, event.text, ChatWorkStatus::ToolState::running,
                            toolSummary(event.text, QString(), std::nullopt), QString(), std::nullopt});
            s.lastUpdated = now;
        });
        break;
    }
    case Kind::toolEnd: {
        log(ChatDebugEntry::EntryType::toolResult,
            QStringLiteral("Exit ") + QString::number(event.exitCode.value_or(0)) + QStringLiteral(": ") + event.text);
        const std::optional<QUuid> preferred = turn.activeToolID;
        updateWorkStatus([&](ChatWorkStatus& s) {
            std::optional<qsizetype> index;
            if (preferred) {
                for (qsizetype i = 0; i < s.tools.size() && !index; ++i) {
                    if (s.tools.at(i).id == *preferred)
                        index = i;
                }
            }
            for (qsizetype i = s.tools.size() - 1; i >= 0 && !index; --i) {
                if (s.tools.at(i).state == ChatWorkStatus::ToolState::running)
                    index = i;
            }
            if (index) {
                ChatWorkStatus::ToolRun& run = s.tools[*index];
                const QString summary = toolSummary(run.command, event.text, event.exitCode);
                run.summary = summary;
                run.output = event.text;
                run.exitCode = event.exitCode;
                if (event.exitCode && *event.exitCode != 0) {
                    run.state = ChatWorkStatus::ToolState::failed;
                    s.stage = ChatWorkStatus::Stage::error;
                    s.errorMessage = summary;
                } else {
                    run.state = ChatWorkStatus::ToolState::completed;
                }
            }
            s.lastUpdated = now;
        });
        turn.activeToolID.reset();
        turn.needsToolSeparator = true;
        turn.toolEndedSinceText = true;
        break;
    }
    case Kind::textDelta:
        appendWithToolSeparatorIfNeeded(event.text);
        if (m_workStatus
            && (m_workStatus->stage == ChatWorkStatus::Stage::thinking
                || m_workStatus->stage == ChatWorkStatus::Stage::runningTools)) {
            updateWorkStatus([&](ChatWorkStatus& s) {
                s.stage = ChatWorkStatus::Stage::answering;
                s.lastUpdated = now;
            });
        }
        scheduleStreamingFlush();
        turn.receivedTextDelta = true;
        turn.needsToolSeparator = false;
        turn.toolEndedSinceText = false;
        break;
    case Kind::complete: {
        m_flushTimer.stop();
        if (turn.answerText.isEmpty()) {
            turn.answerText = event.text;
            turn.needsToolSeparator = false;
        } else if (turn.toolEndedSinceText) {
            if (!endsWithSpace(turn.answerText) && !event.text.isEmpty() && !startsWithSpace(event.text))
                turn.answerText += QLatin1Char(' ');
            turn.answerText += event.text;
            turn.needsToolSeparator = false;
        } else if (!turn.receivedTextDelta) {
            turn.answerText = event.text;
        }
        turn.toolEndedSinceText = false;
        const QString visible = ChatMetadataParser::visibleStreamingText(turn.answerText);
        setStreamingText(visible);
        log(ChatDebugEntry::EntryType::response, turn.answerText);
        replaceOrAppendStreamingMessage(visible, false);
        break;
    }
    case Kind::error:
        log(ChatDebugEntry::EntryType::error, event.text);
        setError(event.text);
        updateWorkStatus([&](ChatWorkStatus& s) {
            s.stage = ChatWorkStatus::Stage::error;
            s.errorMessage = event.text;
            s.lastUpdated = now;
        });
        break;
    }
}

void ChatService::appendWithToolSeparatorIfNeeded(const QString& text)
{
    Turn& turn = *m_turn;
    if (turn.needsToolSeparator && !turn.answerText.isEmpty() && !endsWithSpace(turn.answerText) && !text.isEmpty()
        && !startsWithSpace(text))
        turn.answerText += QLatin1Char(' ');
    turn.answerText += text;
}

void ChatService::scheduleStreamingFlush()
{
    const Turn& turn = *m_turn;
    const qint64 interval = turn.answerText.size() > longAnswerUnits ? longAnswerRefreshMs : streamingRefreshMs;
    const qint64 elapsed = turn.sinceFlush.isValid() ? turn.sinceFlush.elapsed() : std::numeric_limits<qint64>::max();
    if (elapsed >= interval)
        flushStreamingText();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start(int(interval - elapsed));
}

void ChatService::flushStreamingText()
{
    m_flushTimer.stop();
    if (!m_turn)
        return;
    const QString visible = ChatMetadataParser::visibleStreamingText(m_turn->answerText);
    setStreamingText(visible);
    replaceOrAppendStreamingMessage(visible, true);
    // The interval counts from the end of this refresh: the window gets it
    // whole however long the refresh took.
    if (m_turn)
        m_turn->sinceFlush.start();
}

qsizetype ChatService::indexOfMessage(const std::optional<QUuid>& id) const
{
    if (!id)
        return -1;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id == *id)
            return i;
    }
    return -1;
}

// A refresh creates the message for any visible text; a complete event only
// for text that is more than white space.
void ChatService::replaceOrAppendStreamingMessage(const QString& content, bool createWhenBlank)
{
    Turn& turn = *m_turn;
    if (turn.streamingMessageID) {
        const qsizetype index = indexOfMessage(turn.streamingMessageID);
        if (index >= 0) {
            m_messages[index] = assistantMessage(*turn.streamingMessageID, content);
            emit messagesChanged();
        }
        return;
    }
    if (createWhenBlank ? content.isEmpty() : content.trimmed().isEmpty())
        return;
    turn.streamingMessageID = QUuid::createUuid();
    m_messages.append(assistantMessage(*turn.streamingMessageID, content));
    emit messagesChanged();
}

void ChatService::finishNormally()
{
    Turn& turn = *m_turn;
    if (turn.isResume && turn.answerText.isEmpty() && m_error && isMissingSessionError(*m_error)) {
        m_flushTimer.stop();
        const DashboardChatProvider provider = turn.provider;
        const std::optional<QUuid> streamingID = turn.streamingMessageID;
        m_sessionId.reset();
        m_sessionProvider.reset();
        setError(std::nullopt);
        log(ChatDebugEntry::EntryType::info,
            QStringLiteral("Saved CLI session is unavailable; rebuilding from conversation history"));
        processConversation(provider);
        m_turn->streamingMessageID = streamingID;
        return;
    }
    m_flushTimer.stop();
    setStreamingText(QString());
    const ChatMetadataParser::AssistantMetadata result =
        ChatMetadataParser::parse(turn.answerText, [this](bool isError, const QString& line) {
            log(isError ? ChatDebugEntry::EntryType::error : ChatDebugEntry::EntryType::info, line);
        });
    m_currentSuggestions = result.suggestions;
    emit currentSuggestionsChanged();
    ChatMetadataParser::appendRecentSuggestions(m_recentSuggestions, result.suggestions);
    if (result.memory)
        applyMemory(*result.memory, turn.provider);
    const qsizetype index = indexOfMessage(turn.streamingMessageID);
    if (index >= 0) {
        if (!result.text.trimmed().isEmpty())
            m_messages[index] = assistantMessage(*turn.streamingMessageID, result.text);
        else
            m_messages.removeAt(index);
        emit messagesChanged();
    }
    if (!result.text.isEmpty()) {
        m_history.append(DashboardChatTurn::assistant(result.text));
        setWorkStatus(std::nullopt);
    }
    endTurn();
}

void ChatService::applyMemory(const QString& memory, DashboardChatProvider provider)
{
    if (!m_env.settings)
        return;
    DashboardChatMemoryStore store(*m_env.settings);
    const QString previous = store.load();
    store.save(memory);
    didUpdateDashboardMemory(previous, store.load());
    const qsizetype count = store.load().size();
    log(ChatDebugEntry::EntryType::info,
        QStringLiteral("\U0001F9E0 Memory updated (") + QString::number(count) + QStringLiteral(" chars)"));
    if (m_env.analytics)
        m_env.analytics->capture(QStringLiteral("chat_memory_auto_updated"),
                                 {{QStringLiteral("provider"), dashboardChatProviderText(provider)},
                                  {QStringLiteral("chars"), qint64(count)}});
}

void ChatService::finishWithError(const QString& description)
{
    Turn& turn = *m_turn;
    m_flushTimer.stop();
    log(ChatDebugEntry::EntryType::error, QStringLiteral("LLM error: ") + description);
    setError(description);
    if (!m_workStatus)
        startWorkStatus();
    updateWorkStatus([&](ChatWorkStatus& s) {
        s.stage = ChatWorkStatus::Stage::error;
        s.errorMessage = description;
        s.lastUpdated = QDateTime::currentDateTime();
    });
    const ChatMessage message = assistantMessage(QUuid::createUuid(), QStringLiteral("I encountered an error: ") + description);
    const qsizetype index = indexOfMessage(turn.streamingMessageID);
    if (index >= 0)
        m_messages[index] = message;
    else
        m_messages.append(message);
    emit messagesChanged();
    setStreamingText(QString());
    endTurn();
}

void ChatService::endTurn()
{
    const DashboardChatProvider provider = m_turn->provider;
    m_turn.reset();
    m_isProcessing = false;
    emit isProcessingChanged();
    persistCurrentConversation(provider);
    emit turnFinished();
}

void ChatService::cancelTurn()
{
    m_flushTimer.stop();
    if (!m_turn)
        return;
    const std::shared_ptr<ChatEventStream> stream = m_turn->stream;
    m_turn.reset(); // a stream still on its way is cancelled when it arrives
    if (stream) {
        disconnect(stream.get(), nullptr, this, nullptr);
        stream->cancel();
    }
    if (m_isProcessing) {
        m_isProcessing = false;
        emit isProcessingChanged();
    }
}

void ChatService::invalidateCLISession(const QString& reason)
{
    if (!m_sessionId)
        return;
    m_sessionId.reset();
    m_sessionProvider.reset();
    log(ChatDebugEntry::EntryType::info, QStringLiteral("\u267B\uFE0F Reset CLI session: ") + reason);
}

void ChatService::didUpdateDashboardMemory(const QString& before, const QString& after)
{
    if (before != after)
        invalidateCLISession(QStringLiteral("dashboard memory changed"));
}

// MARK: Prompts and debug texts

QString ChatService::buildAgentPrompt() const
{
    QString prompt = ChatPromptBuilder::agentSystemPrompt(promptContext()) + QStringLiteral("\n\n");
    const QString memory = m_env.settings ? DashboardChatMemoryStore(*m_env.settings).load() : QString();
    if (!memory.isEmpty())
        prompt += QStringLiteral("## User Memory\n") + memory + QStringLiteral("\n\n");
    for (const DashboardChatTurn& turn : m_history)
        prompt += dashboardChatTurnPromptLabel(turn.role) + QStringLiteral(": ") + turn.content + QStringLiteral("\n\n");
    prompt += QStringLiteral("Assistant:");
    return prompt;
}

QString ChatService::buildGeminiSystemInstruction() const
{
    QString instruction = ChatPromptBuilder::geminiSystemPrompt(promptContext());
    const QString memory = m_env.settings ? DashboardChatMemoryStore(*m_env.settings).load() : QString();
    if (!memory.isEmpty())
        instruction += QStringLiteral("\n\n## User Memory\n") + memory;
    if (!m_recentSuggestions.isEmpty()) {
        QStringList lines;
        for (const QString& suggestion : m_recentSuggestions.mid(qMax<qsizetype>(0, m_recentSuggestions.size() - 9)))
            lines.append(QStringLiteral("- ") + suggestion);
        instruction += QStringLiteral("\n\n## Recent Suggestions To Avoid\n") + lines.join(QLatin1Char('\n'));
    }
    return instruction;
}

QString ChatService::debugDescription(const DashboardChatRequest& request, bool isResume)
{
    if (request.provider != DashboardChatProvider::gemini) {
        if (isResume && request.sessionId)
            return QStringLiteral("[Resuming session ") + *request.sessionId + QStringLiteral("] ") + request.prompt;
        return request.prompt;
    }
    QStringList blocks{QStringLiteral("[Gemini Dashboard Chat]")};
    if (request.systemInstruction && !request.systemInstruction->isEmpty())
        blocks << QStringLiteral("System Instruction:") << *request.systemInstruction;
    blocks << QStringLiteral("Contents:");
    for (const DashboardChatTurn& turn : request.history)
        blocks << dashboardChatTurnPromptLabel(turn.role) + QStringLiteral(": ") + turn.content;
    return blocks.join(QStringLiteral("\n\n"));
}

QString ChatService::toolSummary(const QString& command, const QString& output, std::optional<qint64> exitCode)
{
    const QString lower = command.toLower();
    QString category = QStringLiteral("Tool");
    if (lower.contains(QLatin1String("sqlite3")))
        category = QStringLiteral("Database query");
    else if (lower.contains(QLatin1String("fetchtimeline")) || lower.contains(QLatin1String("fetchobservations")))
        category = QStringLiteral("Data fetch");
    if (exitCode && *exitCode != 0)
        return category + QStringLiteral(" failed (exit ") + QString::number(*exitCode) + QLatin1Char(')');
    const QString trimmed = output.trimmed();
    if (!exitCode && trimmed.isEmpty())
        return QStringLiteral("Running ") + category.toLower() + QChar(0x2026);
    if (!trimmed.isEmpty()) {
        if (category == QLatin1String("Data fetch"))
            return trimmed;
        static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
        qsizetype rows = 0;
        for (const QString& piece : trimmed.split(lineBreaks)) {
            if (!piece.isEmpty())
                ++rows;
        }
        return category + QStringLiteral(" returned ")
               + (rows == 1 ? QStringLiteral("1 row") : QString::number(rows) + QStringLiteral(" rows"));
    }
    return category + QStringLiteral(" completed");
}

// MARK: Conversations

QString ChatService::conversationTitle(const QList<ChatMessage>& messages)
{
    QString source = QStringLiteral("New chat");
    for (const ChatMessage& message : messages) {
        if (message.role == ChatMessage::Role::user) {
            source = message.content;
            break;
        }
    }
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QString title = graphemePrefix(source.split(lineBreaks).join(QLatin1Char(' ')).trimmed(), 80);
    return title.isEmpty() ? QStringLiteral("New chat") : title;
}

void ChatService::persistCurrentConversation(DashboardChatProvider provider)
{
    if (!m_conversationId || m_messages.isEmpty() || !m_env.storage)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const ChatConversationRecord record{*m_conversationId, conversationTitle(m_messages), dashboardChatProviderText(provider),
                                        m_sessionId, m_conversationCreatedAt.value_or(now), now};
    const QList<ChatMessage> messages = m_messages;
    StorageManager* storage = m_env.storage;
    QPointer<ChatService> self(this);
    m_storageQueue->async([self, storage, record, messages] {
        std::optional<QString> failure;
        try {
            storage->saveChatConversation(record, messages);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (failure) {
            qCWarning(lcChat).noquote() << "[ChatService] Saving conversation" << record.id.toString(QUuid::WithoutBraces)
                                        << "failed:" << *failure;
        }
        QMetaObject::invokeMethod(self, [self, failure] {
            if (!self)
                return;
            if (failure)
                emit self->saveFailed(*failure);
            else
                emit self->conversationSaved();
            self->refreshConversationList();
        }, Qt::QueuedConnection);
    });
}

void ChatService::refreshConversationList()
{
    if (!m_env.storage)
        return;
    const quint64 generation = ++m_listGeneration;
    StorageManager* storage = m_env.storage;
    QPointer<ChatService> self(this);
    m_storageQueue->async([self, storage, generation] {
        QList<ChatConversationRecord> list;
        try {
            list = storage->fetchChatConversations();
        } catch (const std::exception&) {
            list.clear();
        }
        QMetaObject::invokeMethod(self, [self, generation, list] {
            if (!self || generation != self->m_listGeneration)
                return;
            self->m_conversations = list;
            emit self->conversationsChanged();
        }, Qt::QueuedConnection);
    });
}

void ChatService::loadConversation(const ChatConversationRecord& record)
{
    if (m_isProcessing || !m_env.storage)
        return;
    const quint64 generation = ++m_loadGeneration;
    StorageManager* storage = m_env.storage;
    QPointer<ChatService> self(this);
    m_storageQueue->async([self, storage, generation, record] {
        QList<ChatMessage> loaded;
        try {
            loaded = storage->fetchChatMessages(record.id);
        } catch (const std::exception&) {
            loaded.clear();
        }
        QMetaObject::invokeMethod(self, [self, generation, record, loaded] {
            if (!self || generation != self->m_loadGeneration)
                return;
            if (self->m_isProcessing || loaded.isEmpty()) {
                emit self->conversationLoaded(false);
                return;
            }
            self->m_messages = loaded;
            emit self->messagesChanged();
            self->m_history.clear();
            for (const ChatMessage& message : loaded) {
                if (message.role == ChatMessage::Role::user)
                    self->m_history.append(DashboardChatTurn::user(message.content));
                else if (message.role == ChatMessage::Role::assistant)
                    self->m_history.append(DashboardChatTurn::assistant(message.content));
            }
            self->m_conversationId = record.id;
            self->m_conversationCreatedAt = record.createdAt;
            self->m_sessionId = record.cliSessionId;
            self->m_sessionProvider = record.cliSessionId ? std::optional(dashboardChatProviderFromStoredValue(record.provider))
                                                          : std::nullopt;
            self->m_recentSuggestions.clear();
            self->setStreamingText(QString());
            self->setError(std::nullopt);
            self->setWorkStatus(std::nullopt);
            self->m_currentSuggestions.clear();
            emit self->currentSuggestionsChanged();
            self->log(ChatDebugEntry::EntryType::info,
                      QStringLiteral("\U0001F4C2 Loaded conversation ")
                          + record.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(" (")
                          + QString::number(loaded.size()) + QStringLiteral(" messages)"));
            emit self->conversationLoaded(true);
        }, Qt::QueuedConnection);
    });
}

void ChatService::deleteConversation(const QUuid& id)
{
    if (m_env.storage) {
        StorageManager* storage = m_env.storage;
        m_storageQueue->async([storage, id] {
            try {
                storage->deleteChatConversation(id);
            } catch (const std::exception& error) {
                qCWarning(lcChat).noquote() << "[ChatService] Deleting conversation failed:" << error.what();
            }
        });
    }
    ++m_listGeneration; // a list read already on its way would bring the row back
    m_conversations.removeIf([&](const ChatConversationRecord& record) { return record.id == id; });
    emit conversationsChanged();
    if (m_conversationId == id)
        clearConversation();
}

void ChatService::clearConversation()
{
    cancelTurn();
    ++m_loadGeneration;
    m_messages.clear();
    emit messagesChanged();
    m_history.clear();
    m_recentSuggestions.clear();
    setStreamingText(QString());
    setError(std::nullopt);
    setWorkStatus(std::nullopt);
    m_currentSuggestions.clear();
    emit currentSuggestionsChanged();
    m_sessionId.reset();
    m_sessionProvider.reset();
    m_conversationId.reset();
    m_conversationCreatedAt.reset();
}
