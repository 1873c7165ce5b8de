#pragma once

#include "Core/AI/LLMServiceTypes.h"
#include "Core/Storage/ChatMessage.h"
#include "Models/Chat/ChatScrollModel.h"
#include "Platform/LatestResultRunner.h"
#include "Views/Chat/ChatTranscriptListModel.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ChatService;
class SettingsStore;

// Which answering runtimes this machine has: a stored Gemini key, the Codex
// and the Claude command-line tools.
struct ChatRuntimeAvailability {
    bool gemini = false;
    bool codex = false;
    bool claude = false;
};

// What the Chat tab is built from; tests hand in their own.
struct ChatViewEnvironment {
    ChatService* chat = nullptr;
    SettingsStore* settings = nullptr;
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // Both run on a worker thread, never on the GUI thread: the completed
    // analysis batches (0 when the read fails), and the runtimes (the login
    // shell's checks and the keychain's Gemini key).
    std::function<int()> countCompletedBatches;
    std::function<ChatRuntimeAvailability()> detectRuntimes;
    std::function<void(const QString& text)> copyText;
    std::function<QDateTime()> now;           // the wall clock (history groups, memory times)
    std::function<qint64()> monotonicMs;      // the scroll model's clock
    int accessRefreshMs = 30000;
    int thanksMs = 1600;
};

// The Chat tab's state and actions over the chat engine: the access gate, the
// provider choice and runtime detection, the composer, the transcript and its
// scroll model, the history, memory and debug panels, and the rating and
// feedback of answers. QML lays out and binds; every rule lives here.
class ChatViewModel : public QObject {
    Q_OBJECT
    // Gate and unlock screen
    Q_PROPERTY(bool isUnlocked READ isUnlocked NOTIFY gateChanged)
    // Whether the batch count has been read once; the unlock screen waits
    // for it, and a later visit keeps the count it knows while it reads it again.
    Q_PROPERTY(bool accessKnown READ accessKnown NOTIFY gateChanged)
    Q_PROPERTY(bool showsUnlockScreen READ showsUnlockScreen NOTIFY gateChanged)
    Q_PROPERTY(bool hasMinimumAccess READ hasMinimumAccess NOTIFY gateChanged)
    Q_PROPERTY(bool anyRuntimeAvailable READ anyRuntimeAvailable NOTIFY gateChanged)
    Q_PROPERTY(QString unlockState READ unlockState NOTIFY gateChanged)
    Q_PROPERTY(QString unlockButtonTitle READ unlockButtonTitle NOTIFY gateChanged)
    Q_PROPERTY(QString accessProgressText READ accessProgressText NOTIFY gateChanged)
    Q_PROPERTY(QString unlockStatusText READ unlockStatusText NOTIFY gateChanged)
    Q_PROPERTY(QString unlockDetailText READ unlockDetailText NOTIFY gateChanged)
    Q_PROPERTY(int completedBatchCount READ completedBatchCount NOTIFY gateChanged)
    // Providers
    Q_PROPERTY(QString selectedProvider READ selectedProviderText NOTIFY providerChanged)
    Q_PROPERTY(QVariantList providerPills READ providerPills NOTIFY providerChanged)
    Q_PROPERTY(QString providerToggleHelpText READ providerToggleHelpText NOTIFY providerChanged)
    Q_PROPERTY(bool showSwitchConfirm READ showSwitchConfirm NOTIFY providerChanged)
    Q_PROPERTY(QString switchConfirmMessage READ switchConfirmMessage NOTIFY providerChanged)
    // Composer
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputChanged)
    Q_PROPERTY(bool isInputFocused READ isInputFocused WRITE setInputFocused NOTIFY inputChanged)
    Q_PROPERTY(int composerFocusToken READ composerFocusToken NOTIFY inputChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY inputChanged)
    Q_PROPERTY(QString saveFailedText READ saveFailedText NOTIFY saveFailedChanged)
    // Transcript
    Q_PROPERTY(QVariantList messages READ messages NOTIFY transcriptChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY transcriptChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY transcriptChanged)
    Q_PROPERTY(QObject* transcript READ transcript CONSTANT)
    Q_PROPERTY(QVariantMap workStatus READ workStatus NOTIFY transcriptChanged)
    Q_PROPERTY(bool hasWorkStatus READ hasWorkStatus NOTIFY transcriptChanged)
    Q_PROPERTY(bool showWorkDetails READ showWorkDetails WRITE setShowWorkDetails NOTIFY transcriptChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY transcriptChanged)
    Q_PROPERTY(bool showsSuggestions READ showsSuggestions NOTIFY transcriptChanged)
    Q_PROPERTY(QVariantList welcomePrompts READ welcomePrompts CONSTANT)
    Q_PROPERTY(bool didAnimateWelcome READ didAnimateWelcome WRITE setDidAnimateWelcome NOTIFY welcomeChanged)
    Q_PROPERTY(bool showJumpToLatest READ showJumpToLatest NOTIFY scrollChanged)
    Q_PROPERTY(qreal tailSpacerHeight READ tailSpacerHeight NOTIFY scrollChanged)
    // What a screen reader is told of the latest answer that came (see answerArrived).
    Q_PROPERTY(QString answerAnnouncement READ answerAnnouncement NOTIFY answerArrived)
    // Panels
    Q_PROPERTY(bool showHistoryPanel READ showHistoryPanel NOTIFY panelsChanged)
    Q_PROPERTY(bool showMemoryPanel READ showMemoryPanel NOTIFY panelsChanged)
    Q_PROPERTY(bool showDebugPanel READ showDebugPanel NOTIFY panelsChanged)
    Q_PROPERTY(QVariantList historyGroups READ historyGroups NOTIFY historyChanged)
    Q_PROPERTY(QString memoryDraft READ memoryDraft WRITE setMemoryDraft NOTIFY memoryChanged)
    Q_PROPERTY(bool isMemoryDirty READ isMemoryDirty NOTIFY memoryChanged)
    Q_PROPERTY(bool canClearMemory READ canClearMemory NOTIFY memoryChanged)
    Q_PROPERTY(QString memoryCounterText READ memoryCounterText NOTIFY memoryChanged)
    Q_PROPERTY(QString memoryUpdatedLabel READ memoryUpdatedLabel NOTIFY memoryChanged)
    Q_PROPERTY(QVariantList debugEntries READ debugEntries NOTIFY debugChanged)
    // Feedback form (the names the shared feedback card binds to)
    Q_PROPERTY(bool feedbackVisible READ feedbackVisible NOTIFY feedbackChanged)
    Q_PROPERTY(QString feedbackMode READ feedbackMode NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackShareLogs READ feedbackShareLogs WRITE setFeedbackShareLogs NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap feedbackContent READ feedbackContent CONSTANT)
    Q_PROPERTY(QString feedbackThanksTitle READ feedbackThanksTitle CONSTANT)
    Q_PROPERTY(QString feedbackThanksBody READ feedbackThanksBody CONSTANT)
    Q_PROPERTY(bool canShareLogs READ canShareLogs CONSTANT)
    Q_PROPERTY(bool feedbackShowsIllustration READ feedbackShowsIllustration CONSTANT)
    Q_PROPERTY(bool isSubmittingFeedback READ isSubmittingFeedback CONSTANT)

public:
    explicit ChatViewModel(ChatViewEnvironment environment, QObject* parent = nullptr);
    ~ChatViewModel() override;

    // Gate
    bool hasBetaAccepted() const;
    bool hasMinimumAccess() const;
    bool isUnlocked() const { return hasBetaAccepted() && hasMinimumAccess(); }
    bool accessKnown() const { return m_accessKnown; }
    bool showsUnlockScreen() const { return m_accessKnown && !isUnlocked(); }
    bool anyRuntimeAvailable() const { return m_runtimes.gemini || m_runtimes.codex || m_runtimes.claude; }
    QString unlockState() const;
    QString unlockButtonTitle() const;
    QString accessProgressText() const;
    QString unlockStatusText() const;
    QString unlockDetailText() const;
    int completedBatchCount() const { return m_completedBatches; }
    const ChatRuntimeAvailability& runtimes() const { return m_runtimes; }

    // Providers
    DashboardChatProvider selectedProvider() const;
    QString selectedProviderText() const;
    bool isProviderAvailable(DashboardChatProvider provider) const;
    QVariantList providerPills() const;
    QString providerToggleHelpText() const;
    bool showSwitchConfirm() const { return m_showSwitchConfirm; }
    std::optional<DashboardChatProvider> pendingProvider() const { return m_pendingProvider; }
    QString pendingProviderLabel() const;
    QString switchConfirmMessage() const;

    // Composer
    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    bool isInputFocused() const { return m_inputFocused; }
    void setInputFocused(bool focused);
    int composerFocusToken() const { return m_focusToken; }
    bool canSubmit() const;
    const QString& saveFailedText() const { return m_saveFailed; }

    // Transcript
    QVariantList messages() const;
    QObject* transcript() { return &m_transcript; }
    bool hasWorkStatus() const;
    bool hasMessages() const;
    bool isProcessing() const;
    QVariantMap workStatus() const;
    bool showWorkDetails() const { return m_showWorkDetails; }
    void setShowWorkDetails(bool show);
    QStringList suggestions() const;
    bool showsSuggestions() const;
    QVariantList welcomePrompts() const;
    bool didAnimateWelcome() const { return m_didAnimateWelcome; }
    void setDidAnimateWelcome(bool done);
    // Nothing to jump to while the chat is empty (its welcome card reads from the top).
    bool showJumpToLatest() const { return hasMessages() && m_scroll.showJumpToLatest(); }
    qreal tailSpacerHeight() const { return m_scroll.tailSpacerHeight(); }
    const QString& answerAnnouncement() const { return m_answerAnnouncement; }
    ChatScrollModel& scrollModel() { return m_scroll; }
    const std::optional<QUuid>& conversationId() const { return m_conversationId; }

    // Panels
    bool showHistoryPanel() const { return m_showHistory; }
    bool showMemoryPanel() const { return m_showMemory; }
    bool showDebugPanel() const;
    QVariantList historyGroups() const;
    const QString& memoryDraft() const { return m_memoryDraft; }
    void setMemoryDraft(const QString& text);
    const QString& storedMemory() const { return m_storedMemory; }
    bool isMemoryDirty() const { return m_memoryDraft != m_storedMemory; }
    bool canClearMemory() const { return !m_storedMemory.isEmpty(); }
    QString memoryCounterText() const;
    QString memoryUpdatedLabel() const;
    QVariantList debugEntries() const;

    // Ratings and feedback
    std::optional<QString> selectedDirection(const QUuid& messageId) const;
    bool showsThanks(const QUuid& messageId) const { return m_thanked.contains(messageId); }
    bool feedbackVisible() const { return m_feedbackTarget.has_value(); }
    QString feedbackMode() const { return m_feedbackThanks ? QStringLiteral("thanks") : QStringLiteral("form"); }
    bool feedbackShareLogs() const { return m_feedbackShareLogs; }
    void setFeedbackShareLogs(bool share);
    QVariantMap feedbackContent() const;
    QString feedbackThanksTitle() const;
    QString feedbackThanksBody() const;
    bool canShareLogs() const { return true; }
    bool feedbackShowsIllustration() const { return false; }
    bool isSubmittingFeedback() const { return false; }

    // Lifecycle: the tab comes on screen or goes. Each showing starts from a
    // fresh view state (panels closed, runtimes unknown, no form).
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void pageHidden();
    Q_INVOKABLE void refreshAccess();
    Q_INVOKABLE void refreshRuntimeAvailability();

    // Actions
    Q_INVOKABLE void unlock();
    Q_INVOKABLE void sendMessage(const QString& text);
    Q_INVOKABLE void submitCurrentInputIfAllowed();
    Q_INVOKABLE void openConversation(const QString& id);
    Q_INVOKABLE void deleteConversation(const QString& id);
    Q_INVOKABLE void resetConversation();
    Q_INVOKABLE void selectProvider(const QString& rawValue);
    void handleProviderSelection(DashboardChatProvider provider);
    Q_INVOKABLE void confirmProviderSwitch();
    Q_INVOKABLE void cancelProviderSwitch();
    Q_INVOKABLE void chooseSuggestion(const QString& text);
    Q_INVOKABLE void toggleHistoryPanel();
    Q_INVOKABLE void toggleMemoryPanel();
    Q_INVOKABLE void toggleDebugPanel();
    Q_INVOKABLE void saveMemoryDraft();
    Q_INVOKABLE void reloadMemoryDraft();
    Q_INVOKABLE void clearMemoryDraft();
    Q_INVOKABLE void copyDebugLog();
    Q_INVOKABLE void clearDebugLog();
    Q_INVOKABLE void rate(const QString& messageId, const QString& direction);
    Q_INVOKABLE void copyAnswer(const QString& messageId);
    // The answer's context menu: the raw text, without an event.
    Q_INVOKABLE void copyAnswerText(const QString& messageId);
    Q_INVOKABLE void submitFeedback(const QString& text);
    Q_INVOKABLE void closeFeedback();

    // Transcript geometry, in the order the view reports it.
    Q_INVOKABLE void updateViewportHeight(qreal height);
    Q_INVOKABLE void updateContentFrame(qreal top, qreal height);
    Q_INVOKABLE void updateRowFrames(const QVariantMap& frames); // id → [y, height]
    Q_INVOKABLE void noteUserGesture();
    Q_INVOKABLE void jumpToLatest();
    // The chips' places for the width given: {"width", "height", "positions": [[x, y], …]}.
    Q_INVOKABLE QVariantMap flowLayout(const QVariantList& sizes, qreal spacing, qreal width) const;
    // The dots after a work stage's title now.
    Q_INVOKABLE QString ellipsisText() const;
    // A tool's command as its box shows it: at most three lines of that font
    // and width, the last ending in "…" when it goes on.
    Q_INVOKABLE QString commandPreview(const QString& command, const QFont& font, qreal width) const;

signals:
    void gateChanged();
    void providerChanged();
    void inputChanged();
    void saveFailedChanged();
    void transcriptChanged();
    void welcomeChanged();
    void scrollChanged();
    void panelsChanged();
    void historyChanged();
    void memoryChanged();
    void debugChanged();
    void feedbackChanged();
    // The view scrolls the transcript: to the bottom, or so that `y` (a
    // question's marker) is at the top; animated over `animationMs` when > 0.
    void scrollRequested(bool toBottom, qreal y, int animationMs);
    // A turn has ended with an answer (or the failure that stands in its
    // place): `answerAnnouncement` says it. Not for a turn cut short.
    void answerArrived();

private:
    void resetViewState();
    void applyAccessCount(int count);
    void applySelectedProvider(DashboardChatProvider provider);
    void normalizeSelectedProviderIfNeeded();
    void loadMemoryFromStore(bool resetDraft);
    void syncMemoryFromStoreIfNeeded();
    void messagesChanged();
    void processingChanged();
    void turnFinished();
    void resetFeedbackState();
    void showTransientThanks(const QUuid& id);
    void openFeedback(const ChatMessage& message, const QString& direction);
    void runScroll(const std::optional<ChatScrollModel::Command>& command);
    const ChatMessage* findMessage(const QUuid& id) const;
    QList<QVariantMap> rows() const;
    void capture(const QString& event, const QVariantMap& properties) const;
    QDateTime now() const;

    ChatViewEnvironment m_env;
    ChatService& m_chat;
    ChatScrollModel m_scroll;
    ChatTranscriptListModel m_transcript;
    QTimer m_accessTimer;
    LatestResultRunner m_accessRuns;
    LatestResultRunner m_detectionRuns;
    bool m_unlockWhenCounted = false;

    int m_completedBatches = 0;
    bool m_accessKnown = false;
    ChatRuntimeAvailability m_runtimes;
    bool m_showSwitchConfirm = false;
    std::optional<DashboardChatProvider> m_pendingProvider;
    QString m_inputText;
    bool m_inputFocused = false;
    int m_focusToken = 0;
    QString m_saveFailed;
    bool m_showWorkDetails = false;
    bool m_didAnimateWelcome = false;
    std::optional<QUuid> m_conversationId;
    bool m_showHistory = false;
    bool m_showMemory = false;
    QString m_memoryDraft;
    QString m_storedMemory;
    std::optional<QDateTime> m_memoryUpdatedAt;
    qsizetype m_messageCount = 0;
    bool m_wasProcessing = false;
    QString m_answerAnnouncement;

    QHash<QUuid, QString> m_votes;
    QSet<QUuid> m_thanked;
    QHash<QUuid, quint64> m_thanksTokens;
    quint64 m_nextThanksToken = 0;
    std::optional<ChatMessage> m_feedbackTarget; // id, content and the direction below
    QString m_feedbackDirection;
    bool m_feedbackShareLogs = true;
    bool m_feedbackThanks = false;
};
