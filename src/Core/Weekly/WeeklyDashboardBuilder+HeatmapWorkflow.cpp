#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace WeeklyDashboardBuilder {

namespace {

using FactRefs = QList<const WeeklyCardFact*>;

FactRefs factsOfDay(const FactRefs& facts, const QString& dayString)
{
    FactRefs day;
    for (const WeeklyCardFact* fact : facts) {
        if (fact->dayString == dayString)
            day.append(fact);
    }
    return day;
}

struct WorkflowBucket {
    QString id;
    QString name;
    QString colorHex;
    double minutes = 0;
};

bool isDistractionCategory(const WeeklyCardFact& fact)
{
    if (fact.categoryKey.contains(QLatin1String("distraction")))
        return true;
    return WeeklyText::folded(fact.categoryName).contains(QLatin1String("distraction"));
}

WorkflowBucket workflowBucket(const WeeklyCardFact& fact)
{
    if (isDistractionCategory(fact))
        return {QStringLiteral("distraction"), QStringLiteral("Distraction"), QStringLiteral("FF5950"), 0};
    return {fact.categoryKey, fact.categoryName, fact.categoryColorHex, 0};
}

// More minutes first; equal minutes by name, then by id.
template <typename Bucket>
bool bucketBefore(double lhsMinutes, double rhsMinutes, const Bucket& lhs, const Bucket& rhs)
{
    if (lhsMinutes != rhsMinutes)
        return lhsMinutes > rhsMinutes;
    return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.id, rhs.id);
}

// A day's facts with the bucket each one counts in, worked out once.
struct BucketedFact {
    const WeeklyCardFact* fact;
    WorkflowBucket bucket;
};

WeeklyWorkflowCell workflowCell(int slotIndex, const QList<BucketedFact>& dayFacts, double visibleStart,
                                double slotMinutes)
{
    const double slotStart = visibleStart + slotMinutes * slotIndex;
    const double slotEnd = slotStart + slotMinutes;
    QList<WorkflowBucket> buckets;
    for (const auto& [fact, factBucket] : dayFacts) {
        const double overlap = std::min(slotEnd, fact->endMinute) - std::max(slotStart, fact->startMinute);
        if (overlap <= 0)
            continue;
        WorkflowBucket bucket = factBucket;
        auto existing = std::find_if(buckets.begin(), buckets.end(),
                                     [&](const WorkflowBucket& b) { return b.id == bucket.id; });
        if (existing == buckets.end()) {
            bucket.minutes = overlap;
            buckets.append(bucket);
        } else {
            existing->minutes += overlap;
        }
    }
    WeeklyWorkflowCell cell;
    cell.id = QStringLiteral("slot-%1").arg(slotIndex);
    if (buckets.isEmpty())
        return cell;
    double total = 0;
    for (const WorkflowBucket& bucket : buckets)
        total += bucket.minutes;
    std::stable_sort(buckets.begin(), buckets.end(), [](const WorkflowBucket& lhs, const WorkflowBucket& rhs) {
        return bucketBefore(lhs.minutes, rhs.minutes, lhs, rhs);
    });
    cell.categoryName = buckets.first().name;
    cell.colorHex = buckets.first().colorHex;
    cell.minutes = WeeklyText::roundHalfAway(total);
    cell.occupancy = std::min(total / slotMinutes, 1.0);
    return cell;
}

QList<WeeklyWorkflowTotalItem> workflowTotals(const QList<BucketedFact>& facts)
{
    QList<WeeklyWorkflowTotalItem> items;
    QHash<QString, qsizetype> indexByID;
    for (const auto& [fact, bucket] : facts) {
        const auto found = indexByID.constFind(bucket.id);
        if (found == indexByID.constEnd()) {
            indexByID.insert(bucket.id, items.size());
            items.append({bucket.id, bucket.name, fact->durationMinutes, QString(), bucket.colorHex});
        } else {
            items[*found].minutes += fact->durationMinutes;
        }
    }
    items.removeIf([](const WeeklyWorkflowTotalItem& item) { return item.minutes <= 0; });
    std::stable_sort(items.begin(), items.end(), [](const WeeklyWorkflowTotalItem& lhs, const WeeklyWorkflowTotalItem& rhs) {
        return bucketBefore(double(lhs.minutes), double(rhs.minutes), lhs, rhs);
    });
    if (items.size() > 7)
        items.resize(7);
    for (WeeklyWorkflowTotalItem& item : items)
        item.duration = durationText(item.minutes);
    return items;
}

// Heat map

bool sameHeatmapSignature(const WeeklyCardFact& lhs, const WeeklyCardFact& rhs)
{
    return lhs.categoryKey == rhs.categoryKey && lhs.appKey == rhs.appKey;
}

void addHeatmapInterval(double start, double end, QList<double>& values, double visibleStart, double bucketMinutes,
                        double weight)
{
    const qsizetype count = values.size();
    const double rangeEnd = visibleStart + bucketMinutes * double(count);
    const double s = std::max(start, visibleStart);
    const double e = std::min(end, rangeEnd);
    if (!(s < e))
        return;
    const qsizetype first = std::max<qsizetype>(qsizetype(std::floor((s - visibleStart) / bucketMinutes)), 0);
    const qsizetype last = std::min<qsizetype>(qsizetype(std::ceil((e - visibleStart) / bucketMinutes)) - 1, count - 1);
    for (qsizetype i = first; i <= last; ++i) {
        const double bucketStart = visibleStart + bucketMinutes * double(i);
        const double overlap = std::min(bucketStart + bucketMinutes, e) - std::max(bucketStart, s);
        values[i] += weight * std::max(overlap, 0.0);
    }
}

bool isFullDistractionFact(const WeeklyCardFact& fact)
{
    const QString text = (fact.categoryName + u' ' + fact.card->subcategory).toLower();
    if (text.contains(QLatin1String("distraction")) || text.contains(QLatin1String("distracted")))
        return true;
    if (fact.card->distractions && !fact.card->distractions->isEmpty())
        return false;
    return fact.isDistraction;
}

std::optional<std::pair<double, double>> alignedDistractionRange(double start, double end, double parentStart,
                                                                 double parentEnd)
{
    std::optional<std::pair<double, double>> best;
    double bestScore = 0;
    for (const double shift : {0.0, -1440.0, 1440.0}) {
        const double cs = start + shift;
        const double ce = end + shift;
        if (!(cs >= parentStart - 2 && ce <= parentEnd + 2 && cs < ce))
            continue;
        const double score = std::abs(cs - parentStart) + 0.1 * std::abs(parentEnd - ce);
        if (!best || score < bestScore) {
            best = std::pair{cs, ce};
            bestScore = score;
        }
    }
    return best;
}

QList<std::pair<double, double>> embeddedDistractionIntervals(const WeeklyCardFact& fact)
{
    QList<std::pair<double, double>> intervals;
    if (!fact.card->distractions)
        return intervals;
    for (const Distraction& distraction : *fact.card->distractions) {
        const std::optional<double> s = parseCardMinute(distraction.startTime);
        const std::optional<double> e = parseCardMinute(distraction.endTime);
        if (!s || !e)
            continue;
        const auto [start, end] = normalizedMinuteRange(*s, *e);
        if (const auto placed = alignedDistractionRange(start, end, fact.startMinute, fact.endMinute))
            intervals.append(*placed);
    }
    return intervals;
}

QList<int> heatmapRunLengths(const QList<bool>& focused)
{
    QList<int> runs(focused.size(), 0);
    qsizetype i = 0;
    while (i < focused.size()) {
        if (!focused.at(i)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < focused.size() && focused.at(j))
            ++j;
        for (qsizetype k = i; k < j; ++k)
            runs[k] = int(j - i);
        i = j;
    }
    return runs;
}

QList<double> smoothFocusedHeatmapScores(const QList<double>& scores)
{
    const qsizetype n = scores.size();
    if (n < 3)
        return scores;
    QList<double> smoothed(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double c = scores.at(i);
        if (c >= 0) {
            smoothed[i] = c;
            continue;
        }
        double sum = 0;
        int negatives = 0;
        for (qsizetype j = std::max<qsizetype>(i - 1, 0); j <= std::min(i + 1, n - 1); ++j) {
            if (scores.at(j) < 0) {
                sum += scores.at(j);
                ++negatives;
            }
        }
        smoothed[i] = negatives < 2 ? c : std::clamp(0.55 * c + 0.45 * (sum / negatives), -1.0, 1.0);
    }
    return smoothed;
}

} // namespace

namespace {

std::pair<double, double> activityWindow(const FactRefs& facts)
{
    if (facts.isEmpty())
        return {540, 1320};
    double first = facts.first()->startMinute;
    double last = facts.first()->endMinute;
    for (const WeeklyCardFact* fact : facts) {
        first = std::min(first, fact->startMinute);
        last = std::max(last, fact->endMinute);
    }
    const double start = std::floor(std::max(first - 30, 240.0) / 15) * 15;
    double end = std::ceil(std::min(last + 30, 1680.0) / 15) * 15;
    if (end == 1440)
        end = 1680;
    if (start < end)
        return {start, end};
    return {540, 1320};
}

} // namespace

std::pair<double, double> weeklyActivityWindow(const QList<WeeklyCardFact>& facts)
{
    FactRefs refs;
    refs.reserve(facts.size());
    for (const WeeklyCardFact& fact : facts)
        refs.append(&fact);
    return activityWindow(refs);
}

QList<WeeklyWorkflowTimeLabel> weeklyTimeLabels(double startMinute, double endMinute)
{
    QList<WeeklyWorkflowTimeLabel> labels;
    const double first = std::ceil(startMinute / 60) * 60;
    const double last = std::floor(endMinute / 60) * 60;
    for (double m = first; m <= last; m += 60)
        labels.append({QStringLiteral("time-%1").arg(qint64(m)), hourAxisLabel(m), m});
    return labels;
}

WeeklyWorkflowSnapshot buildWorkflow(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange)
{
    const FactRefs counted = countedFactRefs(facts);
    const auto [start, end] = activityWindow(counted);
    const int slotCount = std::max(int((end - start) / 15), 1);
    QList<BucketedFact> bucketed;
    bucketed.reserve(counted.size());
    for (const WeeklyCardFact* fact : counted)
        bucketed.append({fact, workflowBucket(*fact)});
    WeeklyWorkflowSnapshot snapshot;
    for (const WeeklyDayDescriptor& day : WeeklyDays::dayDescriptors(weekRange, {0, 1, 2, 3, 4, 5, 6})) {
        QList<BucketedFact> dayFacts;
        for (const BucketedFact& entry : bucketed) {
            if (entry.fact->dayString == day.dayString)
                dayFacts.append(entry);
        }
        WeeklyWorkflowRow row{day.id, day.label, {}};
        row.cells.reserve(slotCount);
        for (int i = 0; i < slotCount; ++i)
            row.cells.append(workflowCell(i, dayFacts, start, 15));
        snapshot.rows.append(std::move(row));
    }
    snapshot.title = QCoreApplication::translate("WeeklyDashboard", "Your workflow this week");
    snapshot.startMinute = start;
    snapshot.endMinute = end;
    snapshot.slotMinutes = 15;
    snapshot.timeLabels = weeklyTimeLabels(start, end);
    snapshot.totals = workflowTotals(bucketed);
    return snapshot;
}

QList<double> heatmapScores(const QList<double>& focusMinutes, const QList<double>& distractionMinutes,
                            const QList<double>& switchPressure, double bucketMinutes)
{
    const qsizetype n = focusMinutes.size();
    QList<bool> focused(n);
    for (qsizetype i = 0; i < n; ++i)
        focused[i] = focusMinutes.at(i) >= 0.6 * bucketMinutes && distractionMinutes.at(i) < 1;
    const QList<int> runs = heatmapRunLengths(focused);
    QList<double> scores(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double focusShare = std::clamp(focusMinutes.at(i) / bucketMinutes, 0.0, 1.0);
        const double distractionTerm = std::min(1.25 * std::max(distractionMinutes.at(i) / bucketMinutes, 0.0), 1.0);
        const double switchTerm = 0.22 * std::min(0.5 * switchPressure.at(i), 1.0);
        const double runFactor = 0.35 + 0.65 * std::min(runs.at(i) / 6.0, 1.0);
        scores[i] = std::clamp(distractionTerm + switchTerm - focusShare * runFactor, -1.0, 1.0);
    }
    return smoothFocusedHeatmapScores(scores);
}

namespace {

QList<double> heatmapValuesOf(FactRefs sorted, double visibleStart, double bucketMinutes, int bucketCount)
{
    QList<double> focus(bucketCount, 0.0);
    QList<double> distraction(bucketCount, 0.0);
    QList<double> switches(bucketCount, 0.0);
    std::stable_sort(sorted.begin(), sorted.end(), [](const WeeklyCardFact* lhs, const WeeklyCardFact* rhs) {
        return lhs->startMinute < rhs->startMinute;
    });
    const WeeklyCardFact* previous = nullptr;
    for (const WeeklyCardFact* factRef : sorted) {
        const WeeklyCardFact& fact = *factRef;
        if (previous && fact.startMinute - previous->endMinute <= 20 && !sameHeatmapSignature(fact, *previous)) {
            const double minute = fact.startMinute;
            if (minute >= visibleStart && minute < visibleStart + bucketMinutes * bucketCount) {
                const qsizetype index = qsizetype((minute - visibleStart) / bucketMinutes);
                if (index >= 0 && index < bucketCount)
                    switches[index] += 1;
            }
        }
        if (isFullDistractionFact(fact)) {
            addHeatmapInterval(fact.startMinute, fact.endMinute, distraction, visibleStart, bucketMinutes, 1);
        } else {
            addHeatmapInterval(fact.startMinute, fact.endMinute, focus, visibleStart, bucketMinutes, 1);
            for (const auto& [s, e] : embeddedDistractionIntervals(fact)) {
                addHeatmapInterval(s, e, distraction, visibleStart, bucketMinutes, 1);
                addHeatmapInterval(s, e, focus, visibleStart, bucketMinutes, -1);
            }
        }
        previous = &fact;
    }
    return heatmapScores(focus, distraction, switches, bucketMinutes);
}

} // namespace

QList<double> heatmapValues(const QList<WeeklyCardFact>& dayFacts, double visibleStart, double bucketMinutes,
                            int bucketCount)
{
    FactRefs refs;
    refs.reserve(dayFacts.size());
    for (const WeeklyCardFact& fact : dayFacts)
        refs.append(&fact);
    return heatmapValuesOf(refs, visibleStart, bucketMinutes, bucketCount);
}

WeeklyFocusHeatmapSnapshot buildHeatmap(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange)
{
    const FactRefs counted = countedFactRefs(facts);
    const auto [start, end] = activityWindow(counted);
    const int bucketCount = std::max(int(std::ceil((end - start) / 5)), 1);
    WeeklyFocusHeatmapSnapshot snapshot;
    for (const WeeklyDayDescriptor& day : WeeklyDays::dayDescriptors(weekRange, {6, 0, 1, 2, 3, 4, 5}))
        snapshot.rows.append({day.id, day.label, heatmapValuesOf(factsOfDay(counted, day.dayString), start, 5, bucketCount)});
    snapshot.title = QCoreApplication::translate("WeeklyDashboard", "Focus and distraction heat map");
    snapshot.focusedLabel = QCoreApplication::translate("WeeklyDashboard", "Focused work");
    snapshot.distractedLabel = QCoreApplication::translate("WeeklyDashboard", "Distracted");
    snapshot.startMinute = start;
    snapshot.endMinute = start + 5.0 * bucketCount;
    snapshot.bucketMinutes = 5;
    snapshot.timeLabels = weeklyTimeLabels(start, snapshot.endMinute);
    return snapshot;
}

} // namespace WeeklyDashboardBuilder
