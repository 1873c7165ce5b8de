#pragma once

#include "Core/Storage/TimelineReviewRating.h"
#include "Core/Storage/TimelineReviewRatingSegment.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

#include <optional>

// How a rating or an undo of the timeline review was given.
enum class TimelineReviewInput { drag, trackpad, keyboard, button };

QString timelineReviewInputText(TimelineReviewInput input);
std::optional<TimelineReviewInput> timelineReviewInputFromText(const QString& text);

// The three ratings in their order.
QList<TimelineReviewRating> allTimelineReviewRatings();

// How a rating looks and leaves: its title, the direction and tilt a card
// flies off in, and its colours (six-digit hex texts).
struct TimelineReviewRatingStyle {
    QString title;
    QPointF swipeOffset;
    double swipeRotation = 0;
    QString overlayColor;
    double overlayOpacity = 1;
    QString overlayTextColor;
    QString iconTint;
    QString barGradientStart;
    QString barGradientEnd;
    QString barStroke;
};

TimelineReviewRatingStyle timelineReviewRatingStyle(TimelineReviewRating rating);

// Rated seconds of a day by rating.
struct TimelineReviewSummary {
    QMap<TimelineReviewRating, double> durationByRating;

    double totalDuration() const;
    // Ratings with time above zero, in rating order.
    QList<TimelineReviewRating> nonZeroRatings() const;
    // A rating's share of the total; 0 without a total or an entry.
    double ratio(TimelineReviewRating rating) const;

    // The segments clipped to [dayStartTs, dayEndTs], summed by rating;
    // segments with an unknown rating text add nothing.
    static TimelineReviewSummary make(const QList<TimelineReviewRatingSegment>& segments, qint64 dayStartTs,
                                      qint64 dayEndTs);
    bool operator==(const TimelineReviewSummary&) const = default;
};

// Short clock labels ("2:47 PM" in an English locale) of instants, formatted
// once per minute and kept until more than 500 minutes are stored, when the
// next new minute empties the cache. Main thread only.
class TimelineReviewTimeCache {
public:
    static TimelineReviewTimeCache& shared();
    QString string(const QDateTime& date);
    qsizetype size() const { return m_cache.size(); }

    static constexpr qsizetype limit = 500;

private:
    QHash<qint64, QString> m_cache;
};
