#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageQueryHelpers.h"
#include "Core/Storage/TimelineQueries.h"

#include <QJsonDocument>
#include <QTimeZone>

using StorageSQL::unixSeconds;

namespace {

using TimelineQueries::CardMetadata;

// The columns a TimelineCard is made of, read by position in this order.
const QString kCardColumns = QStringLiteral(
    "id, batch_id, start, end, category, subcategory, title, summary, detailed_summary, day, metadata, "
    "video_summary_url");
enum CardColumn {
    cardId,
    cardBatchId,
    cardStart,
    cardEnd,
    cardCategory,
    cardSubcategory,
    cardTitle,
    cardSummary,
    cardDetailedSummary,
    cardDay,
    cardMetadata,
    cardVideoSummaryURL
};

// Rows of kCardColumns as cards. Cards repeat a few metadata texts (the same
// sites over and over), so each distinct text is decoded once.
QList<TimelineCard> timelineCards(const QList<Row>& rows)
{
    QList<TimelineCard> cards;
    cards.reserve(rows.size());
    QHash<QString, CardMetadata> metadataByText;
    for (const Row& row : rows) {
        TimelineCard card;
        card.recordId = row.optionalInt64(cardId);
        card.batchId = row.optionalInt64(cardBatchId);
        card.startTimestamp = row.string(cardStart);
        card.endTimestamp = row.string(cardEnd);
        card.category = row.string(cardCategory);
        card.subcategory = row.string(cardSubcategory);
        card.title = row.string(cardTitle);
        card.summary = row.string(cardSummary);
        card.detailedSummary = row.string(cardDetailedSummary);
        card.day = row.string(cardDay);
        const QVariant column = row.value(cardMetadata);
        CardMetadata metadata;
        if (column.typeId() == QMetaType::QString) {
            const QString text = column.toString();
            auto known = metadataByText.constFind(text);
            if (known == metadataByText.constEnd())
                known = metadataByText.insert(text, TimelineQueries::cardMetadata(column));
            metadata = *known;
        } else {
            metadata = TimelineQueries::cardMetadata(column);
        }
        card.distractions = std::move(metadata.distractions);
        card.appSites = std::move(metadata.appSites);
        card.isBackupGenerated = metadata.isBackupGenerated;
        card.videoSummaryURL = row.optionalString(cardVideoSummaryURL);
        cards.append(std::move(card));
    }
    return cards;
}

// The occurrence of a time of day nearest to `base`: on base's own date or
// the day before or after; on a tie the earlier one.
QDateTime nearestOccurrence(QTime time, const QDateTime& base, const QTimeZone& zone)
{
    const QDate day = base.toTimeZone(zone).date();
    const auto middle = resolveLocalTime(day, time, zone);
    if (!middle)
        return base;
    const QDateTime candidates[] = {resolveLocalTime(day.addDays(-1), time, zone).value_or(*middle), *middle,
                                    resolveLocalTime(day.addDays(1), time, zone).value_or(*middle)};
    const qint64 b = base.toMSecsSinceEpoch();
    const QDateTime* best = &candidates[0];
    for (const QDateTime& candidate : candidates)
        if (std::llabs(candidate.toMSecsSinceEpoch() - b) < std::llabs(best->toMSecsSinceEpoch() - b))
            best = &candidate;
    return *best;
}

// Live cards that overlap [from, to) or start inside it, arguments (from, to,
// from, to). The two halves each walk their own index (by end, by start), so a
// window costs the same however long the history before it is.
const QString kOverlappingLiveCardIds = QStringLiteral(
    "id IN (SELECT id FROM timeline_cards WHERE end_ts > ? AND +start_ts < ? AND is_deleted = 0 "
    "UNION ALL SELECT id FROM timeline_cards WHERE start_ts >= ? AND start_ts < ? AND is_deleted = 0)");

const QString kReplaceableCards = QStringLiteral("WHERE ") + kOverlappingLiveCardIds
    + QStringLiteral(" AND is_deleted = 0 AND (category != 'System' OR batch_id = ?)");

const QString kInsertCard = QStringLiteral("INSERT INTO timeline_cards(batch_id, start, end, start_ts, end_ts, day, title, "
                                           "summary, category, subcategory, detailed_summary, metadata) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

QVariant metadataText(const TimelineMetadata& metadata)
{
    return QString::fromUtf8(QJsonDocument(metadata.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

// MARK: Queries

QList<TimelineCard> StorageManager::fetchTimelineCards(const QString& forDay)
{
    return readTimelineCards(forDay).value_or(QList<TimelineCard>());
}

std::optional<QList<TimelineCard>> StorageManager::readTimelineCards(const QString& forDay)
{
    const auto window = StorageSQL::logicalDayWindow(forDay);
    if (!window)
        return std::nullopt;
    try {
        return timedRead(QStringLiteral("fetchTimelineCards(forDay:%1)").arg(forDay), [&](Connection& db) {
            return timelineCards(db.fetchAll(QStringLiteral("SELECT ") + kCardColumns
                                                 + QStringLiteral(" FROM timeline_cards "
                                                                  "WHERE start_ts >= ? AND start_ts < ? AND is_deleted = 0 "
                                                                  "ORDER BY start_ts ASC, start ASC"),
                                             {window->start, window->end}));
        });
    } catch (...) {
        return std::nullopt;
    }
}

QList<TimelineCard> StorageManager::fetchTimelineCardsByTimeRange(const QDateTime& from, const QDateTime& to)
{
    return readTimelineCardsByTimeRange(from, to).value_or(QList<TimelineCard>());
}

std::optional<QList<TimelineCard>> StorageManager::readTimelineCardsByTimeRange(const QDateTime& from, const QDateTime& to)
{
    const qint64 f = unixSeconds(from);
    const qint64 t = unixSeconds(to);
    try {
        return timedRead(QStringLiteral("fetchTimelineCardsByTimeRange"), [&](Connection& db) {
            return timelineCards(db.fetchAll(QStringLiteral("SELECT ") + kCardColumns
                                                 + QStringLiteral(" FROM timeline_cards WHERE ") + kOverlappingLiveCardIds
                                                 + QStringLiteral(" ORDER BY start_ts ASC"),
                                             {f, t, f, t}));
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<TimelineCardWithTimestamps> StorageManager::fetchTimelineCard(qint64 byId)
{
    try {
        return timedRead(QStringLiteral("fetchTimelineCard(byId)"), [&](Connection& db) { return TimelineQueries::card(db, byId); });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<TimelineCardWithTimestamps> StorageManager::fetchLastTimelineCard(const QDateTime& endingBefore)
{
    try {
        return timedRead(QStringLiteral("fetchLastTimelineCard(endingBefore:)"),
                         [&](Connection& db) -> std::optional<TimelineCardWithTimestamps> {
                             const auto row = db.fetchOne(QStringLiteral("SELECT * FROM timeline_cards "
                                                                         "WHERE end_ts <= ? AND is_deleted = 0 "
                                                                         "ORDER BY end_ts DESC, id DESC LIMIT 1"),
                                                          {unixSeconds(endingBefore)});
                             if (!row)
                                 return std::nullopt;
                             return TimelineQueries::cardWithTimestamps(*row);
                         });
    } catch (...) {
        return std::nullopt;
    }
}

bool StorageManager::hasTimelineCardConnected(const QDateTime& toBatchStartingAt, double maxGap)
{
    const qint64 s = unixSeconds(toBatchStartingAt);
    const qint64 g = static_cast<qint64>(std::trunc(maxGap));
    try {
        return timedRead(QStringLiteral("hasTimelineCardConnected"), [&](Connection& db) {
            const QVariant exists = db.fetchScalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM timeline_cards "
                                                                  "WHERE start_ts <= ? AND end_ts >= ? AND is_deleted = 0 "
                                                                  "AND category != 'System')"),
                                                   {s, s - g});
            return !exists.isNull() && exists.toLongLong() != 0;
        });
    } catch (...) {
        return false;
    }
}

double StorageManager::fetchTotalMinutesTracked(const QDateTime& from, const QDateTime& to)
{
    try {
        return timedRead(QStringLiteral("fetchTotalMinutesTracked"), [&](Connection& db) {
            const QVariant seconds = db.fetchScalar(QStringLiteral("SELECT COALESCE(SUM(end_ts - start_ts), 0) FROM timeline_cards "
                                                                   "WHERE start_ts >= ? AND start_ts < ? AND is_deleted = 0 "
                                                                   "AND category != 'System'"),
                                                    {unixSeconds(from), unixSeconds(to)});
            return seconds.toDouble() / 60.0;
        });
    } catch (...) {
        return 0;
    }
}

bool StorageManager::hasMinimumTimelineActivity(const QString& forDay, int minimumMinutes)
{
    const auto window = StorageSQL::logicalDayWindow(forDay);
    if (!window)
        return false;
    qint64 total = 0;
    try {
        total = timedRead(QStringLiteral("hasMinimumTimelineActivity"), [&](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT COALESCE(SUM(end_ts - start_ts), 0) / 60 as total_minutes "
                                                 "FROM timeline_cards WHERE start_ts >= ? AND start_ts < ? AND is_deleted = 0"),
                                  {window->start, window->end})
                .toLongLong();
        });
    } catch (...) {
    }
    return total >= minimumMinutes;
}

bool StorageManager::hasAnyRealTimelineCards()
{
    try {
        return timedRead(QStringLiteral("hasAnyRealTimelineCards"), [](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM timeline_cards WHERE is_deleted = 0 "
                                                 "AND batch_id IS NOT NULL AND category <> 'System' LIMIT 1)"))
                       .toLongLong()
                != 0;
        });
    } catch (...) {
        return false;
    }
}

bool StorageManager::hasAnyTimelineCards()
{
    try {
        return timedRead(QStringLiteral("hasAnyTimelineCards"), [](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM timeline_cards WHERE is_deleted = 0 LIMIT 1)"))
                       .toLongLong()
                != 0;
        });
    } catch (...) {
        return false;
    }
}

int StorageManager::countTimelineCards(const QString& inCategory)
{
    try {
        return timedRead(QStringLiteral("countTimelineCards(inCategory:)"),
                         [&](Connection& db) { return TimelineQueries::countCards(db, inCategory); });
    } catch (...) {
        return 0;
    }
}

// MARK: Replacing and editing

TimelineCardReplacement StorageManager::replaceTimelineCardsInRange(const QDateTime& from, const QDateTime& to,
                                                                    const QList<TimelineCardShell>& cards, qint64 batchId)
{
    const qint64 f = unixSeconds(from);
    const qint64 t = unixSeconds(to);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(
        from.toMSecsSinceEpoch() + (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 2, zone);
    const SqlArguments rangeArgs{f, t, f, t, batchId};

    TimelineCardReplacement result;
    try {
        result = timedWrite(QStringLiteral("replaceTimelineCardsInRange(%1_cards)").arg(cards.size()), [&](Connection& db) {
            TimelineCardReplacement r;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT video_summary_url FROM timeline_cards ") + kReplaceableCards
                                                  + QStringLiteral(" AND video_summary_url IS NOT NULL"),
                                              rangeArgs))
                if (const auto path = row.optionalString(QStringLiteral("video_summary_url")))
                    r.deletedVideoPaths.append(*path);
            db.execute(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 ") + kReplaceableCards, rangeArgs);

            for (const TimelineCardShell& shell : cards) {
                const auto startTime = StorageSQL::parseClockText(shell.startTimestamp);
                const auto endTime = StorageSQL::parseClockText(shell.endTimestamp);
                if (!startTime || !endTime)
                    continue;
                const QDateTime start = nearestOccurrence(*startTime, base, zone);
                QDateTime end = nearestOccurrence(*endTime, base, zone);
                if (end < start) {
                    const QDateTime local = end.toTimeZone(zone);
                    end = resolveLocalTime(local.date().addDays(1), local.time(), zone).value_or(end);
                }
                const TimelineMetadata metadata{shell.distractions, shell.appSites, shell.isBackupGenerated, shell.idleMetadata};
                db.execute(kInsertCard, {batchId, shell.startTimestamp, shell.endTimestamp, unixSeconds(start), unixSeconds(end),
                                         getDayInfoFor4AMBoundary(start, zone).dayString, shell.title, shell.summary,
                                         shell.category, shell.subcategory, shell.detailedSummary, metadataText(metadata)});
                r.insertedIds.append(db.lastInsertRowId());
            }
            return r;
        });
    } catch (...) {
        return {};
    }
    result.deletedVideoPaths = deletablePaths(result.deletedVideoPaths);
    return result;
}

std::optional<QString> StorageManager::deleteTimelineCard(qint64 recordId)
{
    std::optional<QString> videoPath;
    try {
        const bool deleted = timedWrite(QStringLiteral("deleteTimelineCard(recordId:%1)").arg(recordId), [&](Connection& db) {
            const auto card = db.fetchOne(QStringLiteral("SELECT video_summary_url, start_ts, end_ts, batch_id FROM timeline_cards "
                                                         "WHERE id = ? AND is_deleted = 0"),
                                          {recordId});
            if (!card)
                return false;
            db.execute(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ? AND is_deleted = 0"), {recordId});
            const auto s = card->optionalInt64(QStringLiteral("start_ts"));
            const auto e = card->optionalInt64(QStringLiteral("end_ts"));
            const auto batch = card->optionalInt64(QStringLiteral("batch_id"));
            // Only the card's own batch loses observations: a card without a
            // batch (or without a span) takes none with it.
            if (s && e && *s < *e && batch)
                db.execute(QStringLiteral("DELETE FROM observations WHERE batch_id = ? "
                                          "AND ((start_ts < ? AND end_ts > ?) OR (start_ts >= ? AND start_ts < ?))"),
                           {*batch, *e, *s, *s, *e});
            videoPath = card->optionalString(QStringLiteral("video_summary_url"));
            return true;
        });
        if (!deleted || !videoPath)
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    const QStringList paths = deletablePaths({*videoPath});
    return paths.isEmpty() ? std::nullopt : std::optional(paths.first());
}

void StorageManager::updateTimelineCard(qint64 cardId, const std::optional<QString>& title,
                                        const std::optional<QString>& category)
{
    if (!title && !category)
        return;
    timedWrite(QStringLiteral("updateTimelineCard"), [&](Connection& db) {
        db.execute(QStringLiteral("UPDATE timeline_cards SET title = COALESCE(?, title), category = COALESCE(?, category) "
                                  "WHERE id = ?"),
                   {StorageSQL::value(title), StorageSQL::value(category), cardId});
    });
}

void StorageManager::updateTimelineCardTitle(qint64 cardId, const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    try {
        updateTimelineCard(cardId, trimmed, std::nullopt);
    } catch (...) {
    }
}

void StorageManager::updateTimelineCardCategory(qint64 cardId, const QString& category)
{
    const QString trimmed = category.trimmed();
    if (trimmed.isEmpty())
        return;
    try {
        updateTimelineCard(cardId, std::nullopt, trimmed);
    } catch (...) {
    }
}

void StorageManager::updateTimelineCardVideoURL(qint64 cardId, const QString& videoSummaryURL)
{
    try {
        timedWrite(QStringLiteral("updateTimelineCardVideoURL"), [&](Connection& db) {
            db.execute(QStringLiteral("UPDATE timeline_cards SET video_summary_url = ? WHERE id = ?"), {videoSummaryURL, cardId});
        });
    } catch (...) {
    }
}
