#include "Core/AI/BatchSpanCover.h"

#include "Core/Storage/StorageManager.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kMinimumStretchSeconds = 60;

} // namespace

QList<std::pair<qint64, qint64>> stretchesFreeOfOtherBatches(StorageManaging& store, const QDateTime& from,
                                                             const QDateTime& to, qint64 batchId,
                                                             std::optional<qint64> absorbedCardId)
{
    const qint64 f = from.toSecsSinceEpoch();
    const qint64 t = to.toSecsSinceEpoch();
    QList<std::pair<qint64, qint64>> kept;
    for (const TimelineCard& card : store.fetchTimelineCardsByTimeRange(from, to)) {
        if (card.category == QLatin1String("System") || card.batchId == batchId || !card.recordId
            || card.recordId == absorbedCardId)
            continue;
        if (const auto stored = store.fetchTimelineCard(*card.recordId))
            kept.append({std::max(stored->startTs, f), std::min(stored->endTs, t)});
    }
    std::sort(kept.begin(), kept.end());
    QList<std::pair<qint64, qint64>> free;
    qint64 cursor = f;
    for (const auto& [start, end] : kept) {
        if (start > cursor)
            free.append({cursor, start});
        cursor = std::max(cursor, end);
    }
    if (cursor < t)
        free.append({cursor, t});
    return free;
}

TimelineCardReplacement coverBatchSpan(StorageManaging& store, const QDateTime& from, const QDateTime& to, qint64 batchId,
                                       const std::function<TimelineCardShell(const QDateTime&, const QDateTime&)>& makeCard,
                                       std::optional<qint64> absorbedCardId)
{
    const QList<std::pair<qint64, qint64>> free = stretchesFreeOfOtherBatches(store, from, to, batchId, absorbedCardId);
    if (free == QList<std::pair<qint64, qint64>>{{from.toSecsSinceEpoch(), to.toSecsSinceEpoch()}})
        return store.replaceTimelineCardsInRange(from, to, {makeCard(from, to)}, batchId);

    TimelineCardReplacement result;
    for (const auto& [start, end] : free) {
        // A card keeps whole minutes, as its clock times show them: a stretch
        // from 15:30:40 to 15:45:00 is the card of 3:30 PM to 3:45 PM, and so
        // 15 minutes, not the 14 its seconds would make. The other batches'
        // cards begin and end on whole minutes, so it overlaps none of them.
        if (end - start < kMinimumStretchSeconds)
            continue;
        const qint64 cardStart = start - start % 60;
        const qint64 cardEnd = end - end % 60;
        const QDateTime a = QDateTime::fromSecsSinceEpoch(start);
        const QDateTime b = QDateTime::fromSecsSinceEpoch(end);
        const TimelineCardShell card =
            makeCard(QDateTime::fromSecsSinceEpoch(cardStart), QDateTime::fromSecsSinceEpoch(cardEnd));
        const TimelineCardReplacement part = store.replaceTimelineCardsInRange(a, b, {card}, batchId);
        result.insertedIds += part.insertedIds;
        result.deletedVideoPaths += part.deletedVideoPaths;
    }
    return result;
}

void checkpointStorage(StorageManaging& store)
{
    if (auto* storage = dynamic_cast<StorageManager*>(&store))
        storage->checkpoint(CheckpointMode::Passive);
}
