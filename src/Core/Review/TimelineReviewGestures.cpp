#include "Core/Review/TimelineReviewGestures.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace TimelineReviewRules {

std::optional<TimelineReviewRating> ratingForGesture(QPointF translation, bool allowThreshold)
{
    const double horizontal = allowThreshold ? 140 : 30;
    const double vertical = allowThreshold ? 120 : 30;
    const double dx = translation.x();
    const double dy = translation.y();
    if (std::abs(dy) < std::abs(dx)) {
        if (dx > horizontal)
            return TimelineReviewRating::focused;
        if (dx < -horizontal)
            return TimelineReviewRating::distracted;
        return std::nullopt;
    }
    if (dy < -vertical)
        return TimelineReviewRating::neutral;
    return std::nullopt;
}

bool isClearlySideways(QPointF translation)
{
    return std::abs(translation.x()) > 1.2 * std::abs(translation.y());
}

std::optional<QPointF> swipeDirection(std::optional<QPointF> vector)
{
    if (!vector)
        return std::nullopt;
    const double length = std::hypot(vector->x(), vector->y());
    if (length > 4)
        return *vector / length;
    return std::nullopt;
}

QPointF swipeExitOffset(TimelineReviewRating rating, std::optional<QPointF> predicted, QSizeF cardSize)
{
    std::optional<QPointF> direction = swipeDirection(predicted);
    if (!direction)
        direction = swipeDirection(timelineReviewRatingStyle(rating).swipeOffset);
    const QPointF unit = direction.value_or(QPointF(0, -1));
    return unit * (1.6 * std::max(cardSize.width(), cardSize.height()));
}

double swipeExitRotation(TimelineReviewRating rating, std::optional<QPointF> predicted, double dragRotation)
{
    if (predicted && std::abs(predicted->x()) > 8)
        return std::clamp(predicted->x() / 18.0, -18.0, 18.0);
    if (std::abs(dragRotation) > 0.1)
        return dragRotation;
    return timelineReviewRatingStyle(rating).swipeRotation;
}

double swipeExitDuration(std::optional<QPointF> predicted)
{
    if (!predicted)
        return 0.24;
    const double speed = std::hypot(predicted->x(), predicted->y()) / 1200.0;
    if (speed <= 0)
        return 0.28;
    return 0.28 - 0.1 * std::min(speed, 1.0);
}

KeyAction keyAction(int qtKey, const QString& text)
{
    if (text.toLower() == QLatin1String("z") || qtKey == Qt::Key_Z)
        return KeyAction::back;
    switch (qtKey) {
    case Qt::Key_Space: return KeyAction::togglePlayback;
    case Qt::Key_Escape: return KeyAction::close;
    case Qt::Key_Left: return KeyAction::rateLeft;
    case Qt::Key_Right: return KeyAction::rateRight;
    case Qt::Key_Up: return KeyAction::rateUp;
    default: return KeyAction::none;
    }
}

double cardScale(double overlayWidth, double areaHeight)
{
    const double contentWidth = std::max(overlayWidth - 40, 1.0);
    const double scale = std::min(std::max(areaHeight, 1.0) / 440.0, contentWidth / 340.0);
    return std::clamp(scale, 0.1, 1.4);
}

QString progressText(int position, int count)
{
    return QStringLiteral("%1/%2").arg(position).arg(std::max(count, 1));
}

QString formatDuration(double seconds)
{
    const qint64 minutes = std::max<qint64>(0, qint64(seconds / 60));
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QList<double> summaryBarWidths(const TimelineReviewSummary& summary, double rowWidth)
{
    const QList<TimelineReviewRating> ratings = summary.nonZeroRatings();
    const qsizetype n = ratings.size();
    const double room = std::max(0.0, n >= 1 ? rowWidth - 8.0 * double(n - 1) : rowWidth);
    QList<double> widths;
    for (const TimelineReviewRating rating : ratings)
        widths.append(room * summary.ratio(rating));
    return widths;
}

ScrubberLayout scrubberLayout(double currentTime, double duration, const QDateTime& start, const QDateTime& end,
                              QSizeF size, double lineHeight)
{
    ScrubberLayout layout;
    layout.progress = std::clamp(currentTime / std::max(duration, 0.001), 0.0, 1.0);
    const double span = std::max(0.0, double(start.msecsTo(end)) / 1000.0);
    layout.labelTime = start.addMSecs(qint64(std::llround(layout.progress * span * 1000.0)));
    const double w = size.width();
    const double h = size.height();
    layout.track = QRectF(0, h - lineHeight, w, lineHeight);
    layout.played = QRectF(0, h - lineHeight, layout.progress * w, lineHeight);
    const double centre = std::min(std::max(layout.progress * w, 24.0), w - 24);
    layout.pill = QRectF(centre - 24, h - lineHeight - 3 - 16, 48, 16);
    return layout;
}

double scrubPosition(double x, double width)
{
    return std::clamp(x / std::max(width, 1.0), 0.0, 1.0);
}

} // namespace TimelineReviewRules
