#pragma once

#include "Core/AI/LLMServiceTypes.h"
#include "Core/Chat/ChatMetadataParser.h"
#include "Core/Chat/ChatModels.h"
#include "Core/Chat/ChatPromptBuilder.h"
#include "Core/Storage/ChatConversationRecord.h"
#include "Core/Storage/ChatMessage.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class ChatEventStream;
class LLMServicing;
class SerialQueue;
class SettingsStore;
class StorageManager;

// What a chat service is built from; tests hand in their own.
struct ChatServiceEnvironment {
    LLMServicing* llm = nullptr;
    StorageManager* storage = nullptr;
    SettingsStore* settings = nullptr;
    AnalyticsService* analytics = nullptr; // none sends no events
    // The values the prompts are filled with; the default reads the clock,
    // the locale, the categories and the language setting afresh.
    std::function<ChatPromptContext()> promptContext;
};

// The dashboard chat engine behind the Chat tab. Lives on the GUI thread: a
// turn reads its provider's stream through ChatEventStream::changed one event
// at a time, the streaming text is refreshed at most every 50 ms by a
// single-shot timer, and storage runs on a queue of its own, its results
// coming back by queued calls.
class ChatService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString streamingText READ streamingText NOTIFY streamingTextChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)

public:
    explicit ChatService(ChatServiceEnvironment environment, QObject* parent = nullptr);
    ~ChatService() override;

    // MARK: Published state
    const QList<ChatMessage>& messages() const { return m_messages; }
    bool isProcessing() const { return m_isProcessing; }
    const QString& streamingText() const { return m_streamingText; }
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const QList<ChatDebugEntry>& debugLog() const { return m_debugLog; }
    const std::optional<ChatWorkStatus>& workStatus() const { return m_workStatus; }
    const QStringList& currentSuggestions() const { return m_currentSuggestions; }
    const QList<ChatConversationRecord>& conversations() const { return m_conversations; }
    bool showDebugPanel() const { return m_showDebugPanel; }
    void setShowDebugPanel(bool show) { m_showDebugPanel = show; }

    // Read for tests and the history panel.
    const QList<DashboardChatTurn>& conversationHistory() const { return m_history; }
    const QStringList& recentSuggestionHistory() const { return m_recentSuggestions; }
    const std::optional<QString>& currentSessionId() const { return m_sessionId; }
    const std::optional<QUuid>& currentConversationID() const { return m_conversationId; }

    // MARK: Operations of the Chat tab
    // Starts one turn and returns at once; turnFinished() follows when the
    // answer is final or has failed and its save has been queued.
    Q_INVOKABLE void sendMessage(const QString& text, DashboardChatProvider provider);
    void didUpdateDashboardMemory(const QString& before, const QString& after);
    // These three end a running turn: its stream is cancelled (an agent's
    // process ends) and its later events are dropped.
    Q_INVOKABLE void clearConversation();
    void deleteConversation(const QUuid& id);
    void refreshConversationList();
    void loadConversation(const ChatConversationRecord& record);
    void clearDebugLog();

    static bool isMissingSessionError(const QString& message);
    // A session id we pass to an agent's command line: [A-Za-z0-9._:-]{1,128}.
    static bool isReusableSessionId(const QString& id);

    // MARK: Text builders
    QString buildAgentPrompt() const;
    QString buildGeminiSystemInstruction() const;
    static QString debugDescription(const DashboardChatRequest& request, bool isResume);
    static QString toolSummary(const QString& command, const QString& output, std::optional<qint64> exitCode);
    static QString conversationTitle(const QList<ChatMessage>& messages);

    static constexpr int streamingRefreshMs = 50;
    // An answer longer than this (UTF-16 units) is far past what the view
    // lays out; each refresh copies and scans all of it, so it is refreshed
    // only once a second.
    static constexpr qsizetype longAnswerUnits = 1 << 20;
    static constexpr int longAnswerRefreshMs = 1000;
    static constexpr int debugEchoLimit = 300;

signals:
    void messagesChanged();
    void isProcessingChanged();
    void streamingTextChanged();
    void errorChanged();
    void debugLogChanged();
    void workStatusChanged();
    void currentSuggestionsChanged();
    void conversationsChanged();
    void turnFinished();
    // A conversation could not be saved; the next turn saves it again.
    void saveFailed(const QString& message);
    void conversationSaved();
    // A saved conversation was opened (or could not be: `loaded` false).
    void conversationLoaded(bool loaded);

private:
    struct Turn;

    void log(ChatDebugEntry::EntryType type, const QString& content);
    void processConversation(DashboardChatProvider provider);
    DashboardChatRequest buildChatRequest(DashboardChatProvider provider, bool isResume);
    void attachStream(const std::shared_ptr<ChatEventStream>& stream);
    void onStreamChanged(const std::shared_ptr<ChatEventStream>& stream);
    void handleEvent(const ChatStreamEvent& event);
    void finishNormally();
    void finishWithError(const QString& description);
    void endTurn();
    void cancelTurn();
    void applyMemory(const QString& memory, DashboardChatProvider provider);
    void startWorkStatus();
    void updateWorkStatus(const std::function<void(ChatWorkStatus&)>& change);
    void invalidateCLISession(const QString& reason);
    void appendWithToolSeparatorIfNeeded(const QString& text);
    void scheduleStreamingFlush();
    void flushStreamingText();
    void replaceOrAppendStreamingMessage(const QString& content, bool createWhenBlank);
    qsizetype indexOfMessage(const std::optional<QUuid>& id) const;
    void setStreamingText(const QString& text);
    void setError(const std::optional<QString>& error);
    void setWorkStatus(const std::optional<ChatWorkStatus>& status);
    void persistCurrentConversation(DashboardChatProvider provider);
    ChatPromptContext promptContext() const;

    ChatServiceEnvironment m_env;
    std::unique_ptr<SerialQueue> m_storageQueue;

    QList<ChatMessage> m_messages;
    bool m_isProcessing = false;
    QString m_streamingText;
    std::optional<QString> m_error;
    QList<ChatDebugEntry> m_debugLog;
    std::optional<ChatWorkStatus> m_workStatus;
    QStringList m_currentSuggestions;
    QList<ChatConversationRecord> m_conversations;
    bool m_showDebugPanel = false;

    std::optional<QUuid> m_conversationId;
    QList<DashboardChatTurn> m_history;
    QStringList m_recentSuggestions;
    std::optional<QString> m_sessionId;
    std::optional<DashboardChatProvider> m_sessionProvider; // the provider that reported the session
    std::optional<QDateTime> m_conversationCreatedAt;

    std::unique_ptr<Turn> m_turn;
    QTimer m_flushTimer;
    quint64 m_turnGeneration = 0;
    quint64 m_listGeneration = 0;
    quint64 m_loadGeneration = 0;
};
