#pragma once

#include <QString>

#include <optional>

// The user's judgement of a span of time in the timeline review.
enum class TimelineReviewRating { distracted, neutral, focused };

inline QString timelineReviewRatingText(TimelineReviewRating rating)
{
    switch (rating) {
    case TimelineReviewRating::distracted: return QStringLiteral("distracted");
    case TimelineReviewRating::neutral: return QStringLiteral("neutral");
    case TimelineReviewRating::focused: return QStringLiteral("focused");
    }
    Q_UNREACHABLE();
}

inline std::optional<TimelineReviewRating> timelineReviewRatingFromText(const QString& text)
{
    for (const auto rating :
         {TimelineReviewRating::distracted, TimelineReviewRating::neutral, TimelineReviewRating::focused}) {
        if (timelineReviewRatingText(rating) == text)
            return rating;
    }
    return std::nullopt;
}
