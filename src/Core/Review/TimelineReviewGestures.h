#pragma once

#include "Core/Review/TimelineReviewTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The rules of the review's input, exits and layout, free of any window.
// Translations are in points with y growing downward.
namespace TimelineReviewRules {

// The rating a translation stands for: sideways past 140 points (30 for a
// preview, `allowThreshold` false) gives focused or distracted, upward past
// 120 (30) gives neutral, and exact diagonals are judged vertically.
std::optional<TimelineReviewRating> ratingForGesture(QPointF translation, bool allowThreshold);

// Over the card's summary only a clearly sideways movement moves the card.
bool isClearlySideways(QPointF translation);

// The unit vector of a movement longer than 4 points.
std::optional<QPointF> swipeDirection(std::optional<QPointF> vector);
QPointF swipeExitOffset(TimelineReviewRating rating, std::optional<QPointF> predicted, QSizeF cardSize);
double swipeExitRotation(TimelineReviewRating rating, std::optional<QPointF> predicted, double dragRotation);
// Seconds: 0.24 for a button, else 0.28 down to 0.18 with the movement's length.
double swipeExitDuration(std::optional<QPointF> predicted);

// A card's rotation in degrees while dragged.
inline double dragRotation(QPointF translation) { return translation.x() / 18.0; }

// What a key does in the review.
enum class KeyAction { none, back, togglePlayback, close, rateLeft, rateUp, rateRight };
// "z" by the character typed (any modifier, any case), the others by key.
KeyAction keyAction(int qtKey, const QString& text);

// The card's scale in an overlay `overlayWidth` wide whose card area is
// `areaHeight` high: the card is 340 x 440 points at scale 1.
double cardScale(double overlayWidth, double areaHeight);
inline QSizeF cardSize(double scale) { return {340 * scale, 440 * scale}; }

// "3/12": the position and the number of cards (at least 1).
QString progressText(int position, int count);

// "0m", "59m", "1h", "2h 30m" of seconds.
QString formatDuration(double seconds);

// The width of each summary bar in a row `rowWidth` wide, in the order of
// the summary's ratings with time.
QList<double> summaryBarWidths(const TimelineReviewSummary& summary, double rowWidth);

// The playback bar under a card's media: its track along the bottom edge,
// the played part and the time pill.
struct ScrubberLayout {
    double progress = 0;
    QRectF track;
    QRectF played;
    QRectF pill;
    QDateTime labelTime;
};
ScrubberLayout scrubberLayout(double currentTime, double duration, const QDateTime& start, const QDateTime& end,
                              QSizeF size, double lineHeight);
// The position (0 to 1) of a pointer at x on a bar `width` wide.
double scrubPosition(double x, double width);

} // namespace TimelineReviewRules
