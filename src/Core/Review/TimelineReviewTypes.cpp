#include "Core/Review/TimelineReviewTypes.h"
#include "Utilities/LocalizedDates.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

QString timelineReviewInputText(TimelineReviewInput input)
{
    switch (input) {
    case TimelineReviewInput::drag: return QStringLiteral("drag");
    case TimelineReviewInput::trackpad: return QStringLiteral("trackpad");
    case TimelineReviewInput::keyboard: return QStringLiteral("keyboard");
    case TimelineReviewInput::button: return QStringLiteral("button");
    }
    Q_UNREACHABLE();
}

std::optional<TimelineReviewInput> timelineReviewInputFromText(const QString& text)
{
    for (const auto input : {TimelineReviewInput::drag, TimelineReviewInput::trackpad, TimelineReviewInput::keyboard,
                             TimelineReviewInput::button}) {
        if (timelineReviewInputText(input) == text)
            return input;
    }
    return std::nullopt;
}

QList<TimelineReviewRating> allTimelineReviewRatings()
{
    return {TimelineReviewRating::distracted, TimelineReviewRating::neutral, TimelineReviewRating::focused};
}

TimelineReviewRatingStyle timelineReviewRatingStyle(TimelineReviewRating rating)
{
    switch (rating) {
    case TimelineReviewRating::distracted:
        return {QCoreApplication::translate("TimelineReview", "Distracted"),
                {-560, 40}, -14, QStringLiteral("#975D57"), 0.6, QStringLiteral("#F9D8D4"), QStringLiteral("#FF7B67"),
                QStringLiteral("#FFBDB1"), QStringLiteral("#FF8772"), QStringLiteral("#FF8772")};
    case TimelineReviewRating::neutral:
        return {QCoreApplication::translate("TimelineReview", "Neutral"),
                {0, -560}, 0, QStringLiteral("#8C8379"), 0.55, QStringLiteral("#F4F0ED"), QStringLiteral("#C8C8C8"),
                QStringLiteral("#FFFEFE"), QStringLiteral("#EAE0DB"), QStringLiteral("#EAE0DB")};
    case TimelineReviewRating::focused:
        return {QCoreApplication::translate("TimelineReview", "Focused"),
                {560, 40}, 14, QStringLiteral("#43765E"), 0.6, QStringLiteral("#D9F7E4"), QStringLiteral("#47D2BD"),
                QStringLiteral("#92F1E3"), QStringLiteral("#42D0BB"), QStringLiteral("#42D0BB")};
    }
    Q_UNREACHABLE();
}

double TimelineReviewSummary::totalDuration() const
{
    double total = 0;
    for (const double seconds : durationByRating)
        total += seconds;
    return total;
}

QList<TimelineReviewRating> TimelineReviewSummary::nonZeroRatings() const
{
    QList<TimelineReviewRating> ratings;
    for (const TimelineReviewRating rating : allTimelineReviewRatings()) {
        if (durationByRating.value(rating, 0) > 0)
            ratings.append(rating);
    }
    return ratings;
}

double TimelineReviewSummary::ratio(TimelineReviewRating rating) const
{
    const double total = totalDuration();
    if (total <= 0 || !durationByRating.contains(rating))
        return 0;
    return durationByRating.value(rating) / total;
}

TimelineReviewSummary TimelineReviewSummary::make(const QList<TimelineReviewRatingSegment>& segments,
                                                  qint64 dayStartTs, qint64 dayEndTs)
{
    TimelineReviewSummary summary;
    for (const TimelineReviewRatingSegment& segment : segments) {
        const auto rating = timelineReviewRatingFromText(segment.rating);
        if (!rating)
            continue;
        const qint64 start = std::max(segment.startTs, dayStartTs);
        const qint64 end = std::min(segment.endTs, dayEndTs);
        if (start < end)
            summary.durationByRating[*rating] += double(end - start);
    }
    return summary;
}

TimelineReviewTimeCache& TimelineReviewTimeCache::shared()
{
    static TimelineReviewTimeCache cache;
    return cache;
}

QString TimelineReviewTimeCache::string(const QDateTime& date)
{
    const qint64 key = date.toSecsSinceEpoch() / 60;
    if (const auto found = m_cache.constFind(key); found != m_cache.constEnd())
        return *found;
    if (m_cache.size() > limit)
        m_cache.clear();
    const QString label = ClockText::time(date);
    m_cache.insert(key, label);
    return label;
}
