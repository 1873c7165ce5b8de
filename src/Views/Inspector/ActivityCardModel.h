#pragma once

#include "Views/Playback/SlideshowCaptureSource.h"
#include "Views/Playback/SlideshowPlaybackModel.h"
#include "Models/Timeline/TimelineActivity.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

class AnalyticsService;
class AppState;
class CategoryStore;
class MainView;
class RetryCoordinator;
class ScreenshotThumbnailCache;
class SettingsStore;
class StorageManaging;

// The card inspector beside the timeline: the selected card's title,
// category, summaries and media, the retry of a failed day, and the bar
// under it (rating and the two-click delete) with the feedback modal. It
// stores nothing itself: edits, ratings and deletes go to the main window,
// retries to the retry coordinator. Main thread only; storage reads and
// decoding run on worker threads and their results are dropped when a newer
// request (or another card) came meanwhile.
class ActivityCardModel : public QObject, public SlideshowCaptureSource {
    Q_OBJECT
    Q_INTERFACES(SlideshowCaptureSource)
    QML_ELEMENT
    QML_UNCREATABLE("The window owns the inspector's model.")
    Q_PROPERTY(bool hasActivity READ hasActivity NOTIFY activityChanged)
    Q_PROPERTY(QString activityId READ activityId NOTIFY activityChanged)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY activityChanged)
    Q_PROPERTY(QString title READ displayTitle NOTIFY activityChanged)
    Q_PROPERTY(QString rawTitle READ rawTitle NOTIFY activityChanged)
    Q_PROPERTY(QString timeRange READ timeRange NOTIFY activityChanged)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY activityChanged)
    Q_PROPERTY(QString badgeName READ badgeName NOTIFY activityChanged)
    Q_PROPERTY(QColor badgeColor READ badgeColor NOTIFY activityChanged)
    Q_PROPERTY(QString summaryHtml READ summaryHtml NOTIFY activityChanged)
    Q_PROPERTY(bool showsDetailedSummary READ showsDetailedSummary NOTIFY activityChanged)
    Q_PROPERTY(QString detailedSummaryHtml READ detailedSummaryHtml NOTIFY activityChanged)
    // The summaries as a screen reader reads them: their shown text, without markup.
    Q_PROPERTY(QString summaryReadText READ summaryReadText NOTIFY activityChanged)
    Q_PROPERTY(QString detailedSummaryReadText READ detailedSummaryReadText NOTIFY activityChanged)
    Q_PROPERTY(QString emptyHeadline READ emptyHeadline NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY emptyStateChanged)
    Q_PROPERTY(bool hasAnyActivities READ hasAnyActivities WRITE setHasAnyActivities NOTIFY emptyStateChanged)
    // Title editing and the category picker.
    Q_PROPERTY(bool isEditingTitle READ isEditingTitle NOTIFY editingChanged)
    Q_PROPERTY(bool showCategoryPicker READ showCategoryPicker NOTIFY editingChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    // Retry of a failed card's day.
    Q_PROPERTY(QString retryStatusLine READ retryStatusLine NOTIFY retryChanged)
    Q_PROPERTY(bool retryActive READ retryActive NOTIFY retryChanged)
    Q_PROPERTY(bool retryRunning READ retryRunning NOTIFY retryChanged)
    Q_PROPERTY(QString retryFailureMessage READ retryFailureMessage NOTIFY retryChanged)
    // Media: the timelapse's thumbnail, or the preview tile and slideshow.
    Q_PROPERTY(bool showsVideo READ showsVideo NOTIFY activityChanged)
    Q_PROPERTY(QString videoPath READ videoPath NOTIFY activityChanged)
    Q_PROPERTY(QDateTime startTime READ startTime NOTIFY activityChanged)
    Q_PROPERTY(QDateTime endTime READ endTime NOTIFY activityChanged)
    Q_PROPERTY(QImage previewImage READ previewImage NOTIFY mediaChanged)
    Q_PROPERTY(bool hasPreviewImage READ hasPreviewImage NOTIFY mediaChanged)
    // The card's captures were found (after loadPreview): it has something to play.
    Q_PROPERTY(bool hasRecording READ hasRecording NOTIFY mediaChanged)
    Q_PROPERTY(bool isPreparingSlideshow READ isPreparingSlideshow NOTIFY mediaChanged)
    Q_PROPERTY(QString slideshowError READ slideshowError NOTIFY mediaChanged)
    Q_PROPERTY(SlideshowPlaybackModel* slideshow READ slideshow NOTIFY slideshowChanged)
    Q_PROPERTY(QVariantList slideshowScreenshots READ slideshowScreenshots NOTIFY slideshowChanged)
    Q_PROPERTY(bool showVideoPlayer READ showVideoPlayer NOTIFY videoPlayerChanged)
    // The clock the video player's scrubber reads: from the first to the last
    // of the card's captures once they are found (the timelapse is made of
    // them), the card's span until then or without any.
    Q_PROPERTY(QDateTime playbackClockStart READ playbackClockStart NOTIFY videoPlayerChanged)
    Q_PROPERTY(QDateTime playbackClockEnd READ playbackClockEnd NOTIFY videoPlayerChanged)
    // The bar: rating and delete.
    Q_PROPERTY(QString deleteState READ deleteState NOTIFY deleteStateChanged)
    Q_PROPERTY(QString selectedThumb READ selectedThumb NOTIFY feedbackChanged)
    // The feedback modal, hosted for the main window.
    Q_PROPERTY(bool feedbackVisible READ feedbackVisible NOTIFY feedbackChanged)
    Q_PROPERTY(QString feedbackMode READ feedbackMode NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackShareLogs READ feedbackShareLogs WRITE setFeedbackShareLogs NOTIFY feedbackChanged)
    Q_PROPERTY(bool canShareLogs READ canShareLogs CONSTANT)
    // A submit waits for the support log, which is made off the GUI thread.
    Q_PROPERTY(bool isSubmittingFeedback READ isSubmittingFeedback NOTIFY feedbackChanged)
    Q_PROPERTY(QVariantMap feedbackContent READ feedbackContent CONSTANT)
    Q_PROPERTY(QString feedbackThanksTitle READ feedbackThanksTitle NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackShowsIllustration READ feedbackShowsIllustration NOTIFY feedbackChanged)
    Q_PROPERTY(QString feedbackThanksBody READ feedbackThanksBody NOTIFY feedbackChanged)

public:
    struct Dependencies {
        MainView* mainView = nullptr;
        StorageManaging* storage = nullptr;
        SettingsStore* settings = nullptr;
        AppState* appState = nullptr;
        CategoryStore* categoryStore = nullptr;
        RetryCoordinator* retryCoordinator = nullptr;
        AnalyticsService* analytics = nullptr;
        // Decodes captures for the preview and the slideshow (the segment
        // store's when empty).
        CaptureDecoder decoder;
        // The redacted support log attached to feedback when the person
        // allows it; none when it cannot be made. Called on a worker thread.
        std::function<std::optional<QString>()> supportLog;
        // The preview tile's still (the process's shared cache when none).
        ScreenshotThumbnailCache* thumbnails = nullptr;
        // Hands a clicked link to the desktop (the browser or mail client).
        std::function<void(const QUrl&)> openURL;
    };

    explicit ActivityCardModel(Dependencies dependencies, QObject* parent = nullptr);
    ~ActivityCardModel() override;

    std::optional<TimelineActivity> activity() const { return m_activity; }
    bool hasActivity() const { return m_activity.has_value(); }
    QString activityId() const { return m_activity ? m_activity->id : QString(); }
    bool isFailed() const { return m_activity && m_activity->isFailed(); }
    QString displayTitle() const;
    // The title without the failure wording, for the edit field and the
    // players (elided as displayTitle()).
    QString rawTitle() const;
    QString timeRange() const;
    bool hasBadge() const;
    QString badgeName() const;
    QColor badgeColor() const;
    QString summaryHtml() const;
    bool showsDetailedSummary() const;
    QString detailedSummaryHtml() const;
    QString summaryReadText() const;
    QString detailedSummaryReadText() const;
    QString emptyHeadline() const;
    QString emptyBody() const;
    bool hasAnyActivities() const { return m_hasAnyActivities; }
    void setHasAnyActivities(bool value);
    bool isEditingTitle() const { return m_isEditingTitle; }
    bool showCategoryPicker() const { return m_showCategoryPicker; }
    QVariantList categories() const;
    QString retryStatusLine() const;
    bool retryActive() const;
    bool retryRunning() const;
    QString retryFailureMessage() const;
    bool showsVideo() const;
    QString videoPath() const { return m_activity && m_activity->videoSummaryURL ? *m_activity->videoSummaryURL : QString(); }
    QDateTime startTime() const { return m_activity ? m_activity->startTime : QDateTime(); }
    QDateTime endTime() const { return m_activity ? m_activity->endTime : QDateTime(); }
    QDateTime playbackClockStart() const { return m_captureSpan ? m_captureSpan->first : startTime(); }
    QDateTime playbackClockEnd() const { return m_captureSpan ? m_captureSpan->second : endTime(); }
    QImage previewImage() const { return m_previewImage; }
    bool hasPreviewImage() const { return !m_previewImage.isNull(); }
    bool hasRecording() const { return m_hasRecording; }
    bool isPreparingSlideshow() const { return m_isPreparingSlideshow; }
    QString slideshowError() const { return m_slideshowError; }
    SlideshowPlaybackModel* slideshow() const { return m_slideshow.get(); }
    QVariantList slideshowScreenshots() const;
    const QList<Screenshot>& slideshowCaptures() const override { return m_slideshowScreenshots; }
    bool showVideoPlayer() const { return m_showVideoPlayer; }
    QString deleteState() const;
    QString selectedThumb() const;
    bool feedbackVisible() const;
    QString feedbackMode() const;
    bool feedbackShareLogs() const;
    void setFeedbackShareLogs(bool share);
    bool canShareLogs() const { return static_cast<bool>(m_deps.supportLog); }
    bool isSubmittingFeedback() const { return m_pendingSubmit || m_awaitingDelivery; }
    QVariantMap feedbackContent() const;
    QString feedbackThanksTitle() const;
    bool feedbackShowsIllustration() const;
    QString feedbackThanksBody() const;

    // Title.
    Q_INVOKABLE void beginTitleEdit();
    Q_INVOKABLE void commitTitleEdit(const QString& draft);
    Q_INVOKABLE void cancelTitleEdit();
    // Category.
    Q_INVOKABLE void toggleCategoryPicker();
    Q_INVOKABLE void dismissCategoryPicker();
    Q_INVOKABLE void pickCategory(const QString& name);
    Q_INVOKABLE void openCategoryEditor();
    // Retry of the failed card's day.
    Q_INVOKABLE void retry();
    // Media.
    Q_INVOKABLE void loadPreview(double width, double height);
    Q_INVOKABLE void openSlideshow();
    Q_INVOKABLE void closeSlideshow();
    Q_INVOKABLE void openVideoPlayer();
    Q_INVOKABLE void closeVideoPlayer();
    // A link clicked in a summary: web and mail links open outside.
    Q_INVOKABLE void openLink(const QString& link);
    // The start of a scroll burst over the card ("up" or "down").
    Q_INVOKABLE void panelScrolled(const QString& direction);
    // The bar.
    Q_INVOKABLE void rate(const QString& direction);
    Q_INVOKABLE void deleteClicked();
    // Feedback modal.
    Q_INVOKABLE void submitFeedback(const QString& message);
    Q_INVOKABLE void closeFeedback();

    static constexpr int deleteDisarmMs = 2000;
    static constexpr int deleteResetMs = 1500;
    static constexpr int slideshowRenderHeight = 540;

signals:
    void activityChanged();
    void emptyStateChanged();
    void editingChanged();
    void categoriesChanged();
    void retryChanged();
    void mediaChanged();
    void slideshowChanged();
    void videoPlayerChanged();
    void deleteStateChanged();
    void feedbackChanged();

private:
    enum class DeleteState { idle, confirming, deleting };
    void selectionChanged();
    void setDeleteState(DeleteState state);
    void capture(const QString& event, const QVariantMap& properties = {});
    void prepareSupportLog();
    void finishSubmit(const QVariantMap& extra);
    bool feedbackWasDelivered() const;
    void flushPendingSubmit();
    template <typename Work, typename Done> void runInBackground(Work work, Done done);

    Dependencies m_deps;
    std::optional<TimelineActivity> m_activity;
    bool m_hasAnyActivities = false;
    bool m_isEditingTitle = false;
    bool m_showCategoryPicker = false;
    // Media state; the request numbers make results of older requests stale.
    int m_previewRequestId = 0;
    int m_slideshowRequestId = 0;
    QImage m_previewImage;
    bool m_hasRecording = false;
    bool m_isPreparingSlideshow = false;
    QString m_slideshowError;
    QList<Screenshot> m_slideshowScreenshots;
    std::optional<std::pair<QDateTime, QDateTime>> m_captureSpan;
    int m_captureSpanRequestId = 0;
    std::unique_ptr<SlideshowPlaybackModel> m_slideshow;
    bool m_showVideoPlayer = false;
    DeleteState m_deleteState = DeleteState::idle;
    QTimer m_deleteDisarm;
    QTimer m_deleteReset;
    std::optional<QString> m_selectedThumb;
    // The support log for the open feedback form, made when it opens.
    int m_logRequestId = 0;
    bool m_logInFlight = false;
    bool m_logReady = false;
    std::optional<QString> m_preparedLog;
    bool m_pendingSubmit = false;    // the submit waits for the log
    bool m_awaitingDelivery = false; // the feedback is on its way
    QThreadPool m_loads;
};
