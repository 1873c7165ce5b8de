#include "Views/Review/TimelineReviewCardModel.h"

#include "Core/Review/TimelineReviewTypes.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/SettingsStore.h"

#include <QPointer>

namespace {

const QString kSaveAllTimelapsesKey = QStringLiteral("saveAllTimelapsesToDisk");

TimelineReviewPlayerModel::Dependencies playerDependencies(const TimelineReviewServices& services,
                                                           const TimelineReviewScreenshotSource& source, double scale)
{
    TimelineReviewPlayerModel::Dependencies deps;
    deps.settings = services.settings;
    deps.fetchScreenshots = source.fetcher();
    deps.decoder = services.decoder;
    deps.scale = scale > 0 ? scale : 2;
    return deps;
}

} // namespace

TimelineReviewCardModel::TimelineReviewCardModel(const TimelineActivity& activity, QColor categoryColor,
                                                 const TimelineReviewServices& services, double scale, QObject* parent)
    : QObject(parent)
    , m_activity(activity)
    , m_categoryColor(categoryColor)
    , m_services(services)
    , m_source(services.storage)
    , m_player(playerDependencies(services, m_source, scale))
    , m_legacy(services.settings)
{
    if (m_services.settings) {
        m_savedTimelapses = m_services.settings->boolValue(kSaveAllTimelapsesKey, false);
        connect(m_services.settings, &SettingsStore::changed, this, [this](const QString& key) {
            if (key != kSaveAllTimelapsesKey)
                return;
            const bool saved = m_services.settings->boolValue(kSaveAllTimelapsesKey, false);
            if (saved == m_savedTimelapses)
                return;
            m_savedTimelapses = saved;
            syncPlaybackMode();
        });
    }
    connect(&m_legacy, &TimelineReviewLegacyPlayerModel::playerChanged, this,
            &TimelineReviewCardModel::playbackModeChanged);
}

QString TimelineReviewCardModel::timeRangeText() const
{
    TimelineReviewTimeCache& cache = TimelineReviewTimeCache::shared();
    return cache.string(m_activity.startTime) + QStringLiteral(" - ") + cache.string(m_activity.endTime);
}

void TimelineReviewCardModel::setProgressText(const QString& text)
{
    if (text == m_progressText)
        return;
    m_progressText = text;
    emit progressTextChanged();
}

void TimelineReviewCardModel::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    emit isActiveChanged();
    syncPlaybackMode();
}

bool TimelineReviewCardModel::usesSavedTimelapse() const
{
    return m_savedTimelapses && m_activity.videoSummaryURL && !m_activity.videoSummaryURL->isEmpty();
}

QObject* TimelineReviewCardModel::activeTimeline()
{
    return usingVideoPlayer() ? static_cast<QObject*>(&m_legacy.timelineState()) : &m_player.timelineState();
}

ReviewPlaybackSpan TimelineReviewCardModel::span() const
{
    return {m_activity.id, m_activity.recordId, m_activity.startTime, m_activity.endTime};
}

void TimelineReviewCardModel::syncPlaybackMode()
{
    if (!usesSavedTimelapse()) {
        m_legacy.resetIfNeeded();
        loadPreviewIfNeeded();
        if (m_isActive) {
            m_player.updateActivity(span());
            m_player.setActive(true);
        } else {
            m_player.reset();
        }
    } else {
        const int request = ++m_previewRequestId;
        m_player.reset();
        m_legacy.updateVideo(m_activity.videoSummaryURL);
        m_legacy.setActive(m_isActive);
        if (m_services.videoThumbnail) {
            QPointer<TimelineReviewCardModel> self(this);
            m_services.videoThumbnail(*m_activity.videoSummaryURL, previewSize(),
                                      [self, request](std::optional<QImage> image) {
                                          if (self && request == self->m_previewRequestId)
                                              self->setPreview(image.value_or(QImage()));
                                      });
        }
    }
    emit playbackModeChanged();
}

void TimelineReviewCardModel::loadPreviewIfNeeded()
{
    const int request = ++m_previewRequestId;
    QPointer<TimelineReviewCardModel> self(this);
    m_source.fetcher()(span(), this, [self, request](const QList<Screenshot>& screenshots) {
        if (!self || request != self->m_previewRequestId)
            return;
        const auto preview = TimelineReviewScreenshotSource::previewScreenshot(screenshots);
        if (!preview || !self->m_services.screenshotThumbnail) {
            self->setPreview({});
            return;
        }
        self->m_services.screenshotThumbnail(*preview, previewSize(), [self, request](std::optional<QImage> image) {
            if (self && request == self->m_previewRequestId)
                self->setPreview(image.value_or(QImage()));
        });
    });
}

void TimelineReviewCardModel::setPreview(const QImage& image)
{
    if (image.isNull() && m_preview.isNull())
        return;
    m_preview = image;
    emit previewImageChanged();
}

void TimelineReviewCardModel::togglePlayback()
{
    if (!m_isActive)
        return;
    if (usingVideoPlayer())
        m_legacy.togglePlay();
    else
        m_player.togglePlay();
}

void TimelineReviewCardModel::cycleSpeed()
{
    if (!m_isActive)
        return;
    if (usingVideoPlayer())
        m_legacy.cycleSpeed();
    else
        m_player.cycleSpeed();
}

void TimelineReviewCardModel::beginScrub()
{
    if (!m_isActive)
        return;
    if (usingVideoPlayer()) {
        m_wasPlayingBeforeScrub = m_legacy.timelineState().isPlaying();
        m_legacy.pause();
    } else {
        m_wasPlayingBeforeScrub = m_player.timelineState().isPlaying();
        m_player.pause();
    }
}

void TimelineReviewCardModel::updateScrub(double progress)
{
    if (!m_isActive)
        return;
    if (usingVideoPlayer())
        m_legacy.seek(progress * m_legacy.timelineState().duration(), false);
    else
        m_player.seek(progress * m_player.timelineState().duration(), false);
}

void TimelineReviewCardModel::endScrub()
{
    if (!m_isActive)
        return;
    if (m_wasPlayingBeforeScrub) {
        if (usingVideoPlayer())
            m_legacy.play();
        else
            m_player.play();
    } else if (!usingVideoPlayer()) {
        m_player.seek(m_player.timelineState().currentTime(), false);
    }
    m_wasPlayingBeforeScrub = false;
}
