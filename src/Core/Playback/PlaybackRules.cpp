#include "Core/Playback/PlaybackRules.h"
#include "Utilities/LocalizedDates.h"

#include <QLocale>

#include <cmath>

namespace PlaybackRules {

double innerWidth(double width) { return std::max(width - 2 * sideGutter, 1.0); }

int tileCount(double width)
{
    return std::max(1, int(std::ceil(innerWidth(width) / (filmstripHeight * aspect))));
}

double playheadX(double time, double duration, double inner, double scale)
{
    const double x = duration > 0 ? inner * time / duration : 0;
    const double s = scale > 0 ? scale : 2;
    return std::round(x * s) / s;
}

double seekTime(double x, double width, double duration, double minimumDuration)
{
    const double inner = innerWidth(width);
    const double fraction = std::clamp(x - sideGutter, 0.0, inner) / inner;
    return fraction * std::max(duration, minimumDuration);
}

QString shortTime(const QDateTime& instant)
{
    return ClockText::time(instant);
}

QString timeLabel(double time, double duration, const std::optional<QDateTime>& start,
                  const std::optional<QDateTime>& end)
{
    if (start && end && duration > 0) {
        const double fraction = std::clamp(time / duration, 0.0, 1.0);
        return shortTime(start->addMSecs(qint64(std::llround(fraction * double(start->msecsTo(*end))))));
    }
    const qint64 s = qint64(time);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QUrl videoFileUrl(const QString& stored)
{
    const QString text = stored.startsWith(QLatin1String("file://")) ? stored : QStringLiteral("file://") + stored;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QSizeF fittedVideoSize(QSizeF area, double videoAspect)
{
    const double a = std::isnan(videoAspect) ? 0.1 : std::max(videoAspect, 0.1);
    if (area.width() >= a * area.height())
        return QSizeF(a * area.height(), area.height());
    return QSizeF(area.width(), area.width() / a);
}

double nextVideoSpeed(double current)
{
    static constexpr double options[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i)
        if (options[i] == current)
            return options[(i + 1) % 3];
    return options[0];
}

QString videoSpeedBadge(double speed) { return QString::number(int(speed * 20)) + QStringLiteral("x"); }

} // namespace PlaybackRules
