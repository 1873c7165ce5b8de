#pragma once

#include <QString>

// One stored review rating: the half-open span [startTs, endTs) in Unix
// seconds and the rating's raw text, as the timeline review handed it in.
struct TimelineReviewRatingSegment {
    qint64 id = 0;
    qint64 startTs = 0;
    qint64 endTs = 0;
    QString rating;

    bool operator==(const TimelineReviewRatingSegment& other) const = default;
};

// A covered (or card) span [start, end) in Unix seconds.
struct ReviewCoverageSpan {
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const ReviewCoverageSpan& other) const = default;
};
