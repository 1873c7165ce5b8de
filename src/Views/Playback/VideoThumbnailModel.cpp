#include "Views/Playback/VideoThumbnailModel.h"

#include "Core/Thumbnails/ThumbnailCache.h"

#include <QPointer>

namespace {
VideoThumbnailModel::Fetcher& defaultFetcher()
{
    static VideoThumbnailModel::Fetcher fetcher = [](const QString& url, QSizeF size,
                                                     VideoThumbnailModel::Completion done) {
        ThumbnailCache::shared().fetchThumbnail(url, size, std::move(done));
    };
    return fetcher;
}
} // namespace

VideoThumbnailModel::VideoThumbnailModel(QObject* parent)
    : QObject(parent)
    , m_fetch(defaultFetcher())
{
}

void VideoThumbnailModel::setDefaultFetcher(Fetcher fetcher) { defaultFetcher() = std::move(fetcher); }

void VideoThumbnailModel::componentComplete()
{
    m_complete = true;
    fetch();
}

void VideoThumbnailModel::setVideoURL(const QString& url)
{
    if (m_videoURL == url)
        return;
    m_videoURL = url;
    emit videoURLChanged();
    if (!m_image.isNull()) {
        m_image = QImage();
        emit imageChanged();
    }
    fetch();
}

void VideoThumbnailModel::setWidth(double width)
{
    if (m_size.width() == width)
        return;
    m_size.setWidth(width);
    emit sizeChanged();
    fetch();
}

void VideoThumbnailModel::setHeight(double height)
{
    if (m_size.height() == height)
        return;
    m_size.setHeight(height);
    emit sizeChanged();
}

void VideoThumbnailModel::fetch()
{
    if (!m_complete || !m_fetch)
        return;
    const int request = ++m_requestId;
    QPointer<VideoThumbnailModel> self(this);
    m_fetch(m_videoURL, QSizeF(std::max(m_size.width(), 1.0), std::max(m_size.height(), 1.0)),
            [self, request](std::optional<QImage> image) {
                if (!self || request != self->m_requestId)
                    return;
                self->m_image = image.value_or(QImage());
                emit self->imageChanged();
            });
}
