#pragma once

#include "Core/Storage/Screenshot.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class StorageManaging;

// The part of a card the review plays: its id, its stored row (if any) and
// its span.
struct ReviewPlaybackSpan {
    QString id;
    std::optional<qint64> recordId;
    QDateTime startTime;
    QDateTime endTime;
};

// Finds the captures of a review card: those of its stored card's span, or,
// when that gives none (or there is no stored card), those between its own
// start and end, both included. Read failures give an empty list.
class TimelineReviewScreenshotSource {
public:
    explicit TimelineReviewScreenshotSource(StorageManaging* storage);

    // Blocks on the storage: call it off the GUI thread.
    QList<Screenshot> screenshots(const ReviewPlaybackSpan& span) const;
    // The capture a card's still shows: the middle one (the later of two).
    static std::optional<Screenshot> previewScreenshot(const QList<Screenshot>& screenshots);

    // Looks the captures up one at a time on the review's own queue and
    // hands them to `done` on the main thread while `context` lives.
    using Fetch = std::function<void(const ReviewPlaybackSpan&, QObject* context,
                                     std::function<void(QList<Screenshot>)> done)>;
    Fetch fetcher() const;

    // Returns once every lookup asked for so far has run: whoever closes the
    // storage the lookups read calls it first.
    static void waitForLookups();

private:
    StorageManaging* m_storage = nullptr;
};
