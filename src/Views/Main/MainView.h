#pragma once

#include "Core/Notifications/TimelineFailureToast.h"
#include "Models/Timeline/TimelineActivity.h"
#include "Models/TimelineShellModels.h"
#include "Platform/LatestResultRunner.h"
#include "Utilities/TimelineWeekRange.h"
#include "Views/Components/KeyedItemListModel.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
enum class AnalyticsDelivery;
class AppState;
class CategoryStore;
class Clock;
class PauseManager;
class SerialQueue;
class SettingsStore;
class StorageManager;
struct TimelineCategory;

// The thumb of a summary rating.
enum class TimelineRatingDirection { up, down };
// The feedback modal's mode.
enum class TimelineFeedbackMode { form, thanks };

// Which optional controls the timeline header shows at a width.
struct TimelineHeaderVisibility {
    bool showsTodayButton = false;
    bool showsModeSwitch = false;
    bool showsDateLabel = false;
    bool operator==(const TimelineHeaderVisibility&) const = default;
};

// Where the category filter bar puts its chip row.
struct FilterBarLayout {
    double visibleWidth = 0; // of the chip row
    bool overflows = false;  // the chips do not all fit: the edit button stands at the end, with a fade
};

// The main window's state: the selected tab, the shown day or week, the card
// open in the inspector, the window-wide notices, and the rules the views
// draw from (titles, limits, width budgets, badges). One per main window;
// main thread only. Storage work runs on the thread pool or on one serial
// queue of card writes, and comes back here before it changes any state.
class MainView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedIcon READ selectedIconName NOTIFY selectedIconChanged)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QDateTime selectedDate READ selectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(QString selectedDay READ selectedDayString NOTIFY selectedDateChanged)
    Q_PROPERTY(QString timelineMode READ timelineModeName NOTIFY timelineModeChanged)
    Q_PROPERTY(QVariantList timelineModes READ timelineModes CONSTANT)
    Q_PROPERTY(QString timelineTitleText READ timelineTitleText NOTIFY timelineTitleChanged)
    Q_PROPERTY(bool canNavigateTimelineForward READ canNavigateTimelineForward NOTIFY timelineTitleChanged)
    Q_PROPERTY(bool shouldShowTodayButton READ shouldShowTodayButton NOTIFY timelineTitleChanged)
    Q_PROPERTY(QDateTime logicalToday READ logicalToday NOTIFY timelineTitleChanged)
    Q_PROPERTY(qreal timelineHeaderTrailingWidth READ timelineHeaderTrailingWidth WRITE setTimelineHeaderTrailingWidth
                   NOTIFY timelineHeaderTrailingWidthChanged)
    Q_PROPERTY(bool showTimelineCalendarPopover READ showTimelineCalendarPopover NOTIFY showTimelineCalendarPopoverChanged)
    Q_PROPERTY(bool showDatePicker READ showDatePicker NOTIFY showDatePickerChanged)
    Q_PROPERTY(QString trackedHoursBold READ trackedHoursBold NOTIFY footerChanged)
    Q_PROPERTY(QString trackedHoursRest READ trackedHoursRest NOTIFY footerChanged)
    Q_PROPERTY(int cardsToReviewPromptCount READ cardsToReviewPromptCount NOTIFY footerChanged)
    // What the footer's review button says: "1 card to review", "3 cards to review".
    Q_PROPERTY(QString cardsToReviewPromptLabel READ cardsToReviewPromptLabel NOTIFY footerChanged)
    Q_PROPERTY(bool showTimelineReview READ showTimelineReview NOTIFY showTimelineReviewChanged)
    Q_PROPERTY(QString copyState READ copyStateName NOTIFY copyStateChanged)
    // The chips as a list model: an edit of the categories changes the chips
    // it touches, not every chip of the bar.
    Q_PROPERTY(KeyedItemListModel* categoryChips READ categoryChipModel CONSTANT)
    // The chips the bar builds: those in the part of the row last asked for
    // (`showCategoryChipsBetween`) and the focused one. Each chip's map also
    // holds its place in the row, "x", and its "width".
    Q_PROPERTY(KeyedItemListModel* categoryChipsInView READ categoryChipsInViewModel CONSTANT)
    // The natural width of the whole chip row, every chip laid side by side.
    Q_PROPERTY(double categoryChipRowWidth READ categoryChipRowWidth NOTIFY categoryChipsChanged)
    Q_PROPERTY(bool showCategoryEditor READ showCategoryEditor NOTIFY showCategoryEditorChanged)
    // Whether a sheet of the main view is presented over the window (the date
    // picker): the floating prompt cards (the star prompt, a survey) stay
    // beneath it, hidden, meanwhile. The category editor and the timeline
    // review are layers of the main view, beneath the cards.
    Q_PROPERTY(bool showsSheet READ showsSheet NOTIFY showsSheetChanged)
    Q_PROPERTY(bool hasSelectedActivity READ hasSelectedActivity NOTIFY selectedActivityChanged)
    Q_PROPERTY(QString selectedActivityId READ selectedActivityId NOTIFY selectedActivityChanged)
    Q_PROPERTY(int refreshActivitiesTrigger READ refreshActivitiesTrigger NOTIFY refreshActivitiesTriggerChanged)
    // A counter the day canvas scrolls to now at each change of.
    Q_PROPERTY(int scrollToNowTick READ scrollToNowTick NOTIFY scrollToNowRequested)
    Q_PROPERTY(QStringList mutedCategoryKeyList READ mutedCategoryKeyList NOTIFY categoryChipsChanged)
    Q_PROPERTY(QString selectedActivityTitle READ selectedActivityTitle NOTIFY selectedActivityChanged)
    Q_PROPERTY(QString selectedActivityCategory READ selectedActivityCategory NOTIFY selectedActivityChanged)
    Q_PROPERTY(bool isGoalFlowPresented READ isGoalFlowPresented NOTIFY goalFlowPresentedChanged)
    // The logical day whose daily goal prompt is due ("" when none).
    Q_PROPERTY(QString pendingGoalPromptDay READ pendingGoalPromptDayText NOTIFY pendingGoalPromptDayChanged)
    // Notices over the bottom-trailing corner.
    Q_PROPERTY(bool showFailureToast READ showFailureToast NOTIFY failureToastChanged)
    Q_PROPERTY(bool failureToastHasTitle READ failureToastHasTitle NOTIFY failureToastChanged)
    Q_PROPERTY(QString failureToastTitle READ failureToastTitle NOTIFY failureToastChanged)
    Q_PROPERTY(QString failureToastMessage READ failureToastMessage NOTIFY failureToastChanged)
    Q_PROPERTY(bool showScreenRecordingPermissionNotice READ showScreenRecordingPermissionNotice
                   NOTIFY screenRecordingPermissionNoticeChanged)
    Q_PROPERTY(bool showStorageNotice READ showStorageNotice NOTIFY storageNoticeChanged)
    Q_PROPERTY(QString storageNoticeMessage READ storageNoticeMessage NOTIFY storageNoticeChanged)
    Q_PROPERTY(QString cardActionError READ cardActionError NOTIFY cardActionErrorChanged)

public:
    struct Dependencies {
        SettingsStore* settings = nullptr;
        AppState* appState = nullptr;
        PauseManager* pauseManager = nullptr;
        StorageManager* storage = nullptr;
        CategoryStore* categoryStore = nullptr;
        AnalyticsService* analytics = nullptr;
        const Clock* clock = nullptr;
        // Whether screen capture works in this session (no Wayland, a display).
        std::function<bool()> screenCaptureGranted;
        // Puts plain text on the clipboard.
        std::function<void(const QString&)> copyToClipboard;
        // Hands a web address to the desktop.
        std::function<void(const QUrl&)> openURL;
        // The day-goal flow shown over the window: whether one is shown, and
        // showing one.
        std::function<bool()> isGoalFlowPresented;
        std::function<void()> presentGoalFlow;
        // The daily-recap badge: hands over a pending recap's target day (the
        // outer optional is empty when no recap is ready), and clears the badge.
        std::function<std::optional<std::optional<QString>>()> consumePendingDailyRecap;
        std::function<void()> clearDailyBadge;
        // The folder whose files a deleted card's video may be removed from.
        QString timelapsesFolder;
        // Tells the inactivity monitor that the window has returned to the present.
        std::function<void()> markInactivityHandled;

        // The process's services, with the system clipboard and xdg-open.
        static Dependencies standard(const Clock& clock);
    };

    explicit MainView(Dependencies dependencies, QObject* parent = nullptr);
    ~MainView() override;

    // MARK: State

    SidebarIcon selectedIconValue() const { return m_selectedIcon; }
    QString selectedIconName() const;
    QVariantList tabs() const;
    // What the sidebar's badges show: a ready daily recap, unread support replies.
    void setBadgeState(bool hasPendingDailyRecap, int supportUnreadCount);
    QDateTime selectedDate() const { return m_selectedDate; }
    QString selectedDayString() const { return dayString(m_selectedDate); }
    TimelineMode timelineModeValue() const { return m_timelineMode; }
    QString timelineModeName() const { return TimelineModes::rawValue(m_timelineMode); }
    QVariantList timelineModes() const;
    const TimelineWeekRange& timelineWeekRange() const { return m_cachedTimelineWeekRange; }
    std::optional<TimelineActivity> selectedActivity() const { return m_selectedActivity; }
    bool hasSelectedActivity() const { return m_selectedActivity.has_value(); }
    QString selectedActivityId() const { return m_selectedActivity ? m_selectedActivity->id : QString(); }
    QStringList mutedCategoryKeyList() const { return QStringList(m_mutedCategoryKeys.begin(), m_mutedCategoryKeys.end()); }
    // As the panel's header lays them out (a stored text may be of any length).
    QString selectedActivityTitle() const;
    QString selectedActivityCategory() const;
    int refreshActivitiesTrigger() const { return m_refreshActivitiesTrigger; }
    int scrollToNowTick() const { return m_scrollToNowTick; }
    QString lastObservedTimelineDay() const { return m_lastObservedTimelineDay; }
    std::optional<QString> lastDateNavMethod() const { return m_lastDateNavMethod; }
    std::optional<QString> pendingGoalPromptDay() const { return m_pendingGoalPromptDay; }
    QString pendingGoalPromptDayText() const { return m_pendingGoalPromptDay.value_or(QString()); }
    bool isGoalFlowPresented() const;
    bool showDatePicker() const { return m_showDatePicker; }
    bool showTimelineCalendarPopover() const { return m_showTimelineCalendarPopover; }
    bool showCategoryEditor() const { return m_showCategoryEditor; }
    const QSet<QString>& mutedCategoryKeys() const { return m_mutedCategoryKeys; }
    bool hideWeekCardsDuringModeSwitch() const { return m_hideWeekCardsDuringModeSwitch; }
    bool weekInspectorContentVisible() const { return m_weekInspectorContentVisible; }
    bool isWeekTimelineInspectorVisible() const { return m_timelineMode == TimelineMode::week && m_selectedActivity; }
    bool isDayChangeTimerRunning() const { return m_dayChangeTimer.isActive(); }
    int dayChangeTimerIntervalMs() const { return m_dayChangeTimer.interval(); }

    double weeklyTrackedMinutes() const { return m_weeklyTrackedMinutes; }
    int cardsToReviewCount() const { return m_cardsToReviewCount; }
    bool hasAnyTimelineReviewRating() const { return m_hasAnyTimelineReviewRating; }
    bool hasRecentTimelineReviewRating() const { return m_hasRecentTimelineReviewRating; }
    bool showTimelineReview() const { return m_showTimelineReview; }
    bool showsSheet() const { return m_showDatePicker; }
    TimelineCopyState copyState() const { return m_copyState; }
    QString copyStateName() const;

    bool feedbackModalVisible() const { return m_feedbackModalVisible; }
    QString feedbackMessage() const { return m_feedbackMessage; }
    void setFeedbackMessage(const QString& message) { m_feedbackMessage = message; }
    bool feedbackShareLogs() const { return m_feedbackShareLogs; }
    void setFeedbackShareLogs(bool share) { m_feedbackShareLogs = share; }
    std::optional<TimelineRatingDirection> feedbackDirection() const { return m_feedbackDirection; }
    TimelineFeedbackMode feedbackMode() const { return m_feedbackMode; }
    // What became of the submitted feedback; none until it is known.
    std::optional<AnalyticsDelivery> feedbackDelivery() const { return m_feedbackDelivery; }

    std::optional<TimelineFailureToastPayload> timelineFailureToastPayload() const { return m_failureToast; }
    bool showFailureToast() const { return m_failureToast.has_value(); }
    bool failureToastHasTitle() const { return m_failureToast && m_failureToast->title.has_value(); }
    QString failureToastTitle() const { return m_failureToast ? m_failureToast->title.value_or(QString()) : QString(); }
    QString failureToastMessage() const { return m_failureToast ? m_failureToast->message : QString(); }
    bool showScreenRecordingPermissionNotice() const { return m_showPermissionNotice; }
    bool didDismissScreenRecordingPermissionNoticeThisSession() const { return m_didDismissPermissionNotice; }
    bool showStorageNotice() const { return !m_storageNoticeMessage.isEmpty(); }
    QString storageNoticeMessage() const { return m_storageNoticeMessage; }
    QString cardActionError() const { return m_cardActionError; }

    // MARK: Titles, limits and footer

    QString dayString(const QDateTime& date) const;
    QString formatDateForDisplay(const QDateTime& date) const;
    QString timelineTitleText() const;
    bool canNavigateTimelineForward() const;
    bool shouldShowTodayButton() const;
    QDateTime logicalToday() const;
    QDateTime previousTimelineDate() const;
    QDateTime nextTimelineDate() const;
    QString trackedHoursBold() const;
    QString trackedHoursRest() const;
    // The review count the footer and the day summary are given: none once the
    // person has rated before, but not lately.
    int cardsToReviewPromptCount() const
    {
        return reviewPromptCount(m_cardsToReviewCount, m_hasAnyTimelineReviewRating, m_hasRecentTimelineReviewRating);
    }
    static int reviewPromptCount(int count, bool hasAnyRating, bool hasRecentRating);
    QString cardsToReviewPromptLabel() const { return cardsToReviewLabel(cardsToReviewPromptCount()); }
    static QString cardsToReviewLabel(int count);
    // "12 hours": whole hours of tracked minutes, truncated.
    static QString trackedHoursText(double minutes);

    qreal timelineHeaderTrailingWidth() const { return m_timelineHeaderTrailingWidth; }
    void setTimelineHeaderTrailingWidth(qreal width);

    // What the header shows at a width, with the pill's reported width and the
    // title's measured width.
    static TimelineHeaderVisibility computeHeaderVisibility(double availableWidth, double trailingWidth,
                                                            double titleWidth, bool todayButtonDue);
    Q_INVOKABLE QVariantMap headerVisibility(qreal availableWidth, qreal titleWidth, qreal trailingWidth,
                                             bool todayButtonDue) const;
    // The calendar popover's leading edge in a panel of `panelWidth`, under a
    // button whose frame is `buttonFrame`.
    static double calendarPopoverX(double panelWidth, const QRectF& buttonFrame);
    Q_INVOKABLE qreal timelineCalendarPopoverX(qreal panelWidth, const QRectF& buttonFrame) const
    {
        return calendarPopoverX(panelWidth, buttonFrame);
    }
    static FilterBarLayout filterBarLayout(double offeredWidth, double chipRowWidth);
    Q_INVOKABLE QVariantMap categoryFilterBarLayout(qreal offeredWidth, qreal chipRowWidth) const;
    // The chip row scrolled by `scrollX` in a view `visibleWidth` wide: whether
    // a chip (at `chipX` in the row) shows whole. A chip cut by the view's
    // edge, or out of it, is left to scrolling (and out of the accessibility tree).
    Q_INVOKABLE static bool filterChipShowsWhole(double chipX, double chipWidth, double scrollX, double visibleWidth);
    // The scroll that brings a chip, with `margin` on both sides (its focus
    // ring), into the view: the current one when it is already there.
    Q_INVOKABLE static double filterChipRevealScrollX(double chipX, double chipWidth, double margin, double scrollX,
                                                      double visibleWidth, double rowWidth);
    // The scroll after a wheel turn over the row: a horizontal turn, or else
    // a vertical one, moves it (pixel deltas where the device gives them,
    // 48 points a notch otherwise), within the row.
    Q_INVOKABLE static double filterRowWheelScrollX(double scrollX, const QPointF& pixelDelta, const QPointF& angleDelta,
                                                    double visibleWidth, double rowWidth);
    // The fade at the row's end shows while chips lie beyond the view's end.
    Q_INVOKABLE static bool filterRowFadeShown(bool overflows, double scrollX, double visibleWidth, double rowWidth);
    // The tracked-hours text's opacity where hour labels overlap it.
    static double weeklyHoursFadeOpacity(const QRectF& weeklyHoursFrame, const QList<QRectF>& timeLabelFrames);

    // MARK: Navigation

    Q_INVOKABLE void selectTab(const QString& name);
    void setSelectedIcon(SidebarIcon icon);
    void setSelectedDate(const QDateTime& date);
    void navigateTimeline(const QDateTime& date, const QString& method);
    Q_INVOKABLE void navigateBack() { navigateTimeline(previousTimelineDate(), QStringLiteral("prev")); }
    Q_INVOKABLE void navigateForward();
    Q_INVOKABLE void navigateToday();
    void setTimelineMode(TimelineMode mode);
    Q_INVOKABLE void setTimelineModeByName(const QString& raw);
    void selectTimelineActivity(const TimelineActivity& activity);
    // The day canvas and week grid hand over the picked card as a map.
    Q_INVOKABLE void selectTimelineActivityMap(const QVariantMap& activity);
    Q_INVOKABLE void clearTimelineSelection();
    // The header's title in day mode opens the date-picker sheet.
    Q_INVOKABLE void requestDatePicker();
    Q_INVOKABLE void closeDatePicker();
    Q_INVOKABLE void pickDateInSheet(const QDateTime& date);
    Q_INVOKABLE void toggleTimelineCalendarPopover();
    Q_INVOKABLE void closeTimelineCalendarPopover();
    // A day picked in the calendar popover.
    Q_INVOKABLE void selectCalendarDay(const QDateTime& date);

    // MARK: Category filter

    // Trimmed and lower-cased (locale-independent).
    static QString categoryFilterKey(const QString& name);
    QVariantList categoryChips() const;
    KeyedItemListModel* categoryChipModel() const { return m_categoryChipModel; }
    KeyedItemListModel* categoryChipsInViewModel() const { return m_categoryChipsInView; }
    double categoryChipRowWidth() const { return m_categoryChipRowWidth; }
    // The chips to build are those that reach into [left, right] of the row,
    // and the one with the id given (the focused chip, "" for none).
    Q_INVOKABLE void showCategoryChipsBetween(double left, double right, const QString& focusedId);
    // The chip `step` places from the one with the id given (1 the next, -1
    // the one before), wherever the row is scrolled; empty at either end.
    Q_INVOKABLE QVariantMap categoryChipBeside(const QString& id, int step) const;
    Q_INVOKABLE void toggleMuted(const QString& key);
    Q_INVOKABLE void requestCategoryEditor();
    Q_INVOKABLE void closeCategoryEditor();
    // The category editor's model, owned by `parent`: a sheet with the
    // completion "Done"; none without a category store or settings.
    Q_INVOKABLE QObject* makeCategoryOrganizer(QObject* parent);

    // MARK: Lifecycle and window-wide events

    // The window's layout came on screen or went away.
    Q_INVOKABLE void layoutAppeared();
    Q_INVOKABLE void layoutDisappeared();
    void handleAppDidBecomeActive();
    void handleMinuteTickForDayChange();
    void startDayChangeTimer();
    void stopDayChangeTimer();
    void performIdleResetAndScroll();
    void requestDailyGoalPromptIfNeeded();
    Q_INVOKABLE void markDailyGoalPromptHandled(const QString& day);
    // Whether the person is idle long enough for the window to go back to now.
    void setInactivityPendingReset(bool pending);
    void handleInactivityReset();
    bool consumePendingDailyRecapOpenIfNeeded(const QString& source);

    void handleNotification(const QString& name, const QVariantMap& userInfo);
    Q_INVOKABLE void openFailureToastSettings();
    Q_INVOKABLE void dismissFailureToast();
    void showScreenRecordingNoticeIfNeeded();
    // Capture access may read otherwise (on Wayland the desktop grants it
    // after its dialog, long after the layout appeared): granted, the notice
    // goes as when the application becomes active; missing, it is decided
    // again.
    void handleScreenCaptureAccessChanged();
    Q_INVOKABLE void openPermissionNoticeSettings();
    Q_INVOKABLE void dismissPermissionNotice();
    Q_INVOKABLE void dismissStorageNotice();
    Q_INVOKABLE void dismissCardActionError();
    // A day's goals could not be stored: the card-action notice says so.
    Q_INVOKABLE void reportGoalSaveFailed();
    // Where the permission notice's button leads: the README's section on the
    // sessions Ombrix records.
    static QUrl supportedSessionsURL();

    // MARK: Card actions

    void handleTitleChange(const QString& title, const TimelineActivity& activity);
    void handleCategoryChange(const TimelineCategory& category, const TimelineActivity& activity);
    void handleTimelineRating(TimelineRatingDirection direction);
    QVariantMap timelineFeedbackAnalyticsPayload(const TimelineActivity& activity,
                                                 TimelineRatingDirection direction) const;
    // Sends the feedback at once; `extra` joins the event's properties (the
    // support log the person chose to share). Once its fate is known the mode
    // turns to thanks, feedbackDelivery() says whether it arrived and
    // `settled` runs; a fate that comes after the form was closed or rated
    // again is dropped. False when nothing was sent (no rated card).
    bool handleFeedbackSubmit(const QVariantMap& extra = {}, std::function<void()> settled = {});
    void dismissFeedbackModal();
    void handleTimelineDelete();
    // A batch of a retry run was reprocessed: the views reload, and a
    // selected card of that batch (its failure card) is let go.
    Q_INVOKABLE void handleRetryBatchCompleted(qint64 batchId);
    // Waits until the card writes queued so far have run (tests, shutdown).
    void waitForCardWrites();

    // MARK: Copy and counts

    Q_INVOKABLE void copyTimelineToClipboard();
    void loadWeeklyTrackedMinutes(const QString& trigger = QStringLiteral("unspecified"));
    void updateCardsToReviewCount(const QString& trigger = QStringLiteral("unspecified"));
    // The footer's cards-to-review button opens the review over the window;
    // closing it recounts the day's cards awaiting review.
    Q_INVOKABLE void openTimelineReview();
    Q_INVOKABLE void closeTimelineReview();

    // Shown for the Daily page and the other tabs until they exist.
    Q_INVOKABLE QString placeholderText(const QString& tabName) const;

signals:
    void selectedIconChanged();
    void tabsChanged();
    void selectedDateChanged();
    void timelineModeChanged();
    void timelineTitleChanged();
    void timelineHeaderTrailingWidthChanged();
    void showTimelineCalendarPopoverChanged();
    void showDatePickerChanged();
    void footerChanged();
    void showTimelineReviewChanged();
    void copyStateChanged();
    void categoryChipsChanged();
    void showCategoryEditorChanged();
    void showsSheetChanged();
    void selectedActivityChanged();
    void goalFlowPresentedChanged();
    void failureToastChanged();
    void screenRecordingPermissionNoticeChanged();
    void storageNoticeChanged();
    void cardActionErrorChanged();
    void refreshActivitiesTriggerChanged();
    void scrollToNowRequested();
    void pendingGoalPromptDayChanged();
    // Asks the settings page to open its providers tab.
    void openProvidersSettingsRequested();

private:
    // With capture access granted: the notice hidden and its closing
    // forgotten, so that a later loss shows it again. False when access is missing.
    bool clearPermissionNoticeIfGranted();
    QDateTime now() const;
    // The chips again after a change, with their places in the row.
    void refreshCategoryChips();
    void refreshCategoryChipsInView();
    void setSelectedActivity(const std::optional<TimelineActivity>& activity);
    void handleTabSelectionChange(SidebarIcon tab);
    void handleSelectedDateChange(const QDateTime& newDate);
    void handleSelectedActivityIdChange(const std::optional<QString>& previousId);
    void handleTimelineDataUpdated(const QVariantMap& userInfo);
    void syncCurrentUIContext(std::optional<SidebarIcon> tab, std::optional<TimelineMode> modeOverride);
    void scheduleScrollToNow(int delayMs);
    void bumpRefreshActivities();
    void capture(const QString& event, const QVariantMap& properties = {}) const;
    void screen(const QString& name) const;
    void sampledTimelineViewed(const QString& day) const;
    void writeCard(qint64 recordId, const QString& activityId, const std::optional<QString>& title,
                   const std::optional<QString>& category, const QString& previousValue);
    void cardWriteFailed(const QString& activityId, bool isTitle, const QString& previousValue);

    Dependencies m_deps;
    // The loads of the counts; none outlives the view.
    QThreadPool m_loads;
    std::unique_ptr<SerialQueue> m_cardWrites;

    SidebarIcon m_selectedIcon = SidebarIcon::timeline;
    bool m_hasPendingDailyRecap = false;
    int m_supportUnreadCount = 0;
    QDateTime m_selectedDate;
    TimelineWeekRange m_cachedTimelineWeekRange;
    TimelineMode m_timelineMode = TimelineMode::day;
    bool m_hideWeekCardsDuringModeSwitch = false;
    bool m_showDatePicker = false;
    bool m_showTimelineCalendarPopover = false;
    std::optional<TimelineActivity> m_selectedActivity;
    bool m_weekInspectorContentVisible = false;
    int m_scrollToNowTick = 0;
    int m_refreshActivitiesTrigger = 0;
    bool m_didInitialScroll = false;
    QDateTime m_previousDate;
    std::optional<QString> m_lastDateNavMethod;
    QTimer m_dayChangeTimer;
    QString m_lastObservedTimelineDay;
    bool m_showCategoryEditor = false;
    QSet<QString> m_mutedCategoryKeys;
    KeyedItemListModel* m_categoryChipModel = new KeyedItemListModel(QStringLiteral("id"), this);
    KeyedItemListModel* m_categoryChipsInView = new KeyedItemListModel(QStringLiteral("id"), this);
    double m_categoryChipRowWidth = 0;
    // The chips' label font, and each label's advance in it.
    std::optional<QFontMetricsF> m_chipLabelMetrics;
    QHash<QString, double> m_chipLabelAdvances;
    double m_chipsShownFrom = 0;
    double m_chipsShownTo = -1;
    QString m_focusedChipId;
    bool m_feedbackModalVisible = false;
    QString m_feedbackMessage;
    bool m_feedbackShareLogs = true;
    std::optional<TimelineRatingDirection> m_feedbackDirection;
    std::optional<TimelineActivity> m_feedbackActivitySnapshot;
    TimelineFeedbackMode m_feedbackMode = TimelineFeedbackMode::form;
    std::optional<AnalyticsDelivery> m_feedbackDelivery;
    quint64 m_feedbackForm = 0; // counts the forms opened and closed
    TimelineCopyState m_copyState = TimelineCopyState::idle;
    std::shared_ptr<std::atomic<bool>> m_copyCancel;
    std::shared_ptr<std::atomic<bool>> m_deleteCancel;
    LatestResultRunner m_reviewCounts{nullptr, &m_loads};
    QTimer m_copyResetTimer;
    qreal m_timelineHeaderTrailingWidth = 120;
    double m_weeklyTrackedMinutes = 0;
    int m_cardsToReviewCount = 0;
    bool m_hasAnyTimelineReviewRating = false;
    bool m_hasRecentTimelineReviewRating = false;
    bool m_showTimelineReview = false;
    std::optional<TimelineFailureToastPayload> m_failureToast;
    bool m_showPermissionNotice = false;
    bool m_didDismissPermissionNotice = false;
    QString m_storageNoticeMessage;
    QString m_cardActionError;
    std::optional<QString> m_pendingGoalPromptDay;
    bool m_inactivityPendingReset = false;
    bool m_layoutShown = false;
};
