// The actions on the selected card (edits, rating and feedback, deletion) and
// on the shown day or week (copy, tracked minutes, cards to review).

#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Platform/Logging.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/TimelineCategory.h"
#include "System/AnalyticsService.h"
#include "Views/Main/MainView.h"
#include "Utilities/TextCounting.h"
#include "Models/Timeline/TimelineClipboardFormatter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace {

// Runs `work` on the main thread of `receiver` unless it is gone by then.
template <typename F> void onMainThread(QObject* receiver, F&& work)
{
    if (receiver)
        QMetaObject::invokeMethod(receiver, std::forward<F>(work), Qt::QueuedConnection);
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString iso8601(const QDateTime& instant) { return instant.toUTC().toString(Qt::ISODateWithMs); }

// The file a deleted card's video lives in, when it lies inside the timelapses
// folder (a link inside it is removed itself, never followed).
std::optional<QString> deletableTimelapse(const QString& stored, const QString& timelapsesFolder)
{
    const QUrl url(stored);
    const QString path = url.isLocalFile() ? url.toLocalFile() : stored;
    if (!QFileInfo(path).isAbsolute())
        return std::nullopt;
    const QString entry = canonicalEntryPath(path);
    const QString folder = QFileInfo(timelapsesFolder).canonicalFilePath();
    if (entry.isEmpty() || !liesInsideFolder(entry, folder))
        return std::nullopt;
    return entry;
}

} // namespace

// MARK: - Edits

void MainView::handleTitleChange(const QString& title, const TimelineActivity& activity)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString previous = activity.title;
    setSelectedActivity(activity.withTitle(trimmed));
    bumpRefreshActivities();
    if (activity.recordId)
        writeCard(*activity.recordId, activity.id, trimmed, std::nullopt, previous);
}

void MainView::handleCategoryChange(const TimelineCategory& category, const TimelineActivity& activity)
{
    const QString trimmed = category.name.trimmed();
    const QString previous = activity.category;
    setSelectedActivity(activity.withCategory(trimmed));
    bumpRefreshActivities();
    if (activity.recordId && !trimmed.isEmpty())
        writeCard(*activity.recordId, activity.id, std::nullopt, trimmed, previous);
}

// Edits of cards go through one serial queue, so a card's edits reach the
// database in the order they were made. The reload the edit asked for at once
// may read the card before its write lands: once stored, the day canvas and
// the week grid load it again, so they show the new title and colour.
void MainView::writeCard(qint64 recordId, const QString& activityId, const std::optional<QString>& title,
                         const std::optional<QString>& category, const QString& previousValue)
{
    StorageManager* storage = m_deps.storage;
    if (!storage)
        return;
    QPointer<MainView> self(this);
    m_cardWrites->async([=] {
        bool ok = true;
        try {
            storage->updateTimelineCard(recordId, title, category);
        } catch (const std::exception& error) {
            qCWarning(lcViews, "[MainView] Saving card %lld failed: %s", recordId, error.what());
            ok = false;
        }
        if (self)
            onMainThread(self, [=] {
                if (!self)
                    return;
                if (ok)
                    self->bumpRefreshActivities();
                else
                    self->cardWriteFailed(activityId, title.has_value(), previousValue);
            });
    });
}

void MainView::cardWriteFailed(const QString& activityId, bool isTitle, const QString& previousValue)
{
    if (m_selectedActivity && m_selectedActivity->id == activityId)
        setSelectedActivity(isTitle ? m_selectedActivity->withTitle(previousValue)
                                    : m_selectedActivity->withCategory(previousValue));
    bumpRefreshActivities();
    m_cardActionError = isTitle ? QCoreApplication::translate("MainView", "The new title could not be saved.")
                                : QCoreApplication::translate("MainView", "The new category could not be saved.");
    emit cardActionErrorChanged();
}

void MainView::reportGoalSaveFailed()
{
    m_cardActionError = QCoreApplication::translate("MainView", "The goal could not be saved.");
    emit cardActionErrorChanged();
}

void MainView::waitForCardWrites()
{
    m_cardWrites->sync([] {});
}

// MARK: - Rating and feedback

void MainView::handleTimelineRating(TimelineRatingDirection direction)
{
    if (!m_selectedActivity)
        return;
    m_feedbackActivitySnapshot = m_selectedActivity;
    m_feedbackDirection = direction;
    m_feedbackMessage.clear();
    m_feedbackShareLogs = true;
    m_feedbackMode = TimelineFeedbackMode::form;
    m_feedbackDelivery.reset();
    ++m_feedbackForm;
    m_feedbackModalVisible = true;
    capture(QStringLiteral("timeline_summary_rated"), timelineFeedbackAnalyticsPayload(*m_selectedActivity, direction));
}

// Counts, ids, flags and the category; the card's texts (title, summaries,
// distractions) and its file paths stay out.
QVariantMap MainView::timelineFeedbackAnalyticsPayload(const TimelineActivity& activity,
                                                       TimelineRatingDirection direction) const
{
    QVariantMap payload{
        {QStringLiteral("thumb_direction"),
         direction == TimelineRatingDirection::up ? QStringLiteral("up") : QStringLiteral("down")},
        {QStringLiteral("timeline_selected_day"), dayString(m_selectedDate)},
        {QStringLiteral("activity_category"), activity.category},
        {QStringLiteral("activity_subcategory"), activity.subcategory},
        {QStringLiteral("activity_start_ts"), iso8601(activity.startTime)},
        {QStringLiteral("activity_end_ts"), iso8601(activity.endTime)},
        {QStringLiteral("activity_duration_seconds"), activity.startTime.secsTo(activity.endTime)},
        {QStringLiteral("activity_day_bucket"), activity.startTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("activity_has_screenshot"), activity.screenshot.has_value()},
        {QStringLiteral("activity_has_video_summary"), activity.videoSummaryURL.has_value()},
        {QStringLiteral("timeline_share_logs_default"), true},
        {QStringLiteral("activity_distractions_count"), activity.distractions ? activity.distractions->size() : 0},
        {QStringLiteral("activity_summary_length"), graphemeCount(activity.summary)},
        {QStringLiteral("activity_detailed_summary_length"), graphemeCount(activity.detailedSummary)},
    };
    if (activity.recordId)
        payload.insert(QStringLiteral("activity_record_id"), *activity.recordId);
    if (activity.batchId)
        payload.insert(QStringLiteral("activity_batch_id"), *activity.batchId);
    if (activity.appSites && activity.appSites->primary)
        payload.insert(QStringLiteral("activity_primary_site"), *activity.appSites->primary);
    if (activity.appSites && activity.appSites->secondary)
        payload.insert(QStringLiteral("activity_secondary_site"), *activity.appSites->secondary);
    return payload;
}

bool MainView::handleFeedbackSubmit(const QVariantMap& extra, std::function<void()> settled)
{
    const QString trimmed = m_feedbackMessage.trimmed();
    if (!m_feedbackActivitySnapshot || !m_feedbackDirection)
        return false;
    QVariantMap payload = timelineFeedbackAnalyticsPayload(*m_feedbackActivitySnapshot, *m_feedbackDirection);
    payload.insert(QStringLiteral("feedback_message_length"), graphemeCount(trimmed));
    payload.insert(QStringLiteral("share_logs_enabled"), m_feedbackShareLogs);
    if (!trimmed.isEmpty())
        payload.insert(QStringLiteral("feedback_message"), trimmed);
    payload.insert(extra);
    m_feedbackMessage.clear();

    const quint64 form = ++m_feedbackForm;
    auto outcome = [self = QPointer<MainView>(this), form, settled = std::move(settled)](AnalyticsDelivery delivery) {
        onMainThread(self.data(), [self, form, settled, delivery] {
            if (!self || self->m_feedbackForm != form)
                return;
            self->m_feedbackDelivery = delivery;
            self->m_feedbackMode = TimelineFeedbackMode::thanks;
            if (settled)
                settled();
        });
    };
    if (m_deps.analytics)
        m_deps.analytics->captureAndConfirm(QStringLiteral("timeline_summary_feedback_submitted"), payload,
                                            std::move(outcome));
    else
        outcome(AnalyticsDelivery::noService);
    return true;
}

void MainView::dismissFeedbackModal()
{
    if (!m_feedbackModalVisible)
        return;
    m_feedbackModalVisible = false;
    m_feedbackDirection.reset();
    m_feedbackActivitySnapshot.reset();
    m_feedbackMessage.clear();
    m_feedbackMode = TimelineFeedbackMode::form;
    m_feedbackDelivery.reset();
    ++m_feedbackForm;
}

// MARK: - Retry

void MainView::handleRetryBatchCompleted(qint64 batchId)
{
    bumpRefreshActivities();
    if (m_selectedActivity && m_selectedActivity->batchId == batchId)
        clearTimelineSelection();
    // The failure notice of that batch is answered: it goes.
    if (m_failureToast && m_failureToast->batchId == batchId) {
        m_failureToast.reset();
        emit failureToastChanged();
    }
}

// MARK: - Deletion

void MainView::handleTimelineDelete()
{
    if (!m_selectedActivity || !m_selectedActivity->recordId || !m_deps.storage)
        return;
    if (m_deleteCancel)
        *m_deleteCancel = true;
    const TimelineActivity card = *m_selectedActivity;
    const qint64 recordId = *card.recordId;
    const QString day = dayString(m_selectedDate);
    QVariantMap properties{{QStringLiteral("timeline_selected_day"), day},
                           {QStringLiteral("activity_record_id"), recordId},
                           {QStringLiteral("activity_has_video_summary"), card.videoSummaryURL.has_value()}};
    if (card.batchId)
        properties.insert(QStringLiteral("activity_batch_id"), *card.batchId);
    capture(QStringLiteral("timeline_activity_delete_requested"), properties);

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_deleteCancel = cancel;
    StorageManager* storage = m_deps.storage;
    const QString timelapses = m_deps.timelapsesFolder;
    QPointer<MainView> self(this);
    m_cardWrites->async([=] {
        const std::optional<QString> video = storage->deleteTimelineCard(recordId);
        if (!*cancel) {
            if (video) {
                if (const auto file = deletableTimelapse(*video, timelapses))
                    QFile::remove(*file);
                else
                    qCInfo(lcViews, "[MainView] A deleted card's video lies outside the timelapses folder; it stays");
            }
            onMainThread(self, [=] {
                if (!self || *cancel)
                    return;
                if (self->m_selectedActivity && self->m_selectedActivity->id == card.id)
                    self->clearTimelineSelection();
                self->bumpRefreshActivities();
                QVariantMap done{{QStringLiteral("timeline_selected_day"), day},
                                 {QStringLiteral("activity_record_id"), recordId},
                                 {QStringLiteral("deleted_video_summary"), video.has_value()}};
                if (card.batchId)
                    done.insert(QStringLiteral("activity_batch_id"), *card.batchId);
                self->capture(QStringLiteral("timeline_activity_deleted"), done);
            });
        }
        onMainThread(self, [=] {
            if (self && self->m_deleteCancel == cancel)
                self->m_deleteCancel.reset();
        });
    });
}

// MARK: - Copy

void MainView::copyTimelineToClipboard()
{
    if (m_copyState == TimelineCopyState::copying || !m_deps.storage)
        return;
    m_copyResetTimer.stop();
    m_copyState = TimelineCopyState::copying;
    emit copyStateChanged();

    const QDateTime current = now();
    QString text;
    QVariantMap properties;
    if (m_timelineMode == TimelineMode::week) {
        const TimelineWeekRange range = m_cachedTimelineWeekRange;
        const QList<TimelineCard> cards = m_deps.storage->fetchTimelineCardsByTimeRange(range.weekStart, range.weekEnd);
        text = TimelineClipboardFormatter::makeClipboardText(range, cards, current);
        properties = {{QStringLiteral("timeline_mode"), QStringLiteral("week")},
                      {QStringLiteral("week_start"), dayString(range.weekStart)},
                      {QStringLiteral("week_end"), dayString(range.weekEnd)},
                      {QStringLiteral("activity_count"), cards.size()}};
    } else {
        const QDateTime day = timelineDisplayDate(m_selectedDate, current);
        const QString dayText = dayString(day);
        const QList<TimelineCard> cards = m_deps.storage->fetchTimelineCards(dayText);
        text = TimelineClipboardFormatter::makeClipboardText(day, cards, current);
        properties = {{QStringLiteral("timeline_mode"), QStringLiteral("day")},
                      {QStringLiteral("timeline_day"), dayText},
                      {QStringLiteral("activity_count"), cards.size()}};
    }
    if (m_deps.copyToClipboard)
        m_deps.copyToClipboard(text);
    m_copyState = TimelineCopyState::copied;
    emit copyStateChanged();
    capture(QStringLiteral("timeline_copied"), properties);
    m_copyResetTimer.start();
}

// MARK: - Counts

void MainView::loadWeeklyTrackedMinutes(const QString& trigger)
{
    StorageManager* storage = m_deps.storage;
    if (!storage)
        return;
    const TimelineWeekRange requested = m_cachedTimelineWeekRange;
    const QString week = dayString(requested.weekStart);
    timelinePerfLog(QStringLiteral("weeklyTrackedMinutes.schedule trigger=%1 week=%2").arg(trigger, week));
    QPointer<MainView> self(this);
    m_loads.start([=] {
        QElapsedTimer fetchTimer;
        fetchTimer.start();
        const double minutes = storage->fetchTotalMinutesTracked(requested.weekStart, requested.weekEnd);
        const qint64 fetchMs = fetchTimer.elapsed();
        onMainThread(self, [=] {
            if (!self)
                return;
            QElapsedTimer commitTimer;
            commitTimer.start();
            if (!(self->m_cachedTimelineWeekRange == requested)) {
                timelinePerfLog(QStringLiteral("weeklyTrackedMinutes.discardStale trigger=%1 requestedWeek=%2 "
                                               "currentWeek=%3 fetch_ms=%4")
                                    .arg(trigger, week, self->dayString(self->m_cachedTimelineWeekRange.weekStart))
                                    .arg(fetchMs));
                return;
            }
            self->m_weeklyTrackedMinutes = minutes;
            emit self->footerChanged();
            timelinePerfLog(QStringLiteral("weeklyTrackedMinutes.complete trigger=%1 week=%2 minutes=%3 fetch_ms=%4 "
                                           "commit_ms=%5")
                                .arg(trigger, week)
                                .arg(std::llround(minutes))
                                .arg(fetchMs)
                                .arg(commitTimer.elapsed()));
        });
    });
}

void MainView::openTimelineReview()
{
    if (m_showTimelineReview)
        return;
    m_showTimelineReview = true;
    emit showTimelineReviewChanged();
}

void MainView::closeTimelineReview()
{
    if (!m_showTimelineReview)
        return;
    m_showTimelineReview = false;
    emit showTimelineReviewChanged();
    updateCardsToReviewCount(QStringLiteral("timelineReviewDismissed"));
}

void MainView::updateCardsToReviewCount(const QString& trigger)
{
    StorageManager* storage = m_deps.storage;
    if (!storage)
        return;
    const QString day = dayString(timelineDisplayDate(m_selectedDate, now()));
    timelinePerfLog(QStringLiteral("reviewCount.schedule trigger=%1 day=%2").arg(trigger, day));
    struct Counts {
        int count = 0;
        bool any = false;
        bool recent = false;
        qint64 fetchMs = 0;
    };
    m_reviewCounts.run(
        [storage, day] {
            QElapsedTimer fetchTimer;
            fetchTimer.start();
            Counts counts;
            counts.count = storage->fetchUnreviewedTimelineCardCount(day, 0.8);
            counts.any = storage->hasAnyTimelineReviewRating();
            counts.recent = storage->hasReviewRatingInRecentTimelineDays(7);
            counts.fetchMs = fetchTimer.elapsed();
            return counts;
        },
        [this, trigger, day](const Counts& counts) {
            QElapsedTimer commitTimer;
            commitTimer.start();
            const QString currentDay = dayString(timelineDisplayDate(m_selectedDate, now()));
            if (currentDay != day) {
                timelinePerfLog(QStringLiteral("reviewCount.discardStale trigger=%1 requestedDay=%2 currentDay=%3 "
                                               "fetch_ms=%4")
                                    .arg(trigger, day, currentDay)
                                    .arg(counts.fetchMs));
                return;
            }
            m_cardsToReviewCount = counts.count;
            m_hasAnyTimelineReviewRating = counts.any;
            m_hasRecentTimelineReviewRating = counts.recent;
            emit footerChanged();
            timelinePerfLog(QStringLiteral("reviewCount.complete trigger=%1 day=%2 count=%3 hasAnyReviewRating=%4 "
                                           "hasRecentReviewRating=%5 fetch_ms=%6 commit_ms=%7")
                                .arg(trigger, day)
                                .arg(counts.count)
                                .arg(boolText(counts.any), boolText(counts.recent))
                                .arg(counts.fetchMs)
                                .arg(commitTimer.elapsed()));
        });
}
