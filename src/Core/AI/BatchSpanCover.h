#pragma once

#include "Core/Storage/StorageManaging.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <utility>


// Writes a batch's stand-in card (an error or idle card) over the batch's span
// without retiring another batch's cards: the span's cards of this batch and
// the System cards go, other batches' cards stay, and the new card covers the
// stretches of the span those cards leave free (one card per free stretch of
// at least a minute; the whole span when nothing else lies there).
// `absorbedCardId` is a card of another batch that the new card takes over.
TimelineCardReplacement coverBatchSpan(StorageManaging& store, const QDateTime& from, const QDateTime& to, qint64 batchId,
                                       const std::function<TimelineCardShell(const QDateTime&, const QDateTime&)>& makeCard,
                                       std::optional<qint64> absorbedCardId = std::nullopt);

// The stretches of [from, to] (Unix seconds, in order) that the cards of
// other batches leave free; error cards ("System") and `absorbedCardId` don't
// count.
QList<std::pair<qint64, qint64>> stretchesFreeOfOtherBatches(StorageManaging& store, const QDateTime& from,
                                                             const QDateTime& to, qint64 batchId,
                                                             std::optional<qint64> absorbedCardId = std::nullopt);

// A passive checkpoint of the database's write-ahead log when the store is the
// real storage.
void checkpointStorage(StorageManaging& store);
