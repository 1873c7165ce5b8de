#include "Views/Playback/ScrubberModel.h"

#include "Core/Playback/FilmstripGenerators.h"
#include "Core/Playback/PlaybackRules.h"
#include "Views/Playback/SlideshowCaptureSource.h"

#include <QGuiApplication>
#include <QScreen>

ScrubberModel::ScrubberModel(QObject* parent)
    : QObject(parent)
{
}

void ScrubberModel::setCaptures(QObject* captures)
{
    if (m_captures == captures)
        return;
    m_captures = captures;
    m_generatedCount = 0;
    emit sourceChanged();
    generateIfNeeded();
}

void ScrubberModel::setVideoPath(const QString& path)
{
    if (m_videoPath == path)
        return;
    m_videoPath = path;
    m_generatedCount = 0;
    emit sourceChanged();
    generateIfNeeded();
}

void ScrubberModel::setWidth(double width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    emit layoutChanged();
    generateIfNeeded();
}

int ScrubberModel::tileCount() const { return PlaybackRules::tileCount(m_width); }
double ScrubberModel::innerWidth() const { return PlaybackRules::innerWidth(m_width); }
double ScrubberModel::tileWidth() const { return PlaybackRules::filmstripHeight * PlaybackRules::aspect; }

double ScrubberModel::playheadX(double time, double duration) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return PlaybackRules::playheadX(time, std::max(duration, 0.001), innerWidth(), screen ? screen->devicePixelRatio() : 2);
}

double ScrubberModel::seekTime(double x, double duration) const
{
    return PlaybackRules::seekTime(x, m_width, duration, m_videoPath.isEmpty() ? 0.001 : 0.0001);
}

QString ScrubberModel::timeLabel(double time, double duration) const
{
    return PlaybackRules::timeLabel(time, duration, m_start.isValid() ? std::optional(m_start) : std::nullopt,
                                    m_end.isValid() ? std::optional(m_end) : std::nullopt);
}

void ScrubberModel::generateIfNeeded()
{
    const int count = tileCount();
    if (m_width <= 0 || count < 1 || count == m_generatedCount)
        return;
    QPointer<ScrubberModel> self(this);
    const auto deliver = [self](const QList<QImage>& images) {
        if (!self)
            return;
        self->m_images.clear();
        for (const QImage& image : images)
            self->m_images.append(image);
        emit self->imagesChanged();
    };
    if (!m_videoPath.isEmpty()) {
        m_generatedCount = count;
        VideoFilmstripGenerator::shared().generate(PlaybackRules::videoFileUrl(m_videoPath), count,
                                                   PlaybackRules::filmstripHeight,
                                                   [deliver](int, const QList<QImage>& images) { deliver(images); });
    } else if (const auto* source = qobject_cast<SlideshowCaptureSource*>(m_captures.data());
               source && !source->slideshowCaptures().isEmpty()) {
        m_generatedCount = count;
        ScreenshotFilmstripGenerator::shared().generate(source->slideshowCaptures(), count,
                                                        PlaybackRules::filmstripHeight, deliver);
    }
}
