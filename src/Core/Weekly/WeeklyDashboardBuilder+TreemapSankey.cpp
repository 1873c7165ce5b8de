#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include "Utilities/LocalizedDates.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace WeeklyDashboardBuilder {

namespace {

using FactRefs = QList<const WeeklyCardFact*>;

// Groups in the order of their first member.
template <typename KeyOf>
QList<FactRefs> groupedBy(const FactRefs& facts, KeyOf keyOf)
{
    QList<FactRefs> groups;
    QHash<QString, qsizetype> indexByKey;
    for (const WeeklyCardFact* fact : facts) {
        const QString& k = keyOf(*fact);
        const auto found = indexByKey.constFind(k);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(k, groups.size());
            groups.append(FactRefs{fact});
        } else {
            groups[*found].append(fact);
        }
    }
    return groups;
}

const QString& categoryKeyOf(const WeeklyCardFact& fact) { return fact.categoryKey; }
const QString& appKeyOf(const WeeklyCardFact& fact) { return fact.appKey; }

const WeeklyCardFact& faviconSource(const FactRefs& group)
{
    for (const WeeklyCardFact* fact : group) {
        if (fact->hasFaviconLookupSource())
            return *fact;
    }
    return *group.first();
}

struct Bucket {
    QString key;
    QString name;
    QString colorHex;
    qint64 minutes = 0;
};

struct VisibleBuckets {
    QList<Bucket> buckets;
    QSet<QString> visibleKeys;
    QString bucketKey(const QString& key) const { return visibleKeys.contains(key) ? key : QStringLiteral("other"); }
};

// `bucketOf` gives a fact's key, name and colour; minutes are the facts' own.
template <typename BucketOf>
VisibleBuckets visibleBuckets(const FactRefs& facts, BucketOf bucketOf, qsizetype maxVisible)
{
    QList<Bucket> buckets;
    QHash<QString, qsizetype> indexByKey;
    for (const WeeklyCardFact* fact : facts) {
        const auto [key, name, colorHex] = bucketOf(*fact);
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, buckets.size());
            buckets.append({key, name, colorHex, fact->durationMinutes});
        } else {
            buckets[*found].minutes += fact->durationMinutes;
        }
    }
    std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket& lhs, const Bucket& rhs) {
        if (lhs.minutes != rhs.minutes)
            return lhs.minutes > rhs.minutes;
        return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.key, rhs.key);
    });
    VisibleBuckets result;
    if (buckets.size() <= maxVisible) {
        result.buckets = buckets;
    } else {
        QList<Bucket> head = buckets.mid(0, maxVisible - 1);
        qint64 overflow = 0;
        for (qsizetype i = maxVisible - 1; i < buckets.size(); ++i)
            overflow += buckets.at(i).minutes;
        const auto other = std::find_if(head.begin(), head.end(),
                                        [](const Bucket& b) { return b.key == QLatin1String("other"); });
        if (other != head.end()) {
            overflow += other->minutes;
            head.erase(other);
        }
        head.append({QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("BFB6AE"), overflow});
        result.buckets = head;
    }
    for (const Bucket& bucket : result.buckets)
        result.visibleKeys.insert(bucket.key);
    return result;
}

} // namespace

std::optional<WeeklyTreemapChange> treemapChange(qint64 currentMinutes, qint64 previousMinutes)
{
    if (previousMinutes < 1)
        return std::nullopt;
    const qint64 difference = currentMinutes - previousMinutes;
    if (difference >= 1)
        return WeeklyTreemapChange::positive(difference);
    if (difference == 0)
        return WeeklyTreemapChange::neutral(0);
    return WeeklyTreemapChange::negative(-difference);
}

WeeklyTreemapSnapshot buildTreemap(const QList<WeeklyCardFact>& facts, const QList<WeeklyCardFact>& previousFacts)
{
    QHash<std::pair<QString, QString>, qint64> previousIndex;
    for (const WeeklyCardFact* fact : countedFactRefs(previousFacts))
        previousIndex[{fact->categoryKey, fact->appKey}] += fact->durationMinutes;

    WeeklyTreemapSnapshot snapshot;
    for (const FactRefs& group : groupedBy(countedFactRefs(facts), categoryKeyOf)) {
        const WeeklyCardFact& first = *group.first();
        QList<WeeklyTreemapApp> apps;
        for (const FactRefs& appGroup : groupedBy(group, appKeyOf)) {
            qint64 minutes = 0;
            for (const WeeklyCardFact* fact : appGroup)
                minutes += fact->durationMinutes;
            const WeeklyCardFact& source = faviconSource(appGroup);
            const QString& appKey = appGroup.first()->appKey;
            WeeklyTreemapApp app;
            app.id = first.categoryKey + u'-' + appKey;
            app.name = appGroup.first()->appName;
            app.duration = double(minutes * 60);
            app.change = treemapChange(minutes, previousIndex.value({first.categoryKey, appKey}));
            app.faviconPrimaryRaw = source.faviconPrimaryRaw;
            app.faviconSecondaryRaw = source.faviconSecondaryRaw;
            app.faviconPrimaryHost = source.faviconPrimaryHost;
            app.faviconSecondaryHost = source.faviconSecondaryHost;
            apps.append(app);
        }
        std::stable_sort(apps.begin(), apps.end(), WeeklyTreemapApp::displayOrder);
        if (apps.isEmpty())
            continue;
        if (apps.size() > 8)
            apps.resize(8);
        snapshot.categories.append({first.categoryKey, first.categoryName,
                                    WeeklyTreemapPalette::category(first.categoryColorHex), apps});
    }
    std::stable_sort(snapshot.categories.begin(), snapshot.categories.end(), WeeklyTreemapCategory::displayOrder);
    snapshot.title = QCoreApplication::translate("WeeklyDashboard", "Most used per category");
    if (snapshot.categories.size() > 5)
        snapshot.categories.resize(5);
    return snapshot;
}

QString sankeySourceName(const WeeklyDateRange& weekRange)
{
    const QDate first = weekRange.weekStart.toLocalTime().date();
    const QString start = SkeletonDateFormatter::formatCurrent(QStringLiteral("MMMd"), QDateTime(first, QTime(12, 0)));
    const QString end = SkeletonDateFormatter::formatCurrent(QStringLiteral("MMMd"), QDateTime(first.addDays(6), QTime(12, 0)));
    return QCoreApplication::translate("WeeklyDashboard", "%1-%2").arg(start, end);
}

WeeklySankeySnapshot buildSankey(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange)
{
    const FactRefs counted = countedFactRefs(facts);
    if (counted.isEmpty())
        return WeeklySankeySnapshot::empty(sankeySourceName(weekRange));

    const VisibleBuckets categories = visibleBuckets(
        counted, [](const WeeklyCardFact& f) { return std::tie(f.categoryKey, f.categoryName, f.categoryColorHex); }, 6);
    const VisibleBuckets apps = visibleBuckets(
        counted, [](const WeeklyCardFact& f) { return std::tie(f.appKey, f.appName, f.appColorHex); }, 10);

    QHash<QString, const WeeklyCardFact*> faviconSources;
    for (const FactRefs& group : groupedBy(counted, appKeyOf))
        faviconSources.insert(group.first()->appKey, &faviconSource(group));

    QList<std::pair<QString, QString>> linkOrder;
    QHash<std::pair<QString, QString>, qint64> linkMinutes;
    for (const WeeklyCardFact* fact : counted) {
        const std::pair<QString, QString> key{categories.bucketKey(fact->categoryKey), apps.bucketKey(fact->appKey)};
        auto link = linkMinutes.find(key);
        if (link == linkMinutes.end()) {
            linkOrder.append(key);
            link = linkMinutes.insert(key, 0);
        }
        *link += fact->durationMinutes;
    }
    WeeklySankeySnapshot snapshot;
    for (const auto& [from, to] : linkOrder) {
        const qint64 minutes = linkMinutes.value({from, to});
        if (minutes <= 0)
            continue;
        snapshot.links.append({from + u'-' + to, from, to, minutes});
    }
    // By source in plain text order, then more minutes first; equal pairs by target.
    std::stable_sort(snapshot.links.begin(), snapshot.links.end(),
                     [](const WeeklySankeySnapshotLink& lhs, const WeeklySankeySnapshotLink& rhs) {
                         const QString lhsFrom = lhs.from.normalized(QString::NormalizationForm_C);
                         const QString rhsFrom = rhs.from.normalized(QString::NormalizationForm_C);
                         if (lhsFrom != rhsFrom)
                             return lhsFrom < rhsFrom;
                         if (lhs.minutes != rhs.minutes)
                             return lhs.minutes > rhs.minutes;
                         return lhs.to < rhs.to;
                     });

    snapshot.id = QStringLiteral("weekly-sankey-") + WeeklyDays::dayKey(weekRange.weekStart);
    snapshot.seedLabel = QCoreApplication::translate("WeeklyDashboard", "Timeline data");
    snapshot.sourceName = sankeySourceName(weekRange);
    for (const Bucket& bucket : categories.buckets)
        snapshot.categories.append({bucket.key, bucket.name, bucket.minutes, bucket.colorHex});
    for (const Bucket& bucket : apps.buckets) {
        WeeklySankeySnapshotApp app{bucket.key, bucket.name, bucket.minutes, bucket.colorHex, {}, {}, {}, {}};
        if (const WeeklyCardFact* source = faviconSources.value(bucket.key)) {
            app.faviconPrimaryRaw = source->faviconPrimaryRaw;
            app.faviconSecondaryRaw = source->faviconSecondaryRaw;
            app.faviconPrimaryHost = source->faviconPrimaryHost;
            app.faviconSecondaryHost = source->faviconSecondaryHost;
        }
        snapshot.apps.append(app);
    }
    return snapshot;
}

} // namespace WeeklyDashboardBuilder
