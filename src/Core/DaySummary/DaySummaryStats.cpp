#include "Core/DaySummary/DaySummaryStats.h"

#include "Utilities/ClockTime.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManaging.h"
#include "Utilities/TimelineWeekRange.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace DaySummaryStats {

namespace {

constexpr qint64 kDayMinutes = 1440;
constexpr qint64 kFocusJoinGapMinutes = 4;

CardWithDuration withSpan(const CardWithDuration& card, qint64 start, qint64 end)
{
    CardWithDuration copy = card;
    copy.startMinutes = start;
    copy.endMinutes = end;
    copy.duration = double(end - start) * 60;
    return copy;
}

QHash<QString, TimelineCategory> lookupByName(const QList<TimelineCategory>& categories)
{
    return firstCategoryLookup(categories, normalizedCategoryName);
}

double sumOf(const QList<CardWithDuration>& cards)
{
    double total = 0;
    for (const CardWithDuration& card : cards)
        total += card.duration;
    return total;
}

// Whether a card's category is among the snapshots, with the lookups built once.
struct GoalMatcher {
    QSet<QString> ids;
    QSet<QString> names;
    const QHash<QString, TimelineCategory>& lookup;

    GoalMatcher(const QList<DayGoalCategorySnapshot>& snapshots, const QHash<QString, TimelineCategory>& lookup)
        : lookup(lookup)
    {
        for (const DayGoalCategorySnapshot& snapshot : snapshots) {
            ids.insert(snapshot.categoryID);
            names.insert(normalizedCategoryName(snapshot.name));
        }
    }

    bool matches(const QString& key) const
    {
        if (key == QLatin1String("system"))
            return false;
        const auto found = lookup.constFind(key);
        if (found != lookup.constEnd()) {
            if (found->isSystem)
                return false;
            if (ids.contains(uuidText(found->id)))
                return true;
        }
        return names.contains(key);
    }
};

double goalTotal(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                 const QList<TimelineCategory>& categories)
{
    const auto lookup = lookupByName(categories);
    const GoalMatcher matcher(snapshots, lookup);
    double total = 0;
    for (const CardWithDuration& card : normalizedNonSystemDurations(cards, categories)) {
        if (matcher.matches(normalizedCategoryName(card.card.category)))
            total += card.duration;
    }
    return total;
}

} // namespace

QString normalizedCategoryName(const QString& name)
{
    return name.trimmed().toLower();
}

std::optional<qint64> timelineMinutes(const QString& clockText)
{
    const std::optional<qint64> minutes = parseTimeHMMA(clockText);
    if (!minutes)
        return std::nullopt;
    return *minutes >= 240 ? *minutes - 240 : *minutes + 1200;
}

QList<CardWithDuration> precomputeCardDurations(const QList<TimelineCard>& cards)
{
    QList<CardWithDuration> result;
    result.reserve(cards.size());
    for (const TimelineCard& card : cards) {
        const auto s = timelineMinutes(card.startTimestamp);
        if (!s)
            continue;
        const auto e = timelineMinutes(card.endTimestamp);
        if (!e)
            continue;
        qint64 end = *e < *s ? *e + kDayMinutes : *e;
        const qint64 start = std::max<qint64>(*s, 0);
        end = std::min<qint64>(std::max<qint64>(end, 0), kDayMinutes);
        if (start < end)
            result.append({card, double(end - start) * 60, start, end});
    }
    return result;
}

QList<CardWithDuration> removeOverlaps(QList<CardWithDuration> cards)
{
    if (cards.size() < 2)
        return cards;
    std::stable_sort(cards.begin(), cards.end(), [](const CardWithDuration& a, const CardWithDuration& b) {
        if (a.startMinutes != b.startMinutes)
            return a.startMinutes < b.startMinutes;
        if (a.endMinutes != b.endMinutes)
            return a.endMinutes > b.endMinutes;
        return a.card.recordId.value_or(0) < b.card.recordId.value_or(0);
    });
    QList<CardWithDuration> result;
    result.reserve(cards.size());
    qint64 cursor = 0;
    for (const CardWithDuration& card : cards) {
        if (cursor > kDayMinutes - 1)
            break;
        const qint64 start = std::max(card.startMinutes, cursor);
        const qint64 end = std::min(card.endMinutes, kDayMinutes);
        if (start < end) {
            result.append(withSpan(card, start, end));
            cursor = end;
        }
    }
    return result;
}

bool isSystemCategory(const QString& categoryText, const QList<TimelineCategory>& categories)
{
    const QString key = normalizedCategoryName(categoryText);
    if (key == QLatin1String("system"))
        return true;
    for (const TimelineCategory& category : categories) {
        if (normalizedCategoryName(category.name) == key)
            return category.isSystem;
    }
    return false;
}

bool isGoalCategory(const QString& categoryText, const QList<DayGoalCategorySnapshot>& snapshots,
                    const QList<TimelineCategory>& categories)
{
    const auto lookup = lookupByName(categories);
    return GoalMatcher(snapshots, lookup).matches(normalizedCategoryName(categoryText));
}

QList<CardWithDuration> normalizedNonSystemDurations(const QList<CardWithDuration>& cards,
                                                     const QList<TimelineCategory>& categories)
{
    // One look-up per distinct category text rather than a scan per card.
    QHash<QString, bool> systemByText;
    QList<CardWithDuration> kept;
    kept.reserve(cards.size());
    for (const CardWithDuration& card : cards) {
        auto found = systemByText.constFind(card.card.category);
        if (found == systemByText.constEnd())
            found = systemByText.insert(card.card.category, isSystemCategory(card.card.category, categories));
        if (!*found)
            kept.append(card);
    }
    return removeOverlaps(std::move(kept));
}

QList<CategoryTimeData> computeCategoryDurations(const QList<CardWithDuration>& cards,
                                                 const QList<TimelineCategory>& categories)
{
    const auto lookup = lookupByName(categories);
    QStringList keys;
    QHash<QString, double> totals;
    QHash<QString, QString> displayNames;
    for (const CardWithDuration& card : normalizedNonSystemDurations(cards, categories)) {
        const QString key = normalizedCategoryName(card.card.category);
        if (!totals.contains(key))
            keys.append(key);
        totals[key] += card.duration;
        if (!displayNames.contains(key))
            displayNames.insert(key, card.card.category);
    }
    struct Entry {
        QString key;
        qint64 minutes;
        qint64 order;
        QString sortName;
    };
    QList<Entry> entries;
    entries.reserve(keys.size());
    for (const QString& key : keys) {
        const auto category = lookup.constFind(key);
        const bool known = category != lookup.constEnd();
        entries.append({key, static_cast<qint64>(totals.value(key) / 60),
                        known ? category->order : std::numeric_limits<qint64>::max(),
                        (known ? category->name : displayNames.value(key, key)).toLower()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.minutes != b.minutes)
            return a.minutes > b.minutes;
        if (a.order != b.order)
            return a.order < b.order;
        return QString::localeAwareCompare(a.sortName, b.sortName) < 0;
    });
    QList<CategoryTimeData> result;
    result.reserve(entries.size());
    for (const Entry& entry : entries) {
        const double total = totals.value(entry.key);
        if (total <= 0)
            continue;
        const auto category = lookup.constFind(entry.key);
        if (category != lookup.constEnd())
            result.append(CategoryTimeData(*category, total));
        else
            result.append(CategoryTimeData(std::nullopt, displayNames.value(entry.key, entry.key),
                                           QStringLiteral("#E5E7EB"), total));
    }
    return result;
}

double computeTotalCapturedTime(const QList<CardWithDuration>& cards, const QList<TimelineCategory>& categories)
{
    return sumOf(normalizedNonSystemDurations(cards, categories));
}

double computeTotalFocusTime(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                             const QList<TimelineCategory>& categories)
{
    return goalTotal(cards, snapshots, categories);
}

double computeTotalDistractedTime(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                                  const QList<TimelineCategory>& categories)
{
    return goalTotal(cards, snapshots, categories);
}

QDateTime instantOfMinute(const QDateTime& baseDate, qint64 minute)
{
    const qint64 clockMinutes = (minute + 240) % kDayMinutes;
    const QDate date = baseDate.date().addDays(minute >= 1200 ? 1 : 0);
    const QTime time(int(clockMinutes / 60), int(clockMinutes % 60));
    const QTimeZone zone = baseDate.timeZone();
    if (auto resolved = resolveLocalTime(date, time, zone))
        return *resolved;
    return baseDate.addSecs(minute * 60);
}

QList<FocusBlock> computeFocusBlocks(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                                     const QDateTime& baseDate, const QList<TimelineCategory>& categories)
{
    const auto lookup = lookupByName(categories);
    const GoalMatcher matcher(snapshots, lookup);
    QList<std::pair<qint64, qint64>> spans;
    for (const CardWithDuration& card : normalizedNonSystemDurations(cards, categories)) {
        if (matcher.matches(normalizedCategoryName(card.card.category)))
            spans.append({card.startMinutes, card.endMinutes});
    }
    std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<std::pair<qint64, qint64>> merged;
    for (const auto& span : spans) {
        if (!merged.isEmpty() && span.first - merged.last().second <= kFocusJoinGapMinutes)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    QList<FocusBlock> blocks;
    blocks.reserve(merged.size());
    for (const auto& [start, end] : merged)
        blocks.append({QUuid::createUuid(), instantOfMinute(baseDate, start), instantOfMinute(baseDate, end)});
    return blocks;
}

TimelineReviewSummarySnapshot makeReviewSummary(const QList<TimelineReviewRatingSegment>& segments, qint64 dayStartTs,
                                                qint64 dayEndTs)
{
    double distracted = 0;
    double neutral = 0;
    double focused = 0;
    std::optional<qint64> latestEnd;
    for (const TimelineReviewRatingSegment& segment : segments) {
        const qint64 start = std::max(segment.startTs, dayStartTs);
        const qint64 end = std::min(segment.endTs, dayEndTs);
        if (start >= end)
            continue;
        const QString rating = segment.rating.trimmed().toLower();
        double* total = rating == QLatin1String("distracted") ? &distracted
                        : rating == QLatin1String("neutral")  ? &neutral
                        : rating == QLatin1String("focused")  ? &focused
                                                              : nullptr;
        if (!total)
            continue;
        *total += double(end - start);
        if (!latestEnd || end > *latestEnd)
            latestEnd = end;
    }
    const double total = distracted + neutral + focused;
    if (total <= 0)
        return TimelineReviewSummarySnapshot::placeholder();
    TimelineReviewSummarySnapshot summary;
    summary.hasData = true;
    summary.lastReviewedAt = QDateTime::fromSecsSinceEpoch(*latestEnd);
    summary.distractedRatio = distracted / total;
    summary.neutralRatio = neutral / total;
    summary.productiveRatio = focused / total;
    summary.distractedDuration = distracted;
    summary.neutralDuration = neutral;
    summary.productiveDuration = focused;
    return summary;
}

QList<DayGoalCategoryResult> goalCategoryResults(const QList<DayGoalCategorySnapshot>& snapshots,
                                                 const QList<CategoryTimeData>& categoryDurations,
                                                 const QList<TimelineCategory>& categories)
{
    QHash<QString, TimelineCategory> byID;
    for (const TimelineCategory& category : categories)
        byID.insert(uuidText(category.id), category);
    QHash<QString, double> durationByID;
    QHash<QString, double> durationByName;
    for (const CategoryTimeData& entry : categoryDurations) {
        durationByID.insert(entry.id, entry.duration);
        durationByName.insert(normalizedCategoryName(entry.name), entry.duration);
    }
    QList<DayGoalCategorySnapshot> sorted = snapshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    QList<DayGoalCategoryResult> results;
    results.reserve(sorted.size());
    for (const DayGoalCategorySnapshot& snapshot : sorted) {
        const auto category = byID.constFind(snapshot.categoryID);
        const bool known = category != byID.constEnd();
        double duration = 0;
        if (const auto id = durationByID.constFind(snapshot.categoryID); id != durationByID.constEnd())
            duration = *id;
        else
            duration = durationByName.value(normalizedCategoryName(snapshot.name), 0);
        results.append({snapshot.categoryID, known ? category->name : snapshot.name,
                        known ? category->colorHex : snapshot.colorHex, duration});
    }
    return results;
}

DurationMaps durationMaps(const QList<CategoryTimeData>& categoryDurations)
{
    DurationMaps maps;
    for (const CategoryTimeData& entry : categoryDurations) {
        maps.byID[entry.id] += entry.duration;
        maps.byName[normalizedCategoryName(entry.name)] += entry.duration;
    }
    return maps;
}

namespace {

DurationMaps categoryDurationMaps(const QString& day, StorageManaging& storage,
                                  const QList<TimelineCategory>& categories)
{
    return durationMaps(computeCategoryDurations(precomputeCardDurations(storage.fetchTimelineCards(day)), categories));
}

} // namespace

DayGoalSetupReferenceStats makeGoalSetupReferenceStats(const QDateTime& currentTimelineDate, const QDateTime& now,
                                                       StorageManaging& storage,
                                                       const QList<TimelineCategory>& categories)
{
    QStringList days;
    for (int n = 1; n <= 7; ++n) {
        const QDateTime date = currentTimelineDate.addDays(-n);
        if (!date.isValid())
            continue;
        days.append(getDayInfoFor4AMBoundary(timelineDisplayDate(date, now)).dayString);
    }
    if (days.isEmpty())
        return DayGoalSetupReferenceStats::empty();
    const DurationMaps yesterday = categoryDurationMaps(days.first(), storage, categories);
    DurationMaps sums;
    for (const QString& day : days) {
        const DurationMaps maps = categoryDurationMaps(day, storage, categories);
        for (auto it = maps.byID.cbegin(); it != maps.byID.cend(); ++it)
            sums.byID[it.key()] += it.value();
        for (auto it = maps.byName.cbegin(); it != maps.byName.cend(); ++it)
            sums.byName[it.key()] += it.value();
    }
    const double divisor = std::max<qsizetype>(days.size(), 1);
    DayGoalSetupReferenceStats stats;
    stats.yesterdayByCategoryID = yesterday.byID;
    stats.yesterdayByCategoryName = yesterday.byName;
    for (auto it = sums.byID.cbegin(); it != sums.byID.cend(); ++it)
        stats.lastWeekAverageByCategoryID.insert(it.key(), it.value() / divisor);
    for (auto it = sums.byName.cbegin(); it != sums.byName.cend(); ++it)
        stats.lastWeekAverageByCategoryName.insert(it.key(), it.value() / divisor);
    return stats;
}

DayGoalPlan carriedForwardGoalPlan(const QString& day, StorageManaging& storage,
                                   const QList<TimelineCategory>& categories)
{
    const std::optional<DayGoalPlan> stored = storage.fetchMostRecentDayGoalPlan(day);
    const DayGoalPlan plan = stored ? *stored : DayGoalPlan::defaultPlan(day, categories);
    return plan.carriedForward(day, categories);
}

DayGoalReviewSnapshot makeGoalReviewSnapshot(const DayInfo& dayInfo, StorageManaging& storage,
                                             const QList<TimelineCategory>& categories)
{
    const QString& day = dayInfo.dayString;
    const DayGoalPlan plan = carriedForwardGoalPlan(day, storage, categories);
    const QList<CardWithDuration> durations = precomputeCardDurations(storage.fetchTimelineCards(day));
    const QList<CategoryTimeData> categoryDurations = computeCategoryDurations(durations, categories);
    return {day, plan, computeTotalFocusTime(durations, plan.focusCategories, categories),
            computeTotalDistractedTime(durations, plan.distractionCategories, categories),
            goalCategoryResults(plan.focusCategories, categoryDurations, categories)};
}

} // namespace DaySummaryStats
