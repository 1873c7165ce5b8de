#include "Models/Daily/DailyWorkflow.h"

#include "Utilities/ClockTime.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QStringList kFallbackColors{QStringLiteral("B984FF"), QStringLiteral("6AADFF"), QStringLiteral("FF5950"),
                                  QStringLiteral("A0AEC0")};
const QStringList kFallbackNames{QStringLiteral("Work"), QStringLiteral("Personal"), QStringLiteral("Distraction"),
                                 QStringLiteral("Idle")};

struct Segment {
    QString key;
    QString name;
    QString color;
    double start = 0;
    double end = 0;
    bool hasDistraction = false;
    QString title;
    double duration = 0;
};

std::optional<double> cardMinute(const QString& text)
{
    const std::optional<qint64> minutes = parseTimeHMMA(text);
    return minutes ? std::optional<double>(double(*minutes)) : std::nullopt;
}

DailyWorkflowStatChip chip(const char* id, const char* title, const QString& value)
{
    return {QString::fromLatin1(id), QString::fromLatin1(title), value};
}

} // namespace

int DailyWorkflowTimelineWindow::slotCount() const
{
    if (startMinute < endMinute)
        return std::max(1, int(std::lround((endMinute - startMinute) / 15.0)));
    return 48;
}

QList<int> DailyWorkflowTimelineWindow::hourTickHours() const
{
    if (!(startMinute < endMinute))
        return {9, 17};
    const int first = int(std::floor(startMinute / 60.0));
    const int last = std::max(int(std::ceil(endMinute / 60.0)), first + 1);
    QList<int> hours;
    for (int h = first; h <= last; ++h)
        hours.append(h);
    return hours;
}

QList<DailyWorkflowGridRow> DailyWorkflowGridRow::placeholderRows(int slotCount)
{
    const int n = std::max(1, slotCount);
    QList<DailyWorkflowGridRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.append({QStringLiteral("placeholder-%1").arg(i), kFallbackNames.at(i), kFallbackColors.at(i),
                     QList<double>(n, 0.0), QList<std::optional<DailyWorkflowSlotCardInfo>>(n)});
    return rows;
}

QList<DailyWorkflowStatChip> DailyWorkflowStatChip::placeholder()
{
    return {chip("context-switched", "Context switched", QStringLiteral("0 times")),
            chip("interrupted", "Interrupted", QStringLiteral("0 times")),
            chip("focused-for", "Focused for", QStringLiteral("0m")),
            chip("distracted-for", "Distracted for", QStringLiteral("0m")),
            chip("transitioning-time", "Transitioning time", QStringLiteral("0m"))};
}

namespace DailyWorkflow {

QString normalizedCategoryKey(const QString& name) { return name.trimmed().toLower(); }

QString normalizedHex(const QString& hex) { return QString(hex).remove(QLatin1Char('#')); }

std::pair<double, double> normalizedMinuteRange(double start, double end)
{
    if (start < 240)
        start += 1440;
    if (end < 240)
        end += 1440;
    if (end <= start)
        end += 1440;
    return {start, end};
}

namespace {
double distanceToRange(double x, double start, double end)
{
    if (x < start)
        return start - x;
    if (x > end)
        return x - end;
    return 0;
}
} // namespace

double anchoredMinute(double minute, double parentStart, double parentEnd)
{
    double best = minute;
    double bestDistance = distanceToRange(minute, parentStart, parentEnd);
    for (double candidate : {minute + 1440, minute - 1440}) {
        const double distance = distanceToRange(candidate, parentStart, parentEnd);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::pair<double, double>> normalizedMiniDistractionRange(double start, double end, double parentStart,
                                                                        double parentEnd)
{
    if (parentStart >= parentEnd)
        return std::nullopt;
    const double s = anchoredMinute(start, parentStart, parentEnd);
    const double e = anchoredMinute(end, parentStart, parentEnd);
    if (s < e && parentStart <= s && e <= parentEnd)
        return std::pair{s, e};
    const double clamped = std::min(std::max(parentStart, parentEnd - 1), std::max(parentStart, s));
    return std::pair{clamped, std::min(clamped + 1, parentEnd)};
}

QString fallbackColorHex(const QString& key)
{
    quint64 h = 5381;
    for (const char byte : key.toUtf8())
        h = h * 33 + quint64(quint8(byte));
    const qint64 signedHash = qint64(h);
    const quint64 magnitude = signedHash < 0 ? quint64(0) - quint64(signedHash) : quint64(signedHash);
    return kFallbackColors.at(int(magnitude % quint64(kFallbackColors.size())));
}

bool isDistractionCategoryKey(const QString& key)
{
    const QString normalized = key.trimmed().toLower();
    return normalized == QLatin1String("distraction") || normalized == QLatin1String("distractions");
}

QString formatCount(int count) { return QStringLiteral("%1 times").arg(count); }

QString formatDuration(double seconds)
{
    const qint64 minutes = std::max<qint64>(0, qint64(std::floor(seconds / 60.0)));
    const qint64 hours = minutes / 60, rest = minutes % 60;
    if (hours > 0 && rest > 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(rest);
    if (hours > 0)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1m").arg(rest);
}

DailyWorkflowComputationResult compute(const QList<TimelineCard>& cards, const QList<TimelineCategory>& inputCategories)
{
    // 1-2. The day's categories and their tables.
    QList<TimelineCategory> categories = inputCategories;
    std::stable_sort(categories.begin(), categories.end(),
                     [](const TimelineCategory& a, const TimelineCategory& b) { return a.order < b.order; });
    categories.erase(std::remove_if(categories.begin(), categories.end(),
                                    [](const TimelineCategory& c) { return normalizedCategoryKey(c.name) == QLatin1String("system"); }),
                     categories.end());
    QHash<QString, QString> categoryColor, categoryName;
    for (const TimelineCategory& category : categories) {
        const QString key = normalizedCategoryKey(category.name);
        if (categoryColor.contains(key))
            continue;
        categoryColor.insert(key, normalizedHex(category.colorHex));
        categoryName.insert(key, category.name.trimmed());
    }

    // 3. Raw segments.
    QList<Segment> raw;
    for (const TimelineCard& card : cards) {
        const auto start = cardMinute(card.startTimestamp), end = cardMinute(card.endTimestamp);
        if (!start || !end)
            continue;
        const auto [s, e] = normalizedMinuteRange(*start, *end);
        const QString trimmed = card.category.trimmed();
        const QString name = trimmed.isEmpty() ? QStringLiteral("Uncategorized") : trimmed;
        const QString key = normalizedCategoryKey(name);
        if (key == QLatin1String("system"))
            continue;
        raw.append({key, name, categoryColor.contains(key) ? categoryColor.value(key) : fallbackColorHex(key), s, e,
                    card.distractions && !card.distractions->isEmpty(), card.title, e - s});
    }

    // 4. Window.
    DailyWorkflowComputationResult result;
    if (!raw.isEmpty()) {
        double first = raw.first().start, last = raw.first().end;
        for (const Segment& segment : raw) {
            first = std::min(first, segment.start);
            last = std::max(last, segment.end);
        }
        result.window.startMinute = std::floor(first / 60.0) * 60.0;
        result.window.endMinute = std::max(std::ceil(last / 60.0) * 60.0, result.window.startMinute + 720);
    }
    const DailyWorkflowTimelineWindow window = result.window;

    // 5-6. Segments cut to the window; the key tables.
    QList<Segment> segments;
    QHash<QString, double> minutes;
    QHash<QString, QString> latestName, latestColor;
    for (Segment segment : raw) {
        segment.start = std::max(segment.start, window.startMinute);
        segment.end = std::min(segment.end, window.endMinute);
        if (!(segment.start < segment.end))
            continue;
        segments.append(segment);
        minutes[segment.key] += segment.end - segment.start;
        latestName.insert(segment.key, segment.name);
        latestColor.insert(segment.key, segment.color);
    }

    // 7. Statistics.
    QList<Segment> sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Segment& a, const Segment& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    QSet<QString> idleKeys;
    for (const TimelineCategory& category : categories)
        if (category.isIdle)
            idleKeys.insert(normalizedCategoryKey(category.name));
    double active = 0, idle = 0, gaps = 0, latestEnd = 0;
    int interruptions = 0, switches = 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const Segment& segment = sorted.at(i);
        const double length = segment.end - segment.start;
        (idleKeys.contains(segment.key) ? idle : active) += length;
        interruptions += segment.hasDistraction ? 1 : 0;
        if (i > 0 && segment.key != sorted.at(i - 1).key)
            ++switches;
        if (i == 0) {
            latestEnd = segment.end;
        } else {
            if (segment.start - latestEnd > 0)
                gaps += segment.start - latestEnd;
            latestEnd = std::max(latestEnd, segment.end);
        }
    }
    result.stats = {chip("context-switched", "Context switched", formatCount(switches)),
                    chip("interrupted", "Interrupted", formatCount(interruptions)),
                    chip("focused-for", "Focused for", formatDuration(active * 60)),
                    chip("distracted-for", "Distracted for", formatDuration(idle * 60)),
                    chip("transitioning-time", "Transitioning time", formatDuration(gaps * 60))};

    // 8. Row keys.
    QStringList keys;
    for (const TimelineCategory& category : categories) {
        const QString key = normalizedCategoryKey(category.name);
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    QStringList extra;
    for (auto it = minutes.cbegin(); it != minutes.cend(); ++it)
        if (!keys.contains(it.key()) && it.key() != QLatin1String("system"))
            extra.append(it.key());
    std::sort(extra.begin(), extra.end());
    keys += extra;

    // 9-10. Rows and totals.
    const int slotTotal = window.slotCount();
    QHash<QString, QList<const Segment*>> byKey;
    for (const Segment& segment : segments)
        byKey[segment.key].append(&segment);
    for (const QString& key : keys) {
        const QString name = latestName.contains(key) ? latestName.value(key) : categoryName.value(key);
        const QString color = latestColor.contains(key)     ? latestColor.value(key)
                              : categoryColor.contains(key) ? categoryColor.value(key)
                                                            : fallbackColorHex(key);
        DailyWorkflowGridRow row{key, name, color, {}, {}};
        row.slotOccupancies.reserve(slotTotal);
        row.slotCardInfos.reserve(slotTotal);
        const QList<const Segment*> own = byKey.value(key);
        for (int i = 0; i < slotTotal; ++i) {
            const double slotStart = window.startMinute + 15.0 * i;
            const double slotEnd = std::min(slotStart + 15.0, window.endMinute);
            const double length = std::max(slotEnd - slotStart, 1.0);
            double sum = 0, best = 0;
            const Segment* bestSegment = nullptr;
            for (const Segment* segment : own) {
                const double overlap = std::max(0.0, std::min(slotEnd, segment->end) - std::max(slotStart, segment->start));
                sum += overlap;
                if (overlap > best) {
                    best = overlap;
                    bestSegment = segment;
                }
            }
            row.slotOccupancies.append(std::min(sum / length, 1.0));
            row.slotCardInfos.append(bestSegment ? std::optional<DailyWorkflowSlotCardInfo>(
                                                       DailyWorkflowSlotCardInfo{bestSegment->title, bestSegment->duration})
                                                 : std::nullopt);
        }
        result.rows.append(row);
        if (minutes.value(key) > 0)
            result.totals.append({key, latestName.value(key), minutes.value(key), color});
    }

    // 11. Distraction markers.
    for (const TimelineCategory& category : categories)
        if (normalizedCategoryKey(category.name) == QLatin1String("distraction"))
            result.hasDistractionCategory = true;
    if (!result.hasDistractionCategory)
        return result;
    QList<DailyWorkflowDistractionMarker> markers;
    int n = 0;
    for (const TimelineCard& card : cards) {
        const auto start = cardMinute(card.startTimestamp), end = cardMinute(card.endTimestamp);
        if (!start || !end)
            continue;
        const auto [ps, pe] = normalizedMinuteRange(*start, *end);
        if (normalizedCategoryKey(card.category) == QLatin1String("distraction")) {
            const double s = std::max(ps, window.startMinute), e = std::min(pe, window.endMinute);
            if (s < e)
                markers.append({QStringLiteral("distraction-macro-%1").arg(n++), card.title, s, e});
        }
        if (!card.distractions)
            continue;
        for (const Distraction& distraction : *card.distractions) {
            const auto ds = cardMinute(distraction.startTime), de = cardMinute(distraction.endTime);
            if (!ds || !de)
                continue;
            const auto range = normalizedMiniDistractionRange(*ds, *de, ps, pe);
            if (!range)
                continue;
            const double s = std::max(range->first, window.startMinute), e = std::min(range->second, window.endMinute);
            if (s < e)
                markers.append({QStringLiteral("distraction-mini-%1").arg(n++), distraction.title, s, e});
        }
    }
    if (markers.size() >= 2) {
        std::stable_sort(markers.begin(), markers.end(),
                         [](const auto& a, const auto& b) { return a.startMinute < b.startMinute; });
        QList<DailyWorkflowDistractionMarker> merged;
        double groupStart = markers.first().startMinute, groupEnd = markers.first().endMinute;
        QStringList titles{markers.first().title};
        const auto close = [&] {
            merged.append({QStringLiteral("distraction-merged-%1").arg(merged.size()), titles.join(QStringLiteral(", ")),
                           groupStart, groupEnd});
        };
        for (qsizetype i = 1; i < markers.size(); ++i) {
            const auto& marker = markers.at(i);
            if (marker.startMinute <= groupEnd + 2) {
                groupEnd = std::max(groupEnd, marker.endMinute);
                if (!titles.contains(marker.title))
                    titles.append(marker.title);
            } else {
                close();
                groupStart = marker.startMinute;
                groupEnd = marker.endMinute;
                titles = {marker.title};
            }
        }
        close();
        markers = merged;
    }
    result.distractionMarkers = markers;
    return result;
}

} // namespace DailyWorkflow
