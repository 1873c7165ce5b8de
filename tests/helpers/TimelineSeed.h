#pragma once

#include "Core/Storage/LLMTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class StorageManager;

// Writes timeline cards into a real storage the way the analysis does: each
// card with its own batch and one capture, failed batches with the service's
// own "Processing failed" card, idle periods with the idle shortcut's card.
class TimelineSeed {
public:
    explicit TimelineSeed(StorageManager& storage) : m_storage(storage) {}

    // A card from `start` to `end`; returns its row id.
    qint64 card(const QDateTime& start, const QDateTime& end, const QString& title, const QString& category,
                const std::optional<QString>& primaryApp = std::nullopt);
    // A batch whose analysis failed, with its capture file on disk unless
    // `keepCaptureFile` is false; returns the batch id.
    qint64 failedBatch(const QDateTime& start, const QDateTime& end, bool keepCaptureFile = true);
    // A card, or a failed batch, over captures already stored (frames of
    // real segments); returns the card's row id or the batch id.
    qint64 cardOverCaptures(const QList<qint64>& captureIds, const QDateTime& start, const QDateTime& end,
                            const QString& title, const QString& category, const QString& summary = {});
    qint64 failedBatchOverCaptures(const QList<qint64>& captureIds, const QDateTime& start, const QDateTime& end);
    // `count` analysis batches of 15 minutes each from `start` on, with the
    // given status and no cards (the Weekly tab's readiness count).
    void batches(int count, const QDateTime& start, const QString& status = QStringLiteral("completed"));
    // An idle card; returns its row id.
    qint64 idleCard(const QDateTime& start, const QDateTime& end);

    // The acceptance day on `day`: cards of two categories (Work, Personal),
    // one failed batch and one idle card, all between 09:00 and 13:30.
    void acceptanceDay(QDate day);

    // The capture file of a batch made by failedBatch.
    QString captureFile(qint64 batchId) const;

private:
    qint64 batch(const QDateTime& start, const QDateTime& end, bool writeFile);

    StorageManager& m_storage;
    int m_segments = 0;
};
