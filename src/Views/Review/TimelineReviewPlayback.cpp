#include "Views/Review/TimelineReviewPlayback.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>

#include <cmath>

void TimelineReviewPlaybackTimelineState::setCurrentTime(double seconds)
{
    m_currentTime = seconds;
    emit timeChanged();
}

void TimelineReviewPlaybackTimelineState::setDuration(double seconds)
{
    m_duration = seconds;
    emit timeChanged();
}

void TimelineReviewPlaybackTimelineState::setSpeedLabel(const QString& label)
{
    if (label == m_speedLabel)
        return;
    m_speedLabel = label;
    emit speedLabelChanged();
}

void TimelineReviewPlaybackTimelineState::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void TimelineReviewPlaybackMediaState::setCurrentImage(const QImage& image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    emit currentImageChanged();
}

namespace TimelineReviewSpeed {

QString settingsKey()
{
    return QStringLiteral("timelineReviewPlaybackSpeedMultiplier");
}

const QList<double>& options()
{
    static const QList<double> speeds{1, 2, 3, 6};
    return speeds;
}

std::optional<double> loadSaved(const SettingsStore* settings)
{
    if (!settings)
        return std::nullopt;
    const double saved = settings->value(settingsKey()).toDouble();
    if (!(saved > 0))
        return std::nullopt;
    for (const double option : options()) {
        if (std::abs(option - saved) < 0.001)
            return option;
    }
    return std::nullopt;
}

double savedOrDefault(const SettingsStore* settings)
{
    return loadSaved(settings).value_or(3);
}

void save(SettingsStore* settings, double speed)
{
    if (settings)
        settings->setValue(settingsKey(), speed);
}

double next(double speed)
{
    const QList<double>& list = options();
    const qsizetype at = list.indexOf(speed);
    if (at < 0)
        return list.last();
    return list.at((at + 1) % list.size());
}

QString label(double speed)
{
    return QCoreApplication::translate("TimelineReview", "%1x").arg(qint64(std::llround(speed * 20)));
}

} // namespace TimelineReviewSpeed
