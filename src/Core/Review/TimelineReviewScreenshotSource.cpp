#include "Core/Review/TimelineReviewScreenshotSource.h"

#include "Core/Storage/StorageManaging.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/SerialQueue.h"
#include "System/MainQueue.h"

#include <QPointer>

namespace {

SerialQueue& lookupQueue()
{
    static SerialQueue* queue = [] {
        auto* created =
            new SerialQueue(QStringLiteral("com.ombrix.timelineReview.screenshots"), QualityOfService::UserInitiated);
        ApplicationQuit::addQueue(QStringLiteral("the review's capture lookups"), *created);
        return created;
    }();
    return *queue;
}

} // namespace

TimelineReviewScreenshotSource::TimelineReviewScreenshotSource(StorageManaging* storage)
    : m_storage(storage)
{
}

QList<Screenshot> TimelineReviewScreenshotSource::screenshots(const ReviewPlaybackSpan& span) const
{
    if (!m_storage)
        return {};
    if (span.recordId) {
        if (const auto card = m_storage->fetchTimelineCard(*span.recordId)) {
            QList<Screenshot> found = m_storage->fetchScreenshotsInTimeRange(card->startTs, card->endTs);
            if (!found.isEmpty())
                return found;
        }
    }
    const qint64 start = span.startTime.toSecsSinceEpoch();
    const qint64 end = span.endTime.toSecsSinceEpoch();
    if (start >= end)
        return {};
    return m_storage->fetchScreenshotsInTimeRange(start, end);
}

std::optional<Screenshot> TimelineReviewScreenshotSource::previewScreenshot(const QList<Screenshot>& screenshots)
{
    if (screenshots.isEmpty())
        return std::nullopt;
    return screenshots.at(screenshots.size() / 2);
}

TimelineReviewScreenshotSource::Fetch TimelineReviewScreenshotSource::fetcher() const
{
    const TimelineReviewScreenshotSource source = *this;
    return [source](const ReviewPlaybackSpan& span, QObject* context, std::function<void(QList<Screenshot>)> done) {
        QPointer<QObject> guard(context);
        lookupQueue().async([source, span, guard, done] {
            const QList<Screenshot> found = source.screenshots(span);
            MainQueue::async([guard, done, found] {
                if (guard)
                    done(found);
            });
        });
    };
}

void TimelineReviewScreenshotSource::waitForLookups()
{
    lookupQueue().sync([] {});
}
