#include "Models/Timeline/TimelineActivity.h"

#include "Utilities/StableHash.h"

#include <QHash>
#include <QTime>

#include <cmath>

QString TimelineActivity::stableHash(const QString& text)
{
    return QString::number(djb2Hash(text), 36);
}

namespace {

std::optional<QTime> clockTime(const QString& text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("h:mm AP"));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QDateTime onDay(QDate day, QTime time)
{
    QDateTime result(day, QTime(time.hour(), time.minute()));
    for (int minutes = 15; !result.isValid() && minutes <= 180; minutes += 15)
        result = QDateTime(day, QTime(time.hour(), time.minute()).addSecs(minutes * 60));
    return result;
}

// Hours before 04:00 belong to the end of the logical day.
QDateTime placed(QDate day, QTime time)
{
    return onDay(time.hour() < 4 ? day.addDays(1) : day, time);
}

qint64 roundedMilliseconds(const QDateTime& instant)
{
    return qint64(std::llround(double(instant.toMSecsSinceEpoch())));
}

} // namespace

QString TimelineActivity::stableId(std::optional<qint64> recordId, std::optional<qint64> batchId,
                                   const QDateTime& startTime, const QDateTime& endTime, const QString& title,
                                   const QString& category, const QString& subcategory)
{
    if (recordId)
        return QStringLiteral("record:%1").arg(*recordId);
    const QString batch = batchId ? QStringLiteral("batch:%1").arg(*batchId) : QStringLiteral("batch:unknown");
    return QStringLiteral("%1-%2-%3-%4")
        .arg(batch)
        .arg(roundedMilliseconds(startTime))
        .arg(roundedMilliseconds(endTime))
        .arg(stableHash(title + QLatin1Char('|') + category + QLatin1Char('|') + subcategory));
}

TimelineActivity TimelineActivity::withTitle(const QString& newTitle) const
{
    TimelineActivity copy = *this;
    copy.title = newTitle;
    return copy;
}

TimelineActivity TimelineActivity::withCategory(const QString& newCategory) const
{
    TimelineActivity copy = *this;
    copy.category = newCategory;
    return copy;
}

QList<TimelineActivity> TimelineActivity::build(const QList<TimelineCard>& cards)
{
    return build(cards, std::optional<QDate>());
}

QList<TimelineActivity> TimelineActivity::build(const QList<TimelineCard>& cards, std::optional<QDate> placeOn)
{
    QList<TimelineActivity> activities;
    QHash<QString, int> idCounts;
    for (const TimelineCard& card : cards) {
        const QDate day = placeOn ? *placeOn : QDate::fromString(card.day, QStringLiteral("yyyy-MM-dd"));
        const auto start = clockTime(card.startTimestamp);
        const auto end = clockTime(card.endTimestamp);
        if (!day.isValid() || !start || !end)
            continue;
        const QDateTime startTime = placed(day, *start);
        QDateTime endTime = placed(day, *end);
        if (!startTime.isValid() || !endTime.isValid())
            continue;
        if (endTime < startTime)
            endTime = onDay(endTime.date().addDays(1), *end);

        const QString base =
            stableId(card.recordId, card.batchId, startTime, endTime, card.title, card.category, card.subcategory);
        const int repeat = idCounts.value(base);
        idCounts.insert(base, repeat + 1);

        activities.append(fromCard(card, repeat == 0 ? base : QStringLiteral("%1-%2").arg(base).arg(repeat), startTime,
                                   endTime));
    }
    return activities;
}

TimelineActivity TimelineActivity::fromCard(const TimelineCard& card, const QString& id, const QDateTime& startTime,
                                            const QDateTime& endTime)
{
    TimelineActivity activity;
    activity.id = id;
    activity.recordId = card.recordId;
    activity.batchId = card.batchId;
    activity.startTime = startTime;
    activity.endTime = endTime;
    activity.title = card.title;
    activity.summary = card.summary;
    activity.detailedSummary = card.detailedSummary;
    activity.category = card.category;
    activity.subcategory = card.subcategory;
    activity.distractions = card.distractions;
    activity.videoSummaryURL = card.videoSummaryURL;
    activity.appSites = card.appSites;
    activity.isBackupGenerated = card.isBackupGenerated;
    return activity;
}
