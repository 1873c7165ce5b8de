#pragma once

#include "Core/Daily/DailyRecapModels.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Storage/TimelineCategory.h"
#include "Views/Components/KeyedItemListModel.h"
#include "Views/Daily/DailyBulletListModel.h"
#include "Views/Daily/DailyWorkflowGrid.h"
#include "Platform/CancellationToken.h"
#include "Platform/LatestResultRunner.h"
#include "Utilities/TextTrimming.h"

#include <QDateTime>
#include <QObject>
#include <QTimeZone>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

class Clock;
class SettingsStore;
class StorageManager;
class SerialQueue;
struct DailyStandupRegenerationEnvironment;

// What the Daily page works with; standard() gives the process's own. The
// page does not wait for its workers when it goes (a batch count, an
// availability probe, a regeneration; a regeneration's events and notice
// still come on the GUI thread): every service must outlive them.
struct DailyPageServices {
    StorageManager* storage = nullptr;
    SettingsStore* settings = nullptr;
    const Clock* clock = nullptr;
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Blocks (probes the tools): called on a worker.
    std::function<DailyRecapAvailabilityMap()> availability;
    // Blocks: called on a worker.
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&, const std::shared_ptr<CancellationToken>&)> generate;
    std::function<void(const std::function<void(NotificationService::AuthorizationStatus)>&)> authorizationStatus;
    std::function<void(const QString& day)> notifyReady;
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    std::function<void(const QString& text)> setClipboard;
    // Moves the main window's selected date (the page shares it).
    std::function<void(const QDateTime& date)> selectDate;
    // The person's categories, read on the GUI thread for each day's workflow.
    std::function<QList<TimelineCategory>()> categories;
    // Whether this build can reach a hosted service (none without an address).
    std::function<bool()> hostedServiceAvailable;
    int saveDelayMs = 250;
    // From the tap on "Unlock Daily" to the next step.
    int accessRequestDelayMs = 1120;
    int transientResetMs = 2000;

    static DailyPageServices standard(const Clock& clock);
};

// The Daily tab: the gate with its three-step access flow and provider
// picker, the shown day's titles and navigation, and the stand-up editor
// (draft load, debounced save, regeneration's progress, copy, bullets edited
// and moved by id), and the shown day's workflow card. The regeneration
// itself (read, generate, store, announce) is DailyStandupRegeneration's.
// Every rule lives here; the QML lays it out. GUI thread only: the day's reads (source day, stored draft,
// cards), the batch count and the draft writes run on workers and come back
// queued, guarded by a generation so that only the newest applies.
class DailyPageModel : public QObject {
    Q_OBJECT
    // Gate and access flow.
    Q_PROPERTY(bool showsUnlockedContent READ showsUnlockedContent NOTIFY gateChanged)
    // Whether the batches have been counted once: until then the page shows
    // neither the lock screen nor the day (it cannot tell which).
    Q_PROPERTY(bool accessKnown READ accessKnown NOTIFY gateChanged)
    Q_PROPERTY(QString accessStep READ accessStep NOTIFY gateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY gateChanged)
    Q_PROPERTY(bool canRequestAccess READ canRequestAccess NOTIFY gateChanged)
    Q_PROPERTY(QString betaNotice READ betaNotice CONSTANT)
    Q_PROPERTY(QString notificationMessage READ notificationMessage NOTIFY gateChanged)
    Q_PROPERTY(QString notificationButtonTitle READ notificationButtonTitle NOTIFY gateChanged)
    Q_PROPERTY(bool notificationButtonsDisabled READ notificationButtonsDisabled NOTIFY gateChanged)
    Q_PROPERTY(int confettiTrigger READ confettiTrigger NOTIFY gateChanged)
    Q_PROPERTY(bool accessRequestGranted READ accessRequestGranted NOTIFY gateChanged)
    // Provider picker.
    // The rows by provider: a row whose availability or selection changes is
    // updated in place, so that a row that has the keyboard keeps it.
    Q_PROPERTY(KeyedItemListModel* providerRows READ providerRowModel CONSTANT)
    Q_PROPERTY(QString selectedProvider READ selectedProvider NOTIFY providersChanged)
    Q_PROPERTY(bool isRefreshingProviders READ isRefreshingProviders NOTIFY providersChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY providersChanged)
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY providersChanged)
    Q_PROPERTY(QString providerTooltip READ providerTooltip NOTIFY providersChanged)
    // The shown day.
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY dayChanged)
    Q_PROPERTY(QString dayString READ dayString NOTIFY dayChanged)
    Q_PROPERTY(QString dateTitle READ dateTitle NOTIFY dayChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY dayChanged)
    Q_PROPERTY(QString workflowTitle READ workflowTitle NOTIFY dayChanged)
    Q_PROPERTY(DailyWorkflowCardModel* workflow READ workflow CONSTANT)
    Q_PROPERTY(bool isDayLoaded READ isDayLoaded NOTIFY dayChanged)
    Q_PROPERTY(QString standupHeading READ standupHeading NOTIFY dayChanged)
    // The stand-up.
    Q_PROPERTY(QString highlightsTitle READ highlightsTitle NOTIFY draftChanged)
    Q_PROPERTY(QString tasksTitle READ tasksTitle NOTIFY draftChanged)
    Q_PROPERTY(QString blockersTitle READ blockersTitle NOTIFY draftChanged)
    Q_PROPERTY(QVariantList highlights READ highlights NOTIFY draftChanged)
    Q_PROPERTY(QVariantList tasks READ tasks NOTIFY draftChanged)
    Q_PROPERTY(QString blockersBody READ blockersBody NOTIFY draftChanged)
    Q_PROPERTY(QString draftBlockersTitle READ draftBlockersTitle NOTIFY draftChanged)
    Q_PROPERTY(DailyBulletListModel* highlightsModel READ highlightsModel CONSTANT)
    Q_PROPERTY(DailyBulletListModel* tasksModel READ tasksModel CONSTANT)
    Q_PROPERTY(bool hasPersistedEntry READ hasPersistedEntry NOTIFY draftChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY actionsChanged)
    Q_PROPERTY(QString copyAccessibleName READ copyAccessibleName NOTIFY actionsChanged)
    Q_PROPERTY(QString regenerateLabel READ regenerateLabel NOTIFY actionsChanged)
    Q_PROPERTY(QString regenerateState READ regenerateStateName NOTIFY actionsChanged)
    Q_PROPERTY(QString saveFailureText READ saveFailureText NOTIFY actionsChanged)

public:
    enum class Step { intro, notifications, provider };
    enum class RegenerateState { idle, regenerating, regenerated, noData };

    explicit DailyPageModel(DailyPageServices services, QObject* parent = nullptr);
    ~DailyPageModel() override;

    // Gate.
    bool isUnlocked() const;
    bool hasMinimumAccess() const;
    bool showsUnlockedContent() const { return hasMinimumAccess() && isUnlocked(); }
    bool accessKnown() const { return m_accessKnown; }
    QString accessStep() const;
    Step step() const { return m_step; }
    QString progressText() const;
    bool canRequestAccess() const { return hasMinimumAccess(); }
    static QString betaNotice();
    QString notificationMessage() const;
    QString notificationButtonTitle() const;
    bool notificationButtonsDisabled() const { return m_checkingStatus || m_requestingPermission; }
    int confettiTrigger() const { return m_confetti; }
    // The request button's look: granted from its tap until the intro is
    // shown anew.
    bool accessRequestGranted() const { return m_accessRequestGranted; }
    bool hasPendingAccessRequest() const { return m_accessRequest.isActive(); }

    // Picker.
    QVariantList providerRows() const;
    KeyedItemListModel* providerRowModel() const { return m_providerRowModel; }
    QString selectedProvider() const { return DailyRecapProviders::rawValue(m_provider); }
    bool isRefreshingProviders() const { return m_refreshingAvailability; }
    bool canContinue() const;
    bool canRegenerate() const;
    QString providerTooltip() const;

    // Day.
    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime& date);
    QString dayString() const;
    QString dateTitle() const;
    bool canGoForward() const;
    QString workflowTitle() const;
    QString standupHeading() const;
    DailyWorkflowCardModel* workflow() { return &m_workflow; }
    // The shown day's reads have come back.
    bool isDayLoaded() const { return !m_dayLoading; }
    // Whether a "timelineDataUpdated" of that day concerns the shown day
    // (the day itself or one of the three before it).
    bool isRelevantTimelineDayUpdate(const QString& day) const;

    // Stand-up.
    const DailyStandupDraft& draft() const { return m_draft; }
    QString highlightsTitle() const;
    QString tasksTitle() const;
    QString blockersTitle() const { return tr("Blockers"); }
    QVariantList highlights() const;
    QVariantList tasks() const;
    QString blockersBody() const { return elidedBody(m_draft.blockersBody); }
    // The title the blockers section shows and edits (the draft's own).
    QString draftBlockersTitle() const { return m_draft.blockersTitle; }
    DailyBulletListModel* highlightsModel() { return &m_highlightsList; }
    DailyBulletListModel* tasksModel() { return &m_tasksList; }
    bool hasPersistedEntry() const { return m_hasPersistedEntry; }
    QString copyLabel() const;
    // What the copy button says to a screen reader: "Copied standup update" once copied.
    QString copyAccessibleName() const;
    QString regenerateLabel() const;
    RegenerateState regenerateState() const { return m_regenerateState; }
    QString regenerateStateName() const;
    // A line under the stand-up when the person's last edit was not stored.
    QString saveFailureText() const { return m_saveFailed ? tr("Couldn't save your changes to this standup.") : QString(); }
    std::optional<DailyStandupDayInfo> sourceDay() const { return m_sourceDay; }

    // Shown / hidden; the first showing reads everything.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void pageHidden();
    Q_INVOKABLE void refreshAccessProgress();
    Q_INVOKABLE void startAccessFlow();
    // A tap on "Unlock Daily": once, with enough data; takes the granted
    // look and starts the confetti at once, and goes on to the next step
    // 1.12 s later unless the page is hidden first.
    Q_INVOKABLE void requestAccess();
    Q_INVOKABLE void triggerConfetti();
    Q_INVOKABLE void handleNotificationAction();
    Q_INVOKABLE void recheckNotifications();
    Q_INVOKABLE void refreshProviderAvailability();
    Q_INVOKABLE void selectProvider(const QString& rawValue);
    Q_INVOKABLE void finishProviderOnboarding();
    Q_INVOKABLE void shiftDate(int days);
    Q_INVOKABLE void refreshDay();
    // The day canvas loaded new data for that day: reloads while shown.
    void timelineDataUpdated(const QString& day);
    Q_INVOKABLE void regenerate();
    Q_INVOKABLE QString copyStandup();

    // Bullets, by id; `section` is "highlights" or "tasks". Return in a row
    // adds one after it, "Add item" (an empty id) one at the end; the new id
    // comes back.
    Q_INVOKABLE void setBulletText(const QString& section, const QString& id, const QString& text);
    Q_INVOKABLE QString insertBulletAfter(const QString& section, const QString& id);
    // Backspace in a row (`modifiers`: Qt::KeyboardModifiers). True when the
    // page takes the key: no modifier held and the row holds nothing but
    // white space. The row then goes once the key has been handled, if it is
    // still there and still blank; the last row too.
    Q_INVOKABLE bool backspaceInBullet(const QString& section, const QString& id, int modifiers);
    // Moves `id` to the place of `targetId` (live, while dragging).
    Q_INVOKABLE bool moveBullet(const QString& section, const QString& id, const QString& targetId);
    // Moves `id` to the end (dragged below the rows); false when it is last.
    Q_INVOKABLE bool moveBulletToEnd(const QString& section, const QString& id);
    Q_INVOKABLE void setBlockersBody(const QString& text);
    Q_INVOKABLE void setBlockersTitle(const QString& text);
    // The card's sizes (unscaled points) for its list: "listMinHeight",
    // "listViewportHeight", "addItemLeftInset", "addItemBottomInset",
    // "showsBlockers".
    Q_INVOKABLE static QVariantMap bulletCardStyle(const QString& section);
    // Scroll indicators show from six rows on.
    Q_INVOKABLE static bool showsScrollIndicator(int rowCount) { return rowCount > 5; }
    Q_INVOKABLE QString colorForDetail(bool available) const;

    // Rules, for the views and the tests.
    static QString copyText(const DailyStandupDraft& draft, const QString& highlightsTitle, const QString& tasksTitle);
    static std::optional<QString> sanitizedBulletText(const QString& text);
    static QStringList sanitizedBlockers(const QString& text);
    // "Today", "Yesterday", the weekday 2 to 6 days back, else "Saturday, December 12".
    static QString dayLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& zone);
    // The date at 12:00 of its day, a day earlier between 00:00 and 03:59 of today.
    static QDate displayDay(const QDateTime& date, const QDateTime& now, const QTimeZone& zone);
    // "Sat, Dec 12" in the person's locale.
    static QString shortDayLabel(const QDate& day);
    // Whether a save is waiting for its 250 ms.
    bool hasPendingSave() const { return m_saveTimer.isActive(); }
    // Waits until the workers' reads and writes are done (tests).
    void waitForWrites();

signals:
    void gateChanged();
    void providersChanged();
    void dayChanged();
    void draftChanged();
    void actionsChanged();
    void draftSaved(const QString& day, bool stored);

private:
    DailyStandupDayInfo shownDay() const;
    QDateTime now() const;
    struct DayLoad;
    void applyDayLoad(const DayLoad& load);
    // Changes the draft and schedules its save; `redraw` false for a change
    // the editing field already shows.
    void editDraft(const std::function<void(DailyStandupDraft&)>& change, bool redraw = true);
    void flushPendingSave();
    void writeDraft(const QString& day, const DailyStandupDraft& draft);
    // Ends the run the page waits for: cancelled (it announces nothing), or
    // detached when the person moves to another day (it goes on for its own
    // day: stores there, unless that day's stand-up was saved meanwhile, and
    // announces it, without touching the page).
    void cancelRegeneration();
    void detachRegeneration();
    void forgetRegeneration();
    void setRegenerateState(RegenerateState state);
    void scheduleRegenerateReset();
    void send(const QString& event, const QVariantMap& properties) const;
    void continueAccessFlow();
    void resetAccessRequest();
    DailyRecapProvider loadProvider();
    bool hostedServiceAvailable() const;
    void syncLists();
    void removeBulletIfStillBlank(const QString& section, const QString& id);
    void advanceToProviderStep();
    void completeUnlock();
    QList<DailyBulletItem>* listFor(const QString& section);
    DailyStandupRegenerationEnvironment regenerationEnvironment() const;

    DailyPageServices m_services;
    // The day's reads and the draft writes, in order: a load queued after a
    // write reads what it stored.
    std::unique_ptr<SerialQueue> m_storageQueue;
    KeyedItemListModel* m_providerRowModel = new KeyedItemListModel(QStringLiteral("raw"), this);
    Step m_step = Step::intro;
    int m_batchCount = 0;
    bool m_accessKnown = false;
    LatestResultRunner m_batchCounts;
    bool m_continueAccessFlow = false;
    int m_confetti = 0;
    bool m_accessRequestGranted = false;
    QTimer m_accessRequest;
    NotificationService::AuthorizationStatus m_status = NotificationService::AuthorizationStatus::notDetermined;
    bool m_checkingStatus = false;
    bool m_requestingPermission = false;
    DailyRecapProvider m_provider = DailyRecapProvider::none;
    DailyRecapAvailabilityMap m_availability;
    bool m_refreshingAvailability = false;
    LatestResultRunner m_availabilityRuns;

    QDateTime m_selectedDate;
    QString m_shownDay;
    bool m_isShown = false;
    int m_dayGeneration = 0;
    bool m_dayLoading = false;
    bool m_regenerateAfterLoad = false;
    DailyWorkflowCardModel m_workflow;
    bool m_saveFailed = false;
    std::optional<DailyStandupDayInfo> m_sourceDay;
    DailyStandupDraft m_draft = DailyStandupDraft::defaultDraft();
    DailyBulletListModel m_highlightsList;
    DailyBulletListModel m_tasksList;
    std::optional<QString> m_loadedDay;
    std::optional<QString> m_loadedFallbackSourceDay;
    bool m_hasPersistedEntry = false;
    QTimer m_saveTimer;
    QString m_pendingSaveDay;

    bool m_copied = false;
    QTimer m_copyReset;
    RegenerateState m_regenerateState = RegenerateState::idle;
    int m_dotsPhase = 1;
    QTimer m_dots;
    QTimer m_regenerateReset;
    std::shared_ptr<CancellationToken> m_regeneration;
    // Whether the person still looks at the running regeneration's day.
    std::shared_ptr<std::atomic<bool>> m_regenerationOnShownDay;
    // Runs detached by a day change that may still be going (cancelled when the page goes).
    QList<std::weak_ptr<CancellationToken>> m_detachedRuns;
    int m_regenerationGeneration = 0;
};
