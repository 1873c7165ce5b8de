#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace {

const QString kOverlappingRatingsSQL = QStringLiteral(
    "SELECT id, start_ts, end_ts, rating\n"
    "FROM timeline_review_ratings\n"
    "WHERE NOT (end_ts <= ? OR start_ts >= ?)\n"
    "ORDER BY start_ts ASC");

const QString kInsertRatingSQL = QStringLiteral(
    "INSERT INTO timeline_review_ratings (start_ts, end_ts, rating)\n"
    "VALUES (?, ?, ?)");

// Well under SQLite's limit on bound parameters per statement.
constexpr qsizetype kMaxIdsPerDelete = 999;

TimelineReviewRatingSegment segmentFrom(const Row& row)
{
    return {row.int64(QStringLiteral("id")), row.int64(QStringLiteral("start_ts")),
            row.int64(QStringLiteral("end_ts")), row.string(QStringLiteral("rating"))};
}

void sortByStart(QList<ReviewCoverageSpan>& spans)
{
    std::stable_sort(spans.begin(), spans.end(),
                     [](const ReviewCoverageSpan& a, const ReviewCoverageSpan& b) { return a.start < b.start; });
}

} // namespace

void StorageManager::applyReviewRating(qint64 startTs, qint64 endTs, const QString& rating)
{
    if (startTs >= endTs)
        return;
    try {
        timedWrite(QStringLiteral("applyReviewRating"), [&](Connection& db) {
            QVariantList ids;
            QList<TimelineReviewRatingSegment> pieces;
            for (const Row& row : db.fetchAll(kOverlappingRatingsSQL, {startTs, endTs})) {
                const TimelineReviewRatingSegment old = segmentFrom(row);
                ids.append(old.id);
                if (old.startTs < startTs && old.startTs < old.endTs)
                    pieces.append({0, old.startTs, std::min(old.endTs, startTs), old.rating});
                if (endTs < old.endTs && old.startTs < old.endTs)
                    pieces.append({0, std::max(old.startTs, endTs), old.endTs, old.rating});
            }
            for (qsizetype from = 0; from < ids.size(); from += kMaxIdsPerDelete) {
                const QVariantList chunk = ids.mid(from, kMaxIdsPerDelete);
                db.execute(QStringLiteral("DELETE FROM timeline_review_ratings\nWHERE id IN (")
                               + Connection::placeholders(chunk.size()) + QStringLiteral(")"),
                           chunk);
            }
            for (const TimelineReviewRatingSegment& piece : pieces)
                db.execute(kInsertRatingSQL, {piece.startTs, piece.endTs, piece.rating});
            db.execute(kInsertRatingSQL, {startTs, endTs, rating});
        });
    } catch (...) {
        // Reported by the timed write; the transaction was rolled back.
    }
}

QList<TimelineReviewRatingSegment> StorageManager::fetchReviewRatingSegments(qint64 startTs, qint64 endTs)
{
    if (startTs >= endTs)
        return {};
    try {
        return timedRead(QStringLiteral("fetchReviewRatingSegments"), [&](Connection& db) {
            QList<TimelineReviewRatingSegment> segments;
            for (const Row& row : db.fetchAll(kOverlappingRatingsSQL, {startTs, endTs}))
                segments.append(segmentFrom(row));
            return segments;
        });
    } catch (...) {
        return {};
    }
}

bool StorageManager::hasAnyTimelineReviewRating()
{
    try {
        return timedRead(QStringLiteral("hasAnyTimelineReviewRating"), [](Connection& db) {
            return db.fetchOne(QStringLiteral("SELECT 1 FROM timeline_review_ratings LIMIT 1")).has_value();
        });
    } catch (...) {
        return false;
    }
}

bool StorageManager::hasReviewRatingInRecentTimelineDays(int days)
{
    if (days < 1)
        return false;
    const QDateTime now = clock().now().toLocalTime();
    const QDateTime windowStart = now.addDays(-days);
    if (!windowStart.isValid())
        return false;
    const qint64 startTs = windowStart.toSecsSinceEpoch();
    const qint64 nowTs = now.toSecsSinceEpoch();
    try {
        return timedRead(QStringLiteral("hasReviewRatingInRecentTimelineDays"), [&](Connection& db) {
            return db
                .fetchOne(QStringLiteral("SELECT 1 FROM timeline_review_ratings\n"
                                         "WHERE end_ts > ?\n"
                                         "AND start_ts < ?\n"
                                         "LIMIT 1"),
                          {startTs, nowTs})
                .has_value();
        });
    } catch (...) {
        return false;
    }
}

int StorageManager::fetchUnreviewedTimelineCardCount(const QString& day, double coverageThreshold)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    const std::optional<QDateTime> dayStart = resolveLocalTime(date, QTime(4, 0), QTimeZone::systemTimeZone());
    if (!dayStart)
        return 0;
    const QDateTime dayEnd = dayStart->addDays(1);
    const qint64 dayStartTs = dayStart->toSecsSinceEpoch();
    const qint64 dayEndTs = dayEnd.isValid() ? dayEnd.toSecsSinceEpoch() : dayStartTs;

    struct DayCards {
        QList<ReviewCoverageSpan> cards;
        int invalidCount = 0;
    };
    DayCards dayCards;
    try {
        dayCards = timedRead(QStringLiteral("fetchUnreviewedTimelineCardCount.cards"), [&](Connection& db) {
            DayCards result;
            const QList<Row> rows = db.fetchAll(QStringLiteral("SELECT start_ts, end_ts, category\n"
                                                               "FROM timeline_cards\n"
                                                               "WHERE start_ts >= ? AND start_ts < ?\n"
                                                               "AND is_deleted = 0"),
                                                {dayStartTs, dayEndTs});
            for (const Row& row : rows) {
                if (row.string(QStringLiteral("category")).trimmed().compare(QLatin1String("System"),
                                                                             Qt::CaseInsensitive)
                    == 0)
                    continue;
                const auto start = row.optionalInt64(QStringLiteral("start_ts"));
                const auto end = row.optionalInt64(QStringLiteral("end_ts"));
                if (!start || !end || *start >= *end)
                    ++result.invalidCount;
                else
                    result.cards.append({*start, *end});
            }
            return result;
        });
    } catch (...) {
        return 0;
    }
    if (dayCards.cards.isEmpty())
        return dayCards.invalidCount;

    const QList<ReviewCoverageSpan> coverage =
        mergeCoverageSegments(fetchReviewRatingSegments(dayStartTs, dayEndTs), dayStartTs, dayEndTs);
    sortByStart(dayCards.cards);

    int count = dayCards.invalidCount;
    qsizetype cursor = 0;
    for (const ReviewCoverageSpan& card : std::as_const(dayCards.cards)) {
        const qint64 duration = card.end - card.start;
        if (duration <= 0)
            continue;
        const qint64 covered = overlapSeconds(card.start, card.end, coverage, cursor);
        if (static_cast<double>(covered) / static_cast<double>(duration) < coverageThreshold)
            ++count;
    }
    return count;
}

QList<ReviewCoverageSpan> StorageManager::mergeCoverageSegments(const QList<TimelineReviewRatingSegment>& segments,
                                                                qint64 dayStartTs, qint64 dayEndTs)
{
    QList<ReviewCoverageSpan> clipped;
    for (const TimelineReviewRatingSegment& segment : segments) {
        const ReviewCoverageSpan span{std::max(segment.startTs, dayStartTs), std::min(segment.endTs, dayEndTs)};
        if (span.start < span.end)
            clipped.append(span);
    }
    if (clipped.isEmpty())
        return {};
    sortByStart(clipped);

    QList<ReviewCoverageSpan> merged{clipped.first()};
    for (qsizetype i = 1; i < clipped.size(); ++i) {
        ReviewCoverageSpan& last = merged.last();
        if (last.end < clipped[i].start)
            merged.append(clipped[i]);
        else
            last.end = std::max(last.end, clipped[i].end);
    }
    return merged;
}

qint64 StorageManager::overlapSeconds(qint64 start, qint64 end, const QList<ReviewCoverageSpan>& segments,
                                      qsizetype& segmentIndex)
{
    if (start >= end)
        return 0;
    while (segmentIndex < segments.size() && segments[segmentIndex].end <= start)
        ++segmentIndex;
    qint64 covered = 0;
    for (qsizetype i = segmentIndex; i < segments.size(); ++i) {
        const ReviewCoverageSpan& segment = segments[i];
        if (segment.start >= end)
            break;
        covered += std::max<qint64>(0, std::min(segment.end, end) - std::max(segment.start, start));
        if (segment.end > end)
            break;
    }
    return covered;
}
