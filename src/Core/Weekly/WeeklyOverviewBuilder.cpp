#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace WeeklyOverviewBuilder {

namespace {

using namespace WeeklyCategoryNames;

struct Day {
    QString label;
    QString weekdayName;
    QString dayString;
};

struct Summary {
    QString key;
    QString name;
    QString colorHex;
    qint64 order = 0;
    double minutes = 0;
    bool isIdle = false;
};

struct Span {
    QString key;
    double start = 0;
    double end = 0;
};

bool nameTest(const Summary& lhs, const Summary& rhs) { return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.key, rhs.key); }

bool usageSort(const Summary& lhs, const Summary& rhs)
{
    if (lhs.minutes != rhs.minutes)
        return lhs.minutes > rhs.minutes;
    if (lhs.order != rhs.order)
        return lhs.order < rhs.order;
    return nameTest(lhs, rhs);
}

bool legendSort(const Summary& lhs, const Summary& rhs)
{
    if (lhs.order != rhs.order)
        return lhs.order < rhs.order;
    return nameTest(lhs, rhs);
}

bool focusCategorySort(const Summary& lhs, const Summary& rhs)
{
    if (lhs.minutes != rhs.minutes)
        return lhs.minutes > rhs.minutes;
    return nameTest(lhs, rhs);
}

// A card of the week with what every part of the overview asks of it,
// worked out once: its category key and its span on the 04:00 axis.
struct Entry {
    const TimelineCard* card = nullptr;
    QString key;
    std::optional<std::pair<double, double>> span;
};
using Entries = QList<const Entry*>;

QString resolvedColorHex(const QString& key, const QHash<QString, TimelineCategory>& table)
{
    const auto found = table.constFind(key);
    QString color = found != table.constEnd() ? found->colorHex : fallbackColorHex(key);
    color.remove(QLatin1Char('#'));
    return color;
}

// A card's span on the 04:00 axis; none when a clock text does not read.
std::optional<std::pair<double, double>> cardSpan(const TimelineCard& card)
{
    const std::optional<double> start = WeeklyDashboardBuilder::parseCardMinute(card.startTimestamp);
    const std::optional<double> end = WeeklyDashboardBuilder::parseCardMinute(card.endTimestamp);
    if (!start || !end)
        return std::nullopt;
    return WeeklyDashboardBuilder::normalizedMinuteRange(*start, *end);
}

QList<WeeklyOverviewSegment> rowSegments(const Entries& entries, const QSet<QString>& shown,
                                         const QHash<QString, TimelineCategory>& table)
{
    QList<WeeklyOverviewSegment> segments;
    for (const Entry* entry : entries) {
        const auto& span = entry->span;
        if (!span)
            continue;
        const double s = std::max(span->first, 540.0);
        const double e = std::min(span->second, 1080.0);
        if (!(s < e))
            continue;
        const QString& key = entry->key;
        const TimelineCard& card = *entry->card;
        if (key == QLatin1String("system"))
            continue;
        const QString segmentKey = shown.contains(key) || shown.isEmpty() ? key : QStringLiteral("other");
        const QString color = segmentKey == QLatin1String("other") ? QStringLiteral("BFB6AE") : resolvedColorHex(key, table);
        const QString id = QStringLiteral("%1-%2-%3-%4")
                               .arg(QString::number(card.recordId.value_or(-1)), segmentKey, QString::number(qint64(s)),
                                    QString::number(qint64(e)));
        segments.append({id, segmentKey, color, s, e});
    }
    std::stable_sort(segments.begin(), segments.end(), [](const WeeklyOverviewSegment& lhs, const WeeklyOverviewSegment& rhs) {
        if (lhs.startMinute != rhs.startMinute)
            return lhs.startMinute < rhs.startMinute;
        return lhs.endMinute < rhs.endMinute;
    });
    QList<WeeklyOverviewSegment> merged;
    for (const WeeklyOverviewSegment& segment : segments) {
        if (!merged.isEmpty() && merged.last().categoryKey == segment.categoryKey
            && segment.startMinute - merged.last().endMinute <= 1) {
            merged.last().endMinute = std::max(merged.last().endMinute, segment.endMinute);
            continue;
        }
        merged.append(segment);
    }
    return merged;
}

qint64 contextSwitchCount(const Entries& entries)
{
    QList<Span> spans;
    for (const Entry* entry : entries) {
        if (!entry->span || entry->key == QLatin1String("system"))
            continue;
        spans.append({entry->key, entry->span->first, entry->span->second});
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& lhs, const Span& rhs) {
        if (lhs.start != rhs.start)
            return lhs.start < rhs.start;
        return lhs.end < rhs.end;
    });
    qint64 count = 0;
    for (qsizetype i = 1; i < spans.size(); ++i) {
        if (spans.at(i).key != spans.at(i - 1).key)
            ++count;
    }
    return count;
}

std::optional<WeeklyOverviewFocusSummary> longestFocusSummary(const QList<std::pair<Day, Entries>>& entriesByDay,
                                                              const QHash<QString, TimelineCategory>& table)
{
    std::optional<WeeklyOverviewFocusSummary> best;
    for (const auto& [day, entries] : entriesByDay) {
        QList<std::pair<double, double>> ranges;
        for (const Entry* entry : entries) {
            const QString& key = entry->key;
            if (key == QLatin1String("system"))
                continue;
            const auto category = table.constFind(key);
            if (category != table.constEnd() && category->isIdle)
                continue;
            if (entry->span)
                ranges.append(*entry->span);
        }
        std::stable_sort(ranges.begin(), ranges.end(), [](const auto& lhs, const auto& rhs) { return lhs.first < rhs.first; });
        QList<std::pair<double, double>> merged;
        for (const auto& range : ranges) {
            if (!merged.isEmpty() && range.first - merged.last().second < 5) {
                merged.last().second = std::max(merged.last().second, range.second);
                continue;
            }
            merged.append(range);
        }
        for (const auto& range : merged) {
            const qint64 minutes = WeeklyText::roundHalfAway(range.second - range.first);
            if (minutes < 1)
                continue;
            if (!best || minutes > best->minutes)
                best = WeeklyOverviewFocusSummary{day.weekdayName, minutes};
        }
    }
    return best;
}

} // namespace

WeeklyOverviewSnapshot build(const QList<TimelineCard>& cards, const QList<TimelineCategory>& categories,
                             const WeeklyDateRange& weekRange)
{
    static const std::pair<const char*, const char*> templates[] = {
        {"Mon", "Monday"}, {"Tue", "Tuesday"},  {"Wed", "Wednesday"}, {"Thu", "Thursday"},
        {"Fri", "Friday"}, {"Sat", "Saturday"}, {"Sun", "Sunday"}};
    const QHash<QString, TimelineCategory> table = lookup(categories, true);

    QList<Day> days;
    for (const WeeklyDayDescriptor& descriptor : WeeklyDays::dayDescriptors(weekRange, {0, 1, 2, 3, 4, 5, 6}))
        days.append({QString::fromLatin1(templates[descriptor.order].first),
                     QString::fromLatin1(templates[descriptor.order].second), descriptor.dayString});
    QSet<QString> dayStrings;
    for (const Day& day : days)
        dayStrings.insert(day.dayString);
    QList<Entry> weekEntries;
    weekEntries.reserve(cards.size());
    CardKeys keys;
    for (const TimelineCard& card : cards) {
        if (dayStrings.contains(card.day))
            weekEntries.append({&card, keys.of(card.category), cardSpan(card)});
    }

    QList<Summary> summaries;
    QHash<QString, qsizetype> indexByKey;
    for (const Entry& entry : weekEntries) {
        const TimelineCard& card = *entry.card;
        const QString& key = entry.key;
        if (key == QLatin1String("system"))
            continue;
        const double minutes = entry.span ? std::max(entry.span->second - entry.span->first, 0.0) : 0;
        if (!(minutes > 0))
            continue;
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.constEnd()) {
            summaries[*found].minutes += minutes;
            continue;
        }
        const auto category = table.constFind(key);
        const bool hasCategory = category != table.constEnd();
        QString name;
        if (hasCategory)
            name = category->name;
        else
            name = card.category.trimmed().isEmpty() ? QStringLiteral("Uncategorized") : card.category.trimmed();
        indexByKey.insert(key, summaries.size());
        summaries.append({key, name, resolvedColorHex(key, table),
                          hasCategory ? category->order : std::numeric_limits<qint64>::max(), minutes,
                          hasCategory && category->isIdle});
    }

    QList<Summary> byUsage = summaries;
    std::stable_sort(byUsage.begin(), byUsage.end(), usageSort);
    QSet<QString> shown;
    for (qsizetype i = 0; i < byUsage.size() && (byUsage.size() < 6 || i < 4); ++i)
        shown.insert(byUsage.at(i).key);

    WeeklyOverviewSnapshot snapshot;
    QList<std::pair<Day, Entries>> entriesByDay;
    for (const Day& day : days) {
        Entries dayEntries;
        for (const Entry& entry : weekEntries) {
            if (entry.card->day == day.dayString)
                dayEntries.append(&entry);
        }
        snapshot.rows.append({day.dayString, day.label, day.weekdayName, rowSegments(dayEntries, shown, table)});
        snapshot.contextSwitchTotal += contextSwitchCount(dayEntries);
        entriesByDay.append({day, dayEntries});
    }

    if (!summaries.isEmpty()) {
        QList<Summary> legend;
        for (const Summary& summary : summaries) {
            if (shown.contains(summary.key))
                legend.append(summary);
        }
        std::stable_sort(legend.begin(), legend.end(), legendSort);
        for (const Summary& summary : legend)
            snapshot.legendItems.append({summary.key, summary.name, summary.colorHex});
        if (summaries.size() >= 6)
            snapshot.legendItems.append({QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("BFB6AE")});
    }

    snapshot.contextSwitchAverage =
        days.isEmpty() ? 0 : WeeklyText::roundHalfAway(double(snapshot.contextSwitchTotal) / double(days.size()));
    QList<Summary> focus;
    double focusMinutes = 0;
    for (const Summary& summary : summaries) {
        if (!summary.isIdle) {
            focus.append(summary);
            focusMinutes += summary.minutes;
        }
    }
    snapshot.totalFocusMinutes = WeeklyText::roundHalfAway(focusMinutes);
    snapshot.longestFocus = longestFocusSummary(entriesByDay, table);
    std::stable_sort(focus.begin(), focus.end(), focusCategorySort);
    if (!focus.isEmpty())
        snapshot.primaryFocus = WeeklyOverviewCategorySummary{focus.first().name,
                                                              WeeklyText::roundHalfAway(focus.first().minutes),
                                                              focus.first().colorHex};
    return snapshot;
}

} // namespace WeeklyOverviewBuilder
