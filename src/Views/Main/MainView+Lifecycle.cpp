// The main window's lifecycle: the day-change check, the return to the
// present, the daily-goal prompt, and the window-wide notifications with the
// toast and notices they show.

#include "System/AppState.h"
#include "Views/Main/MainView.h"
#include "System/AppNotifications.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/SettingsStore.h"
#include "System/GitHubStarPrompt.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
const QString kGoalPromptHandledKey = QStringLiteral("dayGoalPromptHandledTimelineDay");
const QString kShowDailyGoalPopupsKey = QStringLiteral("showDailyGoalPopups");

} // namespace

void MainView::scheduleScrollToNow(int delayMs)
{
    QTimer::singleShot(delayMs, this, [this] {
        ++m_scrollToNowTick;
        emit scrollToNowRequested();
    });
}

void MainView::layoutAppeared()
{
    m_layoutShown = true;
    syncCurrentUIContext(std::nullopt, std::nullopt);
    screen(QStringLiteral("timeline"));
    sampledTimelineViewed(dayString(m_selectedDate));
    if (!m_didInitialScroll && m_selectedIcon != SidebarIcon::settings && !m_showDatePicker
        && timelineIsToday(m_selectedDate, now())) {
        m_didInitialScroll = true;
        scheduleScrollToNow(1500);
    }
    showScreenRecordingNoticeIfNeeded();
    startDayChangeTimer();
    loadWeeklyTrackedMinutes();
    updateCardsToReviewCount();
    requestDailyGoalPromptIfNeeded();
}

void MainView::layoutDisappeared()
{
    m_layoutShown = false;
    stopDayChangeTimer();
    m_reviewCounts.cancel();
    for (const auto& cancel : {m_copyCancel, m_deleteCancel})
        if (cancel)
            *cancel = true;
}

void MainView::startDayChangeTimer()
{
    stopDayChangeTimer();
    m_dayChangeTimer.start();
}

void MainView::stopDayChangeTimer()
{
    m_dayChangeTimer.stop();
}

void MainView::handleMinuteTickForDayChange()
{
    const QString today = dayString(logicalToday());
    if (today == m_lastObservedTimelineDay) {
        // The titles depend on the time ("Today, …" and the forward limit).
        emit timelineTitleChanged();
        return;
    }
    m_lastObservedTimelineDay = today;
    setSelectedDate(logicalToday());
    setSelectedActivity(std::nullopt);
    emit timelineTitleChanged();
    scheduleScrollToNow(100);
}

void MainView::performIdleResetAndScroll()
{
    setSelectedDate(logicalToday());
    setSelectedActivity(std::nullopt);
    scheduleScrollToNow(100);
}

void MainView::setInactivityPendingReset(bool pending)
{
    m_inactivityPendingReset = pending;
    if (pending && m_selectedIcon != SidebarIcon::settings)
        handleInactivityReset();
}

void MainView::handleInactivityReset()
{
    performIdleResetAndScroll();
    m_inactivityPendingReset = false;
    if (m_deps.markInactivityHandled)
        m_deps.markInactivityHandled();
}

bool MainView::clearPermissionNoticeIfGranted()
{
    if (!m_deps.screenCaptureGranted || !m_deps.screenCaptureGranted())
        return false;
    if (m_showPermissionNotice) {
        m_showPermissionNotice = false;
        emit screenRecordingPermissionNoticeChanged();
    }
    m_didDismissPermissionNotice = false;
    return true;
}

void MainView::handleScreenCaptureAccessChanged()
{
    if (!clearPermissionNoticeIfGranted())
        showScreenRecordingNoticeIfNeeded();
}

void MainView::handleAppDidBecomeActive()
{
    clearPermissionNoticeIfGranted();
    handleMinuteTickForDayChange();
    requestDailyGoalPromptIfNeeded();
    if (m_layoutShown && !m_dayChangeTimer.isActive())
        startDayChangeTimer();
    loadWeeklyTrackedMinutes();
}

void MainView::requestDailyGoalPromptIfNeeded()
{
    if (!m_deps.settings)
        return;
    const bool popups = m_deps.settings->boolValue(kShowDailyGoalPopupsKey).value_or(true);
    if (!popups) {
        if (m_pendingGoalPromptDay) {
            m_pendingGoalPromptDay.reset();
            emit pendingGoalPromptDayChanged();
        }
        return;
    }
    const QString day = dayString(logicalToday());
    if (m_deps.settings->stringValue(kGoalPromptHandledKey) == day || m_pendingGoalPromptDay == day
        || isGoalFlowPresented())
        return;
    if (!m_deps.storage)
        return;
    if (m_deps.storage->fetchDayGoalPlan(day)) {
        markDailyGoalPromptHandled(day);
        return;
    }
    if (m_deps.storage->countDistinctTimelineDays(day) < 3)
        return;
    if (m_deps.storage->consecutiveSkippedDayGoalCount(day, 5) >= 5)
        return;
    setSelectedActivity(std::nullopt);
    setSelectedDate(logicalToday());
    setTimelineMode(TimelineMode::day);
    setSelectedIcon(SidebarIcon::timeline);
    m_pendingGoalPromptDay = day;
    emit pendingGoalPromptDayChanged();
}

void MainView::markDailyGoalPromptHandled(const QString& day)
{
    if (m_deps.settings)
        m_deps.settings->setString(kGoalPromptHandledKey, day);
    if (m_pendingGoalPromptDay == day) {
        m_pendingGoalPromptDay.reset();
        emit pendingGoalPromptDayChanged();
    }
}

bool MainView::consumePendingDailyRecapOpenIfNeeded(const QString& source)
{
    if (!m_deps.consumePendingDailyRecap)
        return false;
    const auto context = m_deps.consumePendingDailyRecap();
    if (!context)
        return false;
    capture(QStringLiteral("daily_opened_after_recap_ready"),
            {{QStringLiteral("target_day"), context->value_or(QStringLiteral("unknown"))},
             {QStringLiteral("source"), source}});
    return true;
}

// MARK: - Notifications

void MainView::handleNotification(const QString& name, const QVariantMap& userInfo)
{
    if (name == AppNotifications::navigateToSupportName()) {
        setSelectedIcon(SidebarIcon::bug);
    } else if (name == AppNotifications::navigateToFlowName()) {
        setSelectedIcon(SidebarIcon::flow);
    } else if (name == AppNotifications::navigateToWeeklyName()) {
        setSelectedIcon(SidebarIcon::weekly);
    } else if (name == AppNotifications::navigateToDailyName()) {
        const bool wasDaily = m_selectedIcon == SidebarIcon::daily;
        const QVariant day = userInfo.value(QStringLiteral("day"));
        if (day.typeId() == QMetaType::QString) {
            const QDate parsed = QDate::fromString(day.toString(), QStringLiteral("yyyy-MM-dd"));
            if (parsed.isValid())
                setSelectedDate(QDateTime(parsed, QTime(12, 0)));
        }
        if (wasDaily)
            consumePendingDailyRecapOpenIfNeeded(QStringLiteral("daily_notification_navigation"));
        setSelectedIcon(SidebarIcon::daily);
    } else if (name == AppNotifications::timelineDataUpdatedName()) {
        handleTimelineDataUpdated(userInfo);
    } else if (name == AppNotifications::showTimelineFailureToastName()) {
        if (const auto payload = TimelineFailureToastPayload::fromUserInfo(userInfo)) {
            m_failureToast = payload;
            emit failureToastChanged();
        }
    } else if (name == AppNotifications::showScreenRecordingPermissionNoticeName()) {
        showScreenRecordingNoticeIfNeeded();
    } else if (name == AppNotifications::showRecordingStorageNoticeName()) {
        const QString message = userInfo.value(QStringLiteral("message")).toString();
        if (!message.isEmpty() && message != m_storageNoticeMessage) {
            m_storageNoticeMessage = message;
            emit storageNoticeChanged();
        }
    }
}

void MainView::handleTimelineDataUpdated(const QVariantMap& userInfo)
{
    if (m_selectedIcon != SidebarIcon::timeline)
        return;
    const QVariant day = userInfo.value(QStringLiteral("dayString"));
    if (day.typeId() == QMetaType::QString && day.toString() != dayString(timelineDisplayDate(m_selectedDate, now())))
        return;
    updateCardsToReviewCount();
    loadWeeklyTrackedMinutes();
}

void MainView::openFailureToastSettings()
{
    if (!m_failureToast)
        return;
    capture(QStringLiteral("llm_timeline_failure_toast_clicked_settings"), m_failureToast->analyticsProps());
    setSelectedIcon(SidebarIcon::settings);
    m_failureToast.reset();
    emit failureToastChanged();
    QTimer::singleShot(100, this, [this] {
        emit openProvidersSettingsRequested();
        AppNotifications::shared().post(AppNotifications::openProvidersSettingsName());
    });
}

void MainView::dismissFailureToast()
{
    if (!m_failureToast)
        return;
    capture(QStringLiteral("llm_timeline_failure_toast_dismissed"), m_failureToast->analyticsProps());
    m_failureToast.reset();
    emit failureToastChanged();
}

void MainView::showScreenRecordingNoticeIfNeeded()
{
    if (m_didDismissPermissionNotice)
        return;
    const bool granted = !m_deps.screenCaptureGranted || m_deps.screenCaptureGranted();
    bool show = m_showPermissionNotice;
    if (granted) {
        show = false;
    } else if (m_deps.appState
               && (m_deps.appState->getSavedPreference() == true || m_deps.appState->isRecording())) {
        show = true;
    }
    if (show != m_showPermissionNotice) {
        m_showPermissionNotice = show;
        emit screenRecordingPermissionNoticeChanged();
    }
}

QUrl MainView::supportedSessionsURL()
{
    return QUrl(GitHubStarPromptState::repositoryURL() + QStringLiteral("#supported-sessions"));
}

void MainView::openPermissionNoticeSettings()
{
    capture(QStringLiteral("screen_permission_notice_clicked_settings"));
    m_didDismissPermissionNotice = true;
    m_showPermissionNotice = false;
    emit screenRecordingPermissionNoticeChanged();
    if (m_deps.openURL)
        m_deps.openURL(supportedSessionsURL());
}

void MainView::dismissPermissionNotice()
{
    capture(QStringLiteral("screen_permission_notice_dismissed"));
    m_didDismissPermissionNotice = true;
    m_showPermissionNotice = false;
    emit screenRecordingPermissionNoticeChanged();
}

void MainView::dismissStorageNotice()
{
    if (m_storageNoticeMessage.isEmpty())
        return;
    m_storageNoticeMessage.clear();
    emit storageNoticeChanged();
}

void MainView::dismissCardActionError()
{
    if (m_cardActionError.isEmpty())
        return;
    m_cardActionError.clear();
    emit cardActionErrorChanged();
}
