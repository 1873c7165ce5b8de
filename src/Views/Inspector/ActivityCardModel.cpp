#include "Views/Inspector/ActivityCardModel.h"

#include "System/AppState.h"
#include "Views/Main/MainView.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManaging.h"
#include "Core/Thumbnails/ScreenshotThumbnailCache.h"
#include "Core/Storage/CategoryStore.h"
#include "Models/Categories/CategoryPickerRules.h"
#include "Models/Inspector/ActivityCardRules.h"
#include "Models/Inspector/FeedbackModalContent.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "Core/Storage/TimelineCategory.h"
#include "Platform/DesktopOpener.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/TextTrimming.h"

#include <QCoreApplication>
#include <QTextDocumentFragment>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ActivityCard", text); }

QString saveAllTimelapsesKey() { return QStringLiteral("saveAllTimelapsesToDisk"); }

} // namespace

ActivityCardModel::ActivityCardModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.decoder)
        m_deps.decoder = standardCaptureDecoder();
    if (!m_deps.openURL)
        m_deps.openURL = [](const QUrl& url) { DesktopOpener::open(url); };
    m_loads.setMaxThreadCount(2);
    m_deleteDisarm.setSingleShot(true);
    m_deleteDisarm.setInterval(deleteDisarmMs);
    connect(&m_deleteDisarm, &QTimer::timeout, this, [this] {
        if (m_deleteState == DeleteState::confirming)
            setDeleteState(DeleteState::idle);
    });
    m_deleteReset.setSingleShot(true);
    m_deleteReset.setInterval(deleteResetMs);
    connect(&m_deleteReset, &QTimer::timeout, this, [this] { setDeleteState(DeleteState::idle); });

    if (m_deps.mainView) {
        connect(m_deps.mainView, &MainView::selectedActivityChanged, this, &ActivityCardModel::selectionChanged);
        m_activity = m_deps.mainView->selectedActivity();
    }
    if (m_deps.retryCoordinator)
        connect(m_deps.retryCoordinator, &RetryCoordinator::changed, this, &ActivityCardModel::retryChanged);
    if (m_deps.appState)
        connect(m_deps.appState, &AppState::isRecordingChanged, this, &ActivityCardModel::emptyStateChanged);
    if (m_deps.categoryStore)
        connect(m_deps.categoryStore, &CategoryStore::categoriesChanged, this, [this] {
            emit categoriesChanged();
            emit activityChanged();
        });
}

ActivityCardModel::~ActivityCardModel()
{
    m_loads.waitForDone();
}

template <typename Work, typename Done> void ActivityCardModel::runInBackground(Work work, Done done)
{
    QPointer<ActivityCardModel> self(this);
    m_loads.start([self, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, done = std::move(done), result = std::move(result)]() mutable {
                if (self)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// MARK: - Selection

void ActivityCardModel::selectionChanged()
{
    const std::optional<TimelineActivity> next = m_deps.mainView->selectedActivity();
    const bool sameCard = next && m_activity && next->id == m_activity->id;
    m_activity = next;
    if (!sameCard) {
        // Another card: per-card state resets, loads under way turn stale.
        m_isEditingTitle = false;
        m_showCategoryPicker = false;
        m_isPreparingSlideshow = false;
        m_slideshowError.clear();
        ++m_slideshowRequestId;
        ++m_previewRequestId;
        m_previewImage = QImage();
        m_hasRecording = false;
        closeSlideshow();
        m_showVideoPlayer = false;
        m_captureSpan.reset();
        ++m_captureSpanRequestId;
        m_deleteDisarm.stop();
        m_deleteReset.stop();
        m_deleteState = DeleteState::idle;
        m_selectedThumb.reset();
        if (m_deps.mainView && m_deps.mainView->feedbackModalVisible()) {
            flushPendingSubmit();
            m_deps.mainView->dismissFeedbackModal();
        }
        emit editingChanged();
        emit mediaChanged();
        emit videoPlayerChanged();
        emit deleteStateChanged();
        emit feedbackChanged();
    }
    emit activityChanged();
    // The picker's order and highlight follow the card's category.
    emit categoriesChanged();
    emit retryChanged();
}

QString ActivityCardModel::displayTitle() const
{
    if (!m_activity)
        return QString();
    return m_activity->isFailed() ? tr("Processing failed") : elidedTitle(m_activity->title);
}

QString ActivityCardModel::rawTitle() const
{
    return m_activity ? elidedTitle(m_activity->title) : QString();
}

QString ActivityCardModel::timeRange() const
{
    return m_activity ? ActivityCardRules::timeRange(m_activity->startTime, m_activity->endTime) : QString();
}

bool ActivityCardModel::hasBadge() const { return !badgeName().isEmpty(); }

QString ActivityCardModel::badgeName() const
{
    if (!m_activity)
        return QString();
    const auto badge = ActivityCardRules::categoryBadge(
        m_activity->category, m_deps.categoryStore ? m_deps.categoryStore->categories() : QList<TimelineCategory>(),
        CategoryPersistence::defaultCategories());
    return badge ? elidedTitle(badge->name) : QString();
}

QColor ActivityCardModel::badgeColor() const
{
    if (!m_activity)
        return QColor();
    const auto badge = ActivityCardRules::categoryBadge(
        m_activity->category, m_deps.categoryStore ? m_deps.categoryStore->categories() : QList<TimelineCategory>(),
        CategoryPersistence::defaultCategories());
    return badge ? badge->indicator : QColor();
}

QString ActivityCardModel::summaryHtml() const
{
    return m_activity ? ActivityCardRules::renderMarkdown(elidedBody(m_activity->summary)) : QString();
}

bool ActivityCardModel::showsDetailedSummary() const
{
    return m_activity && ActivityCardRules::showsDetailedSummary(m_activity->summary, m_activity->detailedSummary);
}

void ActivityCardModel::openLink(const QString& link)
{
    if (const std::optional<QUrl> url = ActivityCardRules::openableLink(link))
        m_deps.openURL(*url);
}

QString ActivityCardModel::detailedSummaryHtml() const
{
    if (!showsDetailedSummary())
        return QString();
    return ActivityCardRules::renderMarkdown(ActivityCardRules::formattedDetailedSummary(elidedBody(m_activity->detailedSummary)));
}

QString ActivityCardModel::summaryReadText() const
{
    return QTextDocumentFragment::fromHtml(summaryHtml()).toPlainText();
}

QString ActivityCardModel::detailedSummaryReadText() const
{
    return QTextDocumentFragment::fromHtml(detailedSummaryHtml()).toPlainText();
}

QString ActivityCardModel::emptyHeadline() const
{
    return ActivityCardRules::emptyState(m_hasAnyActivities, m_deps.appState && m_deps.appState->isRecording()).headline;
}

QString ActivityCardModel::emptyBody() const
{
    return ActivityCardRules::emptyState(m_hasAnyActivities, m_deps.appState && m_deps.appState->isRecording()).body;
}

void ActivityCardModel::setHasAnyActivities(bool value)
{
    if (m_hasAnyActivities == value)
        return;
    m_hasAnyActivities = value;
    emit emptyStateChanged();
}

// MARK: - Title and category

void ActivityCardModel::beginTitleEdit()
{
    if (!m_activity || m_activity->isFailed())
        return;
    m_isEditingTitle = true;
    emit editingChanged();
}

void ActivityCardModel::commitTitleEdit(const QString& draft)
{
    if (!m_isEditingTitle)
        return;
    m_isEditingTitle = false;
    emit editingChanged();
    if (!m_activity)
        return;
    // The field starts from the title as shown: a long one elided, which
    // stays the stored title until the person changes it.
    if (draft.trimmed() == rawTitle().trimmed())
        return;
    if (const auto title = ActivityCardRules::committedTitle(draft, m_activity->title); title && m_deps.mainView)
        m_deps.mainView->handleTitleChange(*title, *m_activity);
}

void ActivityCardModel::cancelTitleEdit()
{
    if (!m_isEditingTitle)
        return;
    m_isEditingTitle = false;
    emit editingChanged();
}

void ActivityCardModel::toggleCategoryPicker()
{
    if (!m_activity || m_activity->isFailed())
        return;
    m_showCategoryPicker = !m_showCategoryPicker;
    emit editingChanged();
}

void ActivityCardModel::dismissCategoryPicker()
{
    if (!m_showCategoryPicker)
        return;
    m_showCategoryPicker = false;
    emit editingChanged();
}

QVariantList ActivityCardModel::categories() const
{
    QVariantList list;
    const QList<TimelineCategory> all = m_deps.categoryStore ? m_deps.categoryStore->categories() : CategoryPersistence::defaultCategories();
    const QString current = m_activity ? m_activity->category : QString();
    for (const TimelineCategory& category : CategoryPickerRules::ordered(all, current)) {
        const bool selected = CategoryPickerRules::isSelected(category, current);
        list.append(QVariantMap{{QStringLiteral("name"), elidedTitle(category.name)},
                                {QStringLiteral("color"), CategoryPickerRules::dotColor(category)},
                                {QStringLiteral("isSelected"), selected},
                                {QStringLiteral("isDashed"), CategoryPickerRules::hasDashedBorder(category, selected)}});
    }
    return list;
}

void ActivityCardModel::pickCategory(const QString& name)
{
    dismissCategoryPicker();
    if (!m_activity || !m_deps.mainView)
        return;
    TimelineCategory picked;
    const QList<TimelineCategory> all = m_deps.categoryStore ? m_deps.categoryStore->categories() : CategoryPersistence::defaultCategories();
    // The picker shows names as they are laid out (a long one elided).
    for (const TimelineCategory& category : all)
        if (category.name == name || (picked.name.isEmpty() && elidedTitle(category.name) == name))
            picked = category;
    if (picked.name.isEmpty())
        picked.name = name;
    if (!ActivityCardRules::changesCategory(m_activity->category, picked.name))
        return;
    m_deps.mainView->handleCategoryChange(picked, *m_activity);
}

void ActivityCardModel::openCategoryEditor()
{
    dismissCategoryPicker();
    if (m_deps.mainView)
        m_deps.mainView->requestCategoryEditor();
}

// MARK: - Retry

QString ActivityCardModel::retryStatusLine() const
{
    if (!isFailed() || !m_deps.retryCoordinator)
        return QString();
    return m_deps.retryCoordinator->statusLine(m_activity->batchId).value_or(QString());
}

bool ActivityCardModel::retryActive() const
{
    return isFailed() && m_deps.retryCoordinator && m_deps.retryCoordinator->isActive(m_activity->batchId);
}

bool ActivityCardModel::retryRunning() const { return m_deps.retryCoordinator && m_deps.retryCoordinator->isRunning(); }

QString ActivityCardModel::retryFailureMessage() const
{
    if (!isFailed() || !m_deps.retryCoordinator || !m_activity->batchId)
        return QString();
    const auto status = m_deps.retryCoordinator->statuses().value(*m_activity->batchId);
    const bool failedHere = m_deps.retryCoordinator->statuses().contains(*m_activity->batchId)
        && status.kind == RetryCoordinator::Status::Kind::failed;
    return failedHere ? m_deps.retryCoordinator->failureMessage() : QString();
}

void ActivityCardModel::retry()
{
    if (!isFailed() || !m_deps.retryCoordinator || m_deps.retryCoordinator->isRunning())
        return;
    QPointer<MainView> view = m_deps.mainView;
    m_deps.retryCoordinator->startRetry(getDayInfoFor4AMBoundary(m_activity->startTime).dayString,
                                        [view](qint64 batchId) {
                                            if (view)
                                                view->handleRetryBatchCompleted(batchId);
                                        });
}

// MARK: - Media

bool ActivityCardModel::showsVideo() const
{
    return m_activity && m_activity->videoSummaryURL && !m_activity->videoSummaryURL->isEmpty() && m_deps.settings
        && m_deps.settings->boolValue(saveAllTimelapsesKey(), false);
}

namespace {

struct CardCaptures {
    QList<Screenshot> screenshots;
    QString error;
};

// The live captures of a stored card's span, oldest first.
CardCaptures cardCaptures(StorageManaging& storage, qint64 cardId)
{
    const std::optional<TimelineCardWithTimestamps> card = storage.fetchTimelineCard(cardId);
    if (!card)
        return {{}, QCoreApplication::translate("ActivityCard", "Could not find this activity in storage.")};
    QList<Screenshot> screenshots = storage.fetchScreenshotsInTimeRange(card->startTs, card->endTs);
    screenshots.removeIf([](const Screenshot& s) { return s.isDeleted; });
    if (screenshots.isEmpty())
        return {{}, QCoreApplication::translate("ActivityCard", "No screenshots are available for this activity range.")};
    return {screenshots, QString()};
}

} // namespace

void ActivityCardModel::loadPreview(double width, double height)
{
    if (!m_activity || !m_activity->recordId || !m_deps.storage) {
        m_previewImage = QImage();
        m_hasRecording = false;
        emit mediaChanged();
        return;
    }
    const int request = ++m_previewRequestId;
    StorageManaging* storage = m_deps.storage;
    const qint64 cardId = *m_activity->recordId;
    const QSizeF size(std::max(width, 1.0), std::max(height, 1.0));
    // The middle capture is found off the GUI thread; its still comes from
    // the capture thumbnail cache, at once when it holds it.
    runInBackground(
        [storage, cardId] {
            const CardCaptures captures = cardCaptures(*storage, cardId);
            return captures.screenshots.isEmpty()
                ? std::optional<Screenshot>()
                : std::optional<Screenshot>(captures.screenshots.at(captures.screenshots.size() / 2));
        },
        [this, request, size](std::optional<Screenshot> middle) {
            if (request != m_previewRequestId)
                return;
            m_hasRecording = middle.has_value();
            if (!middle) {
                m_previewImage = QImage();
                emit mediaChanged();
                return;
            }
            emit mediaChanged();
            ScreenshotThumbnailCache& thumbnails = m_deps.thumbnails ? *m_deps.thumbnails : ScreenshotThumbnailCache::shared();
            QPointer<ActivityCardModel> self(this);
            thumbnails.fetchThumbnail(*middle, size, [self, request](std::optional<QImage> image) {
                if (!self || request != self->m_previewRequestId)
                    return;
                self->m_previewImage = image.value_or(QImage());
                emit self->mediaChanged();
            });
        });
}

void ActivityCardModel::openSlideshow()
{
    if (!m_activity)
        return;
    if (!m_activity->recordId) {
        m_slideshowError = tr("This activity cannot load a slideshow.");
        emit mediaChanged();
        return;
    }
    if (m_isPreparingSlideshow || !m_deps.storage)
        return;
    m_isPreparingSlideshow = true;
    m_slideshowError.clear();
    const int request = ++m_slideshowRequestId;
    const qint64 cardId = *m_activity->recordId;
    emit mediaChanged();
    capture(QStringLiteral("timelapse_slideshow_started"), {{QStringLiteral("card_id"), cardId}});
    StorageManaging* storage = m_deps.storage;
    const TimelineActivity card = *m_activity;
    runInBackground([storage, cardId] { return cardCaptures(*storage, cardId); },
                    [this, request, cardId, card](CardCaptures result) {
                        const bool current = request == m_slideshowRequestId;
                        if (result.screenshots.isEmpty()) {
                            if (current) {
                                m_isPreparingSlideshow = false;
                                m_slideshowError = result.error;
                                emit mediaChanged();
                            }
                            capture(QStringLiteral("timelapse_slideshow_failed"),
                                    {{QStringLiteral("card_id"), cardId}, {QStringLiteral("error"), result.error}});
                            return;
                        }
                        if (current) {
                            m_isPreparingSlideshow = false;
                            m_slideshowError.clear();
                            m_slideshowScreenshots = result.screenshots;
                            m_slideshow = std::make_unique<SlideshowPlaybackModel>(
                                result.screenshots, slideshowRenderHeight, m_deps.settings, m_deps.decoder);
                            emit mediaChanged();
                            emit slideshowChanged();
                        }
                        capture(QStringLiteral("timelapse_slideshow_completed"),
                                {{QStringLiteral("card_id"), cardId},
                                 {QStringLiteral("frame_count"), int(result.screenshots.size())}});
                    });
}

void ActivityCardModel::closeSlideshow()
{
    if (!m_slideshow && m_slideshowScreenshots.isEmpty())
        return;
    // The views let go of the model first; it goes on the next turn.
    SlideshowPlaybackModel* old = m_slideshow.release();
    m_slideshowScreenshots.clear();
    emit slideshowChanged();
    if (old) {
        old->stop();
        old->deleteLater();
    }
}

QVariantList ActivityCardModel::slideshowScreenshots() const
{
    QVariantList list;
    for (const Screenshot& screenshot : m_slideshowScreenshots)
        list.append(screenshot.id);
    return list;
}

void ActivityCardModel::openVideoPlayer()
{
    if (!showsVideo() || m_showVideoPlayer)
        return;
    m_showVideoPlayer = true;
    emit videoPlayerChanged();
    if (m_captureSpan || !m_activity->recordId || !m_deps.storage)
        return;
    // The captures' times, found off the GUI thread; the scrubber follows once they come.
    const int request = ++m_captureSpanRequestId;
    StorageManaging* storage = m_deps.storage;
    const qint64 cardId = *m_activity->recordId;
    runInBackground([storage, cardId] { return cardCaptures(*storage, cardId).screenshots; },
                    [this, request](const QList<Screenshot>& captures) {
                        if (request != m_captureSpanRequestId || captures.isEmpty())
                            return;
                        m_captureSpan = std::pair(QDateTime::fromSecsSinceEpoch(captures.constFirst().capturedAt),
                                                  QDateTime::fromSecsSinceEpoch(captures.constLast().capturedAt));
                        emit videoPlayerChanged();
                    });
}

void ActivityCardModel::closeVideoPlayer()
{
    if (!m_showVideoPlayer)
        return;
    m_showVideoPlayer = false;
    emit videoPlayerChanged();
}

// MARK: - Rating and delete

QString ActivityCardModel::deleteState() const
{
    switch (m_deleteState) {
    case DeleteState::idle: return QStringLiteral("idle");
    case DeleteState::confirming: return QStringLiteral("confirming");
    case DeleteState::deleting: return QStringLiteral("deleting");
    }
    return QString();
}

void ActivityCardModel::setDeleteState(DeleteState state)
{
    if (m_deleteState == state)
        return;
    m_deleteState = state;
    emit deleteStateChanged();
}

void ActivityCardModel::deleteClicked()
{
    switch (m_deleteState) {
    case DeleteState::idle:
        setDeleteState(DeleteState::confirming);
        m_deleteDisarm.start();
        return;
    case DeleteState::confirming:
        m_deleteDisarm.stop();
        setDeleteState(DeleteState::deleting);
        if (m_deps.mainView)
            m_deps.mainView->handleTimelineDelete();
        m_deleteReset.start();
        return;
    case DeleteState::deleting: return;
    }
}

QString ActivityCardModel::selectedThumb() const { return m_selectedThumb.value_or(QString()); }

void ActivityCardModel::rate(const QString& direction)
{
    if (!m_activity || !m_deps.mainView || (direction != QLatin1String("up") && direction != QLatin1String("down")))
        return;
    m_deleteDisarm.stop();
    setDeleteState(DeleteState::idle);
    m_selectedThumb = direction;
    flushPendingSubmit();
    m_deps.mainView->handleTimelineRating(direction == QLatin1String("up") ? TimelineRatingDirection::up
                                                                           : TimelineRatingDirection::down);
    if (m_deps.mainView->feedbackModalVisible())
        prepareSupportLog();
    emit feedbackChanged();
}

// MARK: - Feedback

bool ActivityCardModel::feedbackVisible() const { return m_deps.mainView && m_deps.mainView->feedbackModalVisible(); }

QString ActivityCardModel::feedbackMode() const
{
    return m_deps.mainView && m_deps.mainView->feedbackMode() == TimelineFeedbackMode::thanks ? QStringLiteral("thanks")
                                                                                               : QStringLiteral("form");
}

bool ActivityCardModel::feedbackShareLogs() const
{
    return canShareLogs() && m_deps.mainView && m_deps.mainView->feedbackShareLogs();
}

void ActivityCardModel::setFeedbackShareLogs(bool share)
{
    if (!m_deps.mainView)
        return;
    m_deps.mainView->setFeedbackShareLogs(share);
    emit feedbackChanged();
}

QVariantMap ActivityCardModel::feedbackContent() const { return FeedbackModalContent::timeline().toVariantMap(); }

// Feedback goes out with the usage data. The thanks come only once the
// analytics host took it; otherwise they say it was not sent, and why.
bool ActivityCardModel::feedbackWasDelivered() const
{
    return m_deps.mainView && m_deps.mainView->feedbackDelivery() == AnalyticsDelivery::delivered;
}

QString ActivityCardModel::feedbackThanksTitle() const
{
    return feedbackWasDelivered() ? FeedbackModalContent::timeline().thanksTitle : tr("Feedback not sent");
}

QString ActivityCardModel::feedbackThanksBody() const
{
    const std::optional<AnalyticsDelivery> delivery =
        m_deps.mainView ? m_deps.mainView->feedbackDelivery() : std::nullopt;
    switch (delivery.value_or(AnalyticsDelivery::noService)) {
    case AnalyticsDelivery::delivered: return FeedbackModalContent::timeline().thanksBody.value_or(QString());
    case AnalyticsDelivery::optedOut:
        return tr("Feedback is sent with usage data, which is off. Turn on usage data in Settings to send it.");
    case AnalyticsDelivery::noService: return tr("This build of Ombrix has no service to send feedback to.");
    case AnalyticsDelivery::failed: return tr("Ombrix could not reach the feedback service. Please try again later.");
    }
    return {};
}

bool ActivityCardModel::feedbackShowsIllustration() const
{
    return feedbackWasDelivered() && FeedbackModalContent::timeline().illustrationImageName.has_value();
}

// The log is read from storage and redacted, which takes a while: it is made
// on a worker as soon as the form opens, and a submit waits for it.
void ActivityCardModel::prepareSupportLog()
{
    const int request = ++m_logRequestId;
    m_logInFlight = false;
    m_logReady = false;
    m_preparedLog.reset();
    if (!canShareLogs() || !m_deps.analytics || !m_deps.analytics->isOptedIn())
        return;
    m_logInFlight = true;
    runInBackground([log = m_deps.supportLog] { return log(); },
                    [this, request](std::optional<QString> log) {
                        if (request != m_logRequestId)
                            return;
                        m_logInFlight = false;
                        m_logReady = true;
                        m_preparedLog = std::move(log);
                        if (m_pendingSubmit) {
                            QVariantMap extra;
                            if (m_preparedLog)
                                extra.insert(QStringLiteral("support_log"), *m_preparedLog);
                            finishSubmit(extra);
                        }
                    });
}

void ActivityCardModel::submitFeedback(const QString& message)
{
    if (!m_deps.mainView || !m_deps.mainView->feedbackModalVisible() || isSubmittingFeedback())
        return;
    m_deps.mainView->setFeedbackMessage(message);
    const bool attachLog = feedbackShareLogs() && m_deps.analytics && m_deps.analytics->isOptedIn();
    if (attachLog && !m_logReady) {
        if (!m_logInFlight)
            prepareSupportLog();
        m_pendingSubmit = true;
        emit feedbackChanged();
        return;
    }
    QVariantMap extra;
    if (attachLog && m_preparedLog)
        extra.insert(QStringLiteral("support_log"), *m_preparedLog);
    finishSubmit(extra);
}

void ActivityCardModel::finishSubmit(const QVariantMap& extra)
{
    m_pendingSubmit = false;
    if (m_deps.mainView) {
        m_awaitingDelivery = m_deps.mainView->handleFeedbackSubmit(extra, [self = QPointer<ActivityCardModel>(this)] {
            if (!self)
                return;
            self->m_awaitingDelivery = false;
            emit self->feedbackChanged();
        });
    }
    emit feedbackChanged();
}

// A form closed while its submit waits for the log still sends the feedback.
void ActivityCardModel::flushPendingSubmit()
{
    if (m_pendingSubmit)
        finishSubmit({});
    m_awaitingDelivery = false; // the form it was for is going
    ++m_logRequestId;
    m_logInFlight = false;
    m_logReady = false;
    m_preparedLog.reset();
}

void ActivityCardModel::closeFeedback()
{
    if (!m_deps.mainView)
        return;
    flushPendingSubmit();
    m_deps.mainView->dismissFeedbackModal();
    m_selectedThumb.reset();
    emit feedbackChanged();
}

void ActivityCardModel::panelScrolled(const QString& direction)
{
    capture(QStringLiteral("right_panel_scrolled"),
            {{QStringLiteral("panel"), QStringLiteral("activity_card")}, {QStringLiteral("direction"), direction}});
}

void ActivityCardModel::capture(const QString& event, const QVariantMap& properties)
{
    if (m_deps.analytics)
        m_deps.analytics->capture(event, properties);
}
